/*
 * Draws the video settings and turns mouse and key input into changes to the model's working copy
 * of the options. The live options change when Apply commits that copy, or when the frame rate
 * test is started or stopped. Each frame renderTo eases the hover effects and draws sidebar, list
 * or Developer page, search bar, footer and details panel in that order. While drawing it records
 * the rows and buttons it places, and the click handlers test the pointer against those records,
 * so input acts on what the last frame showed. layout must run before anything is drawn or
 * clicked, because both sides share the rectangles it computes.
 */
#include "client/screens/video_settings_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/system_info.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/world_renderer.h"
#include "client/session/game_session.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"

namespace drovik {
namespace {

using Option = VideoSettingsModel::Option;
constexpr int kDeveloperPage = 5;

// The canvas over the GUI drawing context.
class GuiCanvas : public VideoCanvas {
public:
    // Holds a reference to the drawing context, so a canvas must not outlive it; render makes one
    // on the stack for a single frame.
    explicit GuiCanvas(GuiGraphics& g) : g_(g) {}
    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override {
        g_.renderer.fillRect(float(x0), float(y0), float(x1), float(y1), argb);
    }
    void text(const std::string& s, float x, float y, uint32_t argb, bool shadow, bool bold) override {
        g_.drawString(s, x, y, argb, shadow, false, bold);
    }
    int width(const std::string& s, bool bold) override { return g_.font.width(s, bold); }
    void setScissor(int x0, int y0, int x1, int y1) override { g_.setScissor(x0, y0, x1, y1); }
    void clearScissor() override { g_.clearScissor(); }
    void pushScissor(int x0, int y0, int x1, int y1) override { g_.pushScissor(x0, y0, x1, y1); }
    void popScissor() override { g_.popScissor(); }

private:
    GuiGraphics& g_;
};

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundAway(double v) { return static_cast<int>(std::lround(v)); }

// Rounds an opacity to the nearest whole number, caps it at 255 and moves it to the top byte,
// ready to be joined with a 24-bit colour. 61.2 becomes 61, which is 0x3D000000. The input must
// not be negative, because it is converted to an unsigned number.
uint32_t alphaOf(double a) { return uint32_t(std::trunc(std::min(a, 255.0) + 0.5)) << 24; }

// Changes ASCII letters only. The bytes of other characters pass through untouched, so an accented
// letter is found in a search only when typed in the same case.
std::string lower(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return text;
}

std::string megabytes(uint64_t bytes) { return formatFixed(double(bytes) / 1048576.0, 1); }

// The right and bottom edges are outside, so rectangles that touch do not both claim a point on
// their common edge.
bool inside(double x, double y, int x0, int y0, int w, int h) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; }

}  // namespace

// ---- drawing helpers ----

void drawOutline(VideoCanvas& c, int x1, int y1, int x2, int y2, uint32_t argb) {
    // The top and bottom strips take the full width and the side strips start one pixel in. Each
    // corner is thus painted once, and a translucent colour does not come out darker there.
    c.fill(x1, y1, x2, y1 + 1, argb);
    c.fill(x1, y2 - 1, x2, y2, argb);
    c.fill(x1, y1 + 1, x1 + 1, y2 - 1, argb);
    c.fill(x2 - 1, y1 + 1, x2, y2 - 1, argb);
}

// t is the eased hover strength, 0 to 1, and scales both alphas. The inside gets 30% of the
// outline's: at t = 1 that is 61 against 204.
void drawHoverGlow(VideoCanvas& c, int x, int y, int w, int h, float t) {
    c.fill(x, y, x + w, y + h, alphaOf(0.3 * t * 204) | 0x660D0D);
    drawOutline(c, x, y, x + w, y + h, alphaOf(double(t) * 204) | 0x660D0D);
}

void drawPanelButton(VideoCanvas& c, int x, int y, int w, int h, const std::string& label, bool enabled, bool selected,
                     bool centred, float hover) {
    c.fill(x, y, x + w, y + h, enabled ? 0x73000000 : 0x4D000000);
    // The two-pixel bar goes down first and the wash then covers the whole button, bar included,
    // so the left edge is tinted twice and stands out.
    if (selected) {
        c.fill(x, y, x + 2, y + h, 0xA3660D0D);
        c.fill(x, y, x + w, y + h, 0x29660D0D);
    }
    if (enabled && hover > 0) drawHoverGlow(c, x, y, w, h, hover);
    // The division is done in whole numbers, which keeps centred text on a pixel boundary; text
    // that is not centred starts 12 pixels in.
    const float tx = centred ? float(x + (w - c.width(label, false)) / 2) : float(x + 12);
    c.text(label, tx, float(y + h / 2 - 4), enabled ? 0xFFFFFFFF : 0xFF999999, true, false);
}

// Builds a triangle from one-pixel columns, each reaching s above and below y. A size of 4.5 gives
// 7 columns and 5.0 gives 8, so the larger arrow is also wider. For a left arrow s grows from left
// to right: at size 4.5 the middle column has s = 2.25 and the last about 4.18. A right arrow runs
// the same heights backwards.
void drawArrow(VideoCanvas& c, float x, float y, float size, bool pointsLeft, uint32_t argb) {
    const int n = std::max(roundAway((size - 1) * 2), 1);
    for (int i = 0; i < n; ++i) {
        const double f = (i + 0.5) / n;
        const double s = pointsLeft ? size * f : size * (1 - f);
        const int left = int(std::floor(x - (size - 1) + i));
        c.fill(left, roundAway(y - s), left + 1, roundAway(y + s), argb);
    }
}

std::string formatFixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A Range formats its number, or prints it plainly when it has no formatter. The other kinds use
// the position as an index into values, clamped so that a position outside the list shows its
// nearest end. The empty list has to be caught first, since its clamp would have an upper bound of
// -1.
std::string optionValueText(const Option& option, int value) {
    if (option.kind == VideoSettingsModel::Range) return option.format ? option.format(value) : std::to_string(value);
    if (option.values.empty()) return "";
    return option.values[size_t(std::clamp(value, 0, int(option.values.size()) - 1))];
}

// Breaks text at newlines, then fills each line with as many words as fit in width. A word wider
// than width gets a line of its own and is not cut. Empty text gives one empty line, and a blank
// paragraph likewise keeps its line.
std::vector<std::string> wrapLines(VideoCanvas& c, const std::string& text, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        bool any = false;
        size_t p = 0;
        while (p <= paragraph.size()) {
            size_t q = paragraph.find(' ', p);
            if (q == std::string::npos) q = paragraph.size();
            const std::string word = paragraph.substr(p, q - p);
            // The first word is taken without measuring. A separate flag is needed because a
            // paragraph that begins with a space has an empty first word, so an empty line does
            // not mean that nothing has been read yet.
            if (!any) {
                line = word;
                any = true;
            } else if (c.width(line + " " + word, false) <= width) {
                line += " " + word;
            } else {
                lines.push_back(line);
                line = word;
            }
            p = q + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// ---- the screen ----

VideoSettingsScreen::VideoSettingsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services(services), model(std::make_unique<VideoSettingsModel>()) {
    // Editing starts from a copy of the live options. Without an options record the working copy
    // keeps the defaults of GameOptions.
    if (services.options) model->working = *services.options;
    buildPages(*model, services, [&navigator](const std::string& key) { return navigator.uiContext().translate(key); });
    // Looks the session up at each call, so a world opened or closed while the screen is up is
    // noticed. With no session it returns false and writes nothing. samples points into the
    // session, so callers use it straight away and do not keep it.
    figures = [&services](DeveloperFigures& f) {
        GameSession* s = services.session;
        if (!s) return false;
        f.samples = &s->frameSamples;
        f.cpuMs = s->cpuMs;
        const WorldRenderer& r = s->worldRenderer;
        f.gpuMs = r.gpuMilliseconds();
        f.loadedChunks = r.stats.loadedChunks;
        f.sectionsTotal = r.stats.meshCount;
        f.sectionsDrawn = r.passStats.visibleSections;
        f.meshBytes = r.stats.meshBytes;
        f.blockBytes = r.stats.blockDataBytes;
        f.pictureBytes = r.stats.textureBytes;
        f.jobsWaiting = r.stats.jobsWaiting;
        f.jobsInFlight = r.stats.jobsInFlight;
        f.drawCalls = r.passStats.drawCalls;
        // Without a LOD renderer these fields keep the values DeveloperFigures starts with. The
        // signed counts are raised to 0 before the conversion, since -1 would otherwise turn into
        // 4294967295.
        if (r.lods) {
            const LodStats& l = r.lods->stats();
            f.tilesDrawn = uint32_t(std::max(0, l.tilesDrawn));
            f.tilesLoaded = uint32_t(std::max(0, l.tilesLoaded));
            f.tilesBuilding = uint32_t(std::max(0, l.building));
            f.triangles = uint32_t(std::clamp<int64_t>(l.triangles, 0, UINT32_MAX));
            f.levels = uint32_t(std::max(0, l.levelsDrawn));
            f.lodMemoryMB = l.vertexMiB;
            f.lodUpdateMs = l.updateMs;
            f.lodDrawMs = l.renderMs;
            f.tileJobMs = l.buildMs;
            f.threads = l.poolWorkers;
        }
        f.processBytes = processMemoryBytes();
        return true;
    };
    // Records a test that was already running when the screen opened, so that renderTo can notice
    // when it ends.
    runningSeen_ = fpsTestRunning();
}

VideoSettingsScreen::~VideoSettingsScreen() = default;

// Works out every rectangle from the window size. The details panel goes beside the list if at
// least 210 pixels remain there, otherwise below it. At width 960 the list gets 420 and the panel
// starts at 542 with 418 to spare. At 700 only 158 would remain, so the list shrinks to 368 to
// leave exactly 210. At 480 the panel moves below.
void VideoSettingsScreen::layout() {
    const int W = width, H = height;
    listX = 116;
    listY = 32;
    listW = std::min(W - 126, 420);
    int c = listW + 122;
    int rest = W - c;
    // The list gives up width only in windows wider than 631, so it keeps at least 300 pixels
    // after shrinking: 632 - 332 = 300.
    if (rest < 210 && W > 631) {
        listW = W - 332;
        c = W - 210;
        rest = 210;
    }
    if (rest >= 210) {
        // The minimum height of 40 also matters to thumbHeight, whose lower limit of 32 then never
        // exceeds its upper limit of listH - 8.
        listH = std::max(H - 92, 40);
        detailsX = c;
        detailsY = 58;
        detailsW = std::min(rest - 10, 420);
    } else {
        // Takes 28 pixels more off the list than the other arrangement does, to leave room for the
        // panel between the list and the footer.
        listH = std::max(H - 120, 40);
        detailsX = 119;
        detailsY = listH + 42;
        detailsW = listW;
    }
    searchX = 116;
    searchW = std::min(W - 130, 413);
    Font& f = font();
    // The footer is laid out from the right edge leftwards, since Done has a translated label and
    // its width decides where Apply and Undo go.
    doneW = f.width(navigator.uiContext().translate("gui.done"), false) + 20;
    applyW = f.width("Apply", false) + 20;
    undoW = f.width("Undo", false) + 20;
    doneX = W - doneW - 10;
    applyX = doneX - applyW - 5;
    undoX = applyX - undoW - 5;
    footerY = H - 27;
}

// layout comes first because the search box is placed from searchX and searchW.
void VideoSettingsScreen::init() {
    layout();
    searchBox = addEditBox({searchX + 6, 10, std::max(searchW - 12, 20), 10}, "Search options (Ctrl+L)", 48);
    searchBox->bordered = false;
    searchBox->setValue(model->query);
    // Connected after setValue, so putting the kept query back into the box does not run setQuery,
    // which would send the list to the top.
    searchBox->onChange = [this](const std::string& text) { setQuery(text); };
}

// A page can show only when no query is active, so choosing one also ends the search. The model is
// cleared directly as well as through the box, which lets this work before init has made a box.
void VideoSettingsScreen::selectPage(int page) {
    model->currentPage = page;
    model->query.clear();
    model->results.clear();
    model->scroll = 0;
    if (searchBox) searchBox->setValue("");
    setFocused(nullptr);
}

// Rebuilds the results as one group for each page with a match, keeping the order of the pages and
// their options. The search is a plain substring test over label, tooltip, current value and all
// possible values, ignoring ASCII case. Results are not rebuilt when a value changes later, so a
// row does not vanish while it is being edited. They point at options owned by the pages, so the
// pages must stay in place meanwhile.
void VideoSettingsScreen::setQuery(const std::string& text) {
    VideoSettingsModel& m = *model;
    m.query = text;
    m.results.clear();
    m.scroll = 0;
    if (text.empty()) return;
    const std::string q = lower(text);
    for (const auto& page : m.pages) {
        VideoSettingsModel::ResultGroup group{page.name, {}};
        for (const auto& g : page.groups)
            for (const auto& option : g) {
                // The current value's text is included because a Range gets its text from its
                // formatter, which the loop over values below does not cover.
                std::string hay = option->label + " " + option->tooltip + " " + optionValueText(*option, option->get(m.working));
                for (const std::string& v : option->values) hay += " " + v;
                if (lower(hay).find(q) != std::string::npos) group.options.push_back(option.get());
            }
        if (!group.options.empty()) m.results.push_back(std::move(group));
    }
}

bool VideoSettingsScreen::dirty() const { return services.options && model->hasPendingChanges(*services.options); }

void VideoSettingsScreen::applyChanges() {
    if (services.options) model->commit(*services.options);
}

// Asks for the figures just to reach the sample buffer; with no session there is nothing to clear.
void VideoSettingsScreen::clearSamples() {
    DeveloperFigures f;
    if (figures && figures(f) && f.samples) f.samples->clear();
}

void VideoSettingsScreen::undoChanges() {
    if (!services.options) return;
    // Stopping the test has to come before the revert. The revert copies the live options, and
    // these hold the user's own settings again only after the test has stopped.
    if (stopFpsTest(*services.options)) {
        status = "Settings restored.";
        clearSamples();
    }
    model->revert(*services.options);
    // Cleared so that the next frame does not take this stop for one made elsewhere and revert a
    // second time.
    runningSeen_ = false;
}

// Gives drawList one shape for both views. A query that is not empty wins over the current page
// and gives groups headed by page names, while a page's own groups have no heading. A page number
// out of range gives an empty list. The option pointers are borrowed from the model.
std::vector<VideoSettingsScreen::Section> VideoSettingsScreen::sections() const {
    std::vector<Section> out;
    if (!model->query.empty()) {
        for (const auto& r : model->results) out.push_back({r.title, r.options});
        return out;
    }
    if (model->currentPage < 0 || size_t(model->currentPage) >= model->pages.size()) return out;
    for (const auto& g : model->pages[size_t(model->currentPage)].groups) {
        Section s;
        for (const auto& option : g) s.options.push_back(option.get());
        out.push_back(std::move(s));
    }
    return out;
}

// Less than half a row, at most 120 pixels. A list 420 wide gives 206 - 8 = 198, cut to 120; one
// 200 wide gives 96 - 8 = 88.
int VideoSettingsScreen::controlWidth() const { return std::min(int(std::trunc((listW - 7) * 0.5)) - 8, 120); }

// The thumb takes the same share of the track as the visible part has of the content, within
// limits. A list 200 high with 500 of content gives 80; with 2000 it would be 20 and is raised to
// 32 so it can still be grabbed.
int VideoSettingsScreen::thumbHeight() const {
    return std::min(std::max(listH * listH / std::max(model->contentHeight, 1), 32), listH - 8);
}

void VideoSettingsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    GuiCanvas canvas(g);
    // The base class draws the widgets, among them the search box. It is passed as a callback so
    // that renderTo can run it after the search bar's background and before the details panel.
    renderTo(canvas, mouseX, mouseY, frame, [&] { Screen::render(g, mouseX, mouseY, frame); });
}

void VideoSettingsScreen::renderTo(VideoCanvas& c, int mouseX, int mouseY, const FrameTime& frame,
                                   const std::function<void()>& widgets) {
    VideoSettingsModel& m = *model;
    // The test ended elsewhere (the corner label): the working copy follows the restored options.
    const bool running = fpsTestRunning();
    // Reacts to the change from running to stopped, not to the stopped state itself. Reverting in
    // every frame without a test would wipe out the user's pending edits.
    if (runningSeen_ && !running && services.options) m.revert(*services.options);
    runningSeen_ = running;
    // Read after the revert above, so the footer of this frame already matches the restored
    // options.
    const bool isDirty = dirty();

    // 2. Animations.
    const double k = std::min(std::min(50.0 * frame.deltaTicks, 100.0) / 90.0, 1.0);
    // Moves a value part of the way to its target, by a share that grows with the frame time: 0.3
    // ticks is 15 ms, so k is 1/6 and a glow goes from 0 to 0.17, then 0.31. From 1.8 ticks
    // upwards it arrives at once. The snap within 0.01 matters because the drawing code tests for
    // hover > 0, and without it a fading glow would linger as a tiny remainder.
    const auto ease = [k](float& a, float target) {
        a = float(a + (target - a) * k);
        if (std::fabs(target - a) <= 0.01f) a = target;
    };

    // 3. Sidebar.
    c.fill(10, 4, 110, 32, 0x99000000);
    c.text("Drovik", 18, 14, 0xFFFFFFFF, true, true);
    for (size_t i = 0; i < m.pages.size() && i < m.tabHover.size(); ++i) {
        const int y = 32 + 20 * int(i);
        ease(m.tabHover[i], mouseX >= 10 && mouseX <= 109 && mouseY >= y && mouseY <= y + 19 ? 1.0f : 0.0f);
        // No tab is marked during a search, since the results can come from several pages.
        drawPanelButton(c, 10, y, 100, 20, m.pages[i].name, true, m.query.empty() && m.currentPage == int(i), false,
                        m.tabHover[i]);
    }

    // 4. The list or the Developer page.
    detailsOption = nullptr;
    // Both are found afresh by drawList in each frame. The easing below and drawDetails read them,
    // so they have to run after it.
    hoveredOption_ = nullptr;
    if (m.currentPage == kDeveloperPage && m.query.empty()) {
        // This page has no option rows, so none of the previous list's rows may stay behind as
        // click targets.
        m.rows.clear();
        drawDeveloperPage(c);
    } else {
        drawList(c, mouseX, mouseY, frame.timeMs);
        // Runs over the options of all pages, not just the visible rows, so that a glow left on an
        // option that is scrolled away or on another page fades too. It follows drawList, which
        // finds the hovered option, so a row shows the glow computed in the previous frame. A
        // disabled option eases back to 0.
        for (auto& page : m.pages)
            for (auto& g : page.groups)
                for (auto& option : g) {
                    ease(option->hover, hoveredOption_ == option.get() && option->isEnabled(m.working) ? 1.0f : 0.0f);
                }
    }

    // 5. The search bar.
    c.fill(searchX, 4, searchX + searchW, 24, 0x73000000);
    if (searchBox && searchBox->focused)
        drawOutline(c, searchX, 4, searchX + searchW, 24, 0xCC660D0D);
    else if (mouseX >= searchX && mouseX <= searchX + searchW - 1 && mouseY >= 4 && mouseY <= 23)
        drawOutline(c, searchX, 4, searchX + searchW, 24, 0x7A660D0D);

    // 6. The footer.
    const auto footer = [&](int index, int x, int w, const std::string& label, bool visible, bool enabled) {
        // The glow is eased even for a hidden button. Undo disappears when nothing is pending, and
        // this way it does not come back later still lit.
        const bool over = mouseX >= x && mouseX <= x + w - 1 && mouseY >= footerY && mouseY <= footerY + 19;
        ease(m.footerHover[size_t(index)], visible && enabled && over ? 1.0f : 0.0f);
        if (visible) drawPanelButton(c, x, footerY, w, 20, label, enabled, false, true, m.footerHover[size_t(index)]);
    };
    footer(0, undoX, undoW, "Undo", isDirty, true);
    footer(1, applyX, applyW, "Apply", true, isDirty);
    footer(2, doneX, doneW, navigator.uiContext().translate("gui.done"), true, true);

    // 7. The search box and the tooltip.
    if (widgets) widgets();
    // 8. The details panel on top.
    drawDetails(c);
}

void VideoSettingsScreen::drawList(VideoCanvas& c, int mouseX, int mouseY, double timeMs) {
    VideoSettingsModel& m = *model;
    const std::vector<Section> list = sections();
    int content = 0;
    // A row takes 23 pixels (20 and a gap of 3), a section ends with 12 more and a heading adds
    // 17. Two sections of 3 and 2 options without headings make 5 * 23 + 24 = 139. The drawing
    // loop below must advance t by the same amounts, or the end of the list could not be scrolled
    // to correctly.
    for (const Section& s : list) content += 23 * int(s.options.size()) + 12 + (s.heading.empty() ? 0 : 17);
    m.contentHeight = content;
    // Clamped in each frame because a search, another page or a larger window can shorten the
    // content below the old scroll position.
    m.scroll = std::clamp(m.scroll, 0.0f, float(std::max(content - listH, 0)));
    m.rows.clear();
    c.setScissor(listX, listY, listX + listW, listY + listH);
    if (list.empty()) {
        c.text(m.query.empty() ? "Nothing here." : "No option matches that.", float(listX + 8), float(listY + 8), 0xFF999999,
               true, false);
    } else {
        int t = listY - int(m.scroll);
        for (const Section& s : list) {
            if (!s.heading.empty()) {
                c.text(s.heading, float(listX + 8), float(t + 4), 0xFFFFFFFF, true, true);
                t += 17;
            }
            for (Option* option : s.options) {
                const int y = t;
                t += 23;
                // Rows entirely outside the list are neither drawn nor recorded as click targets.
                // One that is partly visible is kept and cut by the scissor.
                if (y + 20 < listY || y > listY + listH) continue;
                m.rows.push_back({option, y});
                // The list's own bounds are tested as well as the row's, because a partly hidden
                // row reaches past them, under the search bar or the footer.
                const bool hovered = mouseX >= listX && mouseX <= listX + listW - 8 && mouseY >= listY &&
                                     mouseY <= listY + listH - 1 && mouseY >= y && mouseY <= y + 19;
                if (hovered) detailsOption = hoveredOption_ = option;
                drawRow(c, *option, y, hovered, mouseX, timeMs);
            }
            t += 12;
        }
    }
    // During a drag the panel stays with the dragged option even when the pointer strays over
    // another row.
    if (m.dragging) detailsOption = m.dragging;
    c.clearScissor();
    // The bar lies just right of the list's clip, so it is drawn after the scissor is cleared. The
    // thumb's offset is the scrolled share of its free travel: with a list of 200, content of 500
    // and a thumb of 80, a scroll of 150 gives 150 * 120 / 300 = 60.
    if (m.contentHeight > listH) {
        c.fill(listX + listW, listY, listX + listW + 3, listY + listH, 0x33CCCCCC);
        const int h = thumbHeight();
        const int top = listY + std::max(0, int(m.scroll) * (listH - h) / (m.contentHeight - listH));
        c.fill(listX + listW, top, listX + listW + 3, top + h, 0x994D0000);
    }
}

void VideoSettingsScreen::drawRow(VideoCanvas& c, Option& option, int y, bool hovered, int mouseX, double timeMs) {
    VideoSettingsModel& m = *model;
    const bool enabled = option.isEnabled(m.working);
    const int v = option.get(m.working);
    // Compares the working copy with the live options, so the label stays amber until the change
    // is applied or undone. Grey for a disabled option takes precedence over amber.
    const bool changed = services.options && v != option.get(*services.options);
    c.fill(listX, y, listX + listW - 7, y + 20, 0x73000000);
    if (option.hover > 0) drawHoverGlow(c, listX, y, listW - 7, 20, option.hover);
    c.text(option.label, float(listX + 8), float(y + 6), !enabled ? 0xFFA0A0A0 : changed ? 0xFFFFD27F : 0xFFFFFFFF, true, false);
    // P is the control's width, R its left edge and X0 a point 8 pixels further right from which
    // the arrows are placed. With listX 116 and listW 420 they are 120, 401 and 409. mouseClicked
    // computes the same three numbers, and mouseMoved places its slider from the same edges, so a
    // change here must be made there too.
    const int P = controlWidth();
    const int X0 = listX + listW - 7 - P;
    const int R = X0 - 8;
    const uint32_t textColour = enabled ? 0xFFFFFFFF : 0xFFA0A0A0;
    if (option.kind == VideoSettingsModel::Toggle) {
        const int cx = R + P / 2;
        if (v != 0) {
            c.fill(cx - 10, y + 6, cx + 1, y + 14, 0xFF666666);
            c.fill(cx + 2, y + 6, cx + 10, y + 14, 0xFFFFFFFF);
        } else {
            c.fill(cx - 10, y + 6, cx - 2, y + 14, 0x66FFFFFF);
        }
        drawOutline(c, cx - 12, y + 4, cx + 12, y + 16, 0xFF999999);
        const std::string v0 = option.values.size() > 0 ? option.values[0] : "";
        const std::string v1 = option.values.size() > 1 ? option.values[1] : "";
        const std::string text = v != 0 ? v1 : v0;
        // The centre of the text depends on the wider of the two labels rather than the one shown,
        // so it stays put when the switch flips. With widths 18 and 12 both labels are centred 28
        // pixels left of cx.
        const int x = cx - 22 - std::max(c.width(v0, false), c.width(v1, false)) / 3 - c.width(text, false) / 2;
        c.text(text, float(x), float(y + 6), textColour, true, false);
    } else if (option.kind == VideoSettingsModel::Cycle) {
        const int n = int(option.values.size());
        // Width of the small mark drawn for each position. With P = 120, three values give (60 -
        // 12) / 3 = 16, and twelve give 1. From thirteen on the result is 0 and no marks are
        // drawn.
        const int s = (P - 60 - 4 * n) / std::max(n, 1);
        if (s > 0)
            for (int i = 0; i < n; ++i) {
                const int x = X0 + 22 + i * (s + 4);
                c.fill(x, y + 15, x + s, y + 16, i == v ? 0xFFFFFFFF : 0x66FFFFFF);
            }
        const std::string text = optionValueText(option, v);
        const int mid = R + P / 2;
        const int A = P - 44;
        const int w = c.width(text, false);
        if (w > A) {
            // Text too wide for the space between the arrows slides back and forth. One round trip
            // takes at least 3 seconds, and longer for longer text: 24 pixels of excess take 12
            // seconds. The sine around the cosine slows the movement near both ends, where the
            // text can be read, and u runs from 1 (end of the text visible) to -1 (start visible).
            const double period = std::max(3.0, (w - A) / 2.0);
            const double u = std::sin(std::cos(timeMs / 1000.0 * 2 * std::numbers::pi / period) * std::numbers::pi / 2);
            // Pushed on top of the list's clip instead of replacing it, since the rows drawn after
            // this one still need to be cut to the list.
            c.pushScissor(mid - A / 2 - 1, y, mid + A / 2, y + 20);
            c.text(text, float((mid - A / 2) - (0.5 * u + 0.5) * (w - A)), float(y + 5), textColour, true, false);
            c.popScissor();
        } else {
            c.text(text, float(mid - w / 2), float(y + 5), textColour, true, false);
        }
        // The ends do not wrap round: at the first or last position the arrow on that side is dim.
        const bool canLeft = enabled && v > 0;
        const bool canRight = enabled && v < n - 1;
        // These two zones match the ones mouseClicked uses for stepping, so an arrow lights up
        // exactly where a click would hit it.
        const bool overLeft = hovered && mouseX >= R && mouseX <= X0 + 7;
        const bool overRight = hovered && mouseX >= X0 + P - 24;
        const auto arrow = [&](float x, bool left, bool possible, bool over) {
            if (!possible)
                drawArrow(c, x, float(y + 10), 4.5f, left, 0xCC4D4D4D);
            else if (over)
                drawArrow(c, x, float(y + 10), 5.0f, left, 0xFFFFFFFF);
            else
                drawArrow(c, x, float(y + 10), 4.5f, left, 0xCCFFFFFF);
        };
        arrow(float(X0), true, canLeft, overLeft);
        arrow(float(X0 + P - 16), false, canRight, overRight);
    } else {
        // The position as a share of the range, or 0 when min and max are equal, which avoids
        // dividing by zero. With 0 to 10 and a value of 4 the knob stands at R + 48 when P is 120.
        const double f = option.max > option.min ? double(v - option.min) / double(option.max - option.min) : 0.0;
        const int knob = R + int(std::trunc(P * f));
        // Shows the thick bar with a knob while the slider can be grabbed or is being dragged. The
        // drag test keeps it so when the pointer leaves the row; otherwise a thin line leaves more
        // room for the text.
        if (enabled && ((hovered && mouseX >= R) || m.dragging == &option)) {
            c.fill(R, y + 9, R + P, y + 11, 0x1AFFFFFF);
            c.fill(R, y + 9, knob - 2, y + 11, 0x4DFFFFFF);
            drawOutline(c, knob - 2, y + 5, knob + 2, y + 15, 0x4DFFFFFF);
        } else {
            c.fill(R, y + 15, R + P, y + 16, 0x4DFFFFFF);
            c.fill(R, y + 15, knob, y + 16, enabled ? 0xCCFFFFFF : 0x4DFFFFFF);
        }
        const std::string text = optionValueText(option, v);
        c.text(text, float(R + P / 2 - c.width(text, false) / 2), float(y + 5), textColour, true, false);
    }
}

void VideoSettingsScreen::drawDetails(VideoCanvas& c) {
    const Option* option = detailsOption;
    if (!option) return;
    if (option->tooltip.empty() && option->impact == VideoSettingsModel::None) return;
    std::vector<std::string> lines = option->tooltip.empty() ? std::vector<std::string>() : wrapLines(c, option->tooltip, detailsW);
    const bool impact = option->impact != VideoSettingsModel::None;
    static const char* const kWords[] = {"", "Low", "Medium", "High"};
    static const uint32_t kColours[] = {0, 0xFF00AA00, 0xFFFFFF55, 0xFFFF5555};
    const int level = std::clamp(int(option->impact), 0, 3);
    const std::string impactLead = "Performance Impact: ";
    int w = 0;
    // The width is measured before lines are cut, so the box does not change width with the height
    // available.
    for (const std::string& l : lines) w = std::max(w, c.width(l, false));
    if (impact) w = std::max(w, c.width(impactLead + kWords[level], false));
    const int room = footerY - detailsY - 6;
    // Lines are 10 pixels apart, and the impact line takes one of them. In a window 270 high with
    // the panel below the list, room is 243 - 192 - 6 = 45, which is 4 lines, so 3 of tooltip. In
    // very little room one tooltip line is still kept.
    const size_t fits = room > 19 ? size_t(std::max(0, room / 10 - (impact ? 1 : 0))) : 1;
    if (lines.size() > fits) {
        lines.resize(fits);
        // The comparison asks whether the panel lies below the list, the arrangement in which a
        // cut tooltip is marked with dots.
        if (listY + listH <= detailsY && !lines.empty()) lines.back() += " ...";
    }
    const int shown = int(lines.size()) + (impact ? 1 : 0);
    c.fill(detailsX - 3, detailsY - 3, detailsX + w + 3, detailsY + 3 + 10 * shown, 0x990D0D0D);
    drawOutline(c, detailsX - 3, detailsY - 3, detailsX + w + 3, detailsY + 3 + 10 * shown, 0xCC660D0D);
    for (size_t i = 0; i < lines.size(); ++i) c.text(lines[i], float(detailsX), float(detailsY + 10 * int(i)), 0xFFFFFFFF, true, false);
    if (impact) {
        const float y = float(detailsY + 10 * int(lines.size()));
        c.text(impactLead, float(detailsX), y, 0xFFFFFFFF, true, false);
        c.text(kWords[level], float(detailsX + c.width(impactLead, false)), y, kColours[level], true, false);
    }
}

// ---- the Developer page ----

void VideoSettingsScreen::drawDeveloperPage(VideoCanvas& c) {
    const int x0 = listX + 4;
    const int right = listX + listW - 8;
    // Text stops here so that the bottom of the list area stays free for the row of buttons.
    const int limit = listY + listH - 32;
    int y = listY + 4;
    c.setScissor(listX, listY, listX + listW, listY + listH);
    // This helper and the two after it move y on even when the line does not fit and is skipped.
    // The layout therefore does not depend on which lines were drawn, and no later line slides up
    // into the space of a skipped one.
    const auto heading = [&](const std::string& text) {
        y += 5;
        if (y + 9 < limit) c.text(text, float(x0), float(y), 0xFFFF9E80, true, false);
        y += 10;
    };
    const auto readout = [&](const std::string& label, const std::string& value, uint32_t colour) {
        if (y + 9 < limit) {
            c.text(label, float(x0), float(y), colour, true, false);
            c.text(value, float(right - c.width(value, false)), float(y), colour, true, false);
        }
        y += 10;
    };
    const auto line = [&](const std::string& text, uint32_t colour) {
        if (y + 9 < limit) c.text(text, float(x0), float(y), colour, true, false);
        y += 10;
    };
    DeveloperFigures f;
    const bool session = figures && figures(f);
    static const FrameSamples kNoSamples;
    // The static record stands in when there is no session, so that s can be a plain reference
    // below.
    const FrameSamples& s = f.samples ? *f.samples : kNoSamples;
    // The figures describe what is in force, so the live options are read here and not the working
    // copy with its pending edits.
    const GameOptions live = services.options ? *services.options : GameOptions();
    if (!session) {
        line("No world is open: the counts begin when one is.", 0xFF999999);
    } else {
        // The count is limited to the buffer's capacity because it bounds the indexes into the
        // sample arrays below.
        const int count = std::clamp(s.count, 0, FrameSamples::kCapacity);
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += s.frameMs[size_t(i)];
        const double avg = count > 0 ? sum / count : 0.0;
        // The rate comes from the average time, not from averaging rates. Frames of 10 and 30 ms
        // average 20 ms, which is 50 fps, while the mean of their rates would claim about 67.
        const double fps = avg > 0 ? 1000.0 / avg : 0.0;
        heading("Frame");
        readout("Average", formatFixed(fps, 1) + " fps (" + formatFixed(avg, 2) + " ms)", 0xFFFFFFFF);
        // Sorts a copy of the samples from slowest to fastest and returns the one at the given
        // fraction. With 250 frames, 1% gives index 2, the third slowest, and 0.1% gives index 0,
        // the slowest. It is a single frame's time, not the average of the slow ones. The copy
        // leaves the buffer in its recorded order.
        const auto slow = [&](double fraction) {
            if (count == 0) return 0.0;
            std::vector<float> sorted(s.frameMs.begin(), s.frameMs.begin() + count);
            std::sort(sorted.begin(), sorted.end(), std::greater<float>());
            const double fr = std::clamp(fraction, 0.0, 1.0);
            return double(sorted[size_t(std::min<int64_t>(count - 1, int64_t(std::trunc(count * fr))))]);
        };
        for (const auto& [label, fraction] : {std::pair<const char*, double>{"1% low", 0.01}, {"0.1% low", 0.001}}) {
            const double sample = slow(fraction);
            readout(label, formatFixed(sample > 0 ? 1000.0 / sample : 0.0, 1) + " fps (" + formatFixed(sample, 2) + " ms)",
                    0xFFFFFFFF);
        }
        readout("Cost", "cpu " + formatFixed(f.cpuMs, 2) + " ms, gpu " + formatFixed(f.gpuMs, 2) + " ms", 0xFFFFFFFF);
        readout("Samples", std::to_string(count) + " frames", 0xFF999999);
        heading("What the average frame is spent on");
        static const char* const kPhases[4] = {"World update (chunks, LODs, ticks)", "World draw (sky, chunks, LODs, entities)",
                                               "HUD & menus", "Waiting for the display"};
        double means[4] = {};
        for (int p = 0; p < 4; ++p) {
            double total = 0;
            for (int i = 0; i < count; ++i) total += s.phaseMs[size_t(i)][size_t(p)];
            means[p] = count > 0 ? total / count : 0.0;
        }
        // -1 means that no phase is marked, which happens when there are no samples. On a tie the
        // earlier phase keeps the mark, because a later one has to be strictly larger.
        int largest = count > 0 ? 0 : -1;
        for (int p = 1; p < 4 && count > 0; ++p)
            if (means[p] > means[largest]) largest = p;
        // The lower bound keeps the division below from dividing by zero. Shares are rounded one
        // by one, so the four need not add up to 100%.
        const double base = count > 0 ? std::max(avg, 0.001) : 0.001;
        for (int p = 0; p < 4; ++p) {
            const long share = std::lround(means[p] * 100 / base);
            readout(kPhases[p], formatFixed(means[p], 2) + " ms  " + std::to_string(share) + "%" + (p == largest ? "  most" : ""),
                    p == largest ? 0xFFFFD27F : 0xFFFFFFFF);
        }
        heading("LODs");
        if (live.lodsEnabled) {
            readout("Tiles", std::to_string(f.tilesDrawn) + " drawn of " + std::to_string(f.tilesLoaded) + " loaded (" +
                                 std::to_string(f.tilesBuilding) + " building)",
                    0xFFFFFFFF);
            readout("Cost", std::to_string(f.levels) + " levels, " + formatFixed(f.triangles / 1000000.0, 2) + " M triangles, " +
                                formatFixed(f.lodMemoryMB, 1) + " MB",
                    0xFFFFFFFF);
            readout("Main thread", formatFixed(f.lodUpdateMs, 2) + " ms update, " + formatFixed(f.lodDrawMs, 2) + " ms draw",
                    0xFFFFFFFF);
            readout("Workers", formatFixed(f.tileJobMs, 2) + " ms a tile job, " + std::to_string(f.threads) + " threads",
                    0xFFFFFFFF);
        } else {
            line("Off: no tile is made or drawn.", 0xFF999999);
        }
        heading("Chunks");
        readout("Loaded", std::to_string(f.loadedChunks) + " chunks, " + std::to_string(f.sectionsDrawn) + " of " +
                              std::to_string(f.sectionsTotal) + " sections drawn",
                0xFFFFFFFF);
        readout("Jobs", std::to_string(f.jobsWaiting) + " waiting, " + std::to_string(f.jobsInFlight) + " in flight, " +
                            std::to_string(f.drawCalls) + " draw calls",
                0xFFFFFFFF);
        readout("Memory", "process " + megabytes(f.processBytes) + " MB, blocks " + megabytes(f.blockBytes) + " MB", 0xFFFFFFFF);
        // The empty label makes this a second line of the memory readout. The LOD figure already
        // arrives in megabytes, so it is formatted directly, while the byte counts go through
        // megabytes.
        readout("", "meshes " + megabytes(f.meshBytes) + " MB, pictures " + megabytes(f.pictureBytes) + " MB" +
                        (live.lodsEnabled ? ", LODs " + formatFixed(f.lodMemoryMB, 1) + " MB" : std::string()),
                0xFFFFFFFF);
        heading("Settings");
        line(std::to_string(live.renderDistance) + " chunks, LODs " +
                 (live.lodsEnabled ? std::to_string(live.lodChunkRadius) + " chunks" : std::string("off")) + ", clouds " +
                 (live.renderClouds == 0 ? "off" : live.renderClouds == 1 ? "fast" : "fancy") + ", lighting " +
                 (live.ao ? "smooth" : "flat"),
             0xFF999999);
        // A frame cap of 260 or more is shown as off.
        line(std::string("vsync ") + (live.enableVsync ? "on" : "off") + ", cap " +
                 (live.maxFps < 260 ? std::to_string(live.maxFps) + " fps" : std::string("off")) + ", leaves " +
                 (live.cutoutLeaves ? "cutout" : "solid"),
             0xFF999999);
    }

    // The Highest FPS Test.
    const int G = y;
    const std::string title = "Highest FPS Test";
    if (G + 14 < limit) c.text(title, float(x0), float(G + 5), 0xFFFF9E80, true, false);
    y = G + 25;
    if (y + 9 < limit)
        c.text("Every setting to its least (2 chunks, no LODs, no clouds, no sky, sun, moon or stars, flat lighting), every "
               "core on every job, and the frame rate in the corner instead of the F3 screen. Clicking that label, or Restore, "
               "puts every setting back exactly as it was.",
               float(x0), float(y), 0xFF999999, true, false);
    y += 10;
    c.clearScissor();
    auto& buttons = model->developerButtons;
    // The buttons are rebuilt in each frame because their widths, positions and enabled states can
    // change. clickDeveloper uses the set from the last frame and tells them apart by id: 0 resets
    // the counts, 1 opens the confirmation and 2 restores the settings.
    buttons.clear();
    const auto button = [&](const std::string& label, int id, bool enabled) {
        VideoSettingsModel::Button b;
        b.label = label;
        b.id = id;
        b.width = c.width(label, false) + 16;
        b.height = 20;
        b.enabled = enabled;
        return b;
    };
    VideoSettingsModel::Button reset = button("Reset counts", 0, session);
    VideoSettingsModel::Button restore = button("Restore", 2, fpsTestRunning());
    VideoSettingsModel::Button test = button("Test", 1, true);
    test.x = x0 + c.width(title, false) + 8;
    test.y = G;
    reset.x = x0;
    reset.y = restore.y = listY + listH - 24;
    restore.x = reset.x + reset.width + 6;
    buttons = {reset, restore, test};
    for (const auto& b : buttons) drawPanelButton(c, b.x, b.y, b.width, b.height, b.label, b.enabled, false, true, 0);
    if (!status.empty()) c.text(status, float(x0), float(listY + listH - 35), 0xFF999999, true, false);
    // Emptied in each frame and filled again by drawConfirm, so a closed dialog leaves no buttons
    // behind. The dialog comes after the page's own content and with the scissor cleared, because
    // its dark veil covers the whole screen and not just the list.
    model->confirmButtons.clear();
    if (confirmOpen) drawConfirm(c);
}

void VideoSettingsScreen::drawConfirm(VideoCanvas& c) {
    const int dw = std::min(width - 40, 340);
    const int left = (width - dw) / 2;
    const int top = (height - 128) / 2;
    c.fill(0, 0, width, height, 0x8C000000);
    c.fill(left, top, left + dw, top + 128, 0xE6000000);
    drawOutline(c, left, top, left + dw, top + 128, 0xCC660D0D);
    c.fill(left, top, left + dw, top + 20, 0x33660D0D);
    c.text("Highest FPS Test", float(left + 10), float(top + 6), 0xFFFFFFFF, false, true);
    const std::vector<std::string> lines =
        wrapLines(c,
                  "Are you sure? This will overwrite all your current settings.\nThey are put back, exactly as they are now, "
                  "when the test is stopped.",
                  dw - 20);
    for (size_t i = 0; i < lines.size(); ++i) c.text(lines[i], float(left + 10), float(top + 30 + 10 * int(i)), 0xFFFFFFFF, true, false);
    // Two buttons of 64 with a gap of 8, centred together. In a window 640 wide the dialog starts
    // at 150, so OK covers 252 to 316 and Cancel 324 to 388, evenly about 320. The ids 3 and 4 are
    // read in mouseClicked.
    VideoSettingsModel::Button ok{"OK", 3, left + dw / 2 - 68, top + 98, 64, 20, true};
    VideoSettingsModel::Button cancel{"Cancel", 4, left + dw / 2 + 4, top + 98, 64, 20, true};
    model->confirmButtons = {ok, cancel};
    for (const auto& b : model->confirmButtons) drawPanelButton(c, b.x, b.y, b.width, b.height, b.label, true, false, true, 0);
}

// Returns true if an enabled button was hit. Test merely opens the confirmation; the test itself
// begins in mouseClicked when OK is pressed.
bool VideoSettingsScreen::clickDeveloper(double x, double y) {
    for (const auto& b : model->developerButtons) {
        if (!b.enabled || !inside(x, y, b.x, b.y, b.width, b.height)) continue;
        navigator.playClickSound();
        if (b.id == 0) {
            clearSamples();
            status = "Counts restarted.";
        } else if (b.id == 1) {
            confirmOpen = true;
            status.clear();
        } else if (b.id == 2 && services.options) {
            if (stopFpsTest(*services.options)) {
                model->revert(*services.options);
                clearSamples();
                status = "Settings restored.";
            }
            runningSeen_ = false;
        }
        return true;
    }
    return false;
}

// ---- input ----

bool VideoSettingsScreen::mouseClicked(double x, double y, int button) {
    if (button != 0) return false;
    VideoSettingsModel& m = *model;
    if (x >= searchX && x <= searchX + searchW - 1 && y >= 4 && y <= 23 && searchBox) {
        // The bar is wider than the edit box inside it, so x is pulled into the box: with the bar
        // at 116, a click at 117 counts as 122. Clicking the padding then still reaches the box.
        const double cx = std::clamp(x, double(searchBox->x), double(searchBox->x + searchBox->width - 1));
        return Screen::mouseClicked(cx, y, button);
    }
    setFocused(nullptr);
    // An open dialog takes every click that gets this far, including those beside its buttons, so
    // the tabs, list and footer behind it do not react.
    if (confirmOpen) {
        for (const auto& b : m.confirmButtons) {
            if (!inside(x, y, b.x, b.y, b.width, b.height)) continue;
            navigator.playClickSound();
            confirmOpen = false;
            if (b.id == 3 && services.options) {
                fpsTestSaveSettings(*services.options, *services.options);
                // The working copy takes over the live options as the call above leaves them;
                // otherwise the test's settings would show up as pending changes. The flag is set
                // here and not left to the next frame, so that a test ending before then is still
                // noticed.
                m.working = *services.options;
                runningSeen_ = true;
                clearSamples();
                status = "Test running: click the frame rate in the corner, or Restore, to put the settings back.";
            }
            break;
        }
        return true;
    }
    for (size_t i = 0; i < m.pages.size(); ++i) {
        const int ty = 32 + 20 * int(i);
        if (x >= 10 && x <= 109 && y >= ty && y <= ty + 19) {
            navigator.playClickSound();
            selectPage(int(i));
            return true;
        }
    }
    const bool inList = x >= listX && x < listX + listW && y >= listY && y < listY + listH;
    if (m.currentPage == kDeveloperPage && m.query.empty()) {
        if (clickDeveloper(x, y)) return true;
        // Clicks on the page's empty area stop here, while those outside it go on to the footer.
        if (inList) return true;
    }
    if (y >= footerY && y <= footerY + 19) {
        if (x >= doneX && x < doneX + doneW) {
            navigator.playClickSound();
            navigator.closeScreen();
            return true;
        }
        // With nothing pending Undo is hidden and Apply is disabled, so neither position responds.
        if (dirty()) {
            if (x >= applyX && x < applyX + applyW) {
                navigator.playClickSound();
                applyChanges();
                return true;
            }
            if (x >= undoX && x < undoX + undoW) {
                navigator.playClickSound();
                undoChanges();
                return true;
            }
        }
    }
    // The bar is drawn 3 pixels wide but can be grabbed over 6. The call to mouseMoved brings the
    // thumb's centre to the pointer at once, before any movement.
    if (m.contentHeight > listH && x >= listX + listW && x <= listX + listW + 5 && y >= listY && y < listY + listH) {
        m.draggingScrollbar = true;
        mouseMoved(x, y);
        return true;
    }
    if (x < listX || x >= listX + listW - 7 || y < listY || y >= listY + listH) return false;
    // Uses the rows of the last frame, so scrolling is already accounted for. The 3 pixels between
    // rows belong to none of them; a click there is taken but does nothing.
    const auto row = std::find_if(m.rows.begin(), m.rows.end(), [y](const auto& r) { return y >= r.y && y <= r.y + 19; });
    if (row == m.rows.end()) return true;
    Option& option = *row->option;
    if (!option.isEnabled(m.working)) return true;
    const int P = controlWidth();
    const int X0 = listX + listW - 7 - P;
    const int R = X0 - 8;
    if (x < R) return true;
    const int v = option.get(m.working);
    navigator.playClickSound();
    if (option.kind == VideoSettingsModel::Toggle) {
        // Edits from the screen go through the option's apply and change the working copy, whereas
        // set is what commit uses to store into the live options.
        option.apply(m.working, v == 0 ? 1 : 0);
    } else if (option.kind == VideoSettingsModel::Cycle) {
        const int n = int(option.values.size());
        // The outer zones step by one and stop at the ends. A click between them plays the sound
        // but changes nothing.
        if (x < X0 + 8 && v >= 1)
            option.apply(m.working, v - 1);
        else if (x >= X0 + P - 24 && v < n - 1)
            option.apply(m.working, v + 1);
    } else {
        // Pressing on a slider starts the drag and also sets the value under the pointer straight
        // away.
        m.dragging = &option;
        mouseMoved(x, y);
    }
    return true;
}

void VideoSettingsScreen::mouseMoved(double x, double y) {
    VideoSettingsModel& m = *model;
    if (m.draggingScrollbar) {
        const int h = thumbHeight();
        // Finds the scroll position that puts the thumb's centre under the pointer. With a list of
        // 200, a thumb of 80 and content of 500, a pointer 100 below the top gives 60 / 120 = 0.5
        // and a scroll of 150.
        double f = y - listY - h * 0.5;
        if (listH - h > 1) f /= (listH - h);
        f = std::clamp(f, 0.0, 1.0);
        m.scroll = float(f * std::max(m.contentHeight - listH, 1));
        return;
    }
    if (m.dragging) {
        Option& option = *m.dragging;
        const int P = controlWidth();
        // The slider's travel begins 4 pixels inside the control and ends 4 before its right edge,
        // so both extremes are easy to reach. Halfway along a range of 0 to 10 gives 5, and
        // positions in between round to the nearest value.
        const double f = std::clamp((x - (listX + listW - 11 - P)) / double(P - 8), 0.0, 1.0);
        const int value = option.min + roundAway((option.max - option.min) * f);
        // The pointer can move many pixels within one value, so apply is run only when the value
        // really changes.
        if (value != option.get(m.working)) option.apply(m.working, value);
        return;
    }
    Screen::mouseMoved(x, y);
}

void VideoSettingsScreen::mouseReleased(double x, double y, int button) {
    // Releasing any button ends both kinds of drag, wherever the pointer is.
    model->dragging = nullptr;
    model->draggingScrollbar = false;
    Screen::mouseReleased(x, y, button);
}

bool VideoSettingsScreen::mouseScrolled(double x, double y, double delta) {
    VideoSettingsModel& m = *model;
    if (x >= listX && x <= listX + listW + 5 && y >= listY && y < listY + listH) {
        // One unit of delta scrolls 11.5 pixels, half a row. The area reaches over the scrollbar
        // too.
        m.scroll = float(std::clamp(m.scroll - delta * 23 * 0.5, 0.0, double(std::max(m.contentHeight - listH, 0))));
        return true;
    }
    return Screen::mouseScrolled(x, y, delta);
}

bool VideoSettingsScreen::keyPressed(int key, int mods) {
    // Key 76 is L and modifier bit 2 is Ctrl, the shortcut named in the box's hint. It is handled
    // before the base class passes keys on to a focused widget.
    if (key == 76 && (mods & 2) && searchBox) {
        setFocused(searchBox);
        return true;
    }
    return Screen::keyPressed(key, mods);
}

// With a search active, closing first just clears the search, and a second close leaves the
// screen. The Done button calls closeScreen itself and skips this step. Neither way commits, so
// pending changes do not reach the live options unless Apply was pressed.
void VideoSettingsScreen::onClose() {
    if (!model->query.empty()) {
        if (searchBox) searchBox->setValue("");
        setQuery("");
        setFocused(nullptr);
        return;
    }
    navigator.closeScreen();
}

}  // namespace drovik

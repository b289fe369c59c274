/*
 * Turns a level summary into the detail, name and date texts of one list row, and draws that row
 * along with the loading and heading rows. A world row works out its texts and icon at
 * construction, then fits them to the column on its first draw and keeps the result until the
 * font's stamp changes. Drawing and clicking judge the summary separately, so a change to which
 * worlds can be opened has to be made in both. Clicks carry state from one to the next, which is
 * how a double click is recognised.
 */
#include "client/screens/world_list_rows.h"

#include <chrono>
#include <utility>

#include "client/app/core/translation_format.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/language.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/text_layout.h"
#include "client/world/world_list.h"

namespace drovik {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kSoftRed = 0xFFFF5555;
constexpr uint32_t kYellow = 0xFFFFFF55;
constexpr const char* kEllipsis = "...";
constexpr const char* kPlaceholderIcon = "misc/unknown_server.png";

// 0, negative and unknown numbers all fall to survival, so the translation key built from the
// result always names one of these four modes.
const char* gameModeName(int32_t gameType) {
    switch (gameType) {
    case 1: return "creative";
    case 2: return "adventure";
    case 3: return "spectator";
    default: return "survival";
    }
}

// Not openable: the row ignores clicks and the screen's Select stays inactive.
bool blocked(const LevelSummary& s) { return s.locked || s.oldFormat || !s.mainSeries; }

// The sign tests come before the casts, since a negative side would turn into a huge size_t. The
// pixels must cover four bytes each, so a 64 x 64 icon needs at least 16384 bytes; a shorter
// buffer counts as no icon.
bool usableIcon(const std::optional<Image>& icon) {
    return icon && icon->width > 0 && icon->height > 0 &&
           icon->pixels.size() >= size_t(icon->width) * size_t(icon->height) * 4;
}

}  // namespace

// The first matching problem wins and becomes the whole line, so a world that is both locked and
// in the old format shows only the locked text. Only a world that passes all five tests gets the
// joined description below.
std::vector<DetailSpan> worldDetailSpans(const LevelSummary& s, const Language& language) {
    const auto tr = [&language](const std::string& key) { return language.translate(key); };
    if (s.kind == LevelSummaryKind::Damaged) return {{tr("recover_world.warning"), kRed}};
    if (s.kind == LevelSummaryKind::SymbolicLink) return {{tr("symlink_warning.title"), kRed}};
    if (s.locked) return {{tr("selectWorld.locked"), kSoftRed}};
    if (s.oldFormat) return {{tr("selectWorld.conversion"), kSoftRed}};
    if (!s.mainSeries) return {{formatTranslation(tr("selectWorld.incompatible.info"), {s.versionName}), kSoftRed}};

    std::vector<DetailSpan> spans;
    // Hardcore takes the place of the game mode, so a hardcore creative world doesn't mention
    // creative.
    if (s.hardcore) spans.push_back({tr("gameMode.hardcore"), kRed});
    else spans.push_back({tr(std::string("gameMode.") + gameModeName(s.gameType)), 0});
    if (s.allowCommands) spans.push_back({"," + tr("selectWorld.commands"), 0});
    if (s.experimental) {
        // The comma is a span of its own so that it stays grey while the word after it is yellow.
        spans.push_back({",", 0});
        spans.push_back({tr("selectWorld.experimental"), kYellow});
    }
    const std::string version = s.versionName.empty() ? tr("selectWorld.versionUnknown") : s.versionName;
    // Colour belongs to a whole span, so for a newer version the comma and the label turn soft red
    // together with the version.
    spans.push_back({"," + tr("selectWorld.version") + " " + version,
                     s.versionRelation == VersionRelation::Newer ? kSoftRed : 0});
    return spans;
}

std::string fitRowText(GuiGraphics& g, const std::string& text) {
    return truncateWithEllipsis(g.font, text, kWorldRowTextWidth);
}

void drawWorldListSprite(GuiGraphics& g, bool highlighted, int x, int y, const char* name) {
    std::string sprite = std::string("world_list/") + name;
    if (highlighted) sprite += "_highlighted";
    g.blitSprite(sprite, x, y, 32, 32, kWhite);
}

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- world rows ----

WorldEntry::WorldEntry(std::shared_ptr<const LevelSummary> summary, const Language& language,
                       std::function<void(const std::string&)> onJoin)
    : Entry(36),
      summary_(std::move(summary)),
      details_(worldDetailSpans(*summary_, language)),
      subtitle_(formatWorldDate(*summary_)),
      onJoin_(std::move(onJoin)) {
    // An icon that is present but holds no pixels draws the placeholder.
    if (usableIcon(summary_->icon)) icon_.emplace(*summary_->icon, false);
}

// Spans are kept whole while they fit, and the first that doesn't is cut and ends the line. With
// spans 100, 90 and 80 wide and an ellipsis of 6, the total 270 exceeds 231, so the budget is 225;
// after two spans 35 is left, the third is cut to 35 and the ellipsis follows.
std::vector<DetailSpan> WorldEntry::fittedDetails(GuiGraphics& g) const {
    int total = 0;
    for (const DetailSpan& span : details_) total += g.font.width(span.text);
    if (total <= kWorldRowTextWidth) return details_;
    std::vector<DetailSpan> fitted;
    // The ellipsis is paid for first, so that adding it at the end can't push the line past the
    // column.
    int budget = kWorldRowTextWidth - g.font.width(kEllipsis);
    for (const DetailSpan& span : details_) {
        const int w = g.font.width(span.text);
        if (w > budget) {
            fitted.push_back({cutToWidth(g.font, span.text, budget), span.colour});
            break;
        }
        fitted.push_back(span);
        budget -= w;
    }
    fitted.push_back({kEllipsis, 0});
    return fitted;
}

void WorldEntry::render(GuiGraphics& g, const Rect& r, int mouseX, int mouseY, const EntryState& state) {
    const LevelSummary& s = *summary_;
    const int ix = r.x + 2, iy = r.y + 2;
    if (icon_) {
        g.blitRegion(*icon_, ix, iy, 0, 0, 32, 32, 64, 64, 64, 64, kWhite);
    } else {
        const Texture& placeholder = g.textures.get(kPlaceholderIcon);
        g.blitRegion(placeholder, ix, iy, 0, 0, 32, 32, placeholder.width(), placeholder.height(), placeholder.width(),
                     placeholder.height(), kWhite);
    }
    // The fitted texts are made once per font: a name from a level.dat may be very long.
    if (!fitted_ || fitted_->fontStamp != g.font.stamp())
        fitted_ = FittedTexts{g.font.stamp(), fitRowText(g, s.displayName()), fitRowText(g, subtitle_), fittedDetails(g)};
    g.drawString(fitted_->name, float(r.x + 37), float(r.y + 3), kWhite, true);
    g.drawString(fitted_->subtitle, float(r.x + 37), float(r.y + 14), kGrey, true);
    // Text starts 37 in from the row's edge: 2 of margin, 32 of icon and 3 of gap.
    int x = r.x + 37;
    for (const DetailSpan& span : fitted_->details) {
        g.drawString(span.text, float(x), float(r.y + 23), span.colour ? span.colour : kGrey, true);
        x += g.font.width(span.text);
    }
    // Everything below is hover decoration over the icon; a row that isn't hovered leaves the
    // requested cursor as it was.
    if (!state.hovered) return;

    g.renderer.fillRect(float(ix), float(iy), float(r.x + 34), float(r.y + 34), 0xA0909090);
    // For whole pixels these inclusive bounds cover the same 32 x 32 square as the half-open test
    // in mouseClicked, so the highlight matches the area where one click opens the world. Change
    // both together.
    const bool overIcon = mouseX >= ix && mouseX <= r.x + 33 && mouseY >= iy && mouseY <= r.y + 33;
    bool hand = false;
    // The kind is tested before blocked(), as in mouseClicked, where such a world still passes its
    // click on to onJoin_. It shows the join sprite for that reason, but no hand cursor.
    if (s.kind != LevelSummaryKind::Normal) {
        drawWorldListSprite(g, overIcon, ix, iy, "error");
        drawWorldListSprite(g, overIcon, ix, iy, "marked_join");
    } else if (blocked(s)) {
        drawWorldListSprite(g, overIcon, ix, iy, "error");
    } else if (s.versionRelation != VersionRelation::Same) {
        // A world from another version can still be opened, so it gets the hand; a newer one has
        // the error sprite drawn over the join sprite.
        drawWorldListSprite(g, overIcon, ix, iy, "marked_join");
        if (s.versionRelation == VersionRelation::Newer) drawWorldListSprite(g, overIcon, ix, iy, "error");
        hand = true;
    } else {
        drawWorldListSprite(g, overIcon, ix, iy, "join");
        hand = true;
    }
    if (hand && overIcon) g.requestedCursor = 1;
}

// A click on the icon opens at once; elsewhere the first click arms the row and a second one soon
// enough opens it. With clicks at 0, 300 and 500 ms, the second comes too late but starts a new
// pair, and the third, 200 ms after it, opens. Zero means the click was not taken.
int WorldEntry::mouseClicked(const Rect& r, double mx, double my, int) {
    const LevelSummary& s = *summary_;
    if (s.kind == LevelSummaryKind::Normal && blocked(s)) return 0;
    const int64_t now = clock();
    const bool insideIcon = r.x + 2 <= mx && mx < r.x + 34 && r.y + 2 <= my && my < r.y + 34;
    bool opens = insideIcon;
    if (clickArmed_) {
        const int64_t elapsed = now - lastClick_;
        opens = opens || elapsed <= kDoubleClickNanos;
    }
    lastClick_ = now;
    clickArmed_ = true;
    if (!opens) return 0;
    // Disarming makes the next click a first click again, so a quick third click outside the icon
    // doesn't open the world twice.
    clickArmed_ = false;
    if (onJoin_) onJoin_(s.folderName);
    return kTaken | kClickSound;
}

// ---- loading and heading rows ----

LoadingEntry::LoadingEntry(std::string text, int screenWidth) : Entry(36), text(std::move(text)), screenWidth(screenWidth) {}

const char* LoadingEntry::dotsAt(double timeMs) {
    static const char* const kDots[] = {"O o o", "o O o", "o o O", "o O o"};
    // Each picture lasts 300 ms and the cycle 1200: at 1000 ms the index is 3. The second modulo
    // keeps negative times in range, as -400 gives -1, then 3.
    return kDots[((static_cast<int64_t>(timeMs) / 300) % 4 + 4) % 4];
}

void LoadingEntry::render(GuiGraphics& g, const Rect& r, int, int, const EntryState&) {
    // Centring uses the stored screen width and ignores the row's own x and width, so the row has
    // to be made anew when the screen changes size.
    g.drawString(text, float((screenWidth - g.font.width(text)) / 2), float(r.y + 13), kWhite, true);
    const char* dots = dotsAt(g.timeMs);
    g.drawString(dots, float((screenWidth - g.font.width(dots)) / 2), float(r.y + 22), kGrey, true);
}

HeadingEntry::HeadingEntry(std::string text, int height) : Entry(height), text(std::move(text)) {}

void HeadingEntry::render(GuiGraphics& g, const Rect& r, int, int, const EntryState&) {
    // Measured as bold because it is drawn bold; the plain width would put it off centre.
    const int tw = g.font.width(text, true);
    g.drawString(text, float(r.x + r.width / 2 - tw / 2), float(r.y + 2), kWhite, true, true, true);
}

}  // namespace drovik

#include "client/jvm/screens/mod_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik::jvm {

namespace {

std::unordered_set<std::string>& failedNames() {
    static std::unordered_set<std::string> names;
    return names;
}

// The texture names a GuiCanvas has drawn (their files exist and decode).
std::unordered_set<std::string>& drawnTextures() {
    static std::unordered_set<std::string> names;
    return names;
}

void markFailed(const std::string& text) {
    if (failedNames().size() < kMaxFailedNames) failedNames().insert(text);
}

uint32_t gradientRow(uint32_t top, uint32_t bottom, float t) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float c0 = float((top >> shift) & 0xFF), c1 = float((bottom >> shift) & 0xFF);
        out |= (uint32_t(int(c0 + (c1 - c0) * t)) & 0xFF) << shift;
    }
    return out;
}

// Where text can show: the screen, narrowed by the open clip.
struct Visible {
    bool bounded = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// How far a glyph may reach past its pen position and line (shadow, bold, a tall glyph): text is
// cut only this far outside what shows.
constexpr float kGlyphReach = 16.0f;
constexpr float kLineHeight = 9.0f;

// The advances of the ASCII code points, asked of the canvas once a paint.
class Advances {
public:
    explicit Advances(ModCanvas& canvas) : canvas_(canvas) { ascii_.fill(-1); }
    int of(char32_t codePoint) {
        if (codePoint >= 128) return canvas_.advance(codePoint);
        int& known = ascii_[codePoint];
        if (known < 0) known = canvas_.advance(codePoint);
        return known;
    }
    // All of them, asked now.
    const std::array<int, 128>& ascii() {
        for (char32_t c = 0; c < 128; ++c) of(c);
        return ascii_;
    }

private:
    ModCanvas& canvas_;
    std::array<int, 128> ascii_;
};

// The length of the UTF-8 sequence at text[at] as the font's decoding counts it: a lead byte and
// as many bytes as it announces when they are there, else the one byte (U+FFFD).
size_t sequenceLength(std::string_view text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t left = text.size() - at;
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF7 ? 4 : 1;
    return length <= left ? length : 1;
}

// The code point of the sequence at text[at] (U+FFFD for a lone or cut byte), `at` moved past it.
char32_t nextCodePoint(std::string_view text, size_t& at) {
    const size_t length = sequenceLength(text, at);
    const auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(text[at + k])); };
    char32_t c = byte(0);
    if (length == 1) {
        c = c < 0x80 ? c : 0xFFFD;
    } else {
        c &= length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
    }
    at += length;
    return c;
}

// A centred line longer than kMeasuredTextBytes is measured by the painter from the advances (as
// the GUI's font sums them) rather than by the canvas, in one read of its bytes that leaves a mark
// every kMarkBytes, from which the glyphs left of what shows are skipped. A line drawn from a
// String keeps that with the String (its command's `measures`), per font, so that later frames
// read none of it; another line's is kept for the paint, the last one's.
constexpr size_t kMarkBytes = 4096;

size_t& longTextBytesRead() {
    static size_t bytes = 0;
    return bytes;
}

// The line's width as the canvas's font would give it (limited to an int), and its marks.
void measureLine(std::string_view text, Advances& advances, TextMeasure& out) {
    longTextBytesRead() += text.size();
    out.marks.clear();
    const std::array<int, 128> ascii = advances.ascii();
    bool advancing = std::all_of(ascii.begin(), ascii.end(), [](int a) { return a >= 0; });
    int64_t total = 0;
    for (size_t at = 0, size = text.size(); at < size;) {
        if (at >= kMarkBytes && (out.marks.empty() || at - out.marks.back().at >= kMarkBytes)) out.marks.push_back({at, total});
        // A run of ASCII bytes up to the next mark, then one other code point.
        const size_t stop = std::min(size, at + kMarkBytes);
        for (; at < stop; ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte >= 0x80) break;
            total += ascii[byte];
        }
        if (at < stop) {
            const int advance = advances.of(nextCodePoint(text, at));
            advancing = advancing && advance >= 0;
            total += advance;
        }
    }
    out.advancing = advancing;
    out.width = std::clamp<int64_t>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The measures of the long centred lines of one paint.
class LongLines {
public:
    explicit LongLines(uint64_t font) : font_(font) {}

    // The command's line measured in the canvas's font: kept with its String when the canvas
    // names its font, else measured unless it is the last line measured (a HUD draws one text
    // many times a frame, and comparing costs less than measuring).
    const TextMeasure& measure(const DrawCommand& c, Advances& advances) {
        if (font_ != 0 && c.measures && c.measures->bytes == c.text.size()) {
            std::vector<TextMeasure>& fonts = c.measures->fonts;
            for (const TextMeasure& m : fonts)
                if (m.font == font_) return m;
            if (fonts.size() >= kTextMeasureFonts) fonts.erase(fonts.begin());
            TextMeasure& made = fonts.emplace_back();
            made.font = font_;
            measureLine(c.text, advances, made);
            return made;
        }
        if (measured_ && std::string_view(c.text) == last_) {
            longTextBytesRead() += c.text.size();
            return last_measure_;
        }
        measured_ = true;
        last_ = c.text;
        measureLine(c.text, advances, last_measure_);
        return last_measure_;
    }

    // The last mark whose glyphs before it end at or left of `left` for a line starting at x:
    // skipped, they change nothing (advances never go back). Summed exactly: from x, far left,
    // up to `left`, every pen position is a float (their size only falls), so the sum is the one
    // glyph by glyph gives. None where an advance is negative.
    static const TextMark* skipTo(const TextMeasure& m, float x, float left) {
        if (!m.advancing || std::fabs(left) > std::fabs(x)) return nullptr;
        const TextMark* found = nullptr;
        for (const TextMark& mark : m.marks) {
            if (double(x) + double(mark.width) > double(left)) break;
            found = &mark;
        }
        return found;
    }

private:
    uint64_t font_;
    bool measured_ = false;
    std::string_view last_;  // a command's text, which outlives the paint
    TextMeasure last_measure_;
};

// Draws the part of the line that can show: nothing for a line above, below or right of what
// shows; else from the first glyph that reaches into it to the one where it leaves it (at most
// two glyphs per pixel of its width, so glyphs that do not advance stop too).
void paintText(const DrawCommand& c, ModCanvas& canvas, const Visible& visible, Advances& advances, LongLines& longLines) {
    float x = c.x0;
    const bool longCentred = c.centered && visible.bounded && c.text.size() > kMeasuredTextBytes;
    const TextMeasure* measure = longCentred ? &longLines.measure(c, advances) : nullptr;
    if (measure) {
        x -= float(measure->width) / 2.0f;
    } else if (c.centered) {
        x -= float(canvas.textWidth(c.text)) / 2.0f;
    }
    if (!visible.bounded) {
        canvas.text(c.text, x, c.y0, c.color, c.shadow != 0);
        return;
    }
    const float left = float(visible.x0) - kGlyphReach, right = float(visible.x1) + kGlyphReach;
    if (c.y0 + kLineHeight + kGlyphReach <= float(visible.y0) || c.y0 - kGlyphReach >= float(visible.y1) || x >= right) return;
    const std::string_view text = c.text;
    size_t from = 0;
    if (const TextMark* mark = measure ? LongLines::skipTo(*measure, x, left) : nullptr) {
        from = mark->at;
        x = float(double(x) + double(mark->width));
    }
    while (from < text.size()) {
        size_t next = from;
        const float after = x + float(advances.of(nextCodePoint(text, next)));
        if (after > left) break;
        x = after;
        from = next;
    }
    size_t to = from;
    float pen = x;
    const size_t maxGlyphs = 2 * size_t(std::max(visible.x1 - visible.x0, 0)) + 64;
    for (size_t glyphs = 0; to < text.size() && pen < right && glyphs < maxGlyphs; ++glyphs)
        pen += float(advances.of(nextCodePoint(text, to)));
    if (to > from) canvas.text(text.substr(from, to - from), x, c.y0, c.color, c.shadow != 0);
}

void paintTexture(const DrawCommand& c, ModCanvas& canvas) {
    if (isFailedModTexture(c.text)) return;
    const int x = roundCoordinate(c.x0), y = roundCoordinate(c.y0);
    const int w = roundCoordinate(c.x1 - c.x0), h = roundCoordinate(c.y1 - c.y0);
    std::string sprite;
    if (modSpriteName(c.text, sprite)) {
        canvas.sprite(sprite, x, y, w, h);
        return;
    }
    // Past the cap a name not yet loaded is not looked up at all.
    const bool mayLoad = failedNames().size() < kMaxFailedNames;
    if (!canvas.texture(modTextureName(c.text), x, y, w, h, c.u, c.v, int(c.regionWidth), int(c.regionHeight),
                        c.textureWidth, c.textureHeight, mayLoad))
        markFailed(c.text);
}

}  // namespace

int roundCoordinate(float value) { return int(std::lround(value)); }

bool modSpriteName(const std::string& text, std::string& name) {
    if (text.size() <= 6 || text.compare(0, 7, "sprite:") != 0) return false;
    name = text.substr(7);
    if (name.size() > 9 && name.compare(0, 10, "zuriredev:") == 0) name.erase(0, 10);
    return true;
}

std::string modTextureName(const std::string& text) {
    const size_t colon = text.find(':');
    std::string space = colon == std::string::npos ? "zuriredev" : text.substr(0, colon);
    std::string path = colon == std::string::npos ? text : text.substr(colon + 1);
    if (path.size() > 8 && path.compare(0, 9, "textures/") == 0) path.erase(0, 9);
    return space == "zuriredev" ? path : space + ":" + path;
}

size_t longTextBytesMeasured() { return longTextBytesRead(); }

bool isFailedModTexture(const std::string& text) { return failedNames().count(text) != 0; }
size_t failedModTextureCount() { return failedNames().size(); }

void paintDrawCommands(const std::vector<DrawCommand>& commands, ModCanvas& canvas, const PaintRules& rules) {
    int open = 0;
    Visible screen;
    screen.bounded = canvas.screenSize(screen.x1, screen.y1);
    Visible visible = screen;
    Advances advances(canvas);
    LongLines longLines(canvas.fontStamp());
    for (const DrawCommand& c : commands) {
        switch (c.kind) {
            case DrawKind::Fill:
                canvas.fill(roundCoordinate(c.x0), roundCoordinate(c.y0), roundCoordinate(c.x1), roundCoordinate(c.y1),
                            c.color);
                break;
            case DrawKind::Gradient: {
                const int top = roundCoordinate(c.y0), bottom = roundCoordinate(c.y1);
                const int x0 = roundCoordinate(c.x0), x1 = roundCoordinate(c.x1);
                for (int y = top; y < bottom && y - top < rules.maxGradientRows; ++y) {
                    const float t = float(y - top) / float(bottom - top);
                    canvas.fill(x0, y, x1, y + 1, gradientRow(c.color, c.color2, t));
                }
                break;
            }
            case DrawKind::Text:
                paintText(c, canvas, visible, advances, longLines);
                break;
            case DrawKind::Texture:
                paintTexture(c, canvas);
                break;
            case DrawKind::Item:
                if (rules.items) canvas.item(c.text, roundCoordinate(c.x0), roundCoordinate(c.y0));
                break;
            case DrawKind::ScissorOn: {
                const int x0 = roundCoordinate(c.x0), y0 = roundCoordinate(c.y0);
                const int x1 = roundCoordinate(c.x1), y1 = roundCoordinate(c.y1);
                canvas.setScissor(x0, y0, x1, y1);
                ++open;
                // A clip replaces the one before; what shows is its part of the screen.
                visible.bounded = true;
                visible.x0 = screen.bounded ? std::max(x0, screen.x0) : x0;
                visible.y0 = screen.bounded ? std::max(y0, screen.y0) : y0;
                visible.x1 = screen.bounded ? std::min(x1, screen.x1) : x1;
                visible.y1 = screen.bounded ? std::min(y1, screen.y1) : y1;
                break;
            }
            case DrawKind::ScissorOff:
                if (open > 0) {
                    canvas.clearScissor();
                    --open;
                    visible = screen;
                }
                break;
            default:
                break;
        }
    }
    for (; open > 0; --open) canvas.clearScissor();
}

void GuiCanvas::fill(int x0, int y0, int x1, int y1, uint32_t argb) {
    g_.renderer.fillRect(float(x0), float(y0), float(x1), float(y1), argb);
}

void GuiCanvas::text(std::string_view text, float x, float y, uint32_t argb, bool shadow) {
    g_.drawString(text, x, y, argb, shadow);
}

int GuiCanvas::textWidth(const std::string& text) { return g_.font.width(text, false); }

int GuiCanvas::advance(char32_t codePoint) { return g_.font.glyph(codePoint).advance; }

uint64_t GuiCanvas::fontStamp() { return g_.font.stamp(); }

bool GuiCanvas::screenSize(int& width, int& height) {
    if (g_.guiWidth <= 0 || g_.guiHeight <= 0) return false;
    width = g_.guiWidth;
    height = g_.guiHeight;
    return true;
}

void GuiCanvas::sprite(const std::string& name, int x, int y, int w, int h) {
    g_.blitSprite(name, x, y, w, h, 0xFFFFFFFFu);
}

bool GuiCanvas::texture(const std::string& name, int x, int y, int w, int h, float u, float v, int regionWidth,
                        int regionHeight, int textureWidth, int textureHeight, bool mayLoad) {
    const Texture* texture = nullptr;
    if (drawnTextures().count(name)) {
        texture = g_.textures.find(name);
    } else if (mayLoad && resources_ && resources_->exists(textureLocation(name))) {
        // An undecodable file leaves its stand-in in the manager once; the failed set keeps the
        // name from being tried again.
        texture = g_.textures.find(name);
        if (texture) drawnTextures().insert(name);
    }
    if (!texture) return false;
    g_.blitRegion(*texture, x, y, u, v, w, h, regionWidth, regionHeight, textureWidth, textureHeight, 0xFFFFFFFFu);
    return true;
}

void GuiCanvas::item(const std::string& id, int x, int y) {
    if (drawItem_) drawItem_(id, x, y);
}

void GuiCanvas::setScissor(int x0, int y0, int x1, int y1) { g_.setScissor(x0, y0, x1, y1); }

void GuiCanvas::clearScissor() { g_.clearScissor(); }

}  // namespace drovik::jvm

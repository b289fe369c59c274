#pragma once
// The rows of the world list and their text helpers: a world (its icon, name, folder and date,
// a line of coloured details, and the join, warning and error sprites while hovered; a click on
// the icon or a second click within 250 ms opens it), the loading row with its dots, a bold
// underlined heading and (in client/ui) the LinesEntry of ScrollList::addLines. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/render/gl/gl_resources.h"
#include "client/ui/scroll_list.h"

namespace drovik {

class GuiGraphics;
class Language;
struct LevelSummary;

// The width of a world row's text column.
inline constexpr int kWorldRowTextWidth = 231;
// The longest gap between two clicks of a double click.
inline constexpr int64_t kDoubleClickNanos = 249'999'999;

// One piece of a world row's detail line; colour 0 draws in the row's grey 0xFF808080.
struct DetailSpan {
    std::string text;
    uint32_t colour = 0;
    bool operator==(const DetailSpan&) const = default;
};

// The detail line: a warning for a damaged, linked, locked, old-format or foreign-series world;
// else game mode, commands, experimental features and the version, joined by bare commas.
std::vector<DetailSpan> worldDetailSpans(const LevelSummary& summary, const Language& language);
// The text when it fits the text column, else cut to leave room for "..." and ending in it.
std::string fitRowText(GuiGraphics& g, const std::string& text);
// The 32 x 32 sprite "world_list/<name>", or "world_list/<name>_highlighted".
void drawWorldListSprite(GuiGraphics& g, bool highlighted, int x, int y, const char* name);

// The steady clock in nanoseconds, which a test may replace for the rows it makes.
int64_t steadyNanos();

class WorldEntry : public ScrollList::Entry {
public:
    // The icon's texture is made at once; an absent or empty icon draws the placeholder
    // "misc/unknown_server.png".
    WorldEntry(std::shared_ptr<const LevelSummary> summary, const Language& language,
               std::function<void(const std::string&)> onJoin);

    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& rowRect, double x, double y, int button) override;

    const LevelSummary& summary() const { return *summary_; }
    const std::vector<DetailSpan>& details() const { return details_; }
    const std::string& subtitle() const { return subtitle_; }
    bool hasIcon() const { return icon_.has_value(); }
    // The details as drawn in the text column: whole, or cut and ending in ("...", 0).
    std::vector<DetailSpan> fittedDetails(GuiGraphics& g) const;

    std::function<int64_t()> clock = steadyNanos;

private:
    std::shared_ptr<const LevelSummary> summary_;
    std::vector<DetailSpan> details_;
    std::string subtitle_;
    std::function<void(const std::string&)> onJoin_;
    std::optional<Texture> icon_;
    // The name, subtitle and details as fitted to the text column for the font of that stamp.
    struct FittedTexts {
        uint64_t fontStamp = 0;
        std::string name;
        std::string subtitle;
        std::vector<DetailSpan> details;
    };
    std::optional<FittedTexts> fitted_;
    int64_t lastClick_ = 0;
    bool clickArmed_ = false;
};

// "Loading..." and three dots that take turns, centred on the screen width it was made for.
class LoadingEntry : public ScrollList::Entry {
public:
    LoadingEntry(std::string text, int screenWidth);
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    // The dots shown at that time.
    static const char* dotsAt(double timeMs);

    std::string text;
    int32_t screenWidth;
};

// A translated heading, bold and underlined, centred on the row.
class HeadingEntry : public ScrollList::Entry {
public:
    HeadingEntry(std::string text, int height);
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;

    std::string text;
};

}  // namespace drovik

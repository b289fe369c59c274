#pragma once
// A row of the server list: the server's favicon, its name, the description it reports (or a
// status line while there is none), the status sprite (an animation while pinging, signal bars by
// ping time, signs for unreachable and incompatible servers), the player count or the server's
// version, and the status and player tooltips. While hovered, the icon carries a join arrow and
// the move arrows. Each frame the row reads its server's latest ping snapshot and keeps the
// favicon stored with the entry in step with the one the server reports. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/net/server_ping.h"
#include "client/ui/scroll_list.h"
#include "client/ui/styled_text.h"

namespace drovik {

class Font;
class Language;
class Texture;
struct ServerEntry;

// What every row of one fill of the server list shares.
struct ServerRowContext {
    const Language* language = nullptr;
    const Font* font = nullptr;
    // The server's ping, started on first use.
    std::function<std::shared_ptr<ServerPing>(const std::shared_ptr<ServerEntry>&)> pingFor;
    std::function<void(const std::shared_ptr<ServerEntry>&)> join;
    // Records a move of the row at `from` to the place `to`.
    std::function<void(int from, int to)> move;
    // The row changed its entry: the list file must be written.
    std::function<void()> changed;
    // The steady clock in nanoseconds for the double click; empty: std::chrono::steady_clock.
    std::function<int64_t()> now;
};

// Whether reported or stored favicon bytes can be an icon, checked before anything decodes them:
// at most 1,048,576 bytes and a PNG header declaring 64 x 64.
bool faviconAcceptable(std::span<const uint8_t> bytes);

// The sprite of the signal bars for a ping time (a negative time counts as fast).
const char* pingBarsSprite(int64_t pingMs);
// The pinging animation's sprite for row `index` at the clock's milliseconds.
std::string pingingSprite(double timeMs, int index);

// What a row draws, as calls, so that a test can record them. Texts are drawn with a shadow.
class ServerRowCanvas {
public:
    virtual ~ServerRowCanvas() = default;
    virtual double timeMs() const = 0;
    virtual void text(const std::string& text, int x, int y, uint32_t argb, bool underline, bool bold) = 0;
    // A 10 x 8 status sprite or a 32 x 32 overlay sprite.
    virtual void sprite(const std::string& name, int x, int y, int w, int h) = 0;
    // The 64 x 64 favicon into the 32 x 32 square at (x, y); `texture` caches its GL texture.
    virtual void favicon(const Image& image, std::unique_ptr<Texture>& texture, int x, int y) = 0;
    // "misc/unknown_server.png" into the square; nothing when the texture is missing.
    virtual void unknownIcon(int x, int y) = 0;
    virtual void fill(int x0, int y0, int x1, int y1, uint32_t argb) = 0;
    virtual void tooltip(const std::string& text, int mouseX, int mouseY, int anchorX, int anchorY, int anchorWidth,
                         int anchorHeight) = 0;
    // The pointing-hand cursor for this frame.
    virtual void pointingHand() = 0;
};

class ServerRow : public ScrollList::Entry {
public:
    ServerRow(std::shared_ptr<ServerEntry> entry, int index, int count, std::shared_ptr<ServerRowContext> context);
    ~ServerRow() override;

    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& rowRect, double x, double y, int button) override;

    // The frame's drawing through any canvas (render uses the drawing context's).
    void draw(ServerRowCanvas& canvas, const Rect& rowRect, int mouseX, int mouseY, bool hovered);

    const std::shared_ptr<ServerEntry>& entry() const { return entry_; }
    int index() const { return index_; }
    bool hasIcon() const { return iconImage_.has_value(); }
    const std::vector<std::vector<TextSpan>>& lines() const { return lines_; }
    // The number of times the description was wrapped.
    int wraps() const { return wraps_; }

private:
    void syncIcon(const std::vector<uint8_t>& reported, uint64_t revision);
    int64_t now() const;

    std::shared_ptr<ServerEntry> entry_;
    int index_;
    int count_;
    std::shared_ptr<ServerRowContext> context_;
    // The last snapshot of the ping it was read from (the ping itself stays with the screen).
    PingSnapshot snapshot_;
    std::weak_ptr<ServerPing> snapshotOf_;
    std::optional<Image> iconImage_;
    std::unique_ptr<Texture> iconTexture_;
    std::vector<uint8_t> iconBytes_;
    // The entry's icon buffer as last compared: an icon that kept its buffer and size since then,
    // with no new report, is not compared byte by byte again (a favicon is up to 70 KB a frame).
    const uint8_t* iconSeenData_ = nullptr;
    size_t iconSeenSize_ = 0;
    uint64_t lastIconUpdate_ = 0;
    int64_t lastTextUpdate_ = -1;
    std::vector<std::vector<TextSpan>> lines_;
    int wraps_ = 0;
    int64_t lastClickTime_ = 0;
    bool clickArmed_ = false;
};

}  // namespace drovik

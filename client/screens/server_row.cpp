/*
 * Draws one list row through a canvas interface and turns clicks on it into join and move
 * callbacks. Each frame render wraps the drawing context in a canvas and calls draw, which
 * refreshes the row's copy of the ping snapshot, lets syncIcon bring the icon up to date, and then
 * issues texts, pictures, tooltips and the hover overlay in that order. The snapshot's revision
 * decides when the description is wrapped again and when a reported icon is considered. The
 * callbacks in the shared context may be empty and are tested before use, but its font must be
 * set.
 */
#include "client/screens/server_row.h"

#include <chrono>
#include <string>
#include <utility>

#include "client/app/core/translation_format.h"
#include "client/net/server_list.h"
#include "client/net/server_ping.h"
#include "client/net/skins.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/language.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/text_layout.h"

namespace drovik {

namespace {

constexpr size_t kMaxFaviconBytes = 1048576;
// A quarter of a second in the nanoseconds that now() returns. The comparison is strict, so a
// second click exactly 250 ms later counts as a new first click.
constexpr int64_t kDoubleClickNs = 250'000'000;

// The row's drawing on the frame's drawing context.
class GuiRowCanvas : public ServerRowCanvas {
public:
    // Keeps only a reference, so the canvas must not outlive the drawing context; render makes a
    // new one for each call.
    explicit GuiRowCanvas(GuiGraphics& g) : g_(g) {}
    double timeMs() const override { return g_.timeMs; }
    void text(const std::string& text, int x, int y, uint32_t argb, bool underline, bool bold) override {
        g_.drawString(text, float(x), float(y), argb, true, underline, bold);
    }
    void sprite(const std::string& name, int x, int y, int w, int h) override { g_.blitSprite(name, x, y, w, h, 0xFFFFFFFF); }
    // The texture is uploaded on the first draw and then reused without looking at the image
    // again, so whoever replaces the image must reset the texture too. The whole 64 x 64 picture
    // is scaled down to 32 x 32.
    void favicon(const Image& image, std::unique_ptr<Texture>& texture, int x, int y) override {
        if (!texture) texture = std::make_unique<Texture>(image, false);
        g_.blitRegion(*texture, x, y, 0, 0, 32, 32, 64, 64, 64, 64, 0xFFFFFFFF);
    }
    void unknownIcon(int x, int y) override {
        // A missing icon leaves the square empty rather than ending the client.
        if (const Texture* texture = g_.textures.find("misc/unknown_server.png"))
            g_.blitRegion(*texture, x, y, 0, 0, 32, 32, 32, 32, 32, 32, 0xFFFFFFFF);
    }
    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override {
        g_.renderer.fillRect(float(x0), float(y0), float(x1), float(y1), argb);
    }
    void tooltip(const std::string& text, int mouseX, int mouseY, int ax, int ay, int aw, int ah) override {
        g_.setTooltip(text, mouseX, mouseY, ax, ay, aw, ah);
    }
    void pointingHand() override { g_.requestedCursor = 1; }

private:
    GuiGraphics& g_;
};

}  // namespace

// Judges by size and header alone, so a PNG cut off after its header still passes; syncIcon
// therefore checks the decoded image as well.
bool faviconAcceptable(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxFaviconBytes) return false;
    // The first 24 bytes of a PNG hold the 8-byte signature, the length and type of the header
    // chunk (8 bytes) and the width and height (4 each), so no more than that is copied. Shorter
    // input is passed on as it is.
    const auto size = net::pngSize(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 24)));
    return size && size->first == 64 && size->second == 64;
}

// Each bound belongs to the slower step: 149 ms gives ping_5, 150 ms gives ping_4, and 1000 ms or
// more gives ping_1.
const char* pingBarsSprite(int64_t pingMs) {
    if (pingMs < 150) return "server_list/ping_5";
    if (pingMs < 300) return "server_list/ping_4";
    if (pingMs < 600) return "server_list/ping_3";
    if (pingMs < 1000) return "server_list/ping_2";
    return "server_list/ping_1";
}

// The animation moves one step every 100 ms and runs up and back over eight steps, each row two
// steps ahead of the row above it. At 650 ms row 0 has f = 6, hence frame 8 - 6 = 2 and
// "pinging_3"; row 1 has (6 + 2) & 7 = 0 and shows "pinging_1".
std::string pingingSprite(double timeMs, int index) {
    const int64_t t = static_cast<int64_t>(timeMs);
    const uint32_t f = (static_cast<uint32_t>(t / 100) + 2u * static_cast<uint32_t>(index)) & 7u;
    const uint32_t frame = f <= 4 ? f : 8 - f;
    return "server_list/pinging_" + std::to_string(frame + 1);
}

// The index and count stay as given here, so after a move or a change in the number of rows new
// rows are needed, or the arrows would go by the old places.
ServerRow::ServerRow(std::shared_ptr<ServerEntry> entry, int index, int count, std::shared_ptr<ServerRowContext> context)
    : Entry(36), entry_(std::move(entry)), index_(index), count_(count), context_(std::move(context)) {}

// Defined here because the header only declares Texture, and destroying the unique_ptr to it needs
// the complete type.
ServerRow::~ServerRow() = default;

int64_t ServerRow::now() const {
    if (context_->now) return context_->now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Works in two stages: first a new report may replace the entry's icon, then the decoded image is
// rebuilt if the entry's bytes differ from those it was made from. The texture is only dropped
// here; the next draw creates it.
void ServerRow::syncIcon(const std::vector<uint8_t>& reported, uint64_t revision) {
    // A reported icon is stored only when it can be one, so an unusable icon never reaches the
    // list file; an empty report keeps the stored icon.
    bool reportedNow = false;
    // Each revision is looked at once. The counter starts at 0, so a snapshot still at revision 0
    // is not taken for a report.
    if (revision != lastIconUpdate_) {
        lastIconUpdate_ = revision;
        reportedNow = true;
        if (!reported.empty() && reported != entry_->icon && faviconAcceptable(reported)) {
            entry_->icon = reported;
            if (context_->changed) context_->changed();
        }
    }
    // The entry's icon changes in its buffer only through the report above; anything else that
    // replaces it gives it another buffer or size.
    if (!reportedNow && entry_->icon.data() == iconSeenData_ && entry_->icon.size() == iconSeenSize_) return;
    // The pointer is remembered only for comparing and is never read through, so it does no harm
    // if the entry has since released that buffer.
    iconSeenData_ = entry_->icon.data();
    iconSeenSize_ = entry_->icon.size();
    if (iconBytes_ == entry_->icon) return;
    iconBytes_ = entry_->icon;
    // Image and texture go together: a texture left behind would keep showing the old icon, since
    // the canvas makes one only when there is none.
    iconImage_.reset();
    iconTexture_.reset();
    if (iconBytes_.empty()) return;
    std::optional<Image> image;
    // Checked again because these bytes may have been in the entry from the start and not have
    // passed the check on reports.
    if (faviconAcceptable(iconBytes_)) image = decodeImage(iconBytes_);
    if (image && image->width == 64 && image->height == 64) {
        iconImage_ = std::move(image);
        return;
    }
    // A stored icon that cannot be shown leaves the file.
    entry_->icon.clear();
    // Emptying both copies keeps them equal, so the next frame finds nothing to rebuild and does
    // not ask for another write of the list.
    iconBytes_.clear();
    if (context_->changed) context_->changed();
}

void ServerRow::render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) {
    GuiRowCanvas canvas(g);
    draw(canvas, rowRect, mouseX, mouseY, state.hovered);
}

void ServerRow::draw(ServerRowCanvas& canvas, const Rect& rowRect, int mouseX, int mouseY, bool hovered) {
    const int X = rowRect.x, Y = rowRect.y;
    const Font& font = *context_->font;
    static const Language kNoLanguage;
    const Language& language = context_->language ? *context_->language : kNoLanguage;
    const auto tr = [&language](const char* key) { return language.translate(key); };

    // The snapshot is copied again only when the ping changed it, or when the row reads another
    // ping (the screen's ping of an entry restarted).
    std::shared_ptr<ServerPing> ping = context_->pingFor ? context_->pingFor(entry_) : nullptr;
    // Forgetting the owner as well makes a ping that appears later count as a new one, which is
    // copied in full.
    if (!ping) {
        snapshot_ = PingSnapshot();
        snapshotOf_.reset();
    } else if (snapshotOf_.owner_before(ping) || ping.owner_before(snapshotOf_) || snapshotOf_.expired()) {
        snapshot_ = ping->snapshot();
        snapshotOf_ = ping;
    } else {
        ping->refresh(snapshot_);
    }
    // From here on the row's own copy is enough, so its share in the ping ends before the drawing
    // starts.
    ping.reset();
    const PingSnapshot& snap = snapshot_;

    syncIcon(snap.favicon, snap.revision);

    canvas.text(entry_->name, X + 37, Y + 3, 0xFFFFFFFF, false, false);
    if (snap.message != PingMessage::None) {
        // The text and red set here serve as the default; a failed connection changes only the
        // text and keeps the colour.
        const char* key = "multiplayer.status.cannot_resolve";
        uint32_t colour = 0xFFFF0000;
        if (snap.message == PingMessage::Pinging) {
            key = "multiplayer.status.pinging";
            colour = 0xFF808080;
        } else if (snap.message == PingMessage::CannotConnect) {
            key = "multiplayer.status.cannot_connect";
        }
        canvas.text(tr(key), X + 37, Y + 14, colour, false, false);
    } else {
        // The last wrapped revision starts at -1, so that revision 0 is wrapped too. Frames with
        // an unchanged revision reuse the lines.
        if (static_cast<int64_t>(snap.revision) != lastTextUpdate_) {
            lastTextUpdate_ = static_cast<int64_t>(snap.revision);
            lines_ = wrapStyledText(font, snap.description, 267, 2);
            ++wraps_;
        }
        for (size_t i = 0; i < lines_.size() && i < 2; ++i) {
            int x = X + 37;
            for (const TextSpan& span : lines_[i]) {
                // The span's colour carries no alpha, so full opacity is added. The advance below
                // measures with the same bold flag as the drawing, or the next span would start in
                // the wrong place.
                const uint32_t colour = span.hasColour ? (0xFF000000u | span.rgb) : 0xFF808080u;
                canvas.text(span.text, x, Y + 14 + 9 * int(i), colour, span.underlined, span.bold);
                x += font.width(span.text, span.bold);
            }
        }
    }

    // Left edge of the status sprite; the text beside it ends 5 pixels before it. With X = 100, S
    // is 388, and a text 40 wide starts at 388 - 40 - 5 = 343.
    const int S = X + 288;
    std::string sprite, status;
    switch (snap.state) {
    case PingState::Pinging:
        sprite = pingingSprite(canvas.timeMs(), index_);
        status = tr("multiplayer.status.pinging");
        break;
    case PingState::Unreachable:
        sprite = "server_list/unreachable";
        status = tr("multiplayer.status.no_connection");
        break;
    case PingState::Incompatible:
        sprite = "server_list/incompatible";
        status = tr("multiplayer.status.incompatible");
        break;
    case PingState::Online:
        sprite = pingBarsSprite(snap.pingMs);
        status = formatTranslation(tr("multiplayer.status.ping"), {std::to_string(snap.pingMs)});
        break;
    }

    // These outlive the branches below because the player tooltip needs the extent of whichever
    // text was drawn. With no text the string stays empty, and the zeros are not used.
    std::string players;
    int left = 0, textWidth = 0;
    if (snap.message == PingMessage::None && snap.state != PingState::Unreachable) {
        if (snap.state == PingState::Incompatible) {
            const std::string text = snap.noVersion ? tr("multiplayer.status.old") : snap.versionName;
            textWidth = font.width(text);
            left = S - textWidth - 5;
            canvas.text(text, left, Y + 3, 0xFFFF5555, false, false);
        } else if (snap.hasPlayers) {
            const std::string a = std::to_string(snap.online), b = std::to_string(snap.max);
            // Measured and drawn in three pieces so that the slash can have a darker grey than the
            // numbers.
            const int wa = font.width(a), ws = font.width("/");
            textWidth = wa + ws + font.width(b);
            left = S - textWidth - 5;
            canvas.text(a, left, Y + 3, 0xFFAAAAAA, false, false);
            canvas.text("/", left + wa, Y + 3, 0xFF555555, false, false);
            canvas.text(b, left + wa + ws, Y + 3, 0xFFAAAAAA, false, false);
        } else {
            const std::string text = tr("multiplayer.status.unknown");
            textWidth = font.width(text);
            left = S - textWidth - 5;
            canvas.text(text, left, Y + 3, 0xFF555555, false, false);
        }
        // Line breaks go only between entries: two names and three unlisted players give three
        // lines, with no blank one at either end.
        for (const std::string& name : snap.sample) {
            if (!players.empty()) players += '\n';
            players += name.empty() ? tr("multiplayer.status.anonymous_player") : name;
        }
        if (snap.unlisted > 0) {
            if (!players.empty()) players += '\n';
            players += formatTranslation(tr("multiplayer.status.and_more"), {std::to_string(snap.unlisted)});
        }
    }

    // The pictures after the texts: nothing of them overlaps, and the texts go in one batch.
    if (iconImage_) canvas.favicon(*iconImage_, iconTexture_, X + 2, Y + 2);
    else canvas.unknownIcon(X + 2, Y + 2);
    canvas.sprite(sprite, S, Y + 2, 10, 8);

    // The bounds include both ends, one pixel past the 10 x 8 sprite. The player text ends at S -
    // 5, so the two tooltip areas cannot meet.
    const bool inBand = mouseY >= Y + 2 && mouseY <= Y + 10;
    if (inBand && mouseX >= S && mouseX <= S + 10) canvas.tooltip(status, mouseX, mouseY, S, Y + 2, 10, 8);
    else if (inBand && !players.empty() && mouseX >= left && mouseX <= left + textWidth)
        canvas.tooltip(players, mouseX, mouseY, left, Y + 2, textWidth, 9);

    if (!hovered) return;
    // Measured from the icon's corner: the right half is the join arrow, the left half is split at
    // 16 into up and down. mouseClicked tests the same areas from the row's corner, 2 pixels
    // further out, so both must change together.
    const int rx = mouseX - (X + 2), ry = mouseY - (Y + 2);
    canvas.fill(X + 2, Y + 2, X + 34, Y + 34, 0xA0909090);
    const auto overlay = [&](const char* name, bool highlighted) {
        canvas.sprite(std::string(name) + (highlighted ? "_highlighted" : ""), X + 2, Y + 2, 32, 32);
        if (highlighted) canvas.pointingHand();
    };
    overlay("server_list/join", rx >= 16 && rx <= 31 && ry >= 0 && ry <= 31);
    // The first row has no way up and the last none down, so a lone row shows only the join arrow.
    if (index_ > 0) overlay("server_list/move_up", rx >= 0 && rx < 16 && ry >= 0 && ry < 16);
    if (index_ < count_ - 1) overlay("server_list/move_down", rx >= 0 && rx < 16 && ry >= 16 && ry < 32);
}

// Clicks on an arrow return before the double-click bookkeeping, so they neither start nor
// complete a double click. Where an arrow is absent, as at the upper left of the first row, the
// click falls through and counts towards one.
int ServerRow::mouseClicked(const Rect& rowRect, double x, double y, int button) {
    constexpr int kTakenWithSound = kTaken | kClickSound;
    if (button != 0) return 0;
    const int lx = static_cast<int>(x) - rowRect.x, ly = static_cast<int>(y) - rowRect.y;
    if (lx >= 18 && lx <= 33 && ly >= 2 && ly <= 33) {
        if (context_->join) context_->join(entry_);
        return kTakenWithSound;
    }
    if (lx >= 2 && lx <= 17) {
        if (index_ > 0 && ly >= 2 && ly <= 17) {
            if (context_->move) context_->move(index_, index_ - 1);
            return kTakenWithSound;
        }
        if (index_ < count_ - 1 && ly >= 18 && ly <= 33) {
            if (context_->move) context_->move(index_, index_ + 1);
            return kTakenWithSound;
        }
    }
    const int64_t t = now();
    // A completed double click disarms, so a third quick click starts over: clicks at 0, 200, 400
    // and 600 ms join at 200 and at 600. The flag also keeps the initial time of 0 from counting
    // as a click.
    if (clickArmed_ && t - lastClickTime_ < kDoubleClickNs) {
        clickArmed_ = false;
        if (context_->join) context_->join(entry_);
        return kTakenWithSound;
    }
    lastClickTime_ = t;
    clickArmed_ = true;
    return 0;
}

}  // namespace drovik

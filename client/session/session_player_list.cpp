// The player list overlay: the server's header, its listed players in columns of at most 20 rows
// with their heads, names and ping icons, and its footer; or, with DROVIK_TEST_TAB, built-in
// sample content of 45 players.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "client/net/multiplayer_client.h"
#include "client/net/skins.h"
#include "client/render/gl/texture_manager.h"
#include "client/session/game_session.h"
#include "client/ui/code_points.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "client/ui/text_layout.h"

namespace drovik {

namespace {

TextSpan span(std::string text, uint32_t rgb, bool coloured) {
    TextSpan s;
    s.text = std::move(text);
    s.rgb = rgb;
    s.hasColour = coloured;
    return s;
}

// Which texture object and GL name a skin is: a reload or a new download changes one of them.
uint64_t textureStamp(const Texture& texture) {
    return (uint64_t(reinterpret_cast<uintptr_t>(&texture)) << 20) ^ texture.id();
}

int spansWidth(const Font& font, const std::vector<TextSpan>& spans) {
    int w = 0;
    for (const TextSpan& s : spans) w += font.width(s.text, s.bold);
    return w;
}

// The spans up to the first character that ends past `room` (that one included, so the text
// still reaches the edge): what of a line starting at the room's left can be seen.
std::vector<TextSpan> spansWithin(const Font& font, const std::vector<TextSpan>& spans, int room) {
    std::vector<TextSpan> out;
    int x = 0;
    for (const TextSpan& s : spans) {
        const std::string_view text = s.text;
        size_t i = 0;
        while (i < text.size() && x <= room) {
            const size_t next = i + codePointLength(text, i);
            x += font.width(text.substr(i, next - i), s.bold);
            i = next;
        }
        TextSpan& cut = out.emplace_back(s);
        if (i < text.size()) {
            cut.text.resize(i);
            break;
        }
        if (x > room) break;
    }
    return out;
}

}  // namespace

Image listHeadPicture(const Image& skin) {
    if (skin.width != 64 || skin.height != 64 || skin.pixels.size() < size_t{64} * 64 * 4) return {};
    Image head;
    head.width = 16;
    head.height = 8;
    head.pixels.resize(size_t{16} * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int half = 0; half < 2; ++half) {
            const size_t from = (size_t(8 + y) * 64 + (half ? 40 : 8)) * 4;
            std::copy_n(skin.pixels.begin() + std::ptrdiff_t(from), 8 * 4,
                        head.pixels.begin() + std::ptrdiff_t((size_t(y) * 16 + size_t(half) * 8) * 4));
        }
    return head;
}

bool playerListTestMode() {
    static const bool on = std::getenv("DROVIK_TEST_TAB") != nullptr;
    return on;
}

PlayerListContent testPlayerList() {
    static const char* const names[10] = {"Quillon", "Marrowby", "Tessaly", "Brindle", "Oskarine",
                                          "Juniper_K", "Vexmoor", "Halcy", "Rookwise", "Pelladine"};
    PlayerListContent list;
    for (int i = 0; i < 45; ++i) {
        PlayerListEntry e;
        e.name = std::string(names[i % 10]) + (i >= 10 ? std::to_string(i) : "");
        e.uuid.fill(0);
        e.uuid[0] = uint8_t((37 * i + 5) % 256);
        e.uuid[7] = uint8_t(i);
        e.gameMode = i % 11 == 10 ? 3 : 0;
        e.latency = i == 4 ? -1 : 53 * i % 1200;
        e.showHat = true;
        e.displayName.push_back(span(e.name, 0, false));
        list.entries.push_back(std::move(e));
    }
    list.header = {span("Drovik Test Server", 0xFFAA00, true), span("\n", 0, false),
                   span("play.drovik.test", 0x55FFFF, true)};
    list.footer = {span("A footer line that is long enough to need wrapping when the window is narrow, with a second part",
                        0xAAAAAA, true)};
    list.heads = true;
    return list;
}

std::vector<RemotePlayerTag> serverNameTags(const net::MultiplayerClient& client) {
    std::vector<RemotePlayerTag> tags;
    for (const auto& [id, entity] : client.entities) {
        if (entity.typeId != client.playerTypeId || id == client.playerEntityId) continue;
        RemotePlayerTag& tag = tags.emplace_back();
        tag.position = entity.position;
        tag.previousPosition = entity.previousPosition;
        tag.crouching = entity.crouching;
        tag.nameTagVisible = client.nameTagVisible(entity.uuid);
        tag.displayName = client.displayName(entity.uuid);
    }
    return tags;
}

PlayerListContent serverPlayerList(const net::MultiplayerClient& client) {
    PlayerListContent list;
    for (const net::PlayerInfo& info : client.listedPlayers(80)) {
        PlayerListEntry& e = list.entries.emplace_back();
        e.uuid = info.uuid;
        e.name = info.name;
        e.gameMode = info.gameMode;
        e.latency = info.latency;
        e.showHat = info.showHat;
        e.displayName = client.displayName(info.uuid);
        if (auto skin = client.playerSkins.find(info.uuid); skin != client.playerSkins.end()) e.skinKey = skin->second.skin;
    }
    list.header = client.tabListHeader;
    list.footer = client.tabListFooter;
    list.heads = client.connection.encrypted();
    return list;
}

void GameSession::takeServerPlayers(const net::MultiplayerClient& client) {
    remotePlayers = serverNameTags(client);
    // The list is sorted out of every entry the server has named, and a server may name hundreds
    // of thousands (100,000 took 100 ms a frame): it is made only while the overlay shows it.
    if (isKeyBindingDown("key.playerlist")) remotePlayerList = serverPlayerList(client);
    else remotePlayerList = PlayerListContent{};
}

const char* pingSprite(int latency) {
    if (latency < 0) return "icon/ping_unknown";
    if (latency < 150) return "icon/ping_5";
    if (latency < 300) return "icon/ping_4";
    if (latency < 600) return "icon/ping_3";
    if (latency < 1000) return "icon/ping_2";
    return "icon/ping_1";
}

std::array<int, 2> playerListGrid(int entries) {
    if (entries <= 20) return {1, entries};
    int columns = 2;
    while ((entries + columns - 1) / columns > 20) ++columns;
    return {columns, (entries + columns - 1) / columns};
}

std::string defaultSkinTexture(const std::array<uint8_t, 16>& uuid) {
    static const char* const names[9] = {"alex", "ari", "efe", "kai", "makena", "noor", "steve", "sunny", "zuri"};
    const int index = net::defaultSkinIndex(uuid);
    return std::string("entity/player/") + (index < 9 ? "slim/" : "wide/") + names[index % 9] + ".png";
}

const GameSession::WrappedListText& GameSession::wrappedListText(WrappedListText& cache, const Font& font,
                                                                const std::vector<TextSpan>& text, int room) {
    if (cache.room == room && cache.font == &font && cache.text == text) return cache;
    cache.text = text;
    cache.room = room;
    cache.font = &font;
    cache.lines = wrapStyledText(font, text, room, 1000);
    cache.widths.clear();
    for (const auto& line : cache.lines) cache.widths.push_back(spansWidth(font, line));
    return cache;
}

void GameSession::drawPlayerList(GuiGraphics& g, int guiWidth) {
    // 1, 2. Due with the test switch, or on a server while the key is held.
    static const PlayerListContent testList = testPlayerList();
    const PlayerListContent* shown = nullptr;
    if (playerListTestMode()) shown = &testList;
    else if (isRemote() && isKeyBindingDown("key.playerlist")) shown = &remotePlayerList;
    else return;
    const PlayerListContent& list = *shown;
    const Font& font = g.font;
    GuiRenderer& r = g.renderer;
    const int n = int(std::min<size_t>(list.entries.size(), 80));
    // Each name as far as the screen shows it: the rest of a longer one would only be drawn and
    // measured past the edge (a server's names may each be a thousand characters).
    std::vector<std::vector<TextSpan>> names;
    names.reserve(size_t(n));
    for (int k = 0; k < n; ++k) names.push_back(spansWithin(font, list.entries[size_t(k)].displayName, guiWidth));
    // 3. The widest name, at least a space.
    int maxName = font.width(" ");
    for (const auto& name : names) maxName = std::max(maxName, spansWidth(font, name));
    // 4, 5. The grid.
    const std::array<int, 2> grid = playerListGrid(n);
    const int columns = grid[0], rows = grid[1];  // plain names: the column drawer captures rows
    const int room = guiWidth - 50;
    const int colWidth = std::min(columns * (maxName + (list.heads ? 9 : 0) + 13), room) / columns;
    const int gridWidth = columns * colWidth + 5 * (columns - 1);
    const int gridLeft = guiWidth / 2 - gridWidth / 2;
    // 6. The header and footer lines.
    const WrappedListText& headerText = wrappedListText(listHeaderLines, font, list.header, room);
    const WrappedListText& footerText = wrappedListText(listFooterLines, font, list.footer, room);
    const auto& header = headerText.lines;
    const auto& footer = footerText.lines;
    const bool hasHeader = !list.header.empty() && !header.empty();
    const bool hasFooter = !list.footer.empty() && !footer.empty();
    int bgWidth = gridWidth;
    if (hasHeader)
        for (const int w : headerText.widths) bgWidth = std::max(bgWidth, w);
    if (hasFooter)
        for (const int w : footerText.widths) bgWidth = std::max(bgWidth, w);
    const int bgLeft = guiWidth / 2 - bgWidth / 2 - 1, bgRight = guiWidth / 2 + bgWidth / 2 + 1;
    // Lines below the screen are not drawn (a server's text may wrap to a thousand).
    auto drawLines = [&](const WrappedListText& text, int y0) {
        for (size_t k = 0; k < text.lines.size(); ++k) {
            const int y = y0 + 9 * int(k);
            if (g.guiHeight > 0 && y >= g.guiHeight) break;
            drawTextSpans(g, text.lines[k], float(guiWidth / 2 - text.widths[k] / 2), float(y), true, 0xFF000000u);
        }
    };
    // 7. The header.
    int top = 10;
    if (hasHeader) {
        const int lines = int(header.size());
        r.fillRect(float(bgLeft), 9, float(bgRight), float(10 + 9 * lines), 0x80000000u);
        drawLines(headerText, 10);
        top = 10 + 9 * (lines - 1) + 10;
    }
    // 8. The grid's background.
    r.fillRect(float(bgLeft), float(top - 1), float(bgRight), float(top + 9 * rows), 0x80000000u);
    // 9. The entries, filling the columns top to bottom, drawn a column at a time: its row fills,
    // its heads grouped by skin, its names, then its ping icons grouped by icon. Nothing of one
    // row reaches another, and a name too long for its column still lies under its own icon and
    // the next column's fills, so the picture is the one of an entry at a time in a few batches
    // (fewer when the columns stand apart, below).
    struct Head {
        const Texture* skin;
        int x, y;
        bool hat;
        const GuiSprite* picture;  // the face and hat in the sprite atlas, or null
    };
    std::vector<Head> heads;
    std::vector<std::pair<const char*, std::array<int, 2>>> pings;
    // The parts of a column: 1 its fills and heads, 2 its names, 4 its ping icons.
    auto drawColumn = [&](int column, int parts) {
        const int first = column * rows, last = std::min(n, first + rows);
        const int x = gridLeft + column * (colWidth + 5), right = x + colWidth;
        if (parts & 1)
            for (int k = first; k < last; ++k) {
                const int y = top + 9 * (k - first);
                r.fillRect(float(x), float(y), float(right), float(y + 8), 0x20FFFFFFu);
            }
        if ((parts & 1) && list.heads) {
            heads.clear();
            for (int k = first; k < last; ++k) {
                const PlayerListEntry& e = list.entries[size_t(k)];
                const Texture* skin = nullptr;
                const GuiSprite* picture = nullptr;
                if (auto downloaded = skinTextures.find(e.skinKey); !e.skinKey.empty() && downloaded != skinTextures.end()) {
                    skin = downloaded->second.get();
                    picture = g.sprites.packedPicture("drovik:list_head/skin/" + e.skinKey, textureStamp(*skin), [&] {
                        const auto head = skinHeads.find(e.skinKey);
                        return head != skinHeads.end() ? head->second : Image{};
                    });
                }
                if (!skin) {
                    const std::string name = defaultSkinTexture(e.uuid);
                    skin = hudTexture(g, name);
                    // Packed again when a reload gave the name another texture.
                    if (skin)
                        picture = g.sprites.packedPicture("drovik:list_head/" + name, textureStamp(*skin), [&] {
                            std::optional<Image> image = loadTextureImage(g.textures.resources(), name);
                            return image ? listHeadPicture(*image) : Image{};
                        });
                }
                if (skin) heads.push_back({skin, x, top + 9 * (k - first), e.showHat, picture});
            }
            std::stable_sort(heads.begin(), heads.end(),
                             [](const Head& a, const Head& b) { return std::less<const Texture*>()(a.skin, b.skin); });
            for (const Head& h : heads) {
                if (h.picture) {
                    // The same texels from the atlas, in the batch of the fills and icons.
                    const GuiSprite& p = *h.picture;
                    const float size = float(p.atlasPage->width());
                    const float x = float(h.x), y = float(h.y), u = float(p.atlasX), v = float(p.atlasY);
                    r.addQuad(*p.atlasPage, x, y, x + 8, y + 8, u / size, v / size, (u + 8) / size, (v + 8) / size,
                              0xFFFFFFFFu);
                    if (h.hat)
                        r.addQuad(*p.atlasPage, x, y, x + 8, y + 8, (u + 8) / size, v / size, (u + 16) / size,
                                  (v + 8) / size, 0xFFFFFFFFu);
                    continue;
                }
                g.blit(*h.skin, h.x, h.y, 8, 8, 8, 8, 64, 64, 0xFFFFFFFFu);
                if (h.hat) g.blit(*h.skin, h.x, h.y, 40, 8, 8, 8, 64, 64, 0xFFFFFFFFu);
            }
        }
        const int nameX = list.heads ? x + 9 : x;
        if (parts & 2)
            for (int k = first; k < last; ++k) {
                const PlayerListEntry& e = list.entries[size_t(k)];
                const int y = top + 9 * (k - first);
                drawTextSpans(g, names[size_t(k)], float(nameX), float(y), true, e.gameMode == 3 ? 0x91000000u : 0xFF000000u);
            }
        if (parts & 4) {
            pings.clear();
            for (int k = first; k < last; ++k)
                pings.push_back({pingSprite(list.entries[size_t(k)].latency), {right - 11, top + 9 * (k - first)}});
            std::stable_sort(pings.begin(), pings.end(),
                             [](const auto& a, const auto& b) { return std::less<const char*>()(a.first, b.first); });
            for (const auto& [sprite, at] : pings) g.blitSprite(sprite, at[0], at[1], 10, 8, 0xFFFFFFFFu);
        }
    };
    // With the sprite atlas (fills, heads and icons of one texture), when every name (with its
    // shadow, and a glyph's width to spare) ends before the next column, no column's pixels
    // reach another's: every column's fills and heads, then every name, then every icon is the
    // same picture in three batches instead of two or three a column.
    const bool apart = g.sprites.atlas() && (list.heads ? 9 : 0) + maxName + 9 <= colWidth + 5;
    if (apart) {
        for (const int parts : {1, 2, 4})
            for (int column = 0; column * rows < n; ++column) drawColumn(column, parts);
    } else {
        for (int column = 0; column * rows < n; ++column) drawColumn(column, 7);
    }
    // 10. The footer.
    if (hasFooter) {
        const int y0 = top + 9 * rows + 1;
        r.fillRect(float(bgLeft), float(top + 9 * rows), float(bgRight), float(y0 + 9 * int(footer.size())), 0x80000000u);
        drawLines(footerText, y0);
    }
}

}  // namespace drovik

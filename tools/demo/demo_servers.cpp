/*
 * Draws the small pictures of the server list in code and returns them as paths paired with file
 * bytes, next to a separate table of English screen texts. Helper functions each paint one canvas
 * and return its PNG. serverSprites() wraps them in callbacks under their sprite names, and
 * demoServerFiles() hands that list to addSpriteFiles() before adding the two 64 x 64 icons as
 * ordinary textures. The texts share no data with the pictures.
 */
#include "tools/demo/demo_servers.h"

#include "tools/demo/demo_canvas.h"

namespace drovik::demo {

namespace {

const Rgba kGreen{80, 220, 80, 255};
// Both bars() and pinging() use this colour, so an unlit bar looks the same in either set.
const Rgba kDim{70, 70, 70, 255};

// Five bars rising to the right; the first `lit` in green, the rest dim.
std::string bars(int lit) {
    Canvas c(10, 8);
    // Bar i starts at row 6 - i and is 2 + i high, so all of them stand on row 7: the first covers
    // rows 6 to 7, the last rows 2 to 7. The step of two columns leaves a gap of one pixel between
    // bars.
    for (int i = 0; i < 5; ++i) c.rect(i * 2, 6 - i, 1, 2 + i, i < lit ? kGreen : kDim);
    return c.png();
}

// Five dim bars with one lit, the frame's.
std::string pinging(int frame) {
    Canvas c(10, 8);
    // The frame counts from 0; a value outside 0 to 4 would leave all five bars dim.
    for (int i = 0; i < 5; ++i) c.rect(i * 2, 6 - i, 1, 2 + i, i == frame ? Rgba{120, 160, 255, 255} : kDim);
    return c.png();
}

// A red cross or a yellow exclamation mark.
std::string sign(bool cross) {
    Canvas c(10, 8);
    if (cross) {
        // The two diagonals run through columns 1 to 7 and meet at i = 3, where both set pixel (4,
        // 3).
        for (int i = 0; i < 7; ++i) {
            c.set(1 + i, i, {230, 50, 50, 255});
            c.set(7 - i, i, {230, 50, 50, 255});
        }
    } else {
        // The stroke fills rows 0 to 4 and the dot rows 6 to 7; row 5 stays free to part them.
        c.rect(4, 0, 2, 5, {240, 210, 40, 255});
        c.rect(4, 6, 2, 2, {240, 210, 40, 255});
    }
    return c.png();
}

// A triangle in the 32 x 32 square: pointing right in the right half (join), up in the top-left
// quarter, down in the bottom-left quarter; white, or yellow when highlighted.
std::string arrow(int kind, bool highlighted) {
    Canvas c(32, 32);
    const Rgba colour = highlighted ? Rgba{255, 230, 90, 255} : Rgba{235, 235, 235, 255};
    for (int i = 0; i < 8; ++i) {
        // Each step draws one slice. For kind 0 the column at 20 covers rows 8 to 23 and the one
        // at 27 only rows 15 to 16, the tip. The other kinds stack rows from 1 to 15 pixels wide
        // around column 8, and any kind besides 0 and 1 takes the last branch.
        if (kind == 0) c.rect(20 + i, 8 + i, 1, 16 - 2 * i, colour);
        else if (kind == 1) c.rect(8 - i, 4 + i, 2 * i + 1, 1, colour);
        else c.rect(8 - i, 27 - i, 2 * i + 1, 1, colour);
    }
    return c.png();
}

// A framed square with a question mark: the icon of a server or a mod that has none.
std::string questionIcon(Rgba frame, Rgba fill, int inset) {
    Canvas c(64, 64);
    c.rect(0, 0, 64, 64, frame);
    // Painted over the full square, so only a border of `inset` pixels keeps the frame colour;
    // with 2 the fill is 60 x 60. The inset must stay below 32 for any fill to remain.
    c.rect(inset, inset, 64 - 2 * inset, 64 - 2 * inset, fill);
    const Rgba mark{240, 240, 240, 255};
    // Five rectangles make the mark: top bar, right side, middle bar, short stem and, after a gap,
    // the dot. They overlap in one colour, so their order does not matter.
    c.rect(22, 14, 20, 6, mark);
    c.rect(36, 14, 6, 18, mark);
    c.rect(28, 28, 14, 6, mark);
    c.rect(28, 28, 6, 12, mark);
    c.rect(28, 44, 6, 6, mark);
    return c.png();
}

std::string unknownServer() { return questionIcon({90, 90, 100, 255}, {130, 130, 145, 255}, 2); }

// The mods screen's icon for a mod without one: a brown crate.
std::string unknownPack() { return questionIcon({70, 60, 50, 255}, {120, 100, 80, 255}, 3); }

std::vector<DemoSprite> serverSprites() {
    std::vector<DemoSprite> sprites;
    for (int i = 1; i <= 5; ++i) {
        // The names count from 1 while pinging() counts from 0, so "pinging_1" lights the first
        // bar. bars() takes a number of bars instead, hence i unchanged. The lambdas capture by
        // value because they can run after the loop has ended.
        sprites.push_back({"server_list/pinging_" + std::to_string(i), [i] { return pinging(i - 1); }, kStretchScaling});
        sprites.push_back({"server_list/ping_" + std::to_string(i), [i] { return bars(i); }, kStretchScaling});
    }
    sprites.push_back({"server_list/unreachable", [] { return sign(true); }, kStretchScaling});
    sprites.push_back({"server_list/incompatible", [] { return sign(false); }, kStretchScaling});
    // The position in this list is the kind passed to arrow(), so the order must match its
    // branches: 0 right, 1 up, 2 down.
    const char* const names[] = {"join", "move_up", "move_down"};
    for (int kind = 0; kind < 3; ++kind)
        for (bool lit : {false, true})
            sprites.push_back({std::string("server_list/") + names[kind] + (lit ? "_highlighted" : ""),
                               [kind, lit] { return arrow(kind, lit); }, kStretchScaling});
    return sprites;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoServerFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    addSpriteFiles(files, serverSprites());
    files.emplace_back("zuriredev/textures/misc/unknown_server.png", unknownServer());
    files.emplace_back("zuriredev/textures/misc/unknown_pack.png", unknownPack());
    return files;
}

const std::vector<std::pair<std::string, std::string>>& demoServerTexts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::pair<std::string, std::string>> texts = {
        {"multiplayer.title", "Play Multiplayer"},
        {"selectServer.select", "Join Server"},
        {"selectServer.direct", "Direct Connection"},
        {"selectServer.add", "Add Server"},
        {"selectServer.edit", "Edit"},
        {"selectServer.delete", "Delete"},
        {"selectServer.refresh", "Refresh"},
        {"selectServer.defaultName", "Drovik Server"},
        {"selectServer.deleteQuestion", "Are you sure you want to remove this server?"},
        {"selectServer.deleteWarning", "'%s' will be lost forever! (A long time!)"},
        {"selectServer.deleteButton", "Delete"},
        {"multiplayer.status.pinging", "Pinging..."},
        {"multiplayer.status.cannot_connect", "Can't connect to server"},
        {"multiplayer.status.cannot_resolve", "Can't resolve hostname"},
        {"multiplayer.status.no_connection", "(no connection)"},
        {"multiplayer.status.incompatible", "Incompatible version!"},
        {"multiplayer.status.ping", "%s ms"},
        {"multiplayer.status.old", "Old"},
        {"multiplayer.status.unknown", "???"},
        {"multiplayer.status.anonymous_player", "Anonymous Player"},
        {"multiplayer.status.and_more", "... and %s more ..."},
        {"manageServer.add.title", "Edit Server Info"},
        {"manageServer.edit.title", "Edit Server Info"},
        {"manageServer.enterName", "Server Name"},
        {"manageServer.enterIp", "Server Address"},
        {"manageServer.resourcePack", "Server Resource Packs"},
        {"manageServer.resourcePack.enabled", "Enabled"},
        {"manageServer.resourcePack.disabled", "Disabled"},
        {"manageServer.resourcePack.prompt", "Prompt"},
        {"multiplayerWarning.header", "Caution: Online Play"},
        {"multiplayerWarning.message",
         "Caution: Online play is offered by servers that are not run by the makers of this client. "
         "During online play, you may be exposed to chat messages or other content that may not be "
         "suitable for everyone."},
        {"multiplayerWarning.check", "Do not show this screen again"},
        {"gui.proceed", "Proceed"},
        {"gui.toMenu", "Back to Title Screen"},
    };
    return texts;
}

}  // namespace drovik::demo

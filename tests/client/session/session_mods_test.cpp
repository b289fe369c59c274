// The mods' view of a kit-world session, over a mod host of the kit's javac-built mod: the host
// state the session fills (flags, GUI scale, cursor, dimensions, blocks, the HUD's food level),
// the mods' tick lines with their grey label, their commands and key events (on a server no tick
// while commands and key events still reach them), join and leave, a mod reading blocks after the
// session ended, and (in a child process, whose tables are fresh) the mods' item and block in
// the game's tables with the item's icon drawn from the jar's own texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/key_bindings.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/jvm/host/mod_host.h"
#include "client/render/item_icons.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class ModsSession : public SessionTest {
protected:
    // A host over a mods folder holding the kit mod, shared through the services.
    void startHost() {
        modsFolder = fs::temp_directory_path() / ("drovik-mods-session-" + std::to_string(::getpid()));
        fs::remove_all(modsFolder);
        fs::create_directories(modsFolder);
        fs::copy_file(DROVIK_KIT_MOD_KITMOD_JAR, modsFolder / "kitmod.jar");
        host = std::make_shared<jvm::ModHost>(modsFolder, modsFolder);
        ASSERT_EQ(host->mods.size(), 1u);
        services.modHost = host;
        resourceSources = host->resourcePacks();
    }
    void TearDown() override {
        SessionTest::TearDown();
        services.modHost.reset();
        host.reset();
        setModKeyBindings({});
        if (!modsFolder.empty()) fs::remove_all(modsFolder);
    }
    std::vector<std::string> chatSince(size_t from) const {
        return std::vector<std::string>(chat.begin() + long(from), chat.end());
    }

    fs::path modsFolder;
    std::shared_ptr<jvm::ModHost> host;
};

TEST_F(ModsSession, TheHostStateOfAKitWorld) {
    startHost();
    GameSession& s = playFlat(3);
    const int ground = int(std::floor(s.player.position.y)) - 1;
    place(0, ground, 0, "stone");
    s.player.crouching = true;
    s.player.inWater = true;
    s.player.onGround = true;
    s.dead = true;
    s.foodLevel = 7;
    window.cursorX = 427;
    window.cursorY = 120;

    jvm::HostState state = s.modHostState(427, 240);
    EXPECT_EQ(state.flags, 23);  // crouching, on the ground, in water, spectator, not alive
    EXPECT_EQ(state.food, 7);    // the HUD's food level
    EXPECT_EQ(state.guiScale, 2);
    EXPECT_DOUBLE_EQ(state.mouseX, 213.5);
    EXPECT_DOUBLE_EQ(state.mouseY, 60);
    EXPECT_EQ(state.worldName, "Flat");
    EXPECT_EQ(state.worldKind, 0);
    EXPECT_EQ(state.dimension, "zuriredev:overworld");
    EXPECT_DOUBLE_EQ(state.eyeHeight, s.frameCamera().y - s.player.position.y);
    EXPECT_EQ(state.blockAt(0, ground, 0), "zuriredev:stone");
    EXPECT_EQ(state.blockFlags(0, ground, 0), 7);
    EXPECT_EQ(state.blockAt(0, ground + 3, 0), "zuriredev:air");
    EXPECT_EQ(state.blockFlags(0, ground + 3, 0), 1);
    EXPECT_EQ(state.blockAt(100000, ground, 100000), "zuriredev:air");  // an unloaded chunk
    EXPECT_EQ(s.modHostState(0, 240).guiScale, 2);
    EXPECT_EQ(s.modHostState(1000, 240).guiScale, 1);
    for (auto [dimension, name] : {std::pair{0, "zuriredev:overworld"}, std::pair{1, "zuriredev:the_nether"},
                                   std::pair{2, "zuriredev:the_end"}}) {
        s.dimension = dimension;
        EXPECT_EQ(s.modHostState(427, 240).dimension, name);
    }
    s.dimension = 0;
    s.dead = false;
    s.player.crouching = s.player.inWater = s.player.onGround = false;
    EXPECT_EQ(s.modHostState(427, 240).flags, 16 | 32);
}

TEST_F(ModsSession, TicksCommandsAndKeyEvents) {
    startHost();
    setModKeyBindings(jvm::modKeyBindings(host.get()));
    options.keyBindings.resize();
    LogCapture log;
    GameSession& s = playFlat(1);
    EXPECT_TRUE(log.contains("kitmod: joined Flat in zuriredev:overworld")) << "join once the spawn area loaded";

    size_t from = chat.size();
    s.tickMods();
    EXPECT_EQ(chatSince(from), std::vector<std::string>{"\xC2\xA7" "7[Kit Mod]\xC2\xA7" "r ticking"});

    from = chat.size();
    EXPECT_TRUE(s.runModCommand("hello x"));
    EXPECT_FALSE(s.runModCommand("nosuch x"));
    s.sendChatLine("/hello y");
    EXPECT_EQ(chatSince(from), (std::vector<std::string>{"Hello, x!", "Hello, y!"}));

    // The ping key (G) pressed twice without a release: one click, taken on the next tick.
    s.sendModKeyEvent(InputKey{InputKey::kKeyboard, 71}, true);
    s.sendModKeyEvent(InputKey{InputKey::kKeyboard, 71}, true);
    s.sendModKeyEvent(InputKey{InputKey::kKeyboard, 72}, true);
    EXPECT_EQ(log.starting("[mod] key event: 'key.kitmod.ping' pressed=1").size(), 2u);
    EXPECT_TRUE(log.starting("[mod] key event: 'key.kitmod.mouse'").empty());
    from = chat.size();
    s.tickMods();
    s.tickMods();
    EXPECT_EQ(chatSince(from), std::vector<std::string>{"\xC2\xA7" "7[Kit Mod]\xC2\xA7" "r ping taken"});
    s.sendModKeyEvent(InputKey{InputKey::kMouse, 0}, true);
    EXPECT_TRUE(host->isDown("key.kitmod.mouse"));
    s.sendModKeyEvent(InputKey{InputKey::kMouse, 0}, false);
    EXPECT_FALSE(host->isDown("key.kitmod.mouse"));

    // As on a server: no tick, but commands and key events still reach the mod.
    playOnServer();
    EXPECT_EQ(s.modHostState(427, 240).worldKind, 1);
    s.sendModKeyEvent(InputKey{InputKey::kKeyboard, 71}, false);
    s.sendModKeyEvent(InputKey{InputKey::kKeyboard, 71}, true);
    from = chat.size();
    s.tickMods();
    EXPECT_TRUE(chatSince(from).empty());
    EXPECT_TRUE(s.runModCommand("hello server"));
    EXPECT_EQ(chatSince(from), std::vector<std::string>{"Hello, server!"});
    EXPECT_EQ(host->clickCounts["key.kitmod.ping"], 1);
}

TEST_F(ModsSession, AModReadingBlocksAfterTheSessionEndedGetsAir) {
    startHost();
    GameSession& s = playFlat(0);
    place(0, -61, 0, "stone");
    ASSERT_TRUE(s.runModCommand("kitblock"));
    EXPECT_EQ(chat.back(), "zuriredev:stone 7");
    LogCapture log;
    stop();
    EXPECT_TRUE(log.contains("kitmod: left, block below zuriredev:air"));
    // The machine holds no callback into the gone session.
    ASSERT_TRUE(host->runCommand("kitblock"));
    std::vector<jvm::ModChatLine> lines = host->takeMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "zuriredev:air 0");
}

// Run by TheModsContentIsInTheGamesTables in a child, whose process-wide tables are fresh.
TEST_F(ModsSession, ContentChild) {
    if (!std::getenv("DROVIK_MODS_SESSION_CHILD")) GTEST_SKIP() << "run by TheModsContentIsInTheGamesTables";
    startHost();
    LogCapture log;
    GameSession& s = playFlat(1);
    std::printf("items added %d\n", int(log.contains("mods: 3 item(s) added")));
    std::printf("blocks added %d\n", int(log.contains("mods: 2 block(s) added")));
    std::optional<uint16_t> ruby = s.items->findItem("kitmod:ruby");
    std::printf("ruby %d key %s\n", int(ruby.has_value()), ruby ? s.items->get(*ruby).nameKey.c_str() : "-");
    std::optional<Block> block = s.blockRegistry->defaultState("kitmod:ruby_block");
    std::printf("block %d\n", int(block.has_value()));
    if (block) {
        const int ground = int(std::floor(s.player.position.y));
        std::printf("set %d held %d\n", int(s.setBlock(2, ground, 2, *block)), int(at(2, ground, 2) == *block));
        // The chat's commands take them as they take the game's own.
        s.levelInfo.allowCommands = true;
        s.sendChatLine("/setblock 3 " + std::to_string(ground) + " 3 kitmod:ruby_block");
        std::printf("setblock held %d (%s)\n", int(at(3, ground, 3) == *block), chat.empty() ? "" : chat.back().c_str());
    }
    s.inventory.items.fill(ItemStack());
    s.levelInfo.allowCommands = true;
    s.sendChatLine("/give @s kitmod:ruby 3");
    const ItemStack& first = s.inventory.items[0];
    std::printf("given %d x %d (%s)\n", int(ruby && first.id == *ruby), int(first.count), chat.empty() ? "" : chat.back().c_str());
    // The icon from the jar's item definition, model and texture: magenta.
    const Image icon = s.itemIcons->renderItem("kitmod:ruby", 16, -1);
    int magenta = 0;
    for (size_t p = 0; p + 3 < icon.pixels.size(); p += 4)
        magenta += icon.pixels[p] == 255 && icon.pixels[p + 1] == 0 && icon.pixels[p + 2] == 255 && icon.pixels[p + 3] == 255;
    std::printf("magenta %d\n", magenta);
    std::fflush(stdout);
}

TEST_F(ModsSession, TheModsContentIsInTheGamesTables) {
    const std::string out = runSelf("DROVIK_MODS_SESSION_CHILD=1", "ModsSession.ContentChild");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    EXPECT_NE(out.find("items added 1"), std::string::npos) << out;
    EXPECT_NE(out.find("blocks added 1"), std::string::npos) << out;
    EXPECT_NE(out.find("ruby 1 key item.kitmod.ruby"), std::string::npos) << out;
    EXPECT_NE(out.find("block 1"), std::string::npos) << out;
    EXPECT_NE(out.find("set 1 held 1"), std::string::npos) << out;
    EXPECT_NE(out.find("setblock held 1 "), std::string::npos) << out;
    EXPECT_NE(out.find("given 1 x 3 "), std::string::npos) << out;
    EXPECT_NE(out.find("magenta 256"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

}  // namespace
}  // namespace drovik

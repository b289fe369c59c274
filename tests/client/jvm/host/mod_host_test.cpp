// The mod host over folders of the kit's javac-built mods: which jars start, the loaded-mod list,
// commands, the key state behind consumeClick and isDown, two open mod screens, namespaces and
// resource sources, the buttons of a loader-style mod, the game's class names of the client's
// screens, and the content of all mods as the game's tables take it.
#include "client/app/core/key_bindings.h"
#include "client/app/core/log.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/jvm/host/mod_host.h"
#include "common/archive/mod_jar.h"
#include "common/archive/mod_json.h"
#include "client/resources/language.h"
#include "client/resources/resource_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace host_tests {

namespace fs = std::filesystem;

// A temporary game folder with a mods folder of chosen kit jars.
struct ModsFolder {
    // Doubles as the game folder handed to ModHost, so a file that a mod writes, such as
    // kitbutton.txt, lands here and goes away with the destructor.
    fs::path root;
    fs::path mods;
    // Copies each jar under its own file name. Two paths ending in the same name would make
    // copy_file throw, so a test that needs one jar twice starts from an empty list and copies it
    // under names of its own.
    explicit ModsFolder(std::vector<std::string> const& jars) {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/drovik-host-XXXXXX";
        root = mkdtemp(name);
        mods = root / "mods";
        fs::create_directories(mods);
        for (std::string const& jar : jars) fs::copy_file(jar, mods / fs::path(jar).filename());
    }
    // The tests declare the folder before the host. Locals are destroyed in reverse order, so the
    // host is gone before its jars are deleted.
    ~ModsFolder() { fs::remove_all(root); }
    // Adds entries to a copied jar with zip.
    void addEntries(std::string const& jarName, std::vector<std::string> const& entries) {
        // The entries are first laid out as files below this folder. It sits beside mods and not
        // inside it, so the host never finds it among the jars.
        fs::path work = root / "work";
        for (std::string const& entry : entries) {
            fs::create_directories((work / entry).parent_path());
            std::ofstream(work / entry) << "{}";
        }
        // zip runs from inside the work folder, so an entry keeps exactly its relative name, such
        // as assets/a/x.json. On an existing archive zip adds to what is there, so the mod's own
        // entries stay. Call this before the ModHost is built, or the host has already looked at
        // the jar.
        std::string command = "cd '" + work.string() + "' && zip -q -r '" + (mods / jarName).string() + "' .";
        // A failed ASSERT leaves only this function and the test goes on; the work folder left
        // behind is then removed with root.
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::remove_all(work);
    }
};

// The form in which a VM keeps one loaded mod: three texts with NUL characters between them. The
// NUL is added as a char because a string literal "\0" would append nothing. The entry for the kit
// mod is thus 6 + 1 + 5 + 1 + 7 = 20 bytes long.
std::string entry(std::string const& id, std::string const& version, std::string const& name) {
    return id + '\0' + version + '\0' + name;
}

// Keeps the host's load order, so comparing the result with a list checks both which mods started
// and in what order.
std::vector<std::string> modIds(ModHost const& host) {
    std::vector<std::string> ids;
    for (auto const& mod : host.mods) ids.push_back(mod->status.id);
    return ids;
}

TEST(ModHostLoading, FoldersAndLoaders) {
    struct Case {
        char const* what;
        std::vector<std::string> jars;
        bool removeFolder;
        // The ids expected in host.mods, in load order and not in the order in which the jars are
        // listed above.
        std::vector<std::string> started;
        // Size of the mod list that a started mod sees in its VM. It also counts jars that were
        // found but not started, so it can exceed the number of started mods.
        size_t loadedEntries;
    };
    // The third row starts one mod of three, yet that mod sees three entries. The fourth row
    // copies kitshare before kitmod and expects kitmod first, which shows that names decide the
    // order.
    std::vector<Case> const cases = {
        {"empty folder", {}, false, {}, 0},
        {"missing folder", {}, true, {}, 0},
        {"Forge, optimisation and Fabric jars",
         {DROVIK_KIT_MOD_FORGE_JAR, DROVIK_KIT_MOD_OPTIMISER_JAR, DROVIK_KIT_MOD_KITMOD_JAR}, false, {"kitmod"}, 3},
        {"two Fabric mods in name order", {DROVIK_KIT_MOD_KITSHARE_JAR, DROVIK_KIT_MOD_KITMOD_JAR}, false,
         {"kitmod", "kitshare"}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ModsFolder folder(c.jars);
        // Takes away the mods folder but leaves root, so the host is given a path that does not
        // exist and has to come up with no mods.
        if (c.removeFolder) fs::remove_all(folder.mods);
        ModHost host(folder.mods, folder.root);
        EXPECT_EQ(modIds(host), c.started);
        for (auto const& mod : host.mods) {
            // A mod that was not run has no VM, so this has to hold before the next line reads
            // through the pointer.
            ASSERT_TRUE(mod->vm);
            EXPECT_EQ(mod->vm->hostState.loadedMods.size(), c.loadedEntries);
        }
    }
    // The same three jars again, this time for what the entries say: a jar that was not started is
    // still listed with its id, version and name, here as sodium.
    ModsFolder folder({DROVIK_KIT_MOD_FORGE_JAR, DROVIK_KIT_MOD_OPTIMISER_JAR, DROVIK_KIT_MOD_KITMOD_JAR});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 1u);
    std::vector<std::string> const& entries = host.mods[0]->vm->hostState.loadedMods;
    EXPECT_NE(std::find(entries.begin(), entries.end(), entry("kitmod", "1.0.0", "Kit Mod")), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), entry("sodium", "0.5.0", "Sodium")), entries.end());
    EXPECT_FALSE(host.hasOpenScreen());
    // The label is the mod's display name and not its id, kitmod.
    EXPECT_EQ(modLabel(host.mods[0]->status), "Kit Mod");
}

// The mods screen's reader and the mod loader read metadata to one bound: a fabric.mod.json of
// 2 MiB is listed and started, one past the bound neither, and that one, like one that is not
// JSON, is named in the list's entry and (past the bound) in the log.
TEST(ModHostLoading, OneMetadataBoundForListingAndStarting) {
    // The log lines are checked through recentLines, so echoing them to the console is switched
    // off here and on again at the end.
    log::logger().echoToConsole = false;
    ModsFolder folder({});
    // Makes a jar whose single entry is fabric.mod.json with exactly the given bytes, so a row can
    // control both its size and its validity.
    auto jarWith = [&](std::string const& name, std::string const& metadata) {
        fs::path work = folder.root / ("work-" + name);
        fs::create_directories(work);
        std::ofstream(work / "fabric.mod.json", std::ios::binary) << metadata;
        std::string command = "cd '" + work.string() + "' && zip -q '" + (folder.mods / (name + ".jar")).string() + "' fabric.mod.json";
        EXPECT_EQ(std::system(command.c_str()), 0);
        fs::remove_all(work);
    };
    // The padding is spaces before the closing brace, which JSON allows, so size alone separates
    // this file from the next. That one has 30 characters around kMaxModMetadataBytes spaces and
    // is therefore 30 bytes past the bound.
    jarWith("middle", "{\"id\": \"middle\", \"name\": \"Middle\"" + std::string(size_t{2} << 20, ' ') + "}");
    jarWith("over", "{\"id\": \"over\", \"name\": \"Over\"" + std::string(kMaxModMetadataBytes, ' ') + "}");
    jarWith("broken", "{\"id\": \"broken\",");
    std::vector<ModInfo> listed = scanModFolder(folder.mods);
    ASSERT_EQ(listed.size(), 3u);
    // Keyed by file name, because the two unread jars have no id to look up. The values point into
    // listed, which must stay unchanged while they are used.
    std::map<std::string, ModInfo const*> byStem;
    for (ModInfo const& info : listed) byStem[info.path.stem().string()] = &info;
    EXPECT_EQ(byStem["middle"]->loader, "Fabric");
    EXPECT_EQ(byStem["middle"]->unreadMetadata, "");
    EXPECT_EQ(byStem["over"]->loader, "Unknown");
    EXPECT_EQ(byStem["over"]->unreadMetadata, "fabric.mod.json");
    EXPECT_EQ(byStem["over"]->description, "Its fabric.mod.json is larger than 4 MiB, so it is not read.");
    EXPECT_EQ(byStem["broken"]->unreadMetadata, "fabric.mod.json");
    EXPECT_EQ(byStem["broken"]->description,
              "Its fabric.mod.json could not be read (not valid JSON or without the fields a mod needs), so there is nothing to show "
              "about it.");
    // The host reads the same folder after the listing and has to reach the same verdict: neither
    // the oversized nor the broken jar becomes a mod.
    ModHost host(folder.mods, folder.root);
    EXPECT_EQ(modIds(host), std::vector<std::string>{"middle"});
    // Counts the matching lines instead of looking for one, since the same jar was looked at by
    // the listing and by the host and the refusal must appear once.
    size_t named = 0;
    for (std::string const& line : log::recentLines(log::RecentLineCount))
        if (line.find("[mod] over.jar: fabric.mod.json not read: Its fabric.mod.json is larger than 4 MiB") != std::string::npos) ++named;
    EXPECT_EQ(named, 1u);
    log::logger().echoToConsole = true;
}

// A mod whose start-up uses up its instructions is not dropped from the host. It stays in the list
// with the reason in its problems text.
TEST(ModHostLoading, LoopingStartUpIsStoppedAndKept) {
    ModsFolder folder({DROVIK_KIT_MOD_STARTLOOP_JAR});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 1u);
    EXPECT_NE(host.mods[0]->status.problems.find("ran out of instructions"), std::string::npos) << host.mods[0]->status.problems;
}

TEST(ModHostEvents, Commands) {
    // With two mods loaded, the label on a reply shows which of them answered.
    ModsFolder folder({DROVIK_KIT_MOD_KITMOD_JAR, DROVIK_KIT_MOD_KITSHARE_JAR});
    ModHost host(folder.mods, folder.root);
    struct Case {
        std::string line;
        bool taken;
        std::vector<std::string> replies;
    };
    // The first word has to equal the command's name, so "hellothere" is not "hello" with
    // something after it. What follows the first word reaches the command with its inner spaces,
    // as "big world" shows.
    std::vector<Case> const cases = {
        {"", false, {}},
        {"hello", true, {"Hello, nobody!"}},
        {"hello big world", true, {"Hello, big world!"}},
        {"hellothere", false, {}},
        {"unknown x", false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(host.runCommand(c.line), c.taken);
        std::vector<std::string> replies;
        // Taking the messages empties the queue, so each row starts without replies from the row
        // before. A line nobody took must leave none either.
        for (ModChatLine const& line : host.takeMessages()) {
            EXPECT_EQ(line.modLabel, "Kit Mod");
            replies.push_back(line.text);
        }
        EXPECT_EQ(replies, c.replies);
    }
}

// A mod queueing 200 chat lines of 16 KiB a tick: each tick takes what the allowance holds, the
// rest is dropped and counted in one log line a second (20 ticks).
TEST(ModHostEvents, ChatFloodIsBoundedPerTick) {
    log::logger().echoToConsole = false;
    ModsFolder folder({DROVIK_JVM_RUNTIME_MOD});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 1u);
    Vm& vm = *host.mods[0]->vm;
    Value a[] = {Value::ofInt(7), Value::ofInt(0)};
    // The budget is an absolute mark on a counter that keeps growing, so it is set to the present
    // count plus the allowance. A direct callStatic has no host method around it that would set
    // one.
    vm.instructionBudget = vm.instructionsUsed + 1000000;
    vm.callStatic("runmod/Main", "setMode", "(II)V", a, 2);
    auto dropLines = [] {
        size_t count = 0;
        for (std::string const& line : log::recentLines(log::RecentLineCount))
            if (line.find("[mod:runmod] chat: ") != std::string::npos) ++count;
        return count;
    };
    // The log is shared by the whole test program, so only the increase over this count says
    // anything about this mod.
    size_t before = dropLines();
    // 25 ticks reach the second drop line, at tick 21, and end well before a third, which would be
    // due at tick 41.
    for (int tick = 1; tick <= 25; ++tick) {
        SCOPED_TRACE(tick);
        std::vector<ModChatLine> lines = host.tick();
        size_t bytes = 0;
        for (ModChatLine const& line : lines) bytes += line.text.size();
        EXPECT_EQ(lines.size(), 1u);  // one line of 16 KiB fills a tick's bytes
        EXPECT_LE(bytes, ModHost::kChatBytesPerTick);
        EXPECT_TRUE(host.takeMessages().empty());
        // The first tick's drops at once, the next line once 20 ticks have gone by.
        EXPECT_EQ(dropLines() - before, tick < 21 ? 1u : 2u);
    }
    auto recent = log::recentLines(log::RecentLineCount);
    // The newest drop line is the one left after the loop, as recentLines runs from old to new.
    // Its byte count is 3980 lines of 16384 bytes, which makes 65208320.
    std::string last;
    for (std::string const& line : recent)
        if (line.find("[mod:runmod] chat: ") != std::string::npos) last = line;
    // Ticks 2 to 21 dropped 199 lines each (the queue's 200 less the one taken).
    EXPECT_NE(last.find("chat: 3980 line(s) of 65208320 byte(s) dropped"), std::string::npos) << last;
    log::logger().echoToConsole = true;
}

TEST(ModHostEvents, KeyState) {
    ModsFolder folder({DROVIK_KIT_MOD_KITMOD_JAR});
    ModHost host(folder.mods, folder.root);
    struct Case {
        char const* what;
        std::vector<int> events;  // 1 press, 0 release
        // The expected answers of successive consumeClick calls. The length of the list is also
        // the number of calls made, and its last answer is false to show that the clicks run out.
        std::vector<bool> consumed;
        bool down;
    };
    // A second press without a release is no new click, so "press press" gives one. A click also
    // outlives its release: "press release" can still be consumed while isDown is already false.
    std::vector<Case> const cases = {
        {"press press", {1, 1}, {true, false}, true},
        {"press release press", {1, 0, 1}, {true, true, false}, true},
        {"press release", {1, 0}, {true, false}, false},
        {"nothing", {}, {false}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A key name per row keeps clicks left over from one row out of the next.
        std::string name = std::string("key.test.") + c.what;
        for (int event : c.events) host.keyEvent(name, event == 1);
        EXPECT_EQ(host.isDown(name), c.down);
        std::vector<bool> consumed;
        for (size_t i = 0; i < c.consumed.size(); ++i) consumed.push_back(host.consumeClick(name));
        EXPECT_EQ(consumed, c.consumed);
    }
    // Asking about a key that never had an event answers false.
    EXPECT_FALSE(host.consumeClick("never.seen"));
    EXPECT_FALSE(host.isDown("never.seen"));

    // The mod takes its clicks on its tick through the same state: two presses, two lines.
    host.keyEvent("key.kitmod.ping", true);
    // The release is needed for the second press to count, as in the "press release press" row.
    host.keyEvent("key.kitmod.ping", false);
    host.keyEvent("key.kitmod.ping", true);
    std::vector<std::string> lines;
    for (ModChatLine const& line : host.tick()) lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"ticking", "ping taken", "ping taken"}));
    // The first tick used up both clicks, and its "ticking" line does not come again.
    EXPECT_TRUE(host.tick().empty());
}

TEST(ModHostEvents, TwoOpenScreens) {
    ModsFolder folder({DROVIK_KIT_MOD_KITMOD_JAR, DROVIK_KIT_MOD_KITSHARE_JAR});
    ModHost host(folder.mods, folder.root);
    // With no mod screen open, a key is reported as not handled.
    EXPECT_FALSE(host.screenKeyPressed(65, 0, 0));
    ASSERT_TRUE(host.runCommand("sharescreen"));
    EXPECT_TRUE(host.hasOpenScreen());
    // Only the share mod's screen answers every key.
    EXPECT_TRUE(host.screenKeyPressed(66, 0, 0));
    ASSERT_TRUE(host.runCommand("kitscreen"));
    // Now the kit mod, first in load order, gets the input and answers 65 only.
    EXPECT_FALSE(host.screenKeyPressed(66, 0, 0));
    EXPECT_TRUE(host.screenKeyPressed(65, 0, 0));
    // One call closes the screens of both mods, so the loop below checks the flag in each VM and
    // not just the mod that had the input.
    host.screenClose();
    EXPECT_FALSE(host.hasOpenScreen());
    for (auto const& mod : host.mods) EXPECT_FALSE(mod->vm->screenOpen);
    EXPECT_TRUE(host.screenRender(0, 0, 0).empty());
}

TEST(ModHostResources, NamespacesAndSources) {
    ModsFolder folder({});
    // The same mod is copied under two names, and both copies load. The names also fix the load
    // order that the checks below rely on.
    fs::copy_file(DROVIK_KIT_MOD_KITSHARE_JAR, folder.mods / "first.jar");
    fs::copy_file(DROVIK_KIT_MOD_KITSHARE_JAR, folder.mods / "second.jar");
    fs::copy_file(DROVIK_KIT_MOD_STARTLOOP_JAR, folder.mods / "third.jar");
    // Expected are the namespaces of the first jar in sorted order, then those that the second one
    // adds. So c comes last, b is not repeated, and zuriredev, the game's own namespace, is left
    // out.
    folder.addEntries("first.jar", {"assets/a/x.json", "assets/zuriredev/x.json", "assets/b/x.json"});
    folder.addEntries("second.jar", {"assets/b/y.json", "assets/c/y.json"});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 3u);
    // The share mod's own namespaces come with it: kitmod and kitshare.
    EXPECT_EQ(host.resourceNamespaces(), (std::vector<std::string>{"a", "b", "kitmod", "kitshare", "c"}));
    // The packs follow load order. c/y.json was added to the second jar alone, so finding it in
    // packs[1] and not in packs[0] shows that a pack reads its own jar.
    auto packs = host.resourcePacks();
    ASSERT_EQ(packs.size(), 2u);  // the looping mod carries no assets
    EXPECT_TRUE(packs[0]->contains(ResourceLocation{"a", "x.json"}));
    EXPECT_FALSE(packs[0]->contains(ResourceLocation{"c", "y.json"}));
    EXPECT_TRUE(packs[1]->contains(ResourceLocation{"c", "y.json"}));
}

TEST(ModHostScreens, LoaderButtonsAndClassNames) {
    ModsFolder folder({DROVIK_KIT_MOD_BUTTON_JAR});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 1u);
    // The mod adds its button to the title screen only, so another screen's init has to give
    // nothing.
    EXPECT_TRUE(host.screenInit(modScreenClassName("drovik::OptionsScreen"), 427, 240).empty());
    std::vector<ModScreenButton> buttons = host.screenInit(modScreenClassName("drovik::TitleScreen"), 427, 240);
    ASSERT_EQ(buttons.size(), 1u);
    // The button carries the runtime it came from, and a press has to go through that owner,
    // because ids are counted separately in each runtime.
    EXPECT_EQ(buttons[0].owner, host.mods[0].get());
    EXPECT_EQ(buttons[0].button.label, "Kit");
    EXPECT_EQ(std::vector<int32_t>({buttons[0].button.x, buttons[0].button.y, buttons[0].button.width, buttons[0].button.height}),
              std::vector<int32_t>({4, 4, 60, 20}));
    EXPECT_EQ(host.mods[0]->vm->hostState.guiWidth, 427);
    // The mod's press handler writes a file into the game folder. Reading it back proves that the
    // call went through to the mod.
    buttons[0].owner->pressButton(buttons[0].button.id);
    std::ifstream written(folder.root / "kitbutton.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "pressed 1");

    struct Name {
        char const* type;
        char const* className;
    };
    // Namespace qualifiers are stripped, with or without a leading drovik::. Known screens get
    // their subpackage, an unknown plain name goes straight under screens, and an empty or
    // template name falls back to Screen.
    Name const names[] = {
        {"drovik::TitleScreen", "net/zuriredev/client/gui/screens/TitleScreen"},
        {"drovik::KeyBindsScreen", "net/zuriredev/client/gui/screens/options/KeyBindsScreen"},
        {"drovik::EditWorldScreen", "net/zuriredev/client/gui/screens/worldselection/EditWorldScreen"},
        {"ConnectScreen", "net/zuriredev/client/gui/screens/multiplayer/ConnectScreen"},
        {"drovik::FurnaceScreen", "net/zuriredev/client/gui/screens/inventory/FurnaceScreen"},
        {"", "net/zuriredev/client/gui/screens/Screen"},
        {"drovik::(anonymous namespace)::Probe", "net/zuriredev/client/gui/screens/Probe"},
        {"drovik::Holder<int>", "net/zuriredev/client/gui/screens/Screen"},
    };
    for (Name const& n : names) EXPECT_EQ(modScreenClassName(n.type), n.className) << n.type;
}

TEST(ModHostContent, TablesOfTheGame) {
    // The table functions accept a null host and answer with empty tables.
    EXPECT_TRUE(modItems(nullptr).empty());
    EXPECT_TRUE(modBlocks(nullptr).empty());
    EXPECT_TRUE(modKeyBindings(nullptr).empty());
    EXPECT_TRUE(modCreativeTabEntries(nullptr, Language()).empty());

    ModsFolder folder({DROVIK_KIT_MOD_KITMOD_JAR});
    ModHost host(folder.mods, folder.root);
    ASSERT_EQ(host.mods.size(), 1u);
    // A mutable reference, because the rows below are planted in the mod's content before the
    // tables are built from it.
    ModContent& content = host.mods[0]->content;
    // Names the kit mod does not register, added to its content as a second mod would.
    ItemDefinition thing;
    thing.id = "thing";
    ItemDefinition nested;
    // Only the first colon separates namespace and path, so the name key becomes item.a.b:c. The
    // id "thing" above has no colon and is placed in the game's namespace.
    nested.id = "a:b:c";
    content.items.push_back(thing);
    content.items.push_back(nested);
    content.items.push_back(content.items.front());  // kitmod:ruby a second time
    BlockDefinition instant;
    instant.id = "kitmod:instant";
    // A hardness that must not reach the table: instabreak turns it into 0 there, while the
    // resistance of 9 is kept.
    instant.hardness = 4;
    instant.resistance = 9;
    instant.instabreak = true;
    content.blocks.push_back(instant);

    struct ItemCase {
        char const* name;
        char const* key;
        uint8_t rarity;
        bool food;
        int32_t stack;
    };
    // In the order of the content's items, the three planted ones last. An item that stands for a
    // block takes its name key from the block, hence block.kitmod.ruby_block.
    ItemCase const items[] = {
        {"kitmod:ruby", "item.kitmod.ruby", 2, false, 16},
        {"kitmod:berry", "item.kitmod.berry", 0, true, 64},
        {"kitmod:ruby_block", "block.kitmod.ruby_block", 0, false, 64},
        {"thing", "item.zuriredev.thing", 0, false, 64},
        {"a:b:c", "item.a.b:c", 0, false, 64},
        {"kitmod:ruby", "item.kitmod.ruby", 2, false, 16},
    };
    // Definitions are passed on one for one and repeats are not merged, so an index in defs
    // matches the same index in the table above.
    std::vector<ModItemDef> defs = modItems(&host);
    ASSERT_EQ(defs.size(), std::size(items));
    for (size_t i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        EXPECT_EQ(defs[i].name, items[i].name);
        EXPECT_EQ(defs[i].model, items[i].name);
        EXPECT_EQ(defs[i].nameKey, items[i].key);
        EXPECT_EQ(defs[i].rarity, items[i].rarity);
        EXPECT_EQ(defs[i].hasFood, items[i].food);
        EXPECT_EQ(defs[i].maxStackSize, items[i].stack);
    }
    EXPECT_EQ(defs[1].nutrition, 4);
    EXPECT_FLOAT_EQ(defs[1].saturation, 2.4f);
    EXPECT_FALSE(defs[1].canAlwaysEat);
    EXPECT_EQ(defs[0].nutrition, 0);

    std::vector<ModBlockDef> blocks = modBlocks(&host);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].name, "kitmod:ruby_block");
    EXPECT_FLOAT_EQ(blocks[0].hardness, 5);
    EXPECT_FLOAT_EQ(blocks[0].explosionResistance, 6);
    EXPECT_EQ(blocks[0].lightLevel, 7);
    EXPECT_TRUE(blocks[0].requiresTool);
    EXPECT_EQ(blocks[0].soundType, "metal");
    EXPECT_TRUE(blocks[1].noOcclusion);
    EXPECT_EQ(blocks[1].soundType, "glass");
    EXPECT_FLOAT_EQ(blocks[2].hardness, 0);  // instant breaking
    EXPECT_FLOAT_EQ(blocks[2].explosionResistance, 9);

    // The kind tells a mouse button from a keyboard key, so code 0 on the mouse and codes on the
    // keyboard cannot be confused.
    std::vector<ModBinding> keys = modKeyBindings(&host);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].name, "key.kitmod.ping");
    EXPECT_EQ(keys[0].category, "key.categories.kitmod");
    EXPECT_EQ(keys[0].defaultKey, (InputKey{InputKey::kKeyboard, 71}));
    EXPECT_EQ(keys[1].defaultKey, (InputKey{InputKey::kMouse, 0}));
    EXPECT_EQ(keys[2].defaultKey, (InputKey{InputKey::kKeyboard, -1}));

    // One tab entry per definition: the twice-defined ruby gives two, not four.
    std::vector<ModCreativeTabEntry> tabs = modCreativeTabEntries(&host, Language());
    ASSERT_EQ(tabs.size(), defs.size());
    EXPECT_EQ(tabs[0].itemName, "kitmod:ruby");
    EXPECT_EQ(tabs[0].tabId, content.items[0].tab);
    // Guards the line above, which would also hold if both tab ids were empty.
    EXPECT_FALSE(tabs[0].tabId.empty());
    EXPECT_EQ(tabs[0].displayText, "item.kitmod.ruby");  // no translation: the key itself
    EXPECT_EQ(tabs[5].itemName, "kitmod:ruby");
}

}  // namespace host_tests
}  // namespace drovik::jvm

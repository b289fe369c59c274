// The server list and servers.dat: the reading rules on files written by python, what save
// writes as python's reader sees it, the list operations, and a save that never loses the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "client/net/server_list.h"
#include "platform/files.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using net::testing::runPython;
using net::testing::serversFolder;

// Has python write the named case to the given path. A failed ASSERT returns from this helper
// alone, so the calling test is marked as failed but carries on with whatever file is there.
void writeCase(const fs::path& file, const std::string& name) {
    int status = -1;
    runPython({serversFolder() + "/server_list.py", "write", file.string(), name}, &status);
    ASSERT_EQ(status, 0) << name;
}

// With exceptions turned off, output that is not JSON gives a discarded value instead of throwing
// from the parse.
json readWithPython(const fs::path& file) {
    return json::parse(runPython({serversFolder() + "/server_list.py", "read", file.string()}), nullptr, false);
}

// Returns shared ownership because the list is handed the pointer itself, and the tests later
// compare pointers to see which entry moved or went.
std::shared_ptr<ServerEntry> entry(std::string name, std::string ip) {
    auto e = std::make_shared<ServerEntry>();
    e->name = std::move(name);
    e->ip = std::move(ip);
    return e;
}

// Reduces a list to its addresses in order, so one comparison covers the count, the order and the
// membership.
std::vector<std::string> ips(const std::vector<std::shared_ptr<ServerEntry>>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->ip);
    return out;
}

// The keys, tag types and values of one entry as python read them.
json keysOf(const json& item) {
    json out = json::array();
    // Copies the first two elements of each triple, the key and its tag type. The value at index 2
    // is left out and checked on its own, as in items[0][3][2].
    for (const auto& kv : item) out.push_back(json::array({kv[0], kv[1]}));
    return out;
}

TEST(ServerList, AMissingFileAndAnEmptySave) {
    // The test does not create "game", so load meets a missing folder as well as a missing file,
    // and save must still succeed there.
    const fs::path folder = kit::freshFolder("servers-missing") / "game";
    ServerList list(folder);
    list.load();
    EXPECT_TRUE(list.servers.empty());
    EXPECT_TRUE(list.hiddenServers.empty());
    ASSERT_TRUE(list.save());
    // There was no earlier file to keep, so no backup may appear. The temporary file must be gone
    // because it is renamed into place.
    EXPECT_FALSE(fs::exists(folder / "servers.dat_old"));
    EXPECT_FALSE(fs::exists(folder / "servers.dat.tmp"));
    const json read = readWithPython(list.filePath());
    // These are NBT tag types: 10 is a compound, 9 a list, and 0, the end tag, is the element type
    // of an empty list.
    EXPECT_EQ(read["root_type"], 10);
    EXPECT_EQ(read["root_name"], "");
    EXPECT_EQ(read["left"], 0);
    EXPECT_EQ(read["servers_type"], 9);
    EXPECT_EQ(read["servers"]["element_type"], 0);
    EXPECT_TRUE(read["servers"]["items"].empty());
}

TEST(ServerList, ReadingRulesAndWhatSaveWrites) {
    const fs::path folder = kit::freshFolder("servers-rules");
    writeCase(folder / "servers.dat", "mixed");
    ServerList list(folder);
    list.load();
    // The case mixes visible and hidden entries, and load splits them into two lists. These checks
    // are fatal because the lines below index into both.
    ASSERT_EQ(ips(list.servers), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    ASSERT_EQ(ips(list.hiddenServers), (std::vector<std::string>{"d.example", "e.example"}));
    const ServerEntry& icon = *list.servers[0];
    EXPECT_EQ(icon.name, "Icon");
    EXPECT_EQ(icon.icon, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(icon.resourcePacks, ResourcePackPolicy::Enabled);  // a Short of 3
    const ServerEntry& bad = *list.servers[1];
    EXPECT_TRUE(bad.icon.empty());
    EXPECT_EQ(bad.resourcePacks, ResourcePackPolicy::Prompt);    // a String
    const ServerEntry& odd = *list.servers[2];
    EXPECT_EQ(odd.name, "");                                     // an Int
    EXPECT_EQ(odd.resourcePacks, ResourcePackPolicy::Disabled);  // 0.5 truncated
    EXPECT_EQ(odd.acceptedCodeOfConduct, 7);                     // the low 32 bits of a Long
    EXPECT_FALSE(odd.hidden);                                    // 0.25 truncated
    EXPECT_EQ(list.hiddenServers[0]->acceptedCodeOfConduct, -3);
    EXPECT_TRUE(list.hiddenServers[0]->hidden);
    EXPECT_TRUE(list.hiddenServers[1]->icon.empty());            // an Int icon

    ASSERT_TRUE(list.save());
    const json read = readWithPython(list.filePath());
    const json& items = read["servers"]["items"];
    // Three visible entries and two hidden ones, written as one list.
    ASSERT_EQ(items.size(), 5u);
    // Builds the same shape as keysOf, so a comparison covers the order of the keys as well as
    // their types: 8 is a String, 1 a Byte, 3 an Int.
    const auto keys = [](std::initializer_list<std::pair<const char*, int>> pairs) {
        json out = json::array();
        for (const auto& [k, t] : pairs) out.push_back(json::array({k, t}));
        return out;
    };
    EXPECT_EQ(keysOf(items[0]), keys({{"name", 8}, {"ip", 8}, {"icon", 8}, {"acceptTextures", 1}, {"hidden", 1}}));
    EXPECT_EQ(items[0][2][2], "aGVsbG8=");
    // The policy was read from a Short of 3 and goes back as a Byte of 1: save writes its own form
    // of the value, not the number it found.
    EXPECT_EQ(items[0][3][2], 1);
    // Prompt, no icon and no code of conduct: exactly name, ip and hidden.
    EXPECT_EQ(keysOf(items[1]), keys({{"name", 8}, {"ip", 8}, {"hidden", 1}}));
    EXPECT_EQ(keysOf(items[2]),
              keys({{"name", 8}, {"ip", 8}, {"acceptTextures", 1}, {"acceptedCodeOfConduct", 3}, {"hidden", 1}}));
    // Disabled is written as an explicit 0, while Prompt leaves the key out. The two must stay
    // distinct, or a refusal would turn into a question on the next load.
    EXPECT_EQ(items[2][2][2], 0);
    EXPECT_EQ(items[2][3][2], 7);
    EXPECT_EQ(items[2][4][2], 0);
    // The hidden part comes last, marked by the list it is in.
    EXPECT_EQ(items[3][1][2], "d.example");
    // Optional keys change the length of an entry, so the flag is taken from the end, where save
    // puts "hidden".
    EXPECT_EQ(items[3].back()[2], 1);
    EXPECT_EQ(items[4][1][2], "e.example");
    EXPECT_EQ(items[4].back()[2], 1);
    // The previous file is kept beside it.
    EXPECT_EQ(readWithPython(folder / "servers.dat_old")["servers"]["items"][0][3][1], 2);
}

TEST(ServerList, OtherFiles) {
    const fs::path folder = kit::freshFolder("servers-other");
    // One list object loads every file in turn, so each load must replace what the one before it
    // left behind.
    ServerList list(folder);
    writeCase(list.filePath(), "gzip");
    list.load();
    ASSERT_EQ(ips(list.servers), (std::vector<std::string>{"z.example"}));
    EXPECT_EQ(list.servers[0]->resourcePacks, ResourcePackPolicy::Disabled);
    writeCase(list.filePath(), "hidden20");
    list.load();
    // More than the 16 that add allows, so that cap is not applied when reading. Exactly 20 also
    // shows that nothing is left of the gzip case.
    EXPECT_EQ(list.hiddenServers.size(), 20u);  // load keeps them all
    for (const char* name : {"not_compounds", "root_list", "servers_compound"}) {
        writeCase(list.filePath(), name);
        list.load();
        // The first of these files is loaded over 20 hidden entries, so it also proves that a file
        // with no usable list clears the old contents. The later ones start from empty lists.
        EXPECT_TRUE(list.servers.empty() && list.hiddenServers.empty()) << name;
    }
    kit::writeTextFile(list.filePath(), "not nbt at all");
    list.load();
    EXPECT_TRUE(list.servers.empty() && list.hiddenServers.empty());
}

TEST(ServerList, Operations) {
    const fs::path folder = kit::freshFolder("servers-ops");
    ServerList list(folder);
    // Hidden entries go in at the front and the list is cut at 16. After h0 to h16, the
    // seventeenth add pushes out the last element.
    for (int i = 0; i < 17; ++i) list.add(entry("h", "h" + std::to_string(i)), true);
    ASSERT_EQ(list.hiddenServers.size(), 16u);
    EXPECT_EQ(list.hiddenServers.front()->ip, "h16");
    EXPECT_EQ(list.hiddenServers.back()->ip, "h1");  // h0, the oldest, is gone
    EXPECT_TRUE(list.hiddenServers.front()->hidden);

    for (const char* ip : {"a", "b", "c", "d"}) list.add(entry(ip, ip), false);
    EXPECT_FALSE(fs::exists(list.filePath()));  // add does not save
    // Index 5 is past the four visible entries, so the call must neither move anything nor save.
    list.swap(2, 5);
    EXPECT_FALSE(fs::exists(list.filePath()));
    EXPECT_EQ(ips(list.servers), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A swap of an entry with itself keeps the order but still saves, which makes the file appear
    // for the first time in this test.
    list.swap(1, 1);
    ASSERT_TRUE(fs::exists(list.filePath()));
    const auto written = platform::readFileBytes(list.filePath());
    EXPECT_EQ(*written, serializeServerList(list));
    list.swap(0, 3);
    EXPECT_EQ(ips(list.servers), (std::vector<std::string>{"d", "b", "c", "a"}));

    // Exact comparison: letter case and an explicit default port differ.
    list.add(entry("Host", "Example.org"), true);
    // The add above went into a full hidden list, so h1 was dropped and the count stayed at 16.
    // Moving the entry out later leaves 15.
    EXPECT_EQ(list.find("example.org"), nullptr);
    EXPECT_EQ(list.find("Example.org:25565"), nullptr);
    EXPECT_EQ(list.unhide("example.org"), nullptr);
    const auto found = list.find("Example.org");
    ASSERT_NE(found, nullptr);
    const auto unhidden = list.unhide("Example.org");
    // unhide moves the same object to the end of the visible list instead of copying it, so
    // pointers held elsewhere stay valid.
    EXPECT_EQ(unhidden, found);
    EXPECT_FALSE(unhidden->hidden);
    EXPECT_EQ(list.servers.back(), unhidden);
    EXPECT_EQ(list.hiddenServers.size(), 15u);
    // A visible entry is found before a hidden one of the same address.
    list.add(entry("again", "Example.org"), true);
    EXPECT_EQ(list.find("Example.org"), unhidden);

    // remove goes by identity: of two equal entries only the one given goes.
    auto twin = std::make_shared<ServerEntry>(*list.servers[0]);
    list.add(std::shared_ptr<ServerEntry>(twin), false);
    // The test's own pointer keeps the twin alive after the list lets go of it, which the
    // comparison below needs.
    list.remove(*twin);
    EXPECT_EQ(list.servers.front()->ip, "d");
    EXPECT_NE(list.servers.back(), twin);
    ServerEntry stranger = *list.servers[0];
    const size_t before = list.servers.size();
    // A copy with equal fields that was never added matches nothing, so the call has no effect.
    list.remove(stranger);
    EXPECT_EQ(list.servers.size(), before);
    // The entry added as "again" had brought the hidden list back to 16. remove searches this list
    // too, which leaves 15.
    list.remove(*list.hiddenServers[3]);
    EXPECT_EQ(list.hiddenServers.size(), 15u);
}

// A save ended at each of its steps leaves a readable servers.dat: the old list before the new
// one is renamed into place, the new one after.
TEST(ServerList, ASaveCutShortNeverLosesTheFile) {
    const fs::path folder = kit::freshFolder("servers-crash");
    ServerList old(folder);
    old.add(entry("Old", "old.example"), false);
    ASSERT_TRUE(old.save());
    ServerList next(folder);
    next.add(entry("New", "new.example"), false);
    for (int stop = 1; stop <= 3; ++stop) {
        SCOPED_TRACE(stop);
        // Puts the old list back, since the round with step 3 leaves the new one in servers.dat.
        // This save may also create a backup, which is deleted next so that a backup found later
        // must come from the child.
        ASSERT_TRUE(old.save());
        fs::remove(folder / "servers.dat_old");
        // The cut happens in a child process, so the hook set there does not reach the parent and
        // the parent can inspect the files afterwards.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static int at;
            // The hook captures nothing, so it gets the step to stop at through a static.
            at = stop;
            ServerList::saveStepHook = [](int step) {
                // _exit ends the child without running exit handlers or static destructors. Status
                // 0 means the step was reached; if save returns, the child exits with 1 and the
                // parent's check fails.
                if (step == at) ::_exit(0);
            };
            next.save();
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ServerList after(folder);
        after.load();
        ASSERT_EQ(after.servers.size(), 1u);
        // Steps 1 and 2 come before the rename and step 3 after it.
        EXPECT_EQ(after.servers[0]->ip, stop < 3 ? "old.example" : "new.example");
        if (stop >= 2) {
            ServerList previous(folder);
            previous.load();
            const auto bytes = platform::readFileBytes(folder / "servers.dat_old");
            ASSERT_TRUE(bytes);
            // previous already holds the entry from servers.dat. After step 3 that is the new one,
            // so a size of 1 with the old address shows that parsing replaces the contents and
            // does not add to them.
            parseServerList(*bytes, previous);
            ASSERT_EQ(previous.servers.size(), 1u);
            EXPECT_EQ(previous.servers[0]->ip, "old.example");
        }
    }
}

TEST(ServerList, APlantedLinkIsNotWrittenThrough) {
    const fs::path folder = kit::freshFolder("servers-link");
    const fs::path victim = folder / "victim.txt";
    kit::writeTextFile(victim, "keep me");
    // save writes its data under this temporary name first. Opening it through the link would put
    // the list into victim.txt.
    fs::create_symlink(victim, folder / "servers.dat.tmp");
    ServerList list(folder);
    list.add(entry("A", "a.example"), false);
    ASSERT_TRUE(list.save());
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "keep me");
    // Renaming the link itself into place would leave servers.dat pointing at the other file, even
    // with the text untouched.
    EXPECT_FALSE(fs::is_symlink(list.filePath()));
    ServerList back(folder);
    back.load();
    EXPECT_EQ(ips(back.servers), (std::vector<std::string>{"a.example"}));
}

}  // namespace
}  // namespace drovik

// net/drovik/Fs on a temporary tree: the path rule's cases (game folder, a mods folder outside it,
// a sibling named in other case, links in and out, a FIFO, an unreadable folder), escapes refused
// while a canary outside keeps its content and time (also with a folder swapped for a link while
// writes run, and with the kernel's resolution replaced by the component walk), whole
// replacement surviving a killed writer, and a javac-compiled mod using its files and patterns.
#include "client/jvm/natives/host_natives.h"
#include "platform/beneath.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace drovik::jvm {
namespace file_tests {

std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void spit(std::string const& path, std::string const& content) { std::ofstream(path, std::ios::binary) << content; }

// root/game (the game folder), root/mods (the mods folder, outside it), root/GAME (a sibling in
// other case), root/canary.
struct Tree {
    std::string root;
    std::string game, mods, sibling, canary;
    struct timespec canaryTime {};
    Tree() {
        char path[] = "/tmp/drovik-fs-XXXXXX";
        root = mkdtemp(path);
        game = root + "/game";
        mods = root + "/mods";
        sibling = root + "/GAME";
        canary = root + "/canary";
        for (auto const& d : {game, mods, sibling, game + "/config", game + "/empty", game + "/locked"}) mkdir(d.c_str(), 0755);
        spit(game + "/config/x.json", "{\"a\":1}");
        spit(game + "/config/empty.txt", "");
        spit(mods + "/m.jar", "PK");
        spit(sibling + "/x", "sibling");
        spit(canary, "canary");
        symlink("config", (game + "/in").c_str());          // stays inside
        symlink("../mods", (game + "/out").c_str());       // leads to a sibling
        symlink("/", (game + "/slash").c_str());            // leads to the root
        symlink("../GAME", (game + "/case").c_str());
        mkfifo((game + "/fifo").c_str(), 0644);
        chmod((game + "/locked").c_str(), 0);
        struct stat info {};
        stat(canary.c_str(), &info);
        canaryTime = info.st_mtim;
    }
    ~Tree() {
        chmod((game + "/locked").c_str(), 0755);
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    bool canaryKept() const {
        struct stat info {};
        stat(canary.c_str(), &info);
        return slurp(canary) == "canary" && info.st_mtim.tv_sec == canaryTime.tv_sec && info.st_mtim.tv_nsec == canaryTime.tv_nsec;
    }
    // Every entry under the root but the game folder's, as "path" lines: what must not change.
    std::string outside() const {
        std::string command = "cd '" + root + "' && find . -path ./game -prune -o -print | sort";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, pipe)) out += line;
            pclose(pipe);
        }
        return out;
    }
};

struct FsRunner : testing::Runner {
    explicit FsRunner(Tree const& tree) {
        vm.addApiJar(testing::openJar(DROVIK_MODAPI_JAR));
        installHostNatives(vm);
        vm.hostState.gameDir = tree.game;
        vm.hostState.modsDir = tree.mods;
    }
    Value call(char const* name, char const* descriptor, std::vector<Value> const& args) {
        return testing::callLibrary(vm, "net/drovik/Fs", name, descriptor, args);
    }
    Value s(std::optional<std::string> const& text) { return Value::ofRef(text ? vm.newString(*text) : nullptr); }
    bool flag(char const* name, std::optional<std::string> path) { return call(name, "(Ljava/lang/String;)Z", {s(path)}).asInt() != 0; }
    std::optional<std::string> read(std::string const& path) {
        Object* a = call("read", "(Ljava/lang/String;)[B", {s(path)}).asRef();
        if (!a) return std::nullopt;
        std::string out;
        for (size_t i = 0; i < a->arrayLength(); ++i) out += static_cast<char>(a->arrayElement(i).asInt());
        return out;
    }
    bool write(std::string const& path, std::string const& data, bool append) {
        Object* a = vm.newArray('B', static_cast<int32_t>(data.size()));
        for (size_t i = 0; i < data.size(); ++i) a->setArrayElement(i, Value::ofInt(static_cast<int8_t>(data[i])));
        return call("write", "(Ljava/lang/String;[BZ)Z", {s(path), Value::ofRef(a), Value::ofBool(append)}).asInt() != 0;
    }
    std::optional<std::vector<std::string>> list(std::string const& path) {
        Object* a = call("list", "(Ljava/lang/String;)[Ljava/lang/String;", {s(path)}).asRef();
        if (!a) return std::nullopt;
        std::vector<std::string> out;
        for (Value v : a->elements()) out.push_back(v.asRef()->text());
        return out;
    }
    bool two(char const* name, std::string const& from, std::string const& to, bool flag) {
        return call(name, "(Ljava/lang/String;Ljava/lang/String;Z)Z", {s(from), s(to), Value::ofBool(flag)}).asInt() != 0;
    }
    int64_t number(char const* name, std::string const& path) { return call(name, "(Ljava/lang/String;)J", {s(path)}).asLong(); }
    std::optional<std::string> absolute(std::optional<std::string> const& path) {
        Object* o = call("absolute", "(Ljava/lang/String;)Ljava/lang/String;", {s(path)}).asRef();
        return o ? std::optional<std::string>(o->text()) : std::nullopt;
    }
};

using Names = std::vector<std::string>;

TEST(FsNatives, PathRuleCases) {
    Tree t;
    FsRunner r(t);
    EXPECT_TRUE(r.flag("exists", "config/x.json"));
    EXPECT_FALSE(r.flag("exists", ".."));
    EXPECT_TRUE(r.flag("isDirectory", std::nullopt));  // null is the game folder itself
    EXPECT_TRUE(r.flag("isRegularFile", t.game + "/config/x.json"));
    EXPECT_FALSE(r.flag("isRegularFile", "fifo"));
    EXPECT_TRUE(r.flag("exists", "fifo"));
    EXPECT_EQ(r.read("config/empty.txt"), std::string());
    EXPECT_EQ(r.read("config"), std::nullopt);
    EXPECT_EQ(r.read("config/./a/../x.json"), std::string("{\"a\":1}"));
    // The FIFO is refused at once, never waited on.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.read("fifo"), std::nullopt);
    EXPECT_FALSE(r.two("copy", "fifo", "copied", false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.number("size", "fifo"), 0);
    // The mods folder outside: read, and copy from it into the game folder; no write there.
    EXPECT_EQ(r.read(t.mods + "/m.jar"), std::string("PK"));
    EXPECT_FALSE(r.write(t.mods + "/m.jar", "x", false));
    EXPECT_FALSE(r.flag("delete", t.mods + "/m.jar"));
    EXPECT_FALSE(r.flag("mkdirs", t.mods + "/d"));
    EXPECT_TRUE(r.two("copy", t.mods + "/m.jar", "config/m.jar", false));
    EXPECT_EQ(slurp(t.game + "/config/m.jar"), "PK");
    EXPECT_EQ(slurp(t.mods + "/m.jar"), "PK");
    // Folders compare byte for byte: the game folder in other case is another folder.
    std::string upper = t.root + "/GAME/x";
    EXPECT_FALSE(r.flag("exists", upper));
    EXPECT_EQ(r.read(upper), std::nullopt);
    EXPECT_FALSE(r.write(upper, "x", false));
    // Links: inside works, out is refused.
    EXPECT_EQ(r.read("in/x.json"), std::string("{\"a\":1}"));
    EXPECT_TRUE(r.write("in/new.txt", "n", false));
    EXPECT_EQ(slurp(t.game + "/config/new.txt"), "n");
    EXPECT_FALSE(r.flag("exists", "out/m.jar"));
    EXPECT_FALSE(r.flag("exists", "slash/etc/passwd"));
    EXPECT_EQ(r.read("case/x"), std::nullopt);
    // Writing truncates or appends; both make the missing folders.
    EXPECT_TRUE(r.write("a/b/c.txt", "hello", false));
    EXPECT_TRUE(r.write("a/b/c.txt", "hi", false));
    EXPECT_TRUE(r.write("a/b/c.txt", "!", true));
    EXPECT_TRUE(r.write("a/d/e.txt", "e", true));
    EXPECT_EQ(slurp(t.game + "/a/b/c.txt"), "hi!");
    EXPECT_EQ(slurp(t.game + "/a/d/e.txt"), "e");
    EXPECT_TRUE(r.write("a/empty.bin", "", false));
    EXPECT_TRUE(r.flag("isRegularFile", "a/empty.bin"));
    EXPECT_FALSE(r.write("fifo", "x", true));
    EXPECT_FALSE(r.call("write", "(Ljava/lang/String;[BZ)Z", {r.s("a/null"), Value{}, Value::ofBool(false)}).asInt());
    // Moving: without the flag an existing target stays, with it the target is replaced at once;
    // a missing source keeps the target either way.
    spit(t.game + "/a/t.txt", "target");
    EXPECT_FALSE(r.two("move", "a/b/c.txt", "a/t.txt", false));
    EXPECT_EQ(slurp(t.game + "/a/t.txt"), "target");
    EXPECT_FALSE(r.two("move", "a/missing", "a/t.txt", true));
    EXPECT_EQ(slurp(t.game + "/a/t.txt"), "target");
    EXPECT_TRUE(r.two("move", "a/b/c.txt", "a/t.txt", true));
    EXPECT_EQ(slurp(t.game + "/a/t.txt"), "hi!");
    EXPECT_TRUE(r.two("move", "a/t.txt", "n/e/w.txt", false));
    EXPECT_EQ(slurp(t.game + "/n/e/w.txt"), "hi!");
    // Copying: overwriting only with the flag.
    EXPECT_FALSE(r.two("copy", "n/e/w.txt", "a/d/e.txt", false));
    EXPECT_EQ(slurp(t.game + "/a/d/e.txt"), "e");
    EXPECT_TRUE(r.two("copy", "n/e/w.txt", "a/d/e.txt", true));
    EXPECT_EQ(slurp(t.game + "/a/d/e.txt"), "hi!");
    EXPECT_FALSE(r.two("copy", "config", "a/dir", true));  // folders are not copied
    // Listing: sorted by bytes, names as bytes; a file gives null, an empty folder nothing.
    spit(t.game + "/empty/../list.txt", "");
    for (char const* name : {"b", "B", "a", "\xff\xfe"}) spit(t.game + "/a/b/" + name, "");
    EXPECT_EQ(r.list("a/b"), (Names{"B", "a", "b", "\xff\xfe"}));
    EXPECT_EQ(r.list("empty"), Names{});
    EXPECT_EQ(r.list("config/x.json"), std::nullopt);
    EXPECT_EQ(r.list("missing"), std::nullopt);
    if (geteuid() != 0) EXPECT_EQ(r.list("locked"), Names{});  // unreadable: empty (root reads it anyway)
    EXPECT_EQ(r.read("a/b/\xff\xfe"), std::string());
    // Folders and removal.
    EXPECT_TRUE(r.flag("mkdirs", "x/y/z"));
    EXPECT_TRUE(r.flag("mkdirs", "x/y/z"));
    EXPECT_FALSE(r.flag("mkdirs", "config/x.json"));
    EXPECT_FALSE(r.flag("delete", "x/y"));  // not empty
    EXPECT_TRUE(r.flag("delete", "x/y/z"));
    EXPECT_TRUE(r.flag("delete", "in"));  // the link, not what it points to
    EXPECT_TRUE(r.flag("isDirectory", "config"));
    EXPECT_FALSE(r.flag("delete", "in"));
    EXPECT_FALSE(r.flag("delete", std::nullopt));  // the game folder itself
    // Sizes and times.
    EXPECT_EQ(r.number("size", "config/x.json"), 7);
    EXPECT_EQ(r.number("size", "config"), 0);
    EXPECT_EQ(r.number("lastModified", "missing"), 0);
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(static_cast<double>(r.number("lastModified", "config/x.json")), static_cast<double>(now), 600000.0);
    // absolute: no rule, no file system.
    EXPECT_EQ(r.absolute("a/./b"), t.game + "/a/b");
    EXPECT_EQ(r.absolute("../../x"), t.root.substr(0, t.root.rfind('/')) + "/x");
    EXPECT_EQ(r.absolute(std::nullopt), t.game);
    EXPECT_TRUE(t.canaryKept());
    EXPECT_TRUE(r.vm.missingFeatures.empty());
}

TEST(FsNatives, EscapesAreRefused) {
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "component walk" : "kernel resolution");
        platform::useComponentWalk(walk);
        Tree t;
        FsRunner r(t);
        std::string before = t.outside();
        for (std::string const& path : {std::string(".."), std::string("../canary"), std::string("config/../../canary"),
                                        t.canary, t.root + "/GAME/x", std::string("slash") + t.canary, std::string("out/m.jar"),
                                        std::string("case/x"), std::string("/etc/passwd"), std::string("out/new")}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(r.write(path, "evil", false));
            EXPECT_FALSE(r.write(path, "evil", true));
            EXPECT_FALSE(r.flag("delete", path));
            EXPECT_FALSE(r.flag("mkdirs", path + "/d"));
            EXPECT_FALSE(r.two("move", path, "stolen", true));
            EXPECT_FALSE(r.two("move", "config/x.json", path, true));
            EXPECT_FALSE(r.two("copy", "config/x.json", path, true));
            EXPECT_FALSE(r.two("copy", path, "stolen", true));
            EXPECT_EQ(r.read(path), std::nullopt);
            EXPECT_FALSE(r.flag("exists", path));
        }
        EXPECT_TRUE(t.canaryKept());
        EXPECT_EQ(t.outside(), before);
        EXPECT_EQ(slurp(t.game + "/config/x.json"), "{\"a\":1}");
        // The component walk refuses every link, also those that stay inside.
        EXPECT_EQ(r.read("in/x.json").has_value(), !walk);
    }
    platform::useComponentWalk(false);
}

TEST(FsNatives, FolderSwappedForALinkDuringWrites) {
    Tree t;
    FsRunner r(t);
    std::string outsideDir = t.root + "/outside";
    mkdir(outsideDir.c_str(), 0755);
    std::string swap = t.game + "/swap";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        std::string link = t.game + "/swap-link", dir = t.game + "/swap-dir";
        symlink("../outside", link.c_str());
        mkdir(dir.c_str(), 0755);
        while (!done.load()) {
            rename(link.c_str(), swap.c_str());   // swap is the link
            rename(swap.c_str(), link.c_str());
            rename(dir.c_str(), swap.c_str());    // swap is a folder
            rename(swap.c_str(), dir.c_str());
        }
    });
    int written = 0;
    for (int i = 0; i < 10000; ++i) written += r.write("swap/f" + std::to_string(i % 16), "x", (i & 1) != 0);
    done = true;
    swapper.join();
    DIR* dir = opendir(outsideDir.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(t.canaryKept());
    std::printf("%d of 10000 writes landed while the folder was one\n", written);
}

TEST(FsNatives, KilledWriterLeavesOldOrNewContent) {
    Tree t;
    std::string target = t.game + "/big.bin";
    spit(target, "old content");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FsRunner r(t);
        r.vm.heapLimit = uint64_t{1} << 30;
        Object* a = r.vm.newArray('B', 64 << 20);
        for (size_t i = 0; i < a->arrayLength(); ++i) a->setArrayElement(i, Value::ofInt('N'));
        char go = 1;
        if (write(ready[1], &go, 1) != 1) _exit(2);  // the array is made: the write starts now
        Value ok = r.call("write", "(Ljava/lang/String;[BZ)Z", {r.s("big.bin"), Value::ofRef(a), Value::ofBool(false)});
        _exit(ok.asInt() ? 0 : 1);
    }
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    close(ready[0]);
    // Killed as soon as its temporary file has content, or the write ended first.
    bool killed = false;
    for (int i = 0; i < 600000 && !killed; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            break;
        }
        if (DIR* dir = opendir(t.game.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                struct stat info {};
                if (name.starts_with(".drovik-") && stat((t.game + "/" + name).c_str(), &info) == 0 && info.st_size > 0) {
                    kill(child, SIGKILL);
                    killed = true;
                }
            }
            closedir(dir);
        }
        usleep(200);
    }
    if (child > 0) waitpid(child, nullptr, 0);
    std::string content = slurp(target);
    EXPECT_TRUE(content == "old content" || content == std::string(64 << 20, 'N')) << content.size() << " bytes";
    EXPECT_TRUE(killed) << "the writer ended before it could be killed";
}

TEST(FsNatives, WithoutAGameFolderEverythingIsRefused) {
    Tree t;
    FsRunner r(t);
    r.vm.hostState.gameDir.clear();
    r.vm.hostState.modsDir.clear();
    std::string before = t.outside();
    for (std::string const& path : {std::string(), std::string("x"), t.game + "/config/x.json", t.canary}) {
        EXPECT_FALSE(r.flag("exists", path));
        EXPECT_FALSE(r.flag("isDirectory", path));
        EXPECT_FALSE(r.flag("isRegularFile", path));
        EXPECT_EQ(r.read(path), std::nullopt);
        EXPECT_FALSE(r.write(path, "x", false));
        EXPECT_EQ(r.list(path), std::nullopt);
        EXPECT_FALSE(r.flag("mkdirs", path));
        EXPECT_FALSE(r.flag("delete", path));
        EXPECT_FALSE(r.two("move", path, "y", true));
        EXPECT_FALSE(r.two("copy", path, "y", true));
        EXPECT_EQ(r.number("size", path), 0);
        EXPECT_EQ(r.number("lastModified", path), 0);
        EXPECT_EQ(r.absolute(path), std::nullopt);
    }
    EXPECT_EQ(t.outside(), before);
    EXPECT_EQ(slurp(t.game + "/config/x.json"), "{\"a\":1}");
}

TEST(FsNatives, ReadStaysUnderTheHeapLimit) {
    Tree t;
    FsRunner r(t);
    spit(t.game + "/k.bin", std::string(4096, 'k'));
    r.vm.heapLimit = r.vm.heapBytes + 4096 / 2;
    EXPECT_EQ(r.read("k.bin"), std::nullopt);
    // A byte array takes a byte an element (and its header): room for the file and the call's
    // strings reads it.
    r.vm.heapLimit = r.vm.heapBytes + Object::packedBlockBytes('B', 4096) + 2048;
    EXPECT_EQ(r.read("k.bin"), std::string(4096, 'k'));
}

TEST(FsNatives, ModUsesItsFilesAndPatterns) {
    Tree t;
    spit(t.game + "/config/hostmod.txt", "speed = 4\nbad line\nrange=12\n");
    FsRunner r(t);
    r.vm.addModJar(testing::openJar(DROVIK_JVM_HOST_MOD));
    testing::Outcome o = r.run("hostmod/Files", 50000000, "run", "()Ljava/lang/String;", {});
    ASSERT_FALSE(o.exception) << o.exceptionClass << " " << o.exceptionMessage;
    EXPECT_EQ(testing::textOf(o.result), "truetruetruefalsetrue|doubled.txt,|21|falsefalse|-1");
    EXPECT_EQ(slurp(t.game + "/results/doubled.txt"), "speed:8\nrange:24\nend\n");
    EXPECT_EQ(slurp(t.game + "/archive/moved.txt"), "speed:8\nrange:24\nend\n");
    EXPECT_TRUE(r.vm.missingFeatures.empty());
    EXPECT_TRUE(t.canaryKept());
}

}  // namespace file_tests
}  // namespace drovik::jvm

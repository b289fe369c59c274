// One mod's runtime over the javac-built test mod and jars made here with `zip`: loading (metadata
// of each loader, entry points, class path, mixins, assets), the budgets of every call, events
// with their failure counts, hostile handlers, the loaders' handlers, buttons, and the content a
// loader-style mod registered.
#include "client/app/core/log.h"
#include "client/jvm/host/mod_runtime.h"
#include "common/archive/mod_json.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace drovik::jvm {
namespace runtime_tests {

// Owns the temporary folder in which a test builds its jars. Declare it before the runtimes that
// open them, so that it is destroyed after them.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/drovik-mods-XXXXXX";
        path = mkdtemp(name);
    }
    // EXPECT and not ASSERT, because a fatal assertion returns from the function in a way a
    // destructor does not allow.
    ~Folder() {
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // A jar of the entries (made by zip), optionally starting from the test mod's jar.
    std::string jar(std::string const& name, std::map<std::string, std::string> const& entries, bool fromTestMod = false) {
        // The files of a jar are laid out in a folder named after it. Use a name once per Folder:
        // a second call would add to the files and the jar of the first.
        std::string work = path + "/" + name + ".d";
        std::string out = path + "/" + name;
        std::string command = "mkdir -p '" + work + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        // The test mod is copied before the entries are zipped in. zip replaces an entry of the
        // same name, so a given fabric.mod.json takes the place of the mod's own while its classes
        // stay.
        if (fromTestMod) {
            command = "cp '" DROVIK_JVM_RUNTIME_MOD "' '" + out + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        for (auto const& [entry, content] : entries) {
            std::string file = work + "/" + entry;
            command = "mkdir -p \"$(dirname '" + file + "')\"";
            EXPECT_EQ(std::system(command.c_str()), 0);
            // The stream is a temporary that closes at the end of this statement, so the content
            // is complete on disk when zip reads it.
            std::ofstream(file, std::ios::binary) << content;
        }
        if (!entries.empty()) {
            command = "cd '" + work + "' && zip -q -r '" + out + "' .";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        return out;
    }
    std::string removeFrom(std::string const& jar, std::string const& entry) {
        std::string command = "zip -q -d '" + jar + "' '" + entry + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return jar;
    }
};

// The argument is put in as raw JSON and has to be a complete value, such as {"main":
// ["runmod.Main"]}. The id is always runmod, which the expected ids like runmod:b0 rely on.
std::string metadata(std::string const& entrypoints) {
    return "{\"id\": \"runmod\", \"entrypoints\": " + entrypoints + "}";
}

// The default budget of 200 million is ample for the start-ups tested here. Passing false for api
// runs the same mod without the mod API, which leaves its loader-style handlers on their own.
ModOptions options(uint64_t budget = 200000000, bool api = true) {
    ModOptions o;
    o.budget = budget;
    o.useModApi = api;
    return o;
}

// Loading reports failure through the status and not by throwing: a jar that is not run has a
// reason and no VM, and one that is run has a VM and an empty reason.
TEST(ModLoading, JarsAndMetadata) {
    Folder f;
    std::string text = f.path + "/text.jar";
    std::ofstream(text) << "not a zip";
    ModRuntime notJar(text, options());
    EXPECT_EQ(notJar.status.notRunReason, "the file is not a jar");
    EXPECT_FALSE(notJar.vm);
    // The load time is filled in even when loading gives up at the first step.
    EXPECT_GT(notJar.status.loadMillis, 0.0);

    struct Case {
        std::map<std::string, std::string> entries;
        // What the status has to hold after loading. The flag below also predicts whether a VM
        // exists.
        std::string loader, id, name, reason;
        bool runnable;
    };
    // With both metadata files present, Fabric's wins. A missing name falls back to the id. Broken
    // JSON or an array still gives a runnable mod, but without id, name or entry points, while
    // comments inside the JSON are accepted. Either Forge file stops the jar from being run.
    for (auto const& c : {
             Case{{{"fabric.mod.json", "{\"id\":\"f\"}"}, {"quilt.mod.json", "{\"quilt_loader\":{\"id\":\"q\"}}"}}, "Fabric", "f", "f", "", true},
             Case{{{"quilt.mod.json", "{\"quilt_loader\":{\"id\":\"q\",\"metadata\":{\"name\":\"Q\"}}}"}}, "Quilt", "q", "Q", "", true},
             Case{{{"quilt.mod.json", "{\"quilt_loader\":{\"id\":\"q\"}}"}}, "Quilt", "q", "q", "", true},
             Case{{{"META-INF/neoforge.mods.toml", "x"}}, "", "", "", "a Forge or NeoForge mod: its start-up is not run", false},
             Case{{{"META-INF/mods.toml", "x"}}, "", "", "", "a Forge or NeoForge mod: its start-up is not run", false},
             Case{{{"readme.txt", "x"}}, "", "", "", "no fabric.mod.json or quilt.mod.json", false},
             Case{{{"fabric.mod.json", "{\"id\": "}}, "Fabric", "", "", "", true},
             Case{{{"fabric.mod.json", "[1, 2]"}}, "Fabric", "", "", "", true},
             Case{{{"fabric.mod.json", "/* c */ {\"id\":\"c\", // d\n \"name\":\"C\"}"}}, "Fabric", "c", "C", "", true},
         }) {
        // Static, so that it counts on from row to row and each row gets a jar file of its own.
        static int n = 0;
        ModRuntime r(f.jar("case" + std::to_string(n++) + ".jar", c.entries), options());
        EXPECT_EQ(r.status.loader, c.loader);
        EXPECT_EQ(r.status.id, c.id);
        EXPECT_EQ(r.status.name, c.name);
        EXPECT_EQ(r.status.notRunReason, c.reason);
        EXPECT_EQ(r.status.runnable, c.runnable);
        EXPECT_EQ(r.vm != nullptr, c.runnable);
        // None of these rows declares an entry point, so even the runnable ones run none.
        EXPECT_TRUE(r.status.entryPointsRun.empty());
    }
    // A metadata file past the metadata readers' bound is not read, and named.
    EXPECT_EQ(ModRuntime::kMetadataBytes, kMaxModMetadataBytes);
    // The JSON around the padding is 11 characters long, so the file is 11 bytes past the bound.
    ModRuntime big(f.jar("big.jar", {{"fabric.mod.json", "{\"id\":\"b\"," + std::string(ModRuntime::kMetadataBytes, ' ') + "}"}}), options());
    EXPECT_EQ(big.status.notRunReason, "its fabric.mod.json is larger than 4 MiB, so it is not read");
    EXPECT_FALSE(big.vm);
    // Assets and nested jars.
    std::string inner = f.jar("inner.jar", {{"x.txt", "x"}});
    // The finished jar is read back as bytes to be stored as an entry of the next one. That builds
    // a chain of three: nested.jar holds lib.jar, which holds inner.jar.
    std::ifstream innerIn(inner, std::ios::binary);
    std::string innerBytes((std::istreambuf_iterator<char>(innerIn)), {});
    std::string lib = f.jar("lib.jar", {{"META-INF/jars/inner.jar", innerBytes}, {"lib/A.txt", "a"}});
    std::ifstream libIn(lib, std::ios::binary);
    std::string libBytes((std::istreambuf_iterator<char>(libIn)), {});
    ModRuntime nested(f.jar("nested.jar", {{"fabric.mod.json", "{\"id\":\"n\"}"},
                                           {"assets/b/x", ""},
                                           {"assets/a/y", ""},
                                           {"assets/a/z", ""},
                                           {"assets//q", ""},
                                           {"META-INF/jars/lib.jar", libBytes},
                                           {"META-INF/jars/readme.txt", "r"}}),
                      options());
    // Sorted and without repeats, although a holds two files. "assets//q" becomes the plain file
    // assets/q once it is written to disk, so it names no namespace.
    EXPECT_EQ(nested.assetNamespaces, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(nested.vm);
    EXPECT_EQ(nested.vm->modJars.size(), 2u);  // its own and lib.jar, not inner.jar
    // A resource is found in a jar one level down, but not two levels down: x.txt sits in
    // inner.jar, which is not opened.
    EXPECT_EQ(nested.vm->readJarResource("lib/A.txt"), std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{'a'}));
    EXPECT_FALSE(nested.vm->readJarResource("x.txt"));
}

// Follows entry points from the metadata to their result: which ran, which were refused and why,
// and how one that fails leaves those after it running.
TEST(ModLoading, EntryPointsAndMixins) {
    Folder f;
    // The test mod as built: both entry points, its mixin configuration.
    ModRuntime all(DROVIK_JVM_RUNTIME_MOD, options());
    EXPECT_TRUE(all.hasModApi);
    // Main entry points run before client ones. The class is named with dots here, while the mixin
    // names below keep the slashes of class files.
    EXPECT_EQ(all.status.entryPointsRun, (std::vector<std::string>{"runmod.Main (main)", "runmod.Loader (client)"}));
    EXPECT_EQ(all.status.problems, "");
    // The mixin configuration is read into the status: the class, the classes it targets, and for
    // each injection the annotation, the method carrying it and the method names it gives.
    ASSERT_EQ(all.status.mixins.size(), 1u);
    EXPECT_EQ(all.status.mixins[0].className, "runmod/mixin/MixinA");
    EXPECT_EQ(all.status.mixins[0].targets, (std::vector<std::string>{"java/lang/String", "a/b/Target"}));
    ASSERT_EQ(all.status.mixins[0].injections.size(), 1u);
    EXPECT_EQ(all.status.mixins[0].injections[0].annotation, "Inject");
    EXPECT_EQ(all.status.mixins[0].injections[0].method, "onTick");
    EXPECT_EQ(all.status.mixins[0].injections[0].values, (std::vector<std::string>{"tick"}));
    // The status holds the count at the end of the start-up. It equals the VM's own because
    // nothing has run since.
    EXPECT_EQ(all.status.instructionsUsed, all.vm->instructionsUsed);
    // One switch-off flag per callback that the start-up registered.
    EXPECT_EQ(all.handlerOff.size(), all.vm->shimCallbacks.size());

    ModOptions noClient = options();
    // Leaves out runmod.Loader, a client entry point, and with it the handlers it would register.
    noClient.clientEntryPoints = false;
    ModRuntime mainOnly(DROVIK_JVM_RUNTIME_MOD, noClient);
    EXPECT_EQ(mainOnly.status.entryPointsRun, (std::vector<std::string>{"runmod.Main (main)"}));

    // Six entries that each end differently. The method reference, the class without onInitialize
    // and the missing class never start. runmod.Throws starts and fails, and runmod.Main after it
    // still runs.
    std::string jar = f.jar("entries.jar",
                            {{"fabric.mod.json", metadata("{\"main\": [\"runmod.StaticInit::init\", \"runmod.StaticInit\", \"runmod.InstanceInit\","
                                                          " \"a.Missing\", \"runmod.Throws\", \"runmod.Main\"]}")}},
                            true);
    ModRuntime entries(jar, options());
    // Lists only entry points whose method was started. One that ended by an exception is marked
    // as stopped and not left out.
    EXPECT_EQ(entries.status.entryPointsRun,
              (std::vector<std::string>{"runmod.StaticInit (main)", "runmod.Throws (main, stopped)", "runmod.Main (main)"}));
    // One text with the problems in the order of the entries, separated by a semicolon and a
    // space.
    EXPECT_EQ(entries.status.problems,
              "the entry point runmod.StaticInit::init is a method reference, which is not run; "
              "runmod.InstanceInit has no onInitialize(); the entry point class a.Missing is not in the jar; "
              "uncaught: java.lang.IllegalStateException: no start");

    // A class past the bound is named as such, not as missing.
    std::string huge = f.jar("huge.jar", {{"fabric.mod.json", metadata("{\"main\": [\"big.Huge\"]}")},
                                          {"big/Huge.class", std::string(ModRuntime::kClassBytes + 1, '\0')}});
    // The class is kClassBytes + 1 zero bytes, one past the bound and no class file at all. That
    // the problem speaks of the size shows that the size is checked before the content is parsed.
    ModRuntime tooLarge(huge, options());
    EXPECT_EQ(tooLarge.status.problems, "the entry point class big.Huge is larger than 16 MiB, so it is not loaded");

    // An endless entry point stops at the start-up's budget, shared by everything after it.
    std::string endless = f.jar("endless.jar", {{"fabric.mod.json", metadata("{\"main\": [\"runmod.Endless\", \"runmod.StaticInit\"]}")}}, true);
    // Two million instructions for the whole start-up. runmod.Endless uses them up, so
    // runmod.StaticInit, which is fine by itself, is stopped as well, yet both are listed.
    ModRuntime stopped(endless, options(2000000));
    ASSERT_EQ(stopped.status.entryPointsRun.size(), 2u);
    EXPECT_EQ(stopped.status.entryPointsRun[0], "runmod.Endless (main, stopped)");
    // At least and not exactly, as the count may pass the budget slightly before the stop takes
    // effect.
    EXPECT_GE(stopped.status.instructionsUsed, 2000000u);
    EXPECT_NE(stopped.status.problems.find("instruction"), std::string::npos) << stopped.status.problems;
    EXPECT_NE(stopped.status.problems.find("; "), std::string::npos) << stopped.status.problems;  // the second one stopped too
}

// An entry point that fills the heap, catches the error and goes on: what it let go of is collected
// before its handler runs, so the start-up carries on within the mod's heap limit.
TEST(ModLoading, AnEntryPointGoesOnAfterOutOfMemoryError) {
    Folder f;
    std::string jar = f.jar("fills.jar", {{"fabric.mod.json", metadata("{\"main\": [\"runmod.FillsHeap\", \"runmod.StaticInit\"]}")}}, true);
    ModOptions o = options();
    // 16 MiB, small enough that the entry point can fill it within its instructions.
    o.heapLimit = uint64_t{16} << 20;
    ModRuntime fills(jar, o);
    // The mod caught the error itself, so the start-up has nothing to report and the second entry
    // point runs normally.
    EXPECT_EQ(fills.status.problems, "");
    EXPECT_EQ(fills.status.entryPointsRun, (std::vector<std::string>{"runmod.FillsHeap (main)", "runmod.StaticInit (main)"}));
    // The class is already loaded, so this gives the one whose static field the start-up has set.
    // A field is reached in two steps: its name gives a slot, and the slot indexes staticValues.
    Class* cls = fills.vm->loadClass("runmod/FillsHeap");
    ASSERT_NE(cls, nullptr);
    auto seen = cls->fieldInfos.find("seen");
    ASSERT_NE(seen, cls->fieldInfos.end());
    Object* text = cls->staticValues[seen->second.slot].asRef();
    // The null check makes an unset field show up as a failed comparison instead of a crash.
    EXPECT_EQ(text ? text->text() : "<null>", "caught Java heap space, then 65536");
}

// The search goes through the candidates in order and passes over those it cannot open as a jar,
// until one works or none is left.
TEST(ModLoading, ModApiJarSearch) {
    Folder f;
    // A directory whose name ends in .jar: the path exists and looks right, yet it has to be
    // passed over.
    std::string folder = f.path + "/a-folder.jar";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string notZip = f.path + "/not-zip.jar";
    std::ofstream(notZip) << "text";
    auto jar = firstModApiJar({folder, notZip, f.path + "/missing.jar", DROVIK_MODAPI_JAR});
    ASSERT_TRUE(jar);
    EXPECT_TRUE(jar->contains("net/drovik/Events.class"));
    EXPECT_FALSE(firstModApiJar({folder, notZip}));
    // The environment's value comes first.
    auto candidates = modApiJarCandidates();
    ASSERT_FALSE(candidates.empty());
    // Only checked when the environment names a jar. The relative path that ends the list is
    // checked in either case.
    if (char const* named = std::getenv("DROVIK_MODAPI_JAR")) EXPECT_EQ(candidates.front(), std::filesystem::path(named));
    EXPECT_EQ(candidates.back(), std::filesystem::path("modapi/drovik-modapi.jar"));
    EXPECT_EQ(modApiJar(), modApiJar());
}

// --- Running ---------------------------------------------------------------------------------------

// The mod API side alone: the loader-style entry point, and its handlers, not run.
ModOptions apiOnly() {
    ModOptions o = options();
    // Without runmod.Loader, counts such as one HUD command per frame come from the mod's API
    // handlers alone. With it the same frame gives two.
    o.clientEntryPoints = false;
    return o;
}

// The test mod started with the API, plus what a test needs to check that the interpreter is left
// as it was found. The console echo is off for as long as the object lives.
struct Running {
    ModRuntime r{DROVIK_JVM_RUNTIME_MOD, apiOnly()};
    // The top of the interpreter's stack after start-up. It has to return here after each call,
    // even one ended by an exception.
    Value* stackBase = nullptr;
    Running() {
        log::logger().echoToConsole = false;
        stackBase = r.vm->stackTop;
    }
    ~Running() { log::logger().echoToConsole = true; }
    // Tells the test mod how its handlers behave from now on: 0 is normal and the other values
    // fail in different ways. In mode 0, fails is the number of calls that throw before one
    // succeeds.
    void mode(int m, int fails = 0) {
        Value a[] = {Value::ofInt(m), Value::ofInt(fails)};
        // Needed each time, as the last event may have left a budget that is used up, and then
        // setMode itself would be stopped.
        r.vm->instructionBudget = r.vm->instructionsUsed + 1000000;
        r.vm->callStatic("runmod/Main", "setMode", "(II)V", a, 2);
    }
    int staticInt(char const* cls, char const* field) {
        Class* c = r.vm->loadClass(cls);
        return c->staticValues[c->fieldInfos.at(field).slot].asInt();
    }
    // A Java exception or a budget stop must unwind completely. A frame or stack slot left behind
    // would otherwise add up over the events of a session.
    void expectBalanced() {
        EXPECT_EQ(r.vm->callDepth, 0);
        EXPECT_EQ(r.vm->stackTop, stackBase);
    }
};

// Runs each operation once and reads back the allowance it set. A changed limit in the runtime has
// to be changed in this table too.
TEST(ModEvents, BudgetsOfEveryCall) {
    // One runtime serves the whole table, so the rows depend on their order. The tick row, for
    // instance, expects "tick 1" and has to be the first tick.
    Running m;
    ModRuntime& r = m.r;
    struct Call {
        char const* name;
        uint64_t budget;
        std::function<void()> run;
    };
    std::vector<Call> calls = {
        {"hasCommand", 1000000, [&] { EXPECT_TRUE(r.hasCommand("echo")); }},
        {"runCommand", 3000000, [&] { EXPECT_EQ(r.runCommand("echo abc"), 8); }},
        {"clientStarted", 20000000, [&] { r.clientStarted(); }},
        {"join", 40000000, [&] { r.join(); }},
        {"disconnect", 40000000, [&] { r.disconnect(); }},
        {"tick", 12000000, [&] { EXPECT_EQ(r.tick(), (std::vector<std::string>{"tick 1"})); }},
        {"renderHud", 6000000, [&] { EXPECT_EQ(r.renderHud(0.5f).size(), 1u); }},
        {"levelRender", 10000000, [&] { EXPECT_EQ(r.levelRender(0.5f).size(), 1u); }},
        {"screenTick", 5000000, [&] { r.screenTick(); }},
        {"screenRender", 20000000, [&] { r.screenRender(1, 2, 0.f); }},
        {"screenResize", 5000000, [&] { r.screenResize(3, 4); }},
        {"screenKeyPressed", 10000000, [&] { r.screenKeyPressed(1, 2, 3); }},
        {"screenKeyReleased", 10000000, [&] { r.screenKeyReleased(1, 2, 3); }},
        {"screenCharTyped", 10000000, [&] { r.screenCharTyped(1, 2); }},
        {"screenMouseClicked", 10000000, [&] { r.screenMouseClicked(1, 2, 0, false); }},
        {"screenMouseReleased", 10000000, [&] { r.screenMouseReleased(1, 2, 0); }},
        {"screenMouseDragged", 10000000, [&] { r.screenMouseDragged(1, 2, 0, 3, 4); }},
        {"screenMouseScrolled", 10000000, [&] { r.screenMouseScrolled(1, 2, 3, 4); }},
        {"screenClose", 10000000, [&] { r.screenClose(); }},
    };
    for (auto const& c : calls) {
        // A call sets instructionBudget to the count at its start plus its allowance, so
        // subtracting this count leaves the allowance: 12000000 for a tick, whatever was used
        // before.
        uint64_t before = r.vm->instructionsUsed;
        c.run();
        EXPECT_EQ(r.vm->instructionBudget - before, c.budget) << c.name;
        EXPECT_GE(r.vm->instructionsUsed, before) << c.name;  // the counter only grows
        m.expectBalanced();
    }
    // -1 means that no such command exists. A command that exists but throws answers 0, as "boom"
    // does in a later test.
    EXPECT_EQ(r.runCommand("nothing"), -1);
    EXPECT_EQ(r.status.problems, "");
}

// Sockets, processes and threads are denied with java's SecurityException, which the mod
// catches; the first denial is logged once, each is listed among the missing features.
TEST(ModEvents, SocketsProcessesAndThreadsAreDenied) {
    Running m;
    auto denials = [] {
        size_t count = 0;
        for (std::string const& line : log::recentLines(log::RecentLineCount))
            if (line.find("[mod:runmod] denied: ") != std::string::npos) ++count;
        return count;
    };
    // Other tests write to the same log, so the check is on the increase.
    size_t before = denials();
    // Run twice so that the second round of denials can show that it adds no log line. The equal
    // answers show that a denial leaves the mod working.
    EXPECT_EQ(m.r.runCommand("denied"), 15);
    EXPECT_EQ(m.r.runCommand("denied"), 15);
    EXPECT_EQ(denials() - before, 1u);
    // The log names just the first denial, so the other calls can only be confirmed in
    // missingFeatures, under their exact texts.
    for (char const* call : {"denied: java/net/Socket.<init>", "denied: java/lang/Runtime.exec", "denied: java/lang/ProcessBuilder.start",
                             "denied: java/lang/Thread.start"})
        EXPECT_EQ(m.r.vm->missingFeatures.count(call), 1u) << call;
    EXPECT_EQ(m.r.status.problems, "");
}

// Unanswered calls returning arrays answer empty arrays of the declared element type: reading
// one is an index error the mod catches, for int[], float[][] and String[] alike.
TEST(ModEvents, UnansweredArrayCallsHaveTheirElementType) {
    Running m;
    // A positive answer means that the mod caught the index errors itself. An uncaught one would
    // answer 0 and leave a problem.
    EXPECT_EQ(m.r.runCommand("arrays"), 7);
    EXPECT_EQ(m.r.status.problems, "");
}

// An event is switched off after five failures in a row. The three blocks cover that rule, the
// reset by a success, and failures by running out of budget, each on a fresh runtime with its
// counts at zero.
TEST(ModEvents, FailureCountsAndSwitchOff) {
    {
        Running m;
        m.mode(1);
        size_t logged = log::recentLines(log::RecentLineCount).size();
        // Six calls, of which the sixth must not reach the mod: the count stops at 5 and only five
        // problems are written.
        for (int i = 0; i < 6; ++i) m.r.join();
        EXPECT_EQ(m.r.eventFailures["join"], 5);
        size_t problems = 0;
        // Moving on by one character keeps find from returning the same hit for ever.
        for (size_t at = 0; (at = m.r.status.problems.find("join: ", at)) != std::string::npos; ++at) ++problems;
        EXPECT_EQ(problems, 5u);
        EXPECT_TRUE(m.r.status.problems.ends_with(" (switched off)")) << m.r.status.problems;
        EXPECT_NE(m.r.status.problems.find("join: java.lang.IllegalArgumentException: hostile at "), std::string::npos);
        auto lines = log::recentLines(2);
        // The loop adds six lines, five for the exceptions and one for the switch-off. The last
        // two are checked only if all six fit into the recent lines beside those already there.
        if (logged + 6 <= log::RecentLineCount) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find("[mod:runmod] event 'join' threw: "), std::string::npos) << lines[0];
            EXPECT_NE(lines[1].find("[mod:runmod] event 'join' switched off after 5 failures"), std::string::npos) << lines[1];
        }
        m.expectBalanced();
    }
    {
        // Four failures, a success, four more: still on.
        Running m;
        // The first four joins throw and the fifth succeeds, which sets the count back to 0. Four
        // more then give 4 and not 8, so the event stays on: what counts is failures in a row.
        m.mode(0, 4);
        for (int i = 0; i < 5; ++i) m.r.join();
        EXPECT_EQ(m.r.eventFailures["join"], 0);
        m.mode(0, 4);
        for (int i = 0; i < 4; ++i) m.r.join();
        EXPECT_EQ(m.r.eventFailures["join"], 4);
        // Shows that the event is still on. Had it been switched off, the join would not run and
        // the count would stay at 4.
        m.mode(0, 0);
        m.r.join();
        EXPECT_EQ(m.r.eventFailures["join"], 0);
    }
    {
        // Five budget stops switch it off without the switch-off text.
        Running m;
        // Here the ticks fail by using up their instructions. They count like exceptions, so the
        // sixth tick does nothing, but problems does not mention the switch-off.
        m.mode(2);
        for (int i = 0; i < 6; ++i) m.r.tick();
        EXPECT_EQ(m.r.eventFailures["tick"], 5);
        EXPECT_EQ(m.r.status.problems.find("switched off"), std::string::npos);
        m.expectBalanced();
    }
}

// However a handler misbehaves, the host gets an empty result within the budget, and the next
// event works again on the same VM.
TEST(ModEvents, HostileHandlersStayInTheirBudget) {
    for (int mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        Running m;
        // Set on the VM after start-up, so the limit applies to the handlers and not to loading. A
        // handler that allocates is held to 64 MiB.
        m.r.vm->heapLimit = uint64_t{64} << 20;
        m.mode(mode);
        uint64_t before = m.r.vm->instructionsUsed;
        EXPECT_EQ(m.r.tick(), std::vector<std::string>{});
        // 12000000 is a tick's allowance. The 64 on top leaves room for the interpreter to notice
        // the limit a few instructions late.
        EXPECT_LE(m.r.vm->instructionsUsed - before, 12000000u + 64);
        EXPECT_TRUE(m.r.renderHud(0).empty());
        EXPECT_TRUE(m.r.levelRender(0).empty());
        // Failures are counted per event: the HUD and level events were run in the same mode, and
        // the tick's count is still 1.
        EXPECT_EQ(m.r.eventFailures["tick"], 1);
        m.expectBalanced();
        // The next event runs on the same interpreter.
        m.mode(0);
        // One failure is below the limit of five, so the tick event is still on and answers as
        // usual once the mod behaves.
        EXPECT_EQ(m.r.tick().size(), 1u);
        m.expectBalanced();
        // Recovery does not wipe the record: the problem stays in the status after a good tick.
        EXPECT_FALSE(m.r.status.problems.empty());
    }
}

// A std::exception that leaves the interpreter (a native's or the host's error, here planted in a
// native the test binds) is the mod's failure in every call into it, as a Java exception is there,
// with a log line; the next call runs on the same interpreter.
TEST(ModEvents, AHostErrorIsTheModsFailureInEveryCall) {
    struct Case {
        char const* name;
        // True runs the mod API's side of the mod. False runs it without the API, so the call
        // reaches a loader-style handler.
        bool api;
        std::function<void(ModRuntime&)> run;
        std::string problem;  // empty: the call leaves none
        std::string logLine;
    };
    std::string const error = "host error: planted range error";
    // Events, commands and rendering leave both a problem and a log line. A screen's tick, key and
    // close calls leave a log line only, so their problem column is empty. A loader-style handler
    // is switched off at its first failure, not its fifth.
    std::vector<Case> cases = {
        {"tick", true, [](ModRuntime& r) { EXPECT_TRUE(r.tick().empty()); }, "tick: " + error, "event 'tick' threw: " + error},
        {"hud", true, [](ModRuntime& r) { EXPECT_TRUE(r.renderHud(0).empty()); }, "hud: " + error, "event 'hud' threw: " + error},
        {"levelRender", true, [](ModRuntime& r) { EXPECT_TRUE(r.levelRender(0).empty()); }, "levelRender: " + error,
         "event 'levelRender' threw: " + error},
        {"join", true, [](ModRuntime& r) { r.join(); }, "join: " + error, "event 'join' threw: " + error},
        {"command", true, [](ModRuntime& r) { EXPECT_EQ(r.runCommand("act"), 0); }, "command: " + error, "command failed: " + error},
        {"screen render", true, [](ModRuntime& r) { EXPECT_TRUE(r.screenRender(1, 2, 0).empty()); }, "screen render: " + error,
         "screen render threw: " + error},
        {"screen tick", true, [](ModRuntime& r) { r.screenTick(); }, "", "screenTick error: planted range error"},
        {"screen key", true, [](ModRuntime& r) { EXPECT_FALSE(r.screenKeyPressed(1, 2, 3)); }, "",
         "screenKeyPressed failed: " + error},
        {"screen close", true, [](ModRuntime& r) { r.screenClose(); }, "", "screenClose failed: " + error},
        {"HUD handler", false, [](ModRuntime& r) { EXPECT_TRUE(r.renderHud(0).empty()); },
         "a handler was switched off: " + error, "handler 'HudRenderCallback.EVENT' failed: " + error},
    };
    log::logger().echoToConsole = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runtime per row, so the problems text holds nothing but this row's failure and
        // can be compared as a whole.
        ModRuntime r(DROVIK_JVM_RUNTIME_MOD, c.api ? apiOnly() : options(200000000, false));
        ASSERT_TRUE(r.vm);
        Value* stackBase = r.vm->stackTop;
        auto mode = [&](int m) {
            Value a[] = {Value::ofInt(m), Value::ofInt(0)};
            r.vm->instructionBudget = r.vm->instructionsUsed + 1000000;
            r.vm->callStatic("runmod/Main", "setMode", "(II)V", a, 2);
        };
        // Binds the mod's hostError method to a lambda that throws a C++ exception. It has to be
        // in place before mode(6), after which the handlers run into it.
        r.vm->defineNativeMethod("runmod/Main", "hostError", "()V", true,
                                 [](Vm&, Value*) -> Value { throw std::out_of_range("planted range error"); });
        // Run while the mod still behaves, before the failing mode is set. Without the API there
        // are no commands, so that row skips it.
        if (c.api) EXPECT_EQ(r.runCommand("acting"), 1);
        mode(6);
        c.run(r);
        EXPECT_EQ(r.status.problems, c.problem);
        // The failure's line has to be the very last one, so the call may log nothing after it.
        auto lines = log::recentLines(1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("[mod:runmod] " + c.logLine), std::string::npos) << lines[0];
        // The C++ exception passed through the interpreter's own frames, and those have to be
        // undone just as for a Java exception.
        EXPECT_EQ(r.vm->callDepth, 0);
        EXPECT_EQ(r.vm->stackTop, stackBase);
        // The interpreter goes on.
        mode(0);
        // The normal answer shows that the VM is usable again. Without the API the command is
        // unknown and gives -1, as it would have before the failure.
        EXPECT_EQ(r.runCommand("echo abc"), c.api ? 8 : -1);
        EXPECT_EQ(r.vm->callDepth, 0);
    }
    log::logger().echoToConsole = true;
}

TEST(ModEvents, CommandsAndScreen) {
    Running m;
    ModRuntime& r = m.r;
    EXPECT_FALSE(r.hasCommand("missing"));
    // The command exists, so the answer is 0 and not -1, although it threw.
    EXPECT_EQ(r.runCommand("boom"), 0);
    EXPECT_EQ(r.status.problems.find("command: java.lang.IllegalStateException: boom at "), 0u) << r.status.problems;
    EXPECT_EQ(r.runCommand("open"), 1);
    EXPECT_TRUE(r.vm->screenOpen);
    // The answer is the open screen's own: it takes key 65 and leaves 66 to others.
    EXPECT_TRUE(r.screenKeyPressed(65, 0, 0));
    EXPECT_FALSE(r.screenKeyPressed(66, 0, 0));
    // A render that fails on every frame: a problem each time, never switched off.
    for (int frame = 0; frame < 3; ++frame) {
        auto commands = r.screenRender(5, 6, 0);
        EXPECT_EQ(commands.size(), 1u);  // what it drew before it threw
    }
    // One problem per frame. Rendering has no failure count, which sets it apart from the events
    // that stop after five.
    size_t renders = 0;
    for (size_t at = 0; (at = r.status.problems.find("screen render: ", at)) != std::string::npos; ++at) ++renders;
    EXPECT_EQ(renders, 3u);
    r.screenClose();  // "close" throws; the flag is cleared all the same
    EXPECT_FALSE(r.vm->screenOpen);
    m.expectBalanced();
    // Without the API: neutral answers, no calls.
    ModRuntime plain(DROVIK_JVM_RUNTIME_MOD, options(200000000, false));
    // The mod still loads and runs without the API. Its commands and events then answer as if it
    // had none, and asking for them is no error.
    EXPECT_FALSE(plain.hasModApi);
    EXPECT_EQ(plain.runCommand("echo"), -1);
    EXPECT_FALSE(plain.hasCommand("echo"));
    EXPECT_TRUE(plain.levelRender(0).empty());
}

// The loader-style side without the mod API: tick and HUD callbacks, buttons on screens, and the
// blocks, items and keys collected at start-up.
TEST(ModLoaderHandlers, TickHudButtonsAndContent) {
    log::logger().echoToConsole = false;
    ModRuntime r(DROVIK_JVM_RUNTIME_MOD, options(200000000, false));
    ASSERT_TRUE(r.vm);
    EXPECT_EQ(r.status.entryPointsRun, (std::vector<std::string>{"runmod.Main (main)", "runmod.Loader (client)"}));
    // Reads the mod's own counter from its static field, so it shows how often the handler was
    // entered, including the call that threw.
    auto loaderTicks = [&] {
        Class* c = r.vm->loadClass("runmod/Loader");
        return c->staticValues[c->fieldInfos.at("ticks").slot].asInt();
    };
    // The tick handler: once per tick; the third throws and switches it off.
    for (int i = 0; i < 5; ++i) r.tick();
    // Five ticks, but the handler throws on the third and is not called on the fourth and fifth.
    EXPECT_EQ(loaderTicks(), 3);
    EXPECT_NE(r.status.problems.find("a handler was switched off: java.lang.IllegalStateException: third tick"), std::string::npos)
        << r.status.problems;
    // The HUD handler draws through the GUI object; of two more registrations of it, the one
    // named "HudRenderCallback..." is called and the one named "HudElement..." is not.
    for (auto const& [name, handler] : std::vector(r.vm->shimCallbacks))
        if (name == "HudRenderCallback.EVENT") {
            // Appending is possible inside this loop because it runs over a copy of the list. Over
            // the original, growth could move the elements that are being read.
            r.vm->shimCallbacks.emplace_back("HudElementRegistry.later", handler);
            r.vm->shimCallbacks.emplace_back("HudRenderCallbackLater", handler);
        }
    // One fill from the handler as the mod registered it and one from the added registration that
    // matches. The "HudElement" one would have made it three.
    auto hud = r.renderHud(0);
    ASSERT_EQ(hud.size(), 2u);
    EXPECT_EQ(hud[0].kind, DrawKind::Fill);
    EXPECT_EQ(hud[0].color, 0xff112233u);
    EXPECT_TRUE(r.hudGraphics);
    // Buttons: ids in turn, the default rectangle, pos and size, then bounds; a translated label.
    r.vm->hostState.translate = [](std::string const& key) { return "T(" + key + ")"; };
    // The translate hook was set just before, so the button with a translatable label shows
    // T(key.runmod) while the plain text passes through unchanged.
    auto buttons = r.screenInit("net/zuriredev/client/gui/screens/TitleScreen", 320, 240);
    ASSERT_EQ(buttons.size(), 3u);
    // Puts a whole button on one line, for example "plain 0,0 150x20 #1", so a single comparison
    // covers label, place, size and id.
    auto text = [](ModButton const& b) {
        return b.label + " " + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
               std::to_string(b.height) + " #" + std::to_string(b.id);
    };
    // This button was given no rectangle and gets 150 by 20 at the origin.
    EXPECT_EQ(text(buttons[0]), "plain 0,0 150x20 #1");
    EXPECT_EQ(text(buttons[1]), "T(key.runmod) 10,20 100x24 #2");
    EXPECT_EQ(text(buttons[2]), "bounds 1,2 3x4 #3");
    // Ids go on counting over screens and do not restart, so an id from an earlier screen cannot
    // hit a button of a later one.
    EXPECT_EQ(r.screenInit("x/Other", 1, 1)[0].id, 4);
    for (int i = 0; i < 98; ++i) r.screenInit("x/Other", 1, 1);  // 300 buttons in all
    // Only the newest 256 are kept. Of 300 buttons the first 44 are gone, which leaves ids 45 to
    // 300.
    EXPECT_EQ(r.buttons.size(), 256u);
    auto presses = [&] {
        Class* c = r.vm->loadClass("runmod/Loader");
        return c->staticValues[c->fieldInfos.at("presses").slot].asInt();
    };
    // Just outside the kept range at both ends: 44 was dropped and 301 was never given out.
    // Pressing either is ignored and causes no error.
    r.pressButton(44);
    r.pressButton(301);
    EXPECT_EQ(presses(), 0);
    // The two ends of the kept range, 45 and 300, both still reach their handlers.
    r.pressButton(45);
    r.pressButton(300);
    EXPECT_EQ(presses(), 2);
    // The content: collected blocks and items, their tabs, the key mapping.
    ASSERT_EQ(r.content.blocks.size(), 2u);
    // Instant breaking sets the hardness to 0 and leaves the resistance alone, which is why the
    // two differ here.
    BlockDefinition const& ore = r.content.blocks[0];
    EXPECT_EQ(ore.id, "runmod:ore");
    EXPECT_EQ(ore.hardness, 0.f);
    EXPECT_EQ(ore.resistance, 3.f);
    EXPECT_TRUE(ore.instabreak);
    EXPECT_EQ(ore.lightLevel, 15);
    EXPECT_EQ(ore.sound, "metal");
    BlockDefinition const& glass = r.content.blocks[1];
    // Both flagged as breaking instantly and hard: a hardness set after instabreak replaces the 0,
    // and the flag stays.
    EXPECT_EQ(glass.hardness, 2.f);
    EXPECT_EQ(glass.resistance, 6.f);
    EXPECT_TRUE(glass.instabreak);
    EXPECT_TRUE(glass.noOcclusion);
    EXPECT_EQ(glass.lightLevel, 0);  // its light function threw
    ASSERT_EQ(r.content.items.size(), 3u);
    EXPECT_EQ(r.content.items[0].id, "runmod:ore");
    EXPECT_EQ(r.content.items[0].blockId, "runmod:ore");
    // An item that stands for a block goes to the building blocks if no tab entry names it. A
    // plain item without an entry, like the third, goes to the ingredients.
    EXPECT_EQ(r.content.items[0].tab, "zuriredev:building_blocks");
    EXPECT_EQ(r.content.items[1].id, "runmod:gem");
    // An item with durability does not stack, so its maximum is 1.
    EXPECT_EQ(r.content.items[1].maxStackSize, 1);
    EXPECT_EQ(r.content.items[1].durability, 10);
    EXPECT_EQ(r.content.items[1].rarity, "rare");
    EXPECT_EQ(r.content.items[1].tab, "zuriredev:tools_and_utilities");
    EXPECT_EQ(r.content.items[2].maxStackSize, 99);
    EXPECT_TRUE(r.content.items[2].fireResistant);
    EXPECT_EQ(r.content.items[2].tab, "zuriredev:ingredients");
    ASSERT_EQ(r.content.keys.size(), 1u);
    EXPECT_EQ(r.content.keys[0].name, "key.runmod.zoom");
    EXPECT_EQ(r.content.keys[0].keyCode, 90);
    EXPECT_EQ(r.content.keys[0].category, "key.categories.runmod");
    EXPECT_EQ(r.content.modId, "runmod");
    log::logger().echoToConsole = true;
}

// With the mod API jar a mod's loader-style registrations are called too, beside its API events,
// each under its own failure rule.
TEST(ModLoaderHandlers, CalledBesideTheModApi) {
    log::logger().echoToConsole = false;
    // With the API and with the client entry point, so both kinds of handler are registered by the
    // same mod.
    ModRuntime r(DROVIK_JVM_RUNTIME_MOD, options());
    ASSERT_TRUE(r.hasModApi);
    auto loaderTicks = [&] {
        Class* c = r.vm->loadClass("runmod/Loader");
        return c->staticValues[c->fieldInfos.at("ticks").slot].asInt();
    };
    EXPECT_EQ(r.tick(), (std::vector<std::string>{"tick 1"}));
    EXPECT_EQ(loaderTicks(), 1);
    auto hud = r.renderHud(0);
    // The API's event draws first and the loader callback after it, so the order of the commands
    // is fixed.
    ASSERT_EQ(hud.size(), 2u);
    EXPECT_EQ(hud[0].color, 0xff00ff00u);  // the API event's fill
    EXPECT_EQ(hud[1].color, 0xff112233u);  // the loader callback's, through the GUI object
    EXPECT_EQ(hud[1].x0, 1.f);
    // The loader's tick listener throws on its third call and is switched off; the API's tick
    // event goes on.
    r.tick();
    // This is the third tick, in which the loader's listener throws. The API's handler still runs
    // in it and in the fourth, which is why the text below is "tick 4".
    r.tick();
    EXPECT_EQ(r.tick(), (std::vector<std::string>{"tick 4"}));
    EXPECT_EQ(loaderTicks(), 3);
    // The listener's failure is not added to the API event's count, so a bad listener cannot
    // switch off the event.
    EXPECT_EQ(r.eventFailures["tick"], 0);
    EXPECT_NE(r.status.problems.find("a handler was switched off: java.lang.IllegalStateException: third tick"), std::string::npos)
        << r.status.problems;
    log::logger().echoToConsole = true;
}

// Letter case does not matter, and short or singular forms lead to the same tab: "Natural" gives
// natural_blocks and both food spellings give food_and_drinks. "TOOLS" is the start of a longer
// tab name.
TEST(ModContent, CreativeTabNames) {
    for (auto [name, id] : {std::pair{"TOOLS", "zuriredev:tools_and_utilities"}, std::pair{"COMBAT", "zuriredev:combat"},
                            std::pair{"FOOD_AND_DRINKS", "zuriredev:food_and_drinks"}, std::pair{"food_and_drink", "zuriredev:food_and_drinks"},
                            std::pair{"Natural", "zuriredev:natural_blocks"}, std::pair{"REDSTONE_BLOCKS", "zuriredev:redstone_blocks"},
                            std::pair{"functional", "zuriredev:functional_blocks"}, std::pair{"", "zuriredev:"}})
        EXPECT_EQ(creativeTabId(name), id);
}

}  // namespace runtime_tests
}  // namespace drovik::jvm

namespace drovik::jvm {
namespace runtime_tests {

// The content rules over records made here: registrations, recorded builder calls, tab entries
// and key mappings, as the shims leave them.
struct ContentVm {
    // A bare VM without a jar. The records that a mod's start-up would leave are written into it
    // by the helpers below.
    Vm vm;
    Object* shim(char const* cls, char const* data = "") {
        Object* o = vm.newShimObject(cls, data);
        // No Java code refers to these objects, just the test's C++ pointers, so they are pinned
        // to keep the collector from taking them.
        vm.pinnedObjects.push_back(o);
        return o;
    }
    static void call(Object* o, char const* name, std::vector<Value> values, std::string types) {
        ShimCall c;
        c.name = name;
        c.values.assign(values.begin(), values.end());
        c.typeChars = std::move(types);
        // One text slot per argument, left empty, so the three lists of a call have the same
        // length.
        c.texts.resize(c.typeChars.size());
        o->shim()->calls.push_back(std::move(c));
    }
    // Makes an object whose recorded constructor call took a properties builder, which is where
    // the collecting code finds that builder.
    Object* built(char const* cls, Object* properties, Object* other = nullptr) {
        Object* o = shim(cls);
        std::vector<Value> args;
        std::string types;
        // The other object comes before the properties, as in the constructor of BlockItem, which
        // takes the block first.
        if (other) {
            args.push_back(Value::ofRef(other));
            types += 'A';
        }
        args.push_back(Value::ofRef(properties));
        types += 'A';
        call(o, "<init>", args, types);
        return o;
    }
    // Records a registration without noting it, so collectContent has to work out the object's
    // definition by walking its calls.
    void registration(char const* kind, char const* id, Object* object) { vm.registrations.push_back({kind, id, "X", "x", object}); }
    // A registration as the registry shim makes it: recorded, then noted.
    void registered(char const* kind, char const* id, Object* object) {
        registration(kind, id, object);
        // The note is made by index, and the record just added is the last one.
        noteRegisteredObject(vm, vm.registrations.size() - 1);
    }
};

// Each row lists builder calls and what the definition must hold after them. The calls take effect
// in order, so the rows also fix which call wins.
TEST(ModContent, ItemAndBlockRules) {
    ContentVm c;
    // No runtime sets a budget for this VM, so the test gives it one before the content is
    // collected.
    c.vm.instructionBudget = 1u << 30;
    // Builds an item from a list of calls on its properties. All calls with arguments share the
    // one type string, and a call without arguments gets an empty one.
    auto item = [&](std::vector<std::pair<char const*, std::vector<Value>>> const& calls, char const* types = "I") {
        Object* p = c.shim("net/zuriredev/world/item/Item$Properties");
        for (auto const& [name, values] : calls) ContentVm::call(p, name, values, values.empty() ? "" : types);
        return c.built("net/zuriredev/world/item/Item", p);
    };
    struct ItemCase {
        std::vector<std::pair<char const*, std::vector<Value>>> calls;
        int32_t stack, durability;
    };
    // A stack size is held within 1 to 99, so 0 becomes 1 and 500 becomes 99. Durability sets the
    // stack to 1 even after stacksTo(16). A negative durability counts as none, and the stack
    // stays at 64.
    std::vector<ItemCase> items = {
        {{{"stacksTo", {Value::ofInt(0)}}}, 1, 0},
        {{{"stacksTo", {Value::ofInt(500)}}}, 99, 0},
        {{{"stacksTo", {Value::ofInt(16)}}, {"durability", {Value::ofInt(10)}}}, 1, 10},
        {{{"durability", {Value::ofInt(-5)}}}, 64, 0},
        {{{"stacksTo", {}}}, 64, 0},  // no argument: ignored
    };
    // The ids carry the row number, and content keeps the order of registration, so row i is
    // checked against items[i].
    for (size_t i = 0; i < items.size(); ++i) c.registration("item", ("m:i" + std::to_string(i)).c_str(), item(items[i].calls));
    // Like item above, but each call brings its own types, since these calls mix floats and
    // references.
    auto block = [&](std::vector<std::tuple<char const*, std::vector<Value>, std::string>> const& calls) {
        Object* p = c.shim("net/zuriredev/world/level/block/state/BlockBehaviour$Properties");
        for (auto const& [name, values, types] : calls) ContentVm::call(p, name, values, types);
        return c.built("net/zuriredev/world/level/block/Block", p);
    };
    Object* noName = c.shim("net/zuriredev/world/level/block/SoundType", "");
    // The part after the dot, in lower case, becomes the sound name: SoundType.GLASS gives glass.
    Object* glass = c.shim("net/zuriredev/world/level/block/SoundType", "SoundType.GLASS");
    struct BlockCase {
        std::vector<std::tuple<char const*, std::vector<Value>, std::string>> calls;
        float hardness, resistance;
        bool instabreak;
        std::string sound;
    };
    // strength with one value sets hardness and resistance alike. A later instabreak takes only
    // the hardness back to 0, giving 0 and 3. In the other order strength wins with 3 and 3, but
    // the flag stays set.
    std::vector<BlockCase> blocks = {
        {{{"strength", {Value::ofFloat(2.f)}, "F"}}, 2.f, 2.f, false, "stone"},
        {{{"strength", {Value::ofFloat(3.f)}, "F"}, {"instabreak", {}, ""}}, 0.f, 3.f, true, "stone"},
        {{{"instabreak", {}, ""}, {"strength", {Value::ofFloat(3.f)}, "F"}}, 3.f, 3.f, true, "stone"},
        {{{"destroyTime", {Value::ofFloat(1.5f)}, "F"}, {"explosionResistance", {Value::ofFloat(9.f)}, "F"}}, 1.5f, 9.f, false, "stone"},
        {{{"sound", {Value::ofRef(noName)}, "A"}}, 0.f, 0.f, false, "stone"},
        {{{"sound", {Value::ofRef(glass)}, "A"}}, 0.f, 0.f, false, "glass"},
    };
    for (size_t i = 0; i < blocks.size(); ++i) c.registration("block", ("m:b" + std::to_string(i)).c_str(), block(blocks[i].calls));
    c.registration("Block", "m:capital", block({}));  // other letter case: not a block
    c.registration("block", "m:nothing", nullptr);    // Host.registered: no object
    ModContent content = collectContent(c.vm, "m");
    ASSERT_EQ(content.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(content.items[i].maxStackSize, items[i].stack) << i;
        EXPECT_EQ(content.items[i].durability, items[i].durability) << i;
        EXPECT_EQ(content.items[i].tab, "zuriredev:ingredients");
    }
    // As many as the rows, so neither of the two extra registrations above became a block.
    ASSERT_EQ(content.blocks.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Exact comparison works here because values such as 1.5 and 9 have an exact binary form
        // and are only passed on.
        EXPECT_EQ(content.blocks[i].hardness, blocks[i].hardness) << i;
        EXPECT_EQ(content.blocks[i].resistance, blocks[i].resistance) << i;
        EXPECT_EQ(content.blocks[i].instabreak, blocks[i].instabreak) << i;
        EXPECT_EQ(content.blocks[i].sound, blocks[i].sound) << i;
    }
}

// One builder of many calls serving several registrations (walked once, its result reused),
// registrations noted as the registry shim notes them and not, an object registered three times
// and one whose constructor call is not its first recorded call: each collected as its calls say.
TEST(ModContent, SharedBuildersAndLateConstructors) {
    ContentVm c;
    Object* blockProps = c.shim("net/zuriredev/world/level/block/state/BlockBehaviour$Properties");
    // The last call wins, so after strength(1) to strength(19) both hardness and resistance are
    // 19. A walk that stopped early would show a smaller number.
    for (int i = 1; i <= 19; ++i) ContentVm::call(blockProps, "strength", {Value::ofFloat(float(i))}, "F");
    ContentVm::call(blockProps, "sound", {Value::ofRef(c.shim("net/zuriredev/world/level/block/SoundType", "SoundType.GLASS"))}, "A");
    Object* itemProps = c.shim("net/zuriredev/world/item/Item$Properties");
    // The same for items: the twentieth call sets the stack to 20.
    for (int i = 1; i <= 20; ++i) ContentVm::call(itemProps, "stacksTo", {Value::ofInt(i)}, "I");
    Object* late = c.shim("net/zuriredev/world/level/block/Block");
    ContentVm::call(late, "setRegistryName", {Value::ofRef(c.vm.newString("x"))}, "A");
    // The constructor call is recorded second, after setRegistryName. Code that looked at just the
    // first call would find no properties.
    ContentVm::call(late, "<init>", {Value::ofRef(blockProps)}, "A");
    Object* twice = c.built("net/zuriredev/world/level/block/Block", blockProps);
    // These loops fix the indexes used below: 0 to 2 are the separate blocks, 3 to 5 the repeated
    // one, 6 the late one and 7 to 9 the items.
    for (int i = 0; i < 3; ++i) c.registration("block", ("m:b" + std::to_string(i)).c_str(), c.built("net/zuriredev/world/level/block/Block", blockProps));
    for (int i = 0; i < 3; ++i) c.registration("block", "m:twice", twice);
    c.registration("block", "m:late", late);
    for (int i = 0; i < 3; ++i) c.registration("item", ("m:i" + std::to_string(i)).c_str(), c.built("net/zuriredev/world/item/Item", itemProps));
    // Half the records noted as the registry shim notes them; the late one cannot be.
    for (size_t i = 0; i < c.vm.registrations.size(); i += 2) noteRegisteredObject(c.vm, i);
    // Index 6 is even, so a note was tried, but it could not be made for this object. Its content
    // therefore has to come from the walk.
    EXPECT_FALSE(c.vm.registrations[6].noted);
    ModContent content = collectContent(c.vm, "m");
    // Three blocks, one registered three times and the late one: 3 + 3 + 1. Repeats of the same
    // object under the same id are not merged.
    ASSERT_EQ(content.blocks.size(), 7u);
    for (auto const& block : content.blocks) {
        EXPECT_EQ(block.hardness, 19.f) << block.id;
        EXPECT_EQ(block.resistance, 19.f) << block.id;
        EXPECT_EQ(block.sound, "glass") << block.id;
    }
    EXPECT_EQ(content.blocks[6].id, "m:late");
    ASSERT_EQ(content.items.size(), 3u);
    for (auto const& item : content.items) EXPECT_EQ(item.maxStackSize, 20) << item.id;
}

// The same registrations collected from their notes and from a walk over the objects alone give
// the same content, whichever of the two a record gets.
TEST(ModContent, NotedAndWalkedAgree) {
    // Fills a VM with the same registrations either way. Only the flag decides whether a record
    // also gets its note.
    auto make = [](ContentVm& c, bool noted) {
        auto add = [&](char const* kind, std::string const& id, Object* o) {
            if (noted) c.registered(kind, id.c_str(), o);
            else c.registration(kind, id.c_str(), o);
        };
        for (int i = 0; i < 40; ++i) {
            Object* bp = c.shim("net/zuriredev/world/level/block/state/BlockBehaviour$Properties");
            // With two values, strength sets them separately: block i has hardness i and
            // resistance 2i. Differing numbers would expose a mix-up of the two.
            ContentVm::call(bp, "strength", {Value::ofFloat(float(i)), Value::ofFloat(float(2 * i))}, "FF");
            if (i % 3 == 0) ContentVm::call(bp, "requiresTool", {}, "");
            if (i % 5 == 0) ContentVm::call(bp, "sound", {Value::ofRef(c.shim("net/zuriredev/world/level/block/SoundType", "SoundType.WOOD"))}, "A");
            Object* block = c.built("net/zuriredev/world/level/block/Block", bp);
            // The block is added before its item, so a note made for the item can already find the
            // block's registration.
            add("block", "m:b" + std::to_string(i), block);
            Object* ip = c.shim("net/zuriredev/world/item/Item$Properties");
            ContentVm::call(ip, "stacksTo", {Value::ofInt(i)}, "I");
            if (i % 4 == 0) ContentVm::call(ip, "rarity", {Value::ofRef(c.shim("net/zuriredev/world/item/Rarity", "Rarity.EPIC"))}, "A");
            // Odd items stand for their block and even ones are plain, so both kinds are compared.
            add("item", "m:i" + std::to_string(i), i % 2 ? c.built("net/zuriredev/world/item/BlockItem", ip, block) : c.built("net/zuriredev/world/item/Item", ip));
        }
        // Block i is registration 2i and item i is 2i + 1. Index 3 is therefore item 1, and index
        // 6 is block 3, whose tab entry has to reach item 3 through the block.
        c.vm.tabEntries.push_back({"COMBAT", c.vm.registrations[3].object});
        c.vm.tabEntries.push_back({"NATURAL", c.vm.registrations[6].object});
        return collectContent(c.vm, "m");
    };
    // Two VMs, because the objects belong to the VM that made them. The runs share nothing.
    ContentVm notedVm, walkedVm;
    ModContent noted = make(notedVm, true), walked = make(walkedVm, false);
    // 40 blocks and 40 items, so each record was really noted and the two runs do take different
    // ways.
    EXPECT_EQ(notedVm.vm.registrationNotes.size(), 80u);
    ASSERT_EQ(noted.blocks.size(), walked.blocks.size());
    ASSERT_EQ(noted.items.size(), walked.items.size());
    for (size_t i = 0; i < noted.blocks.size(); ++i) {
        BlockDefinition const &a = noted.blocks[i], &b = walked.blocks[i];
        EXPECT_TRUE(a.id == b.id && a.hardness == b.hardness && a.resistance == b.resistance && a.requiresTool == b.requiresTool &&
                    a.sound == b.sound)
            << i;
    }
    for (size_t i = 0; i < noted.items.size(); ++i) {
        ItemDefinition const &a = noted.items[i], &b = walked.items[i];
        EXPECT_TRUE(a.id == b.id && a.blockId == b.blockId && a.tab == b.tab && a.maxStackSize == b.maxStackSize && a.rarity == b.rarity)
            << i << " " << a.tab << " " << b.tab;
    }
    // Fixed values for a few items. Without them the comparison would also hold if both ways made
    // the same mistake.
    EXPECT_EQ(noted.items[1].tab, "zuriredev:combat");
    EXPECT_EQ(noted.items[3].blockId, "m:b3");
    EXPECT_EQ(noted.items[0].rarity, "epic");
}

TEST(ModContent, TabsAndKeys) {
    ContentVm c;
    Object* blockProps = c.shim("net/zuriredev/world/level/block/state/BlockBehaviour$Properties");
    Object* block = c.built("net/zuriredev/world/level/block/Block", blockProps);
    // Block and item get the same id, but they are linked through the block object in the item's
    // constructor call.
    c.registration("block", "m:stone", block);
    Object* itemProps = c.shim("net/zuriredev/world/item/Item$Properties");
    Object* blockItem = c.built("net/zuriredev/world/item/BlockItem", itemProps, block);
    c.registration("item", "m:stone", blockItem);
    Object* gem = c.built("net/zuriredev/world/item/Item", c.shim("net/zuriredev/world/item/Item$Properties"));
    c.registration("item", "m:gem", gem);
    // A stack built from the gem, and a later entry for the block's id.
    Object* stack = c.shim("net/zuriredev/world/item/ItemStack");
    // A tab entry can hold a stack instead of an item. The item is then found in the stack's
    // constructor call, which puts the gem in combat.
    ContentVm::call(stack, "<init>", {Value::ofRef(gem)}, "A");
    c.vm.tabEntries.push_back({"COMBAT", stack});
    // This entry names the block, not its item. The item still ends up in natural_blocks and not
    // in the default for block items.
    c.vm.tabEntries.push_back({"NATURAL", block});
    c.vm.tabEntries.push_back({"TOOLS", c.shim("x/Nothing")});  // no identifier: matches only an empty id
    // Key mappings: (name, a MOUSE type, 1, category), (name, 65, 66, category), none without a name.
    auto mapping = [&](std::vector<Value> values, std::string types) {
        Object* m = c.shim("net/zuriredev/client/KeyMapping");
        ContentVm::call(m, "<init>", std::move(values), std::move(types));
        // Key mappings are collected from the VM's listeners, so the object has to be added there
        // to be seen at all.
        c.vm.listeners.push_back(m);
    };
    Object* mouse = c.shim("net/zuriredev/client/InputType", "InputConstants.Type.MOUSE");
    Object* category = c.shim("net/zuriredev/client/KeyMapping$Category");
    // A category can also be an object, whose name is kept in its text, and not only a plain
    // string argument.
    category->mutableText() = "m:cat";
    // The constructor has several forms and the arguments are told apart by type. Here the input
    // type object marks a mouse button, and the int after it is the code, 1.
    mapping({Value::ofRef(c.vm.newString("key.a")), Value::ofRef(mouse), Value::ofInt(1), Value::ofRef(c.vm.newString("cat.a"))}, "AAIA");
    // Without an input type the mapping is for the keyboard. Of two ints the first is the key, so
    // 66 is not used.
    mapping({Value::ofRef(c.vm.newString("key.b")), Value::ofInt(65), Value::ofInt(66), Value::ofRef(category)}, "AIIA");
    // A mapping without a name is left out and causes no error, so two keys remain of three.
    mapping({Value::ofInt(3)}, "I");
    ModContent content = collectContent(c.vm, "m");
    ASSERT_EQ(content.items.size(), 2u);
    EXPECT_EQ(content.items[0].blockId, "m:stone");
    EXPECT_EQ(content.items[0].tab, "zuriredev:natural_blocks");  // the block link, then the later entry
    EXPECT_EQ(content.items[1].tab, "zuriredev:combat");
    ASSERT_EQ(content.keys.size(), 2u);
    EXPECT_EQ(content.keys[0].name, "key.a");
    EXPECT_EQ(content.keys[0].category, "cat.a");
    EXPECT_TRUE(content.keys[0].mouse);
    EXPECT_EQ(content.keys[0].keyCode, 1);
    EXPECT_EQ(content.keys[1].keyCode, 65);
    EXPECT_EQ(content.keys[1].category, "m:cat");
    EXPECT_FALSE(content.keys[1].mouse);
}

}  // namespace runtime_tests
}  // namespace drovik::jvm

namespace drovik::jvm {
namespace runtime_tests {

// Many registrations collected through the look-ups made once: each block item stands for its
// block, every 16th is in the tab its entry chose, the others in the building blocks.
TEST(ModContent, ManyRegistrations) {
    Folder f;
    // The whole path through a real jar: the entry point registers the content, and the
    // constructor has collected it by the time it returns.
    ModRuntime r(f.jar("many.jar", {{"fabric.mod.json", metadata("{\"main\": [\"runmod.BenchContent$Small\"]}")}}, true), options());
    ASSERT_TRUE(r.vm);
    EXPECT_EQ(r.status.problems, "");
    ASSERT_EQ(r.content.blocks.size(), 5000u);
    ASSERT_EQ(r.content.items.size(), 5000u);
    // One entry for every sixteenth of 5000 items, from 0 to 4992, which makes 313.
    EXPECT_EQ(r.vm->tabEntries.size(), 313u);
    // Mismatches are counted and checked once, so a general failure gives one message instead of
    // thousands.
    size_t wrong = 0;
    for (size_t i = 0; i < r.content.items.size(); ++i) {
        ItemDefinition const& item = r.content.items[i];
        std::string id = "runmod:b" + std::to_string(i);
        std::string tab = i % 16 == 0 ? "zuriredev:tools_and_utilities" : "zuriredev:building_blocks";
        // Block and item i share the id runmod:b followed by i, so this also checks that both
        // lists keep the order of registration.
        if (item.id != id || item.blockId != id || item.tab != tab || r.content.blocks[i].id != id) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// Registrations whose builders and blocks change after the registry shim noted them (a shared
// builder called again, a food builder called again, a block registered after its item, one
// registered again under another id): collected as the calls and registrations end up.
TEST(ModContent, NotesFollowLaterCalls) {
    Folder f;
    ModRuntime r(f.jar("late.jar", {{"fabric.mod.json", metadata("{\"main\": [\"runmod.LateCalls\"]}")}}, true), options());
    ASSERT_TRUE(r.vm);
    EXPECT_EQ(r.status.problems, "");
    ASSERT_EQ(r.content.blocks.size(), 5u);
    // Both blocks carry the value of the builder's last call, including a block registered before
    // that call was made.
    EXPECT_EQ(r.content.blocks[0].hardness, 5.f);
    EXPECT_EQ(r.content.blocks[1].hardness, 5.f);
    ASSERT_EQ(r.content.items.size(), 3u);
    // The food builder is a separate object that the item's properties refer to, so a later call
    // on it has to show up in the item as well.
    EXPECT_TRUE(r.content.items[0].food);
    EXPECT_EQ(r.content.items[0].nutrition, 7);
    // The item was registered before its block had an id, and the link is still found afterwards.
    EXPECT_EQ(r.content.items[1].blockId, "runmod:later");
    EXPECT_EQ(r.content.items[1].tab, "zuriredev:building_blocks");
    // Where a block is registered under two ids, its item takes the later one.
    EXPECT_EQ(r.content.items[2].blockId, "runmod:renamed");
    // Makes sure that notes were made at all. Without them the checks above would say nothing
    // about notes going stale.
    EXPECT_FALSE(r.vm->registrationNotes.empty());
}

TEST(ModContent, LightFunctions) {
    Folder f;
    std::string jar = f.jar("lights.jar", {{"fabric.mod.json", metadata("{\"main\": [\"runmod.Lights\"]}")}}, true);
    // Built without the mod API: light functions are part of the content rules and do not depend
    // on it.
    ModRuntime r(jar, options(200000000, false));
    ASSERT_EQ(r.content.blocks.size(), 3u);
    // A block's light level can come from a function of the mod, which is run while the content is
    // collected.
    EXPECT_EQ(r.content.blocks[0].lightLevel, 15);
    EXPECT_EQ(r.content.blocks[1].lightLevel, 0);
    EXPECT_EQ(r.content.blocks[2].lightLevel, 7);  // the looping one stopped at 20000 instructions
    // Stopping a light function costs just that call. It is not counted as a problem of the mod,
    // and the blocks around it keep their values.
    EXPECT_EQ(r.status.problems, "");
}

}  // namespace runtime_tests
}  // namespace drovik::jvm

// The App's state tree as the page receives it, its setters and the reply texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "launcher/app.h"
#include "launcher/json_text.h"
#include "tests/launcher/app_test_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AppFixture;
using testing::appOptions;

// Ends inside the tree's opening brace, so comparing it also proves that "state" is a non-empty
// object. It relies on the keys being written in sorted order, "event" before "state".
constexpr std::string_view kEventPrefix = R"({"event":"state","state":{)";

// Reads an expected push and puts the test's home in place of each marker, since the temporary
// path differs from run to run.
std::string fixture(const std::string& name, const fs::path& home) {
    std::string text = testing::readWhole(fs::path(DROVIK_SOURCE_DIR) / "tests/launcher/fixtures" / name);
    // The 6 is the length of the marker. Each search starts again at the beginning, so a home path
    // that itself held the marker would keep this loop from ending.
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    return text;
}

// The tree of the last push.
json lastTree(const AppFixture& f) {
    // With no push yet the recorder returns an empty string: the prefix check then fails and the
    // parse throws, which ends the test.
    const std::string text = f.page.last();
    EXPECT_EQ(text.substr(0, kEventPrefix.size()), kEventPrefix);
    return json::parse(text).at("state");
}

TEST(AppState, InitialPushTexts) {
    // Split in two literals because a hex escape takes every hex digit after it, and the E of ELF
    // is one.
    const std::string program = "\x7f" "ELF program";
    struct Case {
        const char* file;
        bool demo;
        bool client;
    };
    for (const Case& c : {Case{"initial_state_plain.json", false, false}, Case{"initial_state_client.json", false, true},
                          Case{"initial_state_demo.json", true, false}, Case{"initial_state_demo_client.json", true, true}}) {
        // The span only points at the bytes of `program`, which is declared outside the loop and
        // so outlives each App made here.
        AppFixture f(appOptions(c.demo), c.client ? testing::spanOf(program) : ByteSpan{});
        EXPECT_EQ(f.page.count(), 0u) << "the constructor pushes nothing";
        // An edit that changes nothing still pushes, which makes the untouched initial tree
        // visible to the recorder.
        f.app->updateState([](json&) {});
        ASSERT_EQ(f.page.count(), 1u);
        EXPECT_EQ(f.page.last(), fixture(c.file, f.home.path())) << c.file;
        // The push is the text of stateText() in a fixed wrapper, so both ways of reading the tree
        // must agree byte for byte.
        EXPECT_EQ("{\"event\":\"state\",\"state\":" + f.app->stateText() + "}", f.page.last());
    }
}

TEST(AppState, ConfiguredMockAndDataFlags) {
    {
        AppFixture f(appOptions(false, "app-id"));
        // Compares addresses, not contents: appOptions() hands out a pointer to one static object,
        // and the App must refer to that same object.
        EXPECT_EQ(&f.app->auth.settings, appOptions().services);
        EXPECT_EQ(f.app->auth.clientId, "app-id");
        const json s = json::parse(f.app->stateText());
        EXPECT_TRUE(s["auth"]["configured"]);
        EXPECT_FALSE(s["app"]["mock"]);
    }
    {
        // A scenario alone is demo mode.
        App::Options o = appOptions();
        // `demo` stays false and there is no client id or table on disk, so the three true flags
        // below can come only from the scenario.
        o.demoScenario = "signin";
        AppFixture f(o);
        const json s = json::parse(f.app->stateText());
        EXPECT_TRUE(s["app"]["mock"]);
        EXPECT_TRUE(s["auth"]["configured"]);
        EXPECT_TRUE(s["game"]["data"]);
    }
    {
        // Tables on disk: "data" true outside demo mode; an empty span is no client.
        testing::TempHome home;
        const fs::path version = home / "game/26.3";
        // The one-byte contents do not match the size and hash in the options, yet "data" becomes
        // true: the flag does not depend on what the files hold.
        for (const std::string& name : tableFiles()) testing::writeWhole(version / name, "t");
        fs::create_directories(version / "data/zuriredev");
        testing::FakeHttpClient http;
        const std::string none;
        // An empty std::string still has a non-null data pointer, so "no client" has to be told
        // from the span's size.
        App app(http, appOptions(), {}, testing::spanOf(none));
        const json s = json::parse(app.stateText());
        EXPECT_TRUE(s["game"]["data"]);
        EXPECT_FALSE(s["app"]["clientBundled"]);
    }
}

TEST(AppState, SettersPushTheWholeTree) {
    AppFixture f;
    // An unknown step id, before and after the steps exist: unchanged, but pushed.
    const std::string before = f.app->stateText();
    f.app->setStep("runtime", "active", "");
    ASSERT_EQ(f.page.count(), 1u);
    EXPECT_EQ(lastTree(f).dump(), json::parse(before).dump());
    f.app->updateState(resetSetupState);
    const std::string reset = f.app->stateText();
    f.app->setStep("nothing", "done", "x");
    // One push each for the early setStep, the reset and the unknown id.
    EXPECT_EQ(f.page.count(), 3u);
    EXPECT_EQ(lastTree(f).dump(), json::parse(reset).dump());

    f.app->setStep("folders", "done", "/home/x");
    json s = lastTree(f);
    EXPECT_EQ(s["phase"], "setup");
    ASSERT_EQ(s["setup"]["steps"].size(), 5u);
    EXPECT_EQ(s["setup"]["steps"][1], json::parse(R"({"detail":"/home/x","id":"folders","label":"Creating the launcher's folders","status":"done"})"));
    EXPECT_EQ(s["setup"]["steps"][0]["status"], "pending");

    // The game's progress clears the error, also when the status stays.
    f.app->setGameError({"network", "Could not reach the server."});
    // Nothing is installed in this home, so the status says "missing" beside the error.
    EXPECT_EQ(lastTree(f)["game"]["status"], "missing");
    // 1ull << 40 is 1099511627776, too large for 32 bits, so the total must stay 64 bits wide all
    // the way to the page.
    f.app->setGameProgress("missing", {"assets", "Downloading", 5, 1ull << 40});
    s = lastTree(f);
    EXPECT_EQ(s["game"], json::parse(R"({"data":false,"done":5,"error":null,"label":"Downloading","phase":"assets",)"
                                     R"("status":"missing","total":1099511627776,"version":"26.3"})"));

    // A sign-in failure from the home view shows the sign-in view.
    f.app->updateState([](json& t) {
        // Sets each field to something other than what the failure should leave, so that a field
        // it forgot to reset would show.
        t["phase"] = "home";
        t["auth"]["status"] = "signedIn";
        t["auth"]["message"] = "Welcome";
    });
    f.app->setAuthError({"invalid_grant", "Please sign in again."});
    s = lastTree(f);
    EXPECT_EQ(s["phase"], "signin");
    EXPECT_EQ(s["auth"], json::parse(R"({"configured":false,"error":{"code":"invalid_grant","message":"Please sign in again."},)"
                                     R"("message":"","status":"signedOut"})"));

    // A failed step: two pushes, the step in "error" with the message, then the set-up's error.
    const size_t pushes = f.page.count();
    // The old count, taken just before, is also the index of the first new text: texts()[pushes]
    // is the step's push and last() the set-up error's.
    f.app->failStep("client", {"disk", "Cannot create /x."});
    ASSERT_EQ(f.page.count(), pushes + 2);
    const json first = json::parse(f.page.texts()[pushes])["state"];
    EXPECT_EQ(first["setup"]["steps"][2]["status"], "error");
    EXPECT_EQ(first["setup"]["steps"][2]["detail"], "Cannot create /x.");
    // The page sees the failed step before the set-up's error, never both for the first time in
    // one push.
    EXPECT_TRUE(first["setup"]["error"].is_null());
    EXPECT_EQ(lastTree(f)["setup"]["error"], json::parse(R"({"code":"disk","message":"Cannot create /x."})"));

    const std::string log = f.logText();
    // The searches start with a space and end with a newline: whatever precedes the message on its
    // line is left open, but nothing may follow it.
    EXPECT_NE(log.find(" game problem: network: Could not reach the server.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" sign-in problem: invalid_grant: Please sign in again.\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" setup step 'client' failed: Cannot create /x.\n"), std::string::npos) << log;
}

TEST(AppState, GameErrorKeepsTheStatusTruthful) {
    AppFixture f;
    // A finished installation on disk: the failure leaves the game "ready".
    const fs::path version = f.home / "game/26.3";
    // Written after the App was constructed, so "ready" below shows that setGameError looks at the
    // disk again instead of keeping the status found at the start.
    testing::writeWhole(version / "installed.json", R"({"id":"26.3"})");
    testing::writeWhole(version / "assets/zuriredev/sounds.json", "{}");
    for (const std::string& name : tableFiles()) testing::writeWhole(version / name, "t");
    fs::create_directories(version / "data/zuriredev");
    // The hash is the same 64 letters that appOptions() gives for the tables.
    testing::writeWhole(version / "tables.json", R"({"files":12,"sha256":")" + std::string(64, 'a') + "\"}");
    f.app->setGameError({"spawn", "The client did not start."});
    EXPECT_EQ(lastTree(f)["game"]["status"], "ready");
    EXPECT_EQ(lastTree(f)["game"]["error"]["code"], "spawn");
}

TEST(AppState, InvalidUtf8IsSentAsReplacementCharacters) {
    AppFixture f;
    f.app->updateState([](json& s) {
        // 0xff and 0xfe can never occur in UTF-8, and the final 0xc3 lacks its second byte. The
        // file name holds a complete two-byte character, which must pass unchanged.
        s["mods"]["installed"]["p1"] = {{"title", std::string("Bad \xff\xfe title \xc3")}, {"file", "ok \xc3\xa9.jar"}};
    });
    const json mod = lastTree(f)["mods"]["installed"]["p1"];
    EXPECT_EQ(mod["file"], "ok \xc3\xa9.jar");
    // One U+FFFD (ef bf bd) for each bad byte, three in all. The parse in lastTree would already
    // have thrown had the raw bytes been sent.
    EXPECT_EQ(mod["title"], "Bad \xef\xbf\xbd\xef\xbf\xbd title \xef\xbf\xbd");
}

TEST(AppState, AFailedEditPushesNothingAndKeepsItsChanges) {
    AppFixture f;
    // The edit works on the live tree with no rollback, so what it set before throwing stays and
    // reaches the page with the next successful edit.
    EXPECT_THROW(f.app->updateState([](json& s) {
        s["phase"] = "setup";
        throw std::runtime_error("midway");
    }),
                 std::runtime_error);
    EXPECT_EQ(f.page.count(), 0u);
    EXPECT_EQ(json::parse(f.app->stateText())["phase"], "setup");
    // An empty edit is a programming error, reported after the lock is released.
    EXPECT_THROW(f.app->updateState({}), std::bad_function_call);
    // Would hang here if either throwing call had left the lock held.
    f.app->updateState([](json& s) { s["phase"] = "home"; });
    EXPECT_EQ(lastTree(f)["phase"], "home");
}

TEST(AppState, ReplyTexts) {
    // Members come out sorted by key whatever order they were given in, and the id keeps its type:
    // a number here, a string in the next case.
    EXPECT_EQ(okReply(7, json{{"b", 1}, {"a", "x"}}), R"({"id":7,"ok":true,"result":{"a":"x","b":1}})");
    EXPECT_EQ(okReply("r1", nullptr), R"({"id":"r1","ok":true,"result":null})");
    EXPECT_EQ(errorReply(3, "busy", "Something else is in progress."),
              R"({"error":{"code":"busy","message":"Something else is in progress."},"id":3,"ok":false})");
    EXPECT_EQ(errorJson({"disk", "Full."}).dump(), R"({"code":"disk","message":"Full."})");

    AppFixture f;
    // The third argument is the result when the second is true and the error object when it is
    // false.
    f.app->respond(12, true, json{{"hits", json::array()}});
    f.app->respond("q", false, errorJson({"network", "No answer."}));
    const auto texts = f.page.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], R"({"id":12,"ok":true,"result":{"hits":[]}})");
    EXPECT_EQ(texts[1], R"({"error":{"code":"network","message":"No answer."},"id":"q","ok":false})");

    // Without a postToPage hook: no reply, and changes are kept without a push.
    testing::TempHome home;
    testing::FakeHttpClient http;
    App quiet(http, appOptions(), {}, {});
    // Calling an empty std::function throws, so the hook has to be tested before each use.
    quiet.respond(1, true, 2);
    quiet.updateState([](json& s) { s["phase"] = "signin"; });
    EXPECT_EQ(json::parse(quiet.stateText())["phase"], "signin");
}

TEST(AppState, SetupSteps) {
    json s = json::object();
    // Needs no App and no existing members: from an empty object it creates both "phase" and
    // "setup".
    resetSetupState(s);
    EXPECT_EQ(jsonText(s), R"({"phase":"setup","setup":{"error":null,"steps":[)"
                           R"({"detail":"","id":"runtime","label":"Checking the web runtime","status":"pending"},)"
                           R"({"detail":"","id":"folders","label":"Creating the launcher's folders","status":"pending"},)"
                           R"({"detail":"","id":"client","label":"Installing the Drovik client","status":"pending"},)"
                           R"({"detail":"","id":"shortcut","label":"Adding the launcher to the applications menu","status":"pending"},)"
                           R"({"detail":"","id":"finish","label":"Finishing up","status":"pending"}]}})");
    EXPECT_EQ(makeSetupStep("x", "y"), json::parse(R"({"detail":"","id":"x","label":"y","status":"pending"})"));
}

TEST(LauncherJson, CompactByteOrderAndReplacement) {
    // Keys sort by unsigned byte: the empty key, Z (5a), a (61), z (7a), then the accented letter
    // (c3). The lone 0x80 is a continuation byte with no start, so it is replaced.
    const json value = {{"z", 1}, {"\xc3\xa9", 2}, {"Z", 3}, {"a", {{"b", std::string("\x80")}, {"a", 1.5}}}, {"", nullptr}};
    EXPECT_EQ(jsonText(value), "{\"\":null,\"Z\":3,\"a\":{\"a\":1.5,\"b\":\"\xef\xbf\xbd\"},\"z\":1,\"\xc3\xa9\":2}");
    // A bare string is a valid value too; its control characters come out as escapes, keeping the
    // text on one line.
    EXPECT_EQ(jsonText("line\nbreak \"quoted\" \x01"), R"("line\nbreak \"quoted\" \u0001")");
}

TEST(LauncherMockSpeed, ReadAsADecimalNumberWithAFloor) {
    struct Case {
        const char* text;
        double speed;
    };
    // Only an unset variable gives 1. Text that is not wholly a finite number, such as "2x" or
    // "inf", gets the 0.001 floor, as do values below it: 1e-5 becomes 0.001.
    for (const Case& c : {Case{nullptr, 1}, Case{"0.25", 0.25}, Case{"3", 3}, Case{"1e-5", 0.001}, Case{"0", 0.001},
                          Case{"-2", 0.001}, Case{"fast", 0.001}, Case{"", 0.001}, Case{"2x", 0.001}, Case{"nan", 0.001},
                          Case{"inf", 0.001}})
        EXPECT_DOUBLE_EQ(mockSpeedFrom(c.text), c.speed) << (c.text ? c.text : "(unset)");
    // The process reads the variable once: in a child, a change after the first read changes
    // nothing (the value the child reads first, or inherited, stays).
    EXPECT_EQ(testing::runInChild([] {
                  ::setenv("DROVIK_LAUNCHER_MOCK_SPEED", "0.01", 1);
                  const double first = mockSpeed();
                  ::setenv("DROVIK_LAUNCHER_MOCK_SPEED", "5", 1);
                  // If the first value were already 5, equality would prove nothing, so that case
                  // counts as a failure.
                  return mockSpeed() == first && first != 5 ? 0 : 1;
              }),
              0);
}

}  // namespace
}  // namespace launcher

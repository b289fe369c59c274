// Demo mode with the sleep seam: the pushes of the demo jobs and the slices of their waits,
// cancels, the scenarios, the sample log, and a whole demo run that never reaches the network
// and leaves only the launcher's log in the home folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>

#include "launcher/app.h"
#include "launcher/avatar.h"
#include "tests/launcher/app_test_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// An HTTP client that fails the test on any call.
class NoNetwork final : public HttpClient {
public:
    // ADD_FAILURE marks the test as failed without leaving the function, so it works in a method
    // that returns a value, and the empty response lets the demo job run on to its end.
    HttpResponse request(const std::string& method, const std::string& url, const HttpHeaders&, const std::string&,
                         size_t = kMaxAnswerBytes) override {
        ADD_FAILURE() << "demo mode asked the network: " << method << " " << url;
        return {};
    }
    HttpResponse download(const std::string& url, const std::filesystem::path&, const DownloadProgress&, const std::atomic<bool>*,
                          const DownloadCheck&) override {
        ADD_FAILURE() << "demo mode downloaded " << url;
        return {};
    }
};

// A demo App: every push and every setMinimized call in one list, every wait slice recorded.
struct Demo {
    explicit Demo(std::string scenario = {}) {
        App::Options o = testing::appOptions(true);
        o.demoScenario = std::move(scenario);
        App::Hooks hooks;
        hooks.postToPage = [this](const std::string& text) { add(json::parse(text)); };
        hooks.setMinimized = [this](bool minimized) { add({{"minimized", minimized}}); };
        app = std::make_unique<App>(http, o, hooks, ByteSpan{});
        // Returns at once instead of sleeping, so a demo run takes no real waiting time. The hook
        // is copied under the lock but called after its release: some hooks call sliceList(),
        // which takes the same non-recursive mutex and would otherwise lock up.
        app->demoSleep = [this](int ms) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                slices.push_back(ms);
                hook = onSlice;
            }
            if (hook) hook();
        };
    }
    void add(json event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Waits for the job to end.
    void finish() { ASSERT_TRUE(testing::waitFor([this] { return !app->jobRunning; })); }
    // Picks the state pushes out of the list, in order, so that window calls and replies in
    // between don't shift the indexes the tests use.
    std::vector<json> states() {
        std::lock_guard lock(mutex);
        std::vector<json> out;
        for (const json& e : events)
            if (e.value("event", "") == "state") out.push_back(e["state"]);
        return out;
    }
    std::vector<int> sliceList() {
        std::lock_guard lock(mutex);
        return slices;
    }
    // Sends a request without params and returns the direct answer. Answers that come later arrive
    // through postToPage and land in events.
    std::string send(const std::string& method) { return app->handleMessage(json({{"id", 1}, {"method", method}}).dump()); }

    // Members are destroyed in reverse order: the App goes first, while the client, the mutex and
    // the lists its hooks write to still exist, and the temporary home goes last.
    testing::TempHome home;
    NoNetwork http;
    std::mutex mutex;
    std::vector<json> events;
    std::vector<int> slices;
    std::function<void()> onSlice;
    std::unique_ptr<App> app;
};

// The slices of one wait of `base` ms in pieces of `slice`.
std::vector<int> wait(int base, int slice = 100) {
    // The scaled length is cut to whole milliseconds and is at least 1. With mockSpeed() at 1,
    // wait(350) gives 100, 100, 100, 50; a speed that scales the length to 0 still gives one slice
    // of 1.
    int total = static_cast<int>(base * mockSpeed());
    if (total <= 0) total = 1;
    std::vector<int> out;
    for (; total > 0; total -= slice) out.push_back(std::min(slice, total));
    return out;
}
// Puts the parts one after another and repeats the whole row: joined({wait(350)}, 5) is the
// expected record of five equal waits.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts, int times = 1) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i)
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(DemoJobs, BootPlaysTheSetUpStepsThenTheSignInView) {
    Demo d;
    d.app->uiReady();
    d.finish();
    const auto states = d.states();
    // The lists and settings, the reset, an active and a done per step, the sign-in view.
    ASSERT_EQ(states.size(), 1u + 1 + 10 + 1);
    EXPECT_EQ(states[1]["phase"], "setup");
    for (const json& step : states[1]["setup"]["steps"]) EXPECT_EQ(step["status"], "pending");
    const char* ids[] = {"runtime", "folders", "client", "shortcut", "finish"};
    // Step i owns two pushes after the first two: active at 2 + 2i and done at 3 + 2i. The last
    // step, i = 4, uses 10 and 11, which leaves index 12 for the sign-in view.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(states[2 + 2 * i]["setup"]["steps"][i]["status"], "active") << ids[i];
        EXPECT_EQ(states[3 + 2 * i]["setup"]["steps"][i]["status"], "done") << ids[i];
        EXPECT_EQ(states[3 + 2 * i]["setup"]["steps"][i]["detail"], "") << ids[i];
    }
    EXPECT_EQ(states.back()["phase"], "signin");
    EXPECT_EQ(d.sliceList(), joined({wait(350)}, 5));
}

TEST(DemoJobs, SignInEndsHomeWithTheDemoAccount) {
    Demo d;
    EXPECT_EQ(d.send("signIn"), R"({"id":1,"ok":true,"result":{}})");
    d.finish();
    const auto states = d.states();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["auth"], json({{"configured", true}, {"status", "waiting"}, {"message", "Finish signing in in the Halvenor window."}, {"error", nullptr}}));
    EXPECT_EQ(states[1]["auth"]["status"], "working");
    EXPECT_EQ(states[1]["auth"]["message"], "Checking your Zuriredev account\u2026");
    const json& home = states[2];
    EXPECT_EQ(home["phase"], "home");
    EXPECT_EQ(home["auth"]["status"], "signedIn");
    EXPECT_EQ(home["auth"]["message"], "");
    EXPECT_EQ(home["account"]["name"], "DrovikPlayer");
    EXPECT_TRUE(home["account"]["hasProfile"]);
    EXPECT_EQ(home["account"]["avatar"], defaultAvatar());
    const std::string uuid = home["account"]["uuid"];
    EXPECT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(home["game"]["status"], "missing");
    EXPECT_EQ(d.sliceList(), joined({wait(3500), wait(900)}));
    EXPECT_EQ(demoAvatar(), defaultAvatar());

    // "recheck" plays the same job.
    Demo again;
    again.send("recheck");
    again.finish();
    EXPECT_EQ(again.states().back()["account"], home["account"]);
}

TEST(DemoJobs, ACancelledSignInSignsOutAndEmptiesTheMessage) {
    Demo d;
    // Set before the job starts, so the first slice already raises the flag. The job must notice
    // it after that slice: one slice is recorded in place of the whole 3500 ms wait, and there is
    // no "working" push.
    d.onSlice = [&] { d.app->cancel = true; };
    d.send("signIn");
    d.finish();
    const auto states = d.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1]["auth"]["status"], "signedOut");
    EXPECT_EQ(states[1]["auth"]["message"], "");
    EXPECT_TRUE(states[1]["account"].is_null());
    EXPECT_EQ(d.sliceList().size(), 1u);
}

TEST(DemoJobs, LaunchDownloadsStartsAndRunsMinimised) {
    Demo d;
    // The bridge asks for an account in demo mode too.
    EXPECT_NE(d.send("launch").find("not_signed_in"), std::string::npos);
    d.app->updateState([](json& s) { s["account"] = demoAccount(); });
    // Emptied so that events[0] is the first push of the launch.
    d.events.clear();
    EXPECT_EQ(d.send("launch"), R"({"id":1,"ok":true,"result":{}})");
    d.finish();
    std::vector<json> events;
    {
        std::lock_guard lock(d.mutex);
        events = d.events;
    }
    // 21 progress pushes, then starting, running, window minimised, window restored and ready: 26
    // entries. States and window calls share one list, so their order against each other is
    // checked too.
    ASSERT_EQ(events.size(), 21u + 1 + 1 + 1 + 1 + 1);
    for (int i = 0; i < 21; ++i) {
        const json& game = events[i]["state"]["game"];
        EXPECT_EQ(game["status"], "working");
        EXPECT_EQ(game["phase"], "assets");
        EXPECT_EQ(game["label"], "Downloading sounds and languages");
        // Progress goes in steps of 5 %: 18,000,000 per push, from 0 at i = 0 to 360,000,000, the
        // total, at i = 20.
        EXPECT_EQ(game["done"], uint64_t(18000000) * i);
        EXPECT_EQ(game["total"], 360000000);
    }
    EXPECT_EQ(events[21]["state"]["game"]["label"], "Starting Drovik");
    EXPECT_EQ(events[21]["state"]["game"]["phase"], "start");
    EXPECT_EQ(events[21]["state"]["game"]["total"], 0);
    EXPECT_EQ(events[22]["state"]["game"]["status"], "running");
    EXPECT_EQ(events[23], json({{"minimized", true}}));
    EXPECT_EQ(events[24], json({{"minimized", false}}));
    EXPECT_EQ(events[25]["state"]["game"]["status"], "ready");
    EXPECT_EQ(d.sliceList(), joined({joined({wait(150)}, 21), wait(500), wait(4000)}));
}

TEST(DemoJobs, LaunchCancels) {
    {
        Demo d;
        d.app->updateState([](json& s) { s["account"] = demoAccount(); });
        d.onSlice = [&] {
            // Raises the flag in the fifth slice. With mockSpeed() at 1 each wait(150) is two
            // slices, 100 and 50, so this falls in the third progress step, well before the end of
            // the download.
            if (d.sliceList().size() == 5) d.app->cancel = true;
        };
        d.send("launch");
        d.finish();
        EXPECT_EQ(d.states().back()["game"]["status"], "missing");
    }
    {
        // After the download the cancel no longer stops the run.
        Demo d;
        d.app->updateState([](json& s) { s["account"] = demoAccount(); });
        // Counted with the same helpers and not written as 42, since mockSpeed() changes how many
        // slices a wait has. The hook then fires in the first slice of the 500 ms wait that
        // follows the download.
        const size_t download = joined({wait(150)}, 21).size();
        d.onSlice = [&] {
            if (d.sliceList().size() == download + 1) d.app->cancel = true;
        };
        d.send("launch");
        d.finish();
        EXPECT_EQ(d.states().back()["game"]["status"], "ready");
    }
}

TEST(DemoScenarios, ShowOneStateAndStartNoJob) {
    const std::string noAccount =
        "This Halvenor account has no Halvenor Play profile yet. Sign in once at " + builtInServiceSettings().playWebsiteDomain +
        " to create one, then try again.";
    struct Row {
        std::string scenario;
        std::function<void(const json&)> check;
    };
    // Shared by the rows whose scenario shows the home view. They capture it by reference, so it
    // must outlive them.
    const auto home = [](const json& s) {
        EXPECT_EQ(s["phase"], "home");
        EXPECT_EQ(s["auth"]["status"], "signedIn");
        EXPECT_EQ(s["account"]["name"], "DrovikPlayer");
    };
    const std::vector<Row> rows = {
        {"setup",
         [](const json& s) {
             EXPECT_EQ(s["phase"], "setup");
             std::vector<std::string> statuses;
             for (const json& step : s["setup"]["steps"]) statuses.push_back(step["status"]);
             EXPECT_EQ(statuses, (std::vector<std::string>{"done", "done", "active", "pending", "pending"}));
             EXPECT_EQ(s["setup"]["steps"][1]["detail"], "/home/you/.local/share/Drovik");
         }},
        {"signin", [](const json& s) { EXPECT_EQ(s["phase"], "signin"); }},
        {"waiting",
         [](const json& s) {
             EXPECT_EQ(s["auth"]["status"], "waiting");
             EXPECT_EQ(s["auth"]["message"], "Finish signing in in the Halvenor window.");
         }},
        {"device", [](const json& s) { EXPECT_EQ(s["auth"]["status"], "waiting"); }},
        {"error",
         [&](const json& s) {
             EXPECT_EQ(s["phase"], "signin");
             EXPECT_EQ(s["auth"]["error"], json({{"code", "play_no_account"}, {"message", noAccount}}));
         }},
        {"missing", [&](const json& s) { home(s); EXPECT_EQ(s["game"]["status"], "missing"); }},
        {"nodata", [&](const json& s) { home(s); EXPECT_FALSE(s["game"]["data"]); EXPECT_EQ(s["game"]["status"], "ready"); }},
        {"noprofile", [&](const json& s) { home(s); EXPECT_FALSE(s["account"]["hasProfile"]); }},
        {"installing",
         [&](const json& s) {
             home(s);
             EXPECT_EQ(s["game"]["status"], "working");
             EXPECT_EQ(s["game"]["phase"], "assets");
             EXPECT_EQ(s["game"]["done"], 151000000);
             EXPECT_EQ(s["game"]["total"], 360000000);
         }},
        {"running", [&](const json& s) { home(s); EXPECT_EQ(s["game"]["status"], "running"); EXPECT_EQ(s["game"]["label"], "Drovik is running"); }},
        {"home", [&](const json& s) { home(s); EXPECT_EQ(s["game"]["status"], "ready"); }},
        {"made-up", [&](const json& s) { home(s); EXPECT_EQ(s["game"]["status"], "ready"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        Demo d(row.scenario);
        d.app->uiReady();
        // Checked right after uiReady() without waiting, because a scenario must not start a job
        // at all. Of the two pushes below, the second is the one that shows the scenario.
        EXPECT_FALSE(d.app->jobRunning);
        const auto states = d.states();
        ASSERT_EQ(states.size(), 2u);
        row.check(states[1]);
        EXPECT_TRUE(d.sliceList().empty());
    }
}

TEST(DemoLog, IsTheSampleClientLog) {
    Demo d("home");
    const json reply = json::parse(d.send("getLog"));
    const std::string text = reply["result"]["text"];
    EXPECT_EQ(text, demoLogText());
    EXPECT_EQ(text.size(), 540u);
    std::vector<std::string> lines;
    // Splits at line breaks. For the last piece find() gives npos, and substr() cuts the oversized
    // count at the end of the text. A text ending in a line break would give a seventh, empty
    // piece, so the count of six also shows that there is none.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "2026-11-14 18:02:19.150 INFO  [client] ---- Drovik 1.3.1 (Zuriredev Java 26.3) ----");
    const char* tags[] = {"[client]", "[gpu]", "[options]", "[world]", "[world]", "[render]"};
    std::string lastTime;
    // The columns are fixed: 23 characters of time, a space, the level padded to six from column
    // 24, the tag from column 30. Times of this form and width sort as text, so the string
    // comparison checks that they rise; the empty start value is below any of them.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].substr(24, 6), "INFO  ");
        EXPECT_EQ(lines[i].substr(30, std::strlen(tags[i])), tags[i]);
        EXPECT_GT(lines[i].substr(0, 23), lastTime);
        lastTime = lines[i].substr(0, 23);
    }
    EXPECT_EQ(lastTime, "2026-11-14 18:02:31.377");
    EXPECT_NE(lines[4].find("1.19 s"), std::string::npos);
}

TEST(DemoRun, NeverReachesTheNetworkNorWritesAFile) {
    Demo d;
    // Each job is waited for before the next request, because one job at a time holds the slot and
    // a second would be answered busy. The sign-in comes before the launch, which needs an account
    // in the state.
    d.app->uiReady();
    d.finish();
    d.send("signIn");
    d.finish();
    d.send("launch");
    d.finish();
    d.send("retrySetup");
    d.finish();
    d.send("recheck");
    d.finish();
    d.app->handleMessage(R"({"id":7,"method":"searchMods","params":{"query":""}})");
    d.app->handleMessage(R"({"id":8,"method":"installMod","params":{"projectId":"mock0003","title":"Sample Zoom"}})");
    d.app->handleMessage(R"({"id":9,"method":"installMod","params":{"projectId":"mock0001"}})");
    // The mods answers come through postToPage, perhaps after handleMessage() has returned, so the
    // test waits until three events with an "id" are in the list.
    ASSERT_TRUE(testing::waitFor([&] {
        std::lock_guard lock(d.mutex);
        return std::count_if(d.events.begin(), d.events.end(), [](const json& e) { return e.contains("id"); }) == 3;
    }));
    for (const std::string& scenario : {"setup", "error", "installing", "running", "home"}) {
        Demo s(scenario);
        s.app->uiReady();
    }
    std::vector<std::string> names;
    // Names are taken relative to the home and sorted, because the iterator gives no fixed order.
    // Folders count too, so the exact list holds both logs and the file in it.
    for (const auto& e : fs::recursive_directory_iterator(d.home.path()))
        names.push_back(e.path().lexically_relative(d.home.path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"logs", "logs/launcher.log"}));
}

}  // namespace
}  // namespace launcher

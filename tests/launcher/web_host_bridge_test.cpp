#include "launcher/web_host.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/launcher/web_host_support.h"

// The sanitizers' settings of this test program (the one place that defines them): the type
// checks' false reports inside the web engine are suppressed (see the file), and the leak check
// is off, as for Mesa in the client's runs: the toolkit and the web engine keep their caches to
// the process's end.
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:suppressions=" DROVIK_SOURCE_DIR "/tests/launcher/ubsan.supp";
}
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace launcher {
namespace {
using testing::CountingPort;
using testing::HostRun;
using testing::pageText;

#define REQUIRE_DISPLAY() \
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display"

TEST(PageBridge, ContentRulesHoldInTheView) {
    REQUIRE_DISPLAY();
    CountingPort server;
    const std::string page = testing::replaceAll(pageText("csp.html"), "PORT", std::to_string(server.port()));
    HostRun run(page);
    ASSERT_TRUE(run.host->create());
    ASSERT_TRUE(run.iterate([&] { return run.received("fetch answered") || run.received("fetch refused"); }));
    run.settle(300);
    EXPECT_TRUE(run.received("eval threw EvalError")) << ::testing::PrintToString(run.messages);
    EXPECT_TRUE(run.received("fetch refused"));
    EXPECT_EQ(run.eval("String(window.timerRan)"), "undefined");
    EXPECT_EQ(server.connections(), 0);

    // The counter does see a page without those rules (the picture is asked for).
    run.host->showForeignPageForTest(
        "<img src=\"http://127.0.0.1:" + std::to_string(server.port()) + "/pixel.png\">", "https://other.test/");
    EXPECT_TRUE(run.iterate([&] { return server.connections() > 0; }, 10000));
}

TEST(PageBridge, TextsReachTheHostByteForByteAndRepliesReturn) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    run.reply = [](const std::string& text) { return text.starts_with("quiet") ? std::string() : "re:" + text; };
    ASSERT_TRUE(run.start());
    // "ready" was answered too.
    ASSERT_TRUE(run.iterate([&] { return run.eval("window.received.length") == "1"; }));
    EXPECT_EQ(run.eval("window.received[0]"), "re:ready");

    std::string big;
    for (int i = 0; big.size() < 65536; ++i) big += "line " + std::to_string(i) + " \xE2\x80\xA8 \xC3\xA4\xF0\x9F\x98\x80\n";
    const std::vector<std::string> texts = {"plain", "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
                                            "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "{\"id\":1,\"method\":\"getState\"}",
                                            big, "quiet please"};
    run.messages.clear();
    // The page posts each written as a string literal (the other bytes as they are).
    for (const std::string& text : texts) {
        std::string literal = "\"";
        for (unsigned char c : text) {
            char escaped[8];
            if (c == '"' || c == '\\' || c < 0x20) {
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                literal += escaped;
            } else {
                literal += static_cast<char>(c);
            }
        }
        literal += "\"";
        run.eval("window.chrome.webview.postMessage(" + literal + ")");
    }
    ASSERT_TRUE(run.iterate([&] { return run.messages.size() == texts.size(); })) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(run.messages, texts);
    // Every reply but the empty one came back as a text in event.data, in order; the page posts
    // what it got once more, which shows the bytes.
    ASSERT_TRUE(run.iterate([&] { return run.eval("window.received.length") == "6"; }));
    run.settle(200);
    EXPECT_EQ(run.eval("window.received.length"), "6");
    EXPECT_EQ(run.eval("window.received.every((t) => typeof t === 'string')"), "true");
    run.messages.clear();
    run.eval("window.received.slice(1).forEach((t) => window.chrome.webview.postMessage('quiet:' + t))");
    ASSERT_TRUE(run.iterate([&] { return run.messages.size() == 5; }));
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(run.messages[i], "quiet:re:" + texts[i]) << i;
}


TEST(PageBridge, OnlyTextsOfThePagesOwnOriginReachTheHost) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    run.reply = [](const std::string& text) { return "re:" + text; };
    ASSERT_TRUE(run.start());
    run.messages.clear();
    // An object, a number and others go nowhere; through the page's object and past it.
    run.eval("window.chrome.webview.postMessage({method: 'quit'});"
             "window.chrome.webview.postMessage(42);"
             "window.chrome.webview.postMessage(null);"
             "window.chrome.webview.postMessage(['a']);"
             "window.webkit.messageHandlers.drovikLauncher.postMessage({id: 1});"
             "window.chrome.webview.postMessage('last')");
    ASSERT_TRUE(run.iterate([&] { return run.received("last"); }));
    EXPECT_EQ(run.messages, std::vector<std::string>{"last"});

    // A page of another origin calling the handler itself reaches nobody, and has no bridge.
    run.messages.clear();
    run.host->showForeignPageForTest(
        "<script>window.webkit.messageHandlers.drovikLauncher.postMessage('foreign ' + typeof window.chrome)"
        "</script>",
        "https://other.test/");
    ASSERT_TRUE(run.iterate([&] { return run.host->pageView()->uri() == "https://other.test/"; }));
    ASSERT_TRUE(run.iterate([&] { return run.eval("document.readyState") == "complete"; }));
    run.eval("window.webkit.messageHandlers.drovikLauncher.postMessage('foreign again')");
    run.settle(300);
    EXPECT_TRUE(run.messages.empty()) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(run.eval("typeof window.chrome"), "undefined");
}

TEST(PageBridge, TextsFromAnotherThreadArriveInOrder) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    // Before the window exists nothing is queued at all.
    run.host->postToPage("before the window");
    ASSERT_TRUE(run.host->create());
    // The view does not exist yet: dropped.
    run.host->postToPage("before the view");
    ASSERT_TRUE(run.iterate([&] { return run.loads > 0 && run.received("ready"); }));
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i) run.host->postToPage("text " + std::to_string(i));
    });
    poster.join();
    ASSERT_TRUE(run.iterate([&] { return run.eval("window.received.length") == "1000"; }, 30000))
        << run.eval("window.received.length");
    EXPECT_EQ(run.eval("window.received.every((t, i) => t === 'text ' + i) ? 'ordered' : 'not'"), "ordered");
}

TEST(PageBridge, HostTextsAreValuesNeverScript) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    const std::string hostile = "\");alert(1)//</script><script>window.pwned=1</script>'`${window.pwned=2}`\\";
    run.eval("window.alerted = 0; window.alert = () => { window.alerted++; }");
    run.host->postToPage(hostile);
    run.reply = [&](const std::string&) { return hostile; };
    run.eval("window.chrome.webview.postMessage('send it back')");
    ASSERT_TRUE(run.iterate([&] { return run.eval("window.received.length") == "2"; }));
    EXPECT_EQ(run.eval("window.received[0] === window.received[1] ? window.received[0] : 'differ'"), hostile);
    EXPECT_EQ(run.eval("String(window.pwned) + ' ' + window.alerted"), "undefined 0");
}

}  // namespace
}  // namespace launcher

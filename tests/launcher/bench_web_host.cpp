// The page host's speed: milliseconds from the host's construction to "the page was loaded" for
// a 300 KB page, and microseconds per text for 10 KB texts posted from another thread until the
// page has received them all. Needs an X display (Xvfb will do).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "launcher/web_host.h"
#include "platform/webview/webview.h"
#include "tests/launcher/launcher_test_support.h"

namespace wv = drovik::platform::webview;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page of about 300 KB: a style sheet, a long list and a script, as the real page carries its
// scripts inline. It counts the texts it receives and reports each thousandth.
std::string bigPage() {
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><style>";
    for (int i = 0; i < 400; ++i) page += ".c" + std::to_string(i) + "{color:#" + std::to_string(100000 + i) + ";}\n";
    page += "</style></head><body><ul>";
    for (int i = 0; page.size() < 250000; ++i) page += "<li class=\"c" + std::to_string(i % 400) + "\">row " + std::to_string(i) + "</li>";
    page += "</ul><script>\nconst table = [";
    for (int i = 0; page.size() < 300000; ++i) page += std::to_string(i * 7919 % 100003) + ",";
    page += "0];\nlet count = 0;\n"
            "window.chrome.webview.addEventListener('message', (e) => {\n"
            "  count += 1;\n"
            "  if (count % 1000 === 0) window.chrome.webview.postMessage('got ' + count + ' ' + e.data.length);\n"
            "});\n"
            "window.chrome.webview.postMessage('ready ' + table.length);\n"
            "</script></body></html>";
    return page;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY") || !wv::initialize()) {
        std::fprintf(stderr, "bench_web_host: needs an X display\n");
        return 1;
    }
    launcher::testing::TempHome home;
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    const std::string page = bigPage();
    std::printf("page: %zu bytes\n", page.size());

    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> messages;
        bool loaded = false;
        const Clock::time_point constructed = Clock::now();
        launcher::WebHost::Options options;
        options.hidden = true;
        launcher::WebHost host(options,
                               {[&](const std::string& text) {
                                    messages.push_back(text);
                                    return std::string();
                                },
                                [&] { loaded = true; }},
                               launcher::ByteSpan{reinterpret_cast<const unsigned char*>(page.data()), page.size()});
        if (!host.create()) return 1;
        if (!wv::iterateUntil([&] { return loaded; }, 60000)) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        const double loadMs = msSince(constructed);
        wv::iterateUntil([&] { return !messages.empty(); }, 10000);

        constexpr int kTexts = 5000;
        const std::string text(10240, 'x');
        messages.clear();
        const Clock::time_point posting = Clock::now();
        std::thread poster([&] {
            for (int i = 0; i < kTexts; ++i) host.postToPage(text);
        });
        const std::string last = "got " + std::to_string(kTexts) + " 10240";
        const bool all = wv::iterateUntil([&] { return !messages.empty() && messages.back() == last; }, 120000);
        const double postMs = msSince(posting);
        poster.join();
        std::printf("run %d: construction to the page loaded %.0f ms; %d texts of 10 KB from another thread %.1f us "
                    "per text%s\n",
                    run + 1, loadMs, kTexts, postMs * 1000.0 / kTexts, all ? "" : " (not all arrived)");
    }
    return 0;
}

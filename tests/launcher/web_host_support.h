#pragma once
// Helpers of the page host's tests: a host over a page of the tests' own in a temporary home,
// with a recording onMessage, the loop driven until a condition holds, scripts run in the views,
// and a local TCP port that counts the connections made to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "launcher/util.h"
#include "launcher/web_host.h"
#include "platform/webview/webview.h"
#include "tests/launcher/launcher_test_support.h"

namespace launcher::testing {

namespace wv = drovik::platform::webview;

// True when the toolkit can show windows here (the tests need an X display).
inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && wv::initialize();
}

inline std::string pageText(const char* name) {
    return readWhole(fs::path(DROVIK_SOURCE_DIR) / "tests/launcher/pages" / name);
}

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Runs a script in a view and waits for its result as text.
inline std::string evalIn(wv::WebView* view, const std::string& script) {
    if (!view) return "<no view>";
    bool done = false;
    std::string result;
    view->runScript(script, [&](const std::string& text) {
        result = text;
        done = true;
    });
    if (!wv::iterateUntil([&] { return done; }, 15000)) return "<timed out>";
    return result;
}

// A host over `page` (bytes kept here) in a temporary home. Addresses meant for the browser are
// only logged (DROVIK_LAUNCHER_NO_BROWSER) unless the test unsets that.
class HostRun {
public:
    explicit HostRun(std::string page, WebHost::Options options = hiddenOptions()) : page_(std::move(page)) {
        home.env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
        if (!std::getenv("DROVIK_TEST_LOG")) home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
        WebHost::Handlers handlers;
        handlers.onMessage = [this](const std::string& text) {
            messages.push_back(text);
            return reply ? reply(text) : std::string();
        };
        handlers.onLoaded = [this] { ++loads; };
        host = std::make_unique<WebHost>(std::move(options), std::move(handlers),
                                         ByteSpan{reinterpret_cast<const unsigned char*>(page_.data()), page_.size()});
    }
    ~HostRun() { host.reset(); }

    static WebHost::Options hiddenOptions() {
        WebHost::Options options;
        options.hidden = true;
        return options;
    }

    // Creates the window and waits until the page has loaded and said "ready" (a loaded machine
    // starting several web engines at once may take a while); on failure the log tells how far
    // it came.
    bool start() {
        if (!host->create()) return false;
        if (iterate([this] { return loads > 0 && received("ready"); }, 60000)) return true;
        std::fprintf(stderr, "the page did not start; the launcher's log:\n%s", logText().c_str());
        return false;
    }
    bool iterate(const std::function<bool()>& ready, int timeoutMs = 20000) {
        return wv::iterateUntil(ready, timeoutMs);
    }
    // Lets the loop run for a while (for things that must not happen).
    void settle(int milliseconds) {
        wv::iterateUntil([] { return false; }, milliseconds);
    }
    bool received(const std::string& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    std::string eval(const std::string& script) { return evalIn(host->pageView(), script); }
    std::string logText() const { return readWhole(home / "logs/launcher.log"); }

    TempHome home;
    std::vector<std::string> messages;
    std::function<std::string(const std::string&)> reply;
    int loads = 0;
    std::unique_ptr<WebHost> host;

private:
    std::string page_;
};

// A listening TCP port on 127.0.0.1 that nobody answers; counts the connections made to it.
class CountingPort {
public:
    CountingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 64);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~CountingPort() {
        for (int fd : accepted_) ::close(fd);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Connections made so far (each taken once).
    int connections() {
        for (int fd; (fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) accepted_.push_back(fd);
        return static_cast<int>(accepted_.size());
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

}  // namespace launcher::testing

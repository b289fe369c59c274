#pragma once
// The launcher's one window: a frameless, fixed-size window showing the launcher's page in a web
// view, the sign-in window, one-shot timers and the UI thread's loop. The page's texts arrive
// through onMessage; the answers and the pushed state go back as text. Other threads reach it
// only through the post* calls and requestSignIn, which queue work for the UI thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "launcher/byte_span.h"

namespace drovik::platform::webview {
class WebView;
class Window;
}  // namespace drovik::platform::webview

namespace launcher {

class WebHost {
public:
    struct Options {
        std::string title = "Drovik Launcher";
        int width = 1100;   // logical pixels; the screen's scale applies
        int height = 700;
        bool devtools = false;  // the inspector and the default context menu in the web views
        std::string page;       // when not empty, the page opens at "#" + page
        // For the capture and self-test runs: the windows never take the focus, have no taskbar
        // entry, let the pointer through and are nearly transparent, while the views render.
        bool hidden = false;
    };
    struct Handlers {
        // Each text message of the page (UTF-8), on the UI thread; a non-empty result goes back
        // to the page at once.
        std::function<std::string(const std::string&)> onMessage;
        // The page finished loading: the first time, and again after each reload that follows a
        // failed web process.
        std::function<void()> onLoaded;
    };
    // Called once when a sign-in ends: with the full redirect address and an empty error, or an
    // empty address and the error text.
    using SignInDone = std::function<void(const std::string& url, const std::string& error)>;
    struct SignInRequest {
        std::string url;       // the address to open
        std::string redirect;  // the address prefix at which the window stops
        SignInDone done;
    };

    // The page bytes must outlive the host. Constructed on the UI thread; no window yet.
    WebHost(Options options, Handlers handlers, ByteSpan page);
    // Frees a still-open sign-in without calling its done, and pending timers without running them.
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Shows the window with its splash and starts the web view on the loop's next turn. False
    // when there is no display to show it on.
    bool create();
    // Runs the UI thread's loop until the window is destroyed (an open sign-in then ends with
    // "cancelled"); returns 0.
    int run();

    // Any thread; each does nothing when the window does not exist.
    // The text reaches the page (texts in the order posted) when the page's view exists.
    void postToPage(const std::string& text);
    // Minimises (true) or restores and brings forward (false) the window.
    void postMinimized(bool minimized);
    // Closes the window, which ends run.
    void postClose();

    // UI thread.
    void minimize();
    // Moves the frameless window with the pointer from where it is (the page's title bar).
    void startDrag();
    // Runs `call` once after `milliseconds` (a negative delay counts as 0; 0 runs on a later turn
    // of the loop, never inside after). Returns the timer's id: 1, 2, ...
    uint64_t after(int milliseconds, std::function<void()> call);
    // Writes a PNG picture of the page's view to `file` and calls done(true), or done(false) at
    // once when there is no view yet or later when the picture could not be taken or written.
    void capture(const std::filesystem::path& file, std::function<void(bool)> done);
    bool pageLoaded() const { return pageLoaded_.load(); }

    // The sign-in window. requestSignIn may be called from any thread; without a window it calls
    // done("", "there is no window") on the calling thread. postCancelSignIn (any thread) ends an
    // open sign-in with "cancelled".
    void requestSignIn(const std::string& url, const std::string& redirect, SignInDone done);
    void postCancelSignIn();
    // UI thread: opens the sign-in window for the request (ending an open one with "cancelled"
    // first), or ends the request with "the web view is not ready yet" before the page's web
    // context exists.
    void openSignIn(std::unique_ptr<SignInRequest> request);
    // UI thread: ends the open sign-in, if any: its window closes, the main window comes forward
    // (not in hidden mode), then done(url, error).
    void finishSignIn(const std::string& url, const std::string& error);
    // Any thread: the result of the sign-in `id`, taken on the UI thread while that sign-in is
    // open and ignored otherwise.
    void postSignInResult(int64_t id, const std::string& url, const std::string& error);
    // The id of the open sign-in, 0 for none (UI thread).
    int64_t openSignInId() const;

    // For tests and tools: the toolkit objects (null when they do not exist), and a page of
    // another origin shown in the page's view past the navigation rule.
    drovik::platform::webview::Window* window();
    drovik::platform::webview::WebView* pageView();
    drovik::platform::webview::Window* signInWindow();
    drovik::platform::webview::WebView* signInView();
    void showForeignPageForTest(const std::string& html, const std::string& baseUri);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> pageLoaded_{false};
};

}  // namespace launcher

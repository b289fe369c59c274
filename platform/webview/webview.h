#pragma once
// The launcher's window toolkit and web view: GTK 3 windows, the GLib loop of the UI thread and
// WebKitGTK 4.1 views, behind types that name none of them. Everything here runs on the UI thread
// (the thread that called initialize) except UiQueue::post.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace drovik::platform::webview {

// Starts the toolkit on the calling thread, which becomes the UI thread, and picks a rendering
// path that works on any X display (software compositing under Xvfb and Mesa). False when there
// is no display. Later calls return the first answer.
bool initialize();
// Asks every view to reduce motion (the toolkit's animation setting, which pages read as
// prefers-reduced-motion); for captures that must not depend on when they were taken.
void setReducedMotion(bool reduced);

// Runs the UI thread's loop until quit() is called; one level at a time.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;
    void run();
    void quit();
    bool running() const;

    struct State;  // the toolkit's objects, opaque here

private:
    std::unique_ptr<State> state_;
};

// Runs the UI thread's loop (without a MainLoop) until `ready` answers true or `timeoutMs` have
// passed; true when ready. For tests and benchmarks that drive the loop themselves.
bool iterateUntil(const std::function<bool()>& ready, int timeoutMs);

// Calls posted from any thread and run on the UI thread's loop in the order they were posted, by
// one source of that loop. Calls still queued when the queue is destroyed are dropped.
class UiQueue {
public:
    UiQueue();
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;
    void post(std::function<void()> call);

    struct State;  // the toolkit's objects, opaque here

private:
    std::shared_ptr<State> state_;
};

// Runs `call` once on the UI thread after `milliseconds` (0: on a later turn of the loop, never
// at once). Returns an id for cancel.
unsigned scheduleOnce(unsigned milliseconds, std::function<void()> call);
void cancelScheduled(unsigned id);

// True when the certificate (PEM) is issued, directly or through its chain, by the authority
// (PEM) and is valid now for `host`.
bool certificateIssuedBy(const std::string& certificatePem, const std::string& authorityPem, const std::string& host);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
// The work area of the monitor that holds the point (the first monitor when none does), in
// logical pixels.
Rect workArea(int x, int y);
// The pointer's position on the screen, in logical pixels.
std::pair<int, int> pointerPosition();

class WebView;

struct WindowOptions {
    std::string title;
    int width = 0;   // the client area, logical pixels (the toolkit scales them to the screen)
    int height = 0;
    bool decorated = true;  // a system frame and title bar
    bool resizable = false;
    // Never focused, no taskbar or pager entry, click-through and nearly transparent (alpha 1 of
    // 255), while the window and its view still render.
    bool hidden = false;
    const class Window* transientFor = nullptr;
};

// A top-level window. Destroying the object destroys the window.
class Window {
public:
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Called when the user (or close()) asks the window to close; the window stays unless the
    // handler destroys it. Without a handler it is destroyed.
    std::function<void()> onCloseRequest;
    // Called once when the window is destroyed, by destroy(), its owner or the toolkit.
    std::function<void()> onDestroyed;
    // Draws the window's cover (logical pixels), in front of its view while the cover is visible.
    std::function<void(cairo_t*, int width, int height)> onDraw;

    bool alive() const;
    void show();
    void moveTo(int x, int y);
    // The frame's and the client area's rectangles on the screen, logical pixels.
    Rect frame() const;
    Rect client() const;
    // Device pixels per logical pixel.
    int scale() const;
    // Puts the view in the window. While the cover is visible (from the start) the window's
    // drawing (onDraw) lies in front of the view; setCoverVisible(false) uncovers the view.
    void setView(WebView& view);
    void setCoverVisible(bool visible);
    void redraw();
    void iconify();
    void deiconify();
    void present();
    bool iconified() const;
    // Starts moving the window with the pointer (left button) from where the pointer is.
    void beginMoveDrag();
    // As the window's close button: onCloseRequest runs.
    void close();
    void destroy();
    // The window's X11 id (0 when none), for tests and the desktop's tools.
    unsigned long nativeId() const;

    struct State;  // the toolkit's objects, opaque here

private:
    std::unique_ptr<State> state_;
    friend class WebView;
};

// A page's answer from memory for a request of the private scheme.
struct SchemeResponse {
    int status = 404;
    std::string reason = "Not Found";
    std::vector<std::pair<std::string, std::string>> headers;
    const void* body = nullptr;  // must stay valid until the page is gone; may be null
    size_t size = 0;
    std::string contentType;     // empty: none
};

struct ContextOptions {
    // The folder of cookies, storage and caches; empty for a context that keeps nothing.
    std::filesystem::path dataFolder;
    std::string language = "en-US";
};

// The web context: the browser processes, their storage and the private schemes of its views.
class WebContext {
public:
    explicit WebContext(const ContextOptions& options);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;
    // Serves every request of `scheme` with `handler` (UI thread); the scheme counts as secure.
    void registerScheme(const std::string& scheme, std::function<SchemeResponse(const std::string& uri)> handler);
    // Trusts `certificatePem` for `host` in this context's views from now on.
    void allowCertificate(const std::string& certificatePem, const std::string& host);

    struct State;  // the toolkit's objects, opaque here

private:
    std::unique_ptr<State> state_;
    friend class WebView;
};

// A navigation a view is about to make.
struct Navigation {
    std::string uri;
    bool newWindow = false;  // the page asked for a new window (a link with a target, window.open)
};

// How a view's renderer failed, in the kinds the launcher logs.
enum class ProcessFailure {
    Exited = 1,        // the web process crashed or was killed
    Unresponsive = 2,  // the web process has not answered for a few seconds
};

struct ViewOptions {
    bool developerTools = false;  // the inspector and the default context menu
    bool scriptDialogs = true;    // alert, confirm and prompt
    bool errorPages = true;       // the built-in page of a failed load
    uint32_t background = 0xFFFFFF;  // RGB behind the page
    // A script run at document start in the top frame of pages whose address matches
    // `scriptOrigin` (a pattern like "scheme://host/*"), and the name of the message handler
    // that such pages post to (window.webkit.messageHandlers.<name>); both empty for none.
    std::string userScript;
    std::string scriptOrigin;
    std::string messageHandler;
};

class WebView {
public:
    WebView(WebContext& context, const ViewOptions& options);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // True to let the navigation proceed. A request for a new window (a link with a target,
    // window.open) is asked too but never opens one. Without a handler every navigation proceeds.
    std::function<bool(const Navigation&)> onNavigation;
    // The page finished loading.
    std::function<void()> onLoaded;
    std::function<void(ProcessFailure)> onProcessFailed;
    // A message posted to the message handler: its text, or nothing when the value is no string.
    std::function<void(const std::optional<std::string>& text)> onScriptMessage;
    // A load failed on a certificate: the address, the certificate (PEM) and the host. True when
    // the certificate is now allowed and the load should be tried again.
    std::function<bool(const std::string& uri, const std::string& certificatePem, const std::string& host)>
        onCertificateError;

    void loadUri(const std::string& uri);
    // Shows `html` as the document at `baseUri`; the navigation rule is asked as for any other.
    void loadHtml(const std::string& html, const std::string& baseUri);
    void reload();
    void stop();
    // The address of the page shown (or being loaded); empty for none.
    std::string uri() const;
    // Whether a load is under way.
    bool loading() const;
    // Calls the function with body `body` in the page, with `value` as its argument `name`: the
    // text (made well-formed UTF-8, without zero bytes) travels as a value, never as script.
    void callFunction(const std::string& body, const std::string& name, const std::string& value);
    // Runs a script in the page and hands its result as text to `done` (empty on failure).
    void runScript(const std::string& script, std::function<void(const std::string&)> done = {});
    // Writes the visible part as an 8-bit RGBA PNG file; done(false) when that failed.
    void snapshotPng(const std::filesystem::path& file, std::function<void(bool)> done);

    // Input as the toolkit delivers it, for tests and drivers that must not depend on who holds
    // the display's focus: the view takes the keyboard focus in its window, which counts as the
    // active one (and stays so while other windows take the display's focus); then a key (an X key name such as "Tab", "Return", "space", "Escape") is
    // pressed and released, with Shift when asked, or the left button at a point of the view
    // (logical pixels).
    void focusForInput();
    bool pressKey(const std::string& keyName, bool shift = false);
    void clickAt(int x, int y);

    struct State;  // the toolkit's objects, opaque here

private:
    std::unique_ptr<State> state_;
    friend class Window;
};

}  // namespace drovik::platform::webview

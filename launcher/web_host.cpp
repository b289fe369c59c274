/*
 * Shows the launcher's page in a frameless window and signs the user in through a second window,
 * all on one UI thread. create makes the main window and queues startPage, which sets up the
 * page's scheme and view and loads the page. Page messages then go to onMessage, and replies and
 * pushed texts go back through deliver. Calls meant for other threads put a closure on the queue,
 * so the windows, views and timers need no lock. One sign-in at most is open, and finishSignIn
 * takes it down before its result is handed over. create has to come before run, and the end of
 * the main window quits the loop.
 */
#include "launcher/web_host.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <cairo.h>
#include <sys/stat.h>

#include "launcher/util.h"
#include "launcher/web_rules.h"
#include "platform/trust.h"
#include "platform/webview/webview.h"

namespace launcher {
namespace fs = std::filesystem;
namespace wv = drovik::platform::webview;

namespace {

// Written as 0xRRGGBB. The splash, both web views and the sign-in window's cover share it, so a
// change here keeps them alike.
constexpr uint32_t kBackground = 0x0D1117;

// The cast drops the fraction: at 812.9 ms the text ends in "after 812 ms", where to_string of a
// double would print six decimals.
std::string afterMs(const char* what) {
    return std::string(what) + " after " + std::to_string(static_cast<long long>(uptimeMs())) + " ms";
}

// cairo takes each channel as 0 to 1: 0x38BDA4 becomes about 0.22, 0.74 and 0.64.
void setSourceRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// The splash while the page has not loaded: the product name and an accent bar on the dark
// background, in logical pixels.
void drawSplash(cairo_t* cr, int width, int height) {
    setSourceRgb(cr, kBackground);
    cairo_paint(cr);
    // The integer division comes first, so an odd height still gives a whole pixel: 701 gives 350.
    // At 350 the name's line begins at 306 and the bar covers 364 to 367.
    const double half = height / 2;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 40);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t text;
    cairo_text_extents(cr, "Drovik", &text);
    setSourceRgb(cr, 0xE6EDF3);
    // cairo places text by its baseline, so the font's ascent is added to put the top of the line,
    // not its foot, 44 pixels above the middle.
    cairo_move_to(cr, (width - text.x_advance) / 2, half - 44 + font.ascent);
    cairo_show_text(cr, "Drovik");
    const int barWidth = 64;
    setSourceRgb(cr, 0x38BDA4);
    cairo_rectangle(cr, (width - barWidth) / 2, half + 14, barWidth, 3);
    cairo_fill(cr);
}

}  // namespace

// The state behind WebHost. Other threads read windowAlive and post to the queue; the rest belongs
// to the UI thread.
struct WebHost::Impl {
    WebHost* host = nullptr;
    Options options;
    Handlers handlers;
    ByteSpan page;

    wv::UiQueue queue;
    wv::MainLoop loop;
    // Lets other threads ask about the window without touching its pointer. A true answer can be
    // outdated when the queued closure runs, which is why openSignIn asks the window itself again.
    std::atomic<bool> windowAlive{false};
    std::unique_ptr<wv::Window> window;
    std::unique_ptr<wv::WebContext> context;
    std::unique_ptr<wv::WebView> view;

    // A pending call and the handle that cancelScheduled takes; a source of 0 means nothing is
    // scheduled.
    struct Timer {
        std::function<void()> call;
        unsigned source = 0;
    };
    std::map<uint64_t, Timer> timers;
    uint64_t nextTimerId = 1;

    // Members are destroyed in reverse order, so dropping a SignIn frees the view before the
    // context it was built on, and the window last. The id ties queued results to this one
    // sign-in.
    struct SignIn {
        int64_t id = 0;
        std::unique_ptr<wv::Window> window;
        std::unique_ptr<wv::WebContext> context;
        std::unique_ptr<wv::WebView> view;
        SignInDone done;
    };
    std::unique_ptr<SignIn> signIn;
    // Starts at 1 because openSignInId returns 0 for "none".
    int64_t nextSignInId = 1;
    // A foreign page the tests show past the navigation rule, once.
    std::string foreignPage;

    void startPage();
    bool pageNavigation(const wv::Navigation& navigation);
    void pageMessage(const std::optional<std::string>& text);
    void pageLoaded();
    void processFailed(wv::ProcessFailure failure);
    // A text that comes before startPage has made the view is dropped, not kept for later.
    void deliver(const std::string& text) {
        if (view) view->callFunction(kBridgeDeliver, kBridgeArgument, text);
    }
};

// Impl gets a pointer back to its host because pageLoaded_, which its methods set, lives in
// WebHost.
WebHost::WebHost(Options options, Handlers handlers, ByteSpan page) : impl_(std::make_unique<Impl>()) {
    impl_->host = this;
    impl_->options = std::move(options);
    impl_->handlers = std::move(handlers);
    impl_->page = page;
}

WebHost::~WebHost() {
    Impl& d = *impl_;
    d.windowAlive = false;
    // The scheduled closures hold a reference to Impl, so none may be left to fire once it is
    // gone.
    for (auto& [id, timer] : d.timers) wv::cancelScheduled(timer.source);
    d.timers.clear();
    // Cleared before the window is freed: the handler would otherwise be able to run finishSignIn,
    // and with it the caller's done, in the middle of destruction.
    if (d.window) d.window->onDestroyed = nullptr;
    d.signIn.reset();
    // The view goes before the context it was made from and the window that shows it.
    d.view.reset();
    d.context.reset();
    d.window.reset();
}

// A second call returns false and leaves the existing window as it is.
bool WebHost::create() {
    Impl& d = *impl_;
    if (d.window || !wv::initialize()) return false;
    wv::WindowOptions options;
    options.title = d.options.title;
    options.width = d.options.width;
    options.height = d.options.height;
    options.decorated = false;
    options.hidden = d.options.hidden;
    d.window = std::make_unique<wv::Window>(options);
    d.window->onDraw = drawSplash;
    // Closing (the desktop's close, postClose) destroys the window; its end ends the loop.
    d.window->onCloseRequest = [&d] { d.window->destroy(); };
    // windowAlive falls first, so a done that asks for a new sign-in from here is told "there is
    // no window" instead of having its request queued for a loop that is about to end.
    d.window->onDestroyed = [this, &d] {
        d.windowAlive = false;
        finishSignIn("", "cancelled");
        d.loop.quit();
    };
    // Centres the window in the work area at the pointer: 1100x700 in an area of 1920x1040 at 0,0
    // goes to 410,170. A window larger than the area sticks out equally on both sides.
    const auto [px, py] = wv::pointerPosition();
    const wv::Rect area = wv::workArea(px, py);
    d.window->moveTo(area.x + (area.width - d.options.width) / 2, area.y + (area.height - d.options.height) / 2);
    d.window->show();
    d.windowAlive = true;

    // Sizes are logical pixels and are logged in device pixels: at scale 2, 1100x700 is logged as
    // 2200x1400. Equal frame and client sizes mean that the desktop added no decoration.
    const int scale = d.window->scale();
    const wv::Rect frame = d.window->frame();
    const wv::Rect client = d.window->client();
    const bool frameless = frame.width == client.width && frame.height == client.height;
    log("window " + std::to_string(frame.width * scale) + "x" + std::to_string(frame.height * scale) + ", client " +
        std::to_string(client.width * scale) + "x" + std::to_string(client.height * scale) +
        (frameless ? " (no system frame or title bar)" : " (the system draws a frame or title bar)"));
    // The web view follows on the loop's next turn, as a web runtime's start would.
    d.queue.post([&d] { d.startPage(); });
    return true;
}

// Runs once, on the loop. The context doubles as the mark that it has run, and a window closed
// before this turn leaves nothing to start. Scheme and handlers are in place before loadUri, so
// the first load already passes through them.
void WebHost::Impl::startPage() {
    if (!window || !window->alive() || context) return;
    wv::ContextOptions contextOptions;
    try {
        // Hidden runs get a folder of their own and so leave the user's stored web data alone.
        contextOptions.dataFolder = homeDir() / (options.hidden ? "webview-test" : "webview");
        std::error_code ignored;
        // A failure to create the folder does not stop the start. The mode is set afterwards in
        // either case, so a folder from an earlier run is narrowed to its owner too.
        fs::create_directories(contextOptions.dataFolder, ignored);
        ::chmod(contextOptions.dataFolder.c_str(), 0700);
    } catch (const std::exception&) {
        contextOptions.dataFolder.clear();  // no home folder: a context that keeps nothing
    }
    contextOptions.language = "en-US";
    context = std::make_unique<wv::WebContext>(contextOptions);
    // Answers the engine from memory. A request that pageResponse does not answer with 200 gets
    // only its status and reason.
    context->registerScheme(std::string(kPageScheme), [this](const std::string& uri) {
        const PageResponse answer = pageResponse(uri, page);
        wv::SchemeResponse response;
        response.status = answer.status;
        response.reason = answer.reason;
        if (answer.status == 200) {
            log(afterMs("the page was asked for"));
            response.body = answer.body.data;
            response.size = answer.body.size;
            response.contentType = "text/html; charset=utf-8";
            std::string_view lines = answer.headers;
            // Splits the header block into names and values. With "A: 1\r\nB: 2" the first round
            // has end 4, stores "A" and "1" and removes 6 characters; the second finds no line
            // break, so both min calls fall back to the size and the text runs empty. Each line
            // must hold ": ", as those of kPageHeaders do.
            while (!lines.empty()) {
                const size_t end = std::min(lines.find("\r\n"), lines.size());
                const std::string_view line = lines.substr(0, end);
                const size_t colon = line.find(": ");
                response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
                lines.remove_prefix(std::min(end + 2, lines.size()));
            }
        }
        return response;
    });
    log(afterMs("web view environment ready"));

    wv::ViewOptions viewOptions;
    viewOptions.developerTools = options.devtools;
    viewOptions.scriptDialogs = false;
    viewOptions.errorPages = false;
    viewOptions.background = kBackground;
    viewOptions.userScript = kBridgeScript;
    // Ties the bridge script to addresses under the page's own prefix; pageMessage checks the
    // origin again for each message.
    viewOptions.scriptOrigin = pageFilter();
    viewOptions.messageHandler = kBridgeHandler;
    view = std::make_unique<wv::WebView>(*context, viewOptions);
    view->onNavigation = [this](const wv::Navigation& navigation) { return pageNavigation(navigation); };
    view->onScriptMessage = [this](const std::optional<std::string>& text) { pageMessage(text); };
    view->onLoaded = [this] { pageLoaded(); };
    view->onProcessFailed = [this](wv::ProcessFailure failure) { processFailed(failure); };
    // The splash stays over the view until pageLoaded takes the cover away.
    window->setView(*view);
    log(afterMs("web view controller ready"));

    std::string address = pageAddress();
    // With page "mods" the address ends in "index.html#mods"; pageResponse cuts the fragment off,
    // so the same page is served.
    if (!options.page.empty()) address += "#" + options.page;
    log(afterMs("navigating"));
    view->loadUri(address);
}

// True lets the view load the address. Others are refused here and offered to openInBrowser, which
// ignores what is not an https address.
bool WebHost::Impl::pageNavigation(const wv::Navigation& navigation) {
    // The test for empty keeps a navigation without an address from matching when no foreign page
    // is set. Clearing the field makes the exception hold for one navigation.
    if (!foreignPage.empty() && navigation.uri == foreignPage) {
        foreignPage.clear();
        return true;
    }
    // Leaving the page's origin, or a new window: the user's browser instead.
    if (!navigation.newWindow && navigation.uri.starts_with(pageOriginPrefix())) return true;
    if (!navigation.uri.empty()) openInBrowser(navigation.uri);
    return false;
}

void WebHost::Impl::pageMessage(const std::optional<std::string>& text) {
    // Only texts, and only from the page's own origin.
    if (!text || !view || !view->uri().starts_with(pageOriginPrefix())) return;
    if (!handlers.onMessage) return;
    // The handler runs inside this call, so the reply is sent before the next message is taken; an
    // empty reply sends nothing.
    const std::string reply = handlers.onMessage(*text);
    if (!reply.empty()) deliver(reply);
}

void WebHost::Impl::pageLoaded() {
    // Only the first load after the start or after a failed process passes; further load events
    // leave the cover alone and do not call onLoaded again.
    if (host->pageLoaded_.exchange(true)) return;
    log(afterMs("the page was loaded"));
    if (window) {
        window->setCoverVisible(false);
        window->redraw();
    }
    if (handlers.onLoaded) handlers.onLoaded();
}

void WebHost::Impl::processFailed(wv::ProcessFailure failure) {
    log("a web view process failed, kind " + std::to_string(static_cast<int>(failure)));
    // The engine calls a renderer unresponsive after a few seconds without an answer, which a
    // starting renderer on a busy machine also is: before the page first loaded, its load goes on.
    if (failure == wv::ProcessFailure::Unresponsive && !host->pageLoaded_) return;
    // Reset before the reload: with the flag still set, pageLoaded would return early, the splash
    // would stay and onLoaded would not run.
    host->pageLoaded_ = false;
    if (window) window->setCoverVisible(true);
    if (view) view->reload();
}

int WebHost::run() {
    Impl& d = *impl_;
    // Without a living window nothing would quit the loop, so run returns at once when create
    // failed or the window has already gone.
    if (d.window && d.window->alive()) d.loop.run();
    return 0;
}

void WebHost::postToPage(const std::string& text) {
    Impl& d = *impl_;
    if (!d.windowAlive) return;
    // The text is captured by copy, since the caller's string may be gone when the loop gets here.
    d.queue.post([&d, text] { d.deliver(text); });
}

void WebHost::postMinimized(bool minimized) {
    Impl& d = *impl_;
    if (!d.windowAlive) return;
    d.queue.post([&d, minimized] {
        if (!d.window) return;
        if (minimized) {
            d.window->iconify();
        } else {
            d.window->deiconify();
            if (!d.options.hidden) d.window->present();  // a hidden window never takes the focus
        }
    });
}

void WebHost::postClose() {
    Impl& d = *impl_;
    if (!d.windowAlive) return;
    d.queue.post([&d] {
        if (d.window) d.window->destroy();
    });
}

void WebHost::minimize() {
    if (impl_->window) impl_->window->iconify();
}

void WebHost::startDrag() {
    if (impl_->window) impl_->window->beginMoveDrag();
}

uint64_t WebHost::after(int milliseconds, std::function<void()> call) {
    Impl& d = *impl_;
    const uint64_t id = d.nextTimerId++;
    Impl::Timer& timer = d.timers[id];
    if (timer.source) wv::cancelScheduled(timer.source);
    timer.call = std::move(call);
    // The closure keeps the id and looks the timer up when it fires, so it holds no reference into
    // the map.
    timer.source = wv::scheduleOnce(static_cast<unsigned>(std::max(milliseconds, 0)), [&d, id] {
        auto it = d.timers.find(id);
        if (it == d.timers.end()) return;
        // The call is moved out and its entry erased before it runs, so it may itself call after
        // and change the map.
        std::function<void()> fire = std::move(it->second.call);
        d.timers.erase(it);
        if (fire) fire();
    });
    return id;
}

void WebHost::capture(const fs::path& file, std::function<void(bool)> done) {
    Impl& d = *impl_;
    if (!d.view) {
        if (done) done(false);
        return;
    }
    d.view->snapshotPng(file, [done = std::move(done)](bool written) {
        if (done) done(written);
    });
}

void WebHost::requestSignIn(const std::string& url, const std::string& redirect, SignInDone done) {
    Impl& d = *impl_;
    if (!d.windowAlive) {
        if (done) done("", "there is no window");
        return;
    }
    // The shared pointer lets the closure be copied without copying the request; its one run moves
    // the contents into the unique pointer that openSignIn takes.
    auto request = std::make_shared<SignInRequest>(SignInRequest{url, redirect, std::move(done)});
    d.queue.post([this, request] { openSignIn(std::make_unique<SignInRequest>(std::move(*request))); });
}

void WebHost::postCancelSignIn() {
    Impl& d = *impl_;
    if (!d.windowAlive) return;
    // Names no id: it ends whichever sign-in is open when the loop reaches it.
    d.queue.post([this] { finishSignIn("", "cancelled"); });
}

// Queued even when called on the UI thread, because the callers are handlers of the very window
// and view that finishSignIn destroys. If sign-in 2 has replaced 1 meanwhile, a late result for 1
// fails the id test and is dropped.
void WebHost::postSignInResult(int64_t id, const std::string& url, const std::string& error) {
    Impl& d = *impl_;
    d.queue.post([this, &d, id, url, error] {
        if (d.signIn && d.signIn->id == id) finishSignIn(url, error);
    });
}

int64_t WebHost::openSignInId() const { return impl_->signIn ? impl_->signIn->id : 0; }

void WebHost::openSignIn(std::unique_ptr<SignInRequest> request) {
    Impl& d = *impl_;
    if (!request) return;
    // Comes before the readiness test, so the earlier sign-in ends even when the new request is
    // then turned down.
    if (d.signIn) finishSignIn("", "cancelled");
    // The page's context serves only as a sign that startPage has run; the sign-in gets a context
    // of its own below.
    if (!d.context || !d.window || !d.window->alive()) {
        if (request->done) request->done("", "the web view is not ready yet");
        return;
    }
    auto state = std::make_unique<Impl::SignIn>();
    state->id = d.nextSignInId++;
    // A start address that already is the redirect is handed back as the watch would, without
    // loading anything (the engine would connect to its host as a load begins).
    if (signInNavigation(request->url, request->redirect) == SignInStep::Redirect) {
        if (request->done) request->done(request->url, "");
        return;
    }
    state->done = std::move(request->done);
    const int64_t id = state->id;

    // Centred over the main window, kept inside the work area.
    constexpr int kWidth = 480, kHeight = 700;
    const wv::Rect main = d.window->frame();
    const wv::Rect area = wv::workArea(main.x + main.width / 2, main.y + main.height / 2);
    const int x0 = main.x + (main.width - kWidth) / 2;
    const int y0 = main.y + (main.height - kHeight) / 2;
    // In an area from 0 to 1920, a main window at x 1200 and 1100 wide gives x0 1510, which is
    // pulled back to 1920 - 480 = 1440. The inner max matters when the area is smaller than the
    // window: the left or top edge then wins.
    const int x = std::max(area.x, std::min(x0, std::max(area.x, area.x + area.width - kWidth)));
    const int y = std::max(area.y, std::min(y0, std::max(area.y, area.y + area.height - kHeight)));

    wv::WindowOptions options;
    options.title = "Sign in to your Halvenor account";
    options.width = kWidth;
    options.height = kHeight;
    options.decorated = true;
    options.hidden = d.options.hidden;
    options.transientFor = d.window.get();
    state->window = std::make_unique<wv::Window>(options);
    state->window->onDraw = [](cairo_t* cr, int, int) {
        setSourceRgb(cr, kBackground);
        cairo_paint(cr);
    };
    // Its close button: the request ends with "cancelled" (on the loop, outside the toolkit's
    // handler of the window being closed).
    state->window->onCloseRequest = [this, id] { postSignInResult(id, "", "cancelled"); };
    state->window->moveTo(x, y);
    state->window->show();
    if (!d.options.hidden) state->window->present();

    // A private context for each sign-in: nothing of one sign-in reaches the next.
    state->context = std::make_unique<wv::WebContext>(wv::ContextOptions{});
    // Neither the bridge script nor a message handler is set, so this view is not given the
    // launcher page's channel to onMessage.
    wv::ViewOptions viewOptions;
    viewOptions.developerTools = d.options.devtools;
    viewOptions.scriptDialogs = true;
    viewOptions.background = kBackground;
    state->view = std::make_unique<wv::WebView>(*state->context, viewOptions);
    // The redirect is copied into the handler because the request is freed when openSignIn
    // returns. A new window goes to the browser and is not compared with the redirect.
    state->view->onNavigation = [this, id, redirect = request->redirect](const wv::Navigation& navigation) {
        if (navigation.newWindow) {
            if (!navigation.uri.empty()) openInBrowser(navigation.uri);
            return false;
        }
        switch (signInNavigation(navigation.uri, redirect)) {
        case SignInStep::Redirect:
            // The redirect address itself is never loaded; the caller reads it.
            postSignInResult(id, navigation.uri, "");
            return false;
        case SignInStep::Proceed: return true;
        case SignInStep::Cancel: return false;
        }
        return false;
    };
    // Certificates are always checked. The one exception is for a sign-in service stand-in on
    // this machine: a certificate of 127.0.0.1 issued by the extra authority of the test setting.
    state->view->onCertificateError = [context = state->context.get(), allowed = std::set<std::string>()](
                                          const std::string&, const std::string& pem, const std::string& host) mutable {
        // The host must be spelled exactly so; "localhost" is refused. The setting must name a
        // file that can be read, and it is read again at each failure.
        const std::optional<fs::path> authorityFile = drovik::platform::extraCaFile();
        std::string authority;
        if (host != "127.0.0.1" || !authorityFile || !readFile(*authorityFile, authority)) return false;
        // Allowed once; the same certificate failing again is refused.
        if (allowed.count(pem) || !wv::certificateIssuedBy(pem, authority, host)) return false;
        // The set lives in this handler, so each sign-in starts with an empty one.
        allowed.insert(pem);
        // The exception is entered in this sign-in's private context and ends with it; the page's
        // context is not touched.
        context->allowCertificate(pem, host);
        return true;
    };
    state->window->setView(*state->view);
    state->window->setCoverVisible(false);
    state->view->loadUri(request->url);
    // Stored last. Results reported by the handlers above are queued, so they are looked at after
    // this and find the id.
    d.signIn = std::move(state);
}

void WebHost::finishSignIn(const std::string& url, const std::string& error) {
    Impl& d = *impl_;
    if (!d.signIn) return;
    // Taken out of Impl first: a nested call finds no sign-in and returns, and done runs once,
    // with openSignInId already 0.
    std::unique_ptr<Impl::SignIn> state = std::move(d.signIn);
    if (state->view) state->view->stop();
    state->view.reset();
    state->context.reset();
    state->window.reset();
    // The window may be the one that is just ending, since its onDestroyed also comes through
    // here.
    if (d.window && d.window->alive() && !d.options.hidden) d.window->present();
    if (state->done) state->done(url, error);
}

wv::Window* WebHost::window() { return impl_->window.get(); }
wv::WebView* WebHost::pageView() { return impl_->view.get(); }
// This pointer and the next are valid only until that sign-in ends.
wv::Window* WebHost::signInWindow() { return impl_->signIn ? impl_->signIn->window.get() : nullptr; }
wv::WebView* WebHost::signInView() { return impl_->signIn ? impl_->signIn->view.get() : nullptr; }

void WebHost::showForeignPageForTest(const std::string& html, const std::string& baseUri) {
    Impl& d = *impl_;
    if (!d.view) return;
    // Set before the load, because pageNavigation compares the address with it and would otherwise
    // refuse the page.
    d.foreignPage = baseUri;
    d.view->loadHtml(html, baseUri);
}

}  // namespace launcher

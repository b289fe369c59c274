/*
 * Shows GTK windows that hold WebKit web views, and supplies the main loop, call queue and timers
 * they run on. initialize comes before the rest. A Window starts with a drawn cover as its main
 * child; setView puts a WebView in that place and lifts the cover above it. Signal handlers find
 * the owning object through the State passed as their data and call the callbacks set on it, and
 * the destructors disconnect them before that State goes. Loop, timers and queue share the default
 * main context, and UiQueue::post brings calls there from other threads.
 */
#include "platform/webview/webview.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include <cairo.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/utf8.h"
#include "platform/png_writer.h"

namespace drovik::platform::webview {
namespace {

// A GLib string that frees itself.
struct OwnedText {
    // Must come from GLib's allocator, since the destructor releases it with g_free, which accepts
    // null. A copy of the struct would free the same pointer a second time, so it is filled in
    // place.
    gchar* text = nullptr;
    ~OwnedText() { g_free(text); }
    std::string str() const { return text ? text : ""; }
};

// Splits 0xRRGGBB into fractions of 255 and ignores the top byte: 0x336699 has the bytes 51, 102
// and 153 and gives 0.2, 0.4 and 0.6. The result is opaque whatever the input.
GdkRGBA rgba(uint32_t rgb) {
    GdkRGBA colour;
    colour.red = ((rgb >> 16) & 0xFF) / 255.0;
    colour.green = ((rgb >> 8) & 0xFF) / 255.0;
    colour.blue = (rgb & 0xFF) / 255.0;
    colour.alpha = 1.0;
    return colour;
}

}  // namespace

// ---- start-up and the loop ----

bool initialize() {
    // The static runs the lambda on the first call; later calls return that first result, so a
    // failed start is not tried again. The variable is set before GTK and WebKit start, and the
    // final 0 leaves a value already in the environment as it is.
    static const bool ready = [] {
        // The DMA-BUF renderer needs a render node and a compositor that takes its buffers; the
        // shared-memory path works on every X display, Xvfb with Mesa's software GL included.
        ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

// Passing nullptr picks the default main context, the one that the queue's source and the
// scheduled calls are attached to. A loop on another context would not dispatch them.
struct MainLoop::State {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ~State() { g_main_loop_unref(loop); }
};

MainLoop::MainLoop() : state_(std::make_unique<State>()) {}
MainLoop::~MainLoop() = default;
void MainLoop::run() { g_main_loop_run(state_->loop); }
void MainLoop::quit() { g_main_loop_quit(state_->loop); }
bool MainLoop::running() const { return g_main_loop_is_running(state_->loop); }

// Between checks the loop sleeps until one of its sources is ready or 4 ms have passed (a
// condition may also be met by another thread, which wakes no source): a sleep of 1 ms whatever
// came woke the thread a thousand times a second.
bool iterateUntil(const std::function<bool()>& ready, int timeoutMs) {
    // Kept in microseconds on the monotonic clock, so setting the system time neither shortens nor
    // lengthens the wait. The widening to gint64 comes before the multiplication, which would
    // overflow an int from about 2147 seconds on.
    const gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
    for (;;) {
        // Takes what is pending without blocking, but at most 100 turns: a source that is ready
        // again at once would otherwise keep the loop from ever reaching the condition and the
        // deadline.
        for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
        // Asked before the deadline is looked at, so a timeout of 0 still handles pending events
        // and tests the condition once.
        if (ready()) return true;
        const gint64 now = g_get_monotonic_time();
        if (now >= deadline) return false;
        // Rounded up to whole milliseconds and capped at 4: with 2500 us left, (2500 + 999) / 1000
        // is 3 ms, and with 10000 us left it is 10, cut to 4. Rounding down would turn the last
        // fraction of a millisecond into naps of 0 and a busy loop.
        GSource* nap = g_timeout_source_new(static_cast<guint>(std::min<gint64>(4, (deadline - now + 999) / 1000)));
        g_source_set_callback(nap, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(nap, nullptr);
        // Blocks until some source is ready; the nap guarantees that one will be, even if nothing
        // else happens.
        g_main_context_iteration(nullptr, TRUE);
        // If another source ended the wait, the nap is still attached and would pile up with those
        // of later rounds. After it has fired, destroying it again does nothing.
        g_source_destroy(nap);
        g_source_unref(nap);
    }
}

// One source of the UI thread's loop drains the queue: ready whenever calls wait, woken by post.
struct UiQueue::State {
    // Guards `calls` alone. The context and source are set in the constructor and stay the same
    // until the destructor, so post may read the context without holding it.
    std::mutex lock;
    std::deque<std::function<void()>> calls;
    GMainContext* context = nullptr;
    GSource* source = nullptr;

    // Takes the lock itself, so it must not be called by code that already holds it: the mutex is
    // not recursive.
    bool waiting() {
        std::lock_guard<std::mutex> hold(lock);
        return !calls.empty();
    }
};

namespace {

// GLib allocates the whole struct from the size given to g_source_new and passes it around as a
// GSource pointer. The casts back work because `base` is the first member. `state` is a plain
// pointer that keeps nothing alive.
struct QueueSource {
    GSource base;
    UiQueue::State* state;
};

// Called before the loop polls. The timeout of -1 sets no limit on the sleep, so an empty queue
// costs no wake-ups and post has to end the sleep itself.
gboolean queuePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<QueueSource*>(source)->state->waiting();
}

// Asked again after the poll, since a call may have been posted while the loop slept.
gboolean queueCheck(GSource* source) { return reinterpret_cast<QueueSource*>(source)->state->waiting(); }

// Swaps the queue out under the lock and runs the calls without it, so a call may post again
// without deadlock. A call that keeps posting itself cannot hold the loop either, as its next turn
// comes after other sources had theirs. The state is not touched once the calls start.
gboolean queueDispatch(GSource* source, GSourceFunc, gpointer) {
    UiQueue::State* state = reinterpret_cast<QueueSource*>(source)->state;
    // The calls waiting now, in order; calls they post run on the next turn.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        batch.swap(state->calls);
    }
    for (auto& call : batch)
        if (call) call();
    // Keeps the source attached for later posts; removing it here would leave the queue dead after
    // its first batch.
    return G_SOURCE_CONTINUE;
}

// The first three entries are prepare, check and dispatch. No finalizer is needed, because the
// source does not own the state it points to.
GSourceFuncs queueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

}  // namespace

// Attaches the source to the default context, so posted calls run on whichever thread runs that
// context, not on the one that posts.
UiQueue::UiQueue() : state_(std::make_shared<State>()) {
    state_->context = g_main_context_ref(g_main_context_default());
    state_->source = g_source_new(&queueFuncs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(state_->source)->state = state_.get();
    g_source_attach(state_->source, state_->context);
}

// Destroying the source comes first: it detaches it from the context, so the loop no longer asks a
// state that is about to go. Calls still waiting are dropped without being run.
UiQueue::~UiQueue() {
    g_source_destroy(state_->source);
    g_source_unref(state_->source);
    g_main_context_unref(state_->context);
}

// Callable from any thread while the queue exists. Calls run in the order in which they entered
// the deque.
void UiQueue::post(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->calls.push_back(std::move(call));
    }
    // The loop may be asleep in a poll without limit and would not notice the new entry. The
    // wake-up is remembered if the loop is not polling at this moment, so none is lost between its
    // check and its sleep.
    g_main_context_wakeup(state_->context);
}

namespace {

// Runs the call but does not delete it: returning G_SOURCE_REMOVE makes GLib drop the source and
// then call freeScheduled. Deleting here as well would free it twice.
gboolean runScheduled(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes, whether the call has run or was cancelled, so the heap
// copy is released either way.
void freeScheduled(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// The call runs once, on the default context, not before the delay has passed. The returned id is
// above 0, which leaves 0 free to mean that nothing is scheduled.
unsigned scheduleOnce(unsigned milliseconds, std::function<void()> call) {
    return g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, runScheduled,
                              new std::function<void()>(std::move(call)), freeScheduled);
}

// Looks the id up first, because g_source_remove logs a critical message for an id that no longer
// exists. Cancelling a call that has already run and been removed therefore does nothing.
void cancelScheduled(unsigned id) {
    if (id == 0) return;
    if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
}

// Asks for more than the signature: verification must report no flag at all, so a wrong host name
// or a validity period that has not begun or has ended also gives false. PEM text that cannot be
// read, on either side, gives false too.
bool certificateIssuedBy(const std::string& certificatePem, const std::string& authorityPem, const std::string& host) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(certificatePem.c_str(), -1, &error);
    // The errors are dropped, since a null certificate already tells of the failure. Clearing also
    // resets the pointer to null, which the next GLib call requires.
    g_clear_error(&error);
    GTlsCertificate* authority = g_tls_certificate_new_from_pem(authorityPem.c_str(), -1, &error);
    g_clear_error(&error);
    bool issued = false;
    if (certificate && authority) {
        // The network address serves to carry the host name for the identity check; nothing
        // connects to port 443 here.
        GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        issued = g_tls_certificate_verify(certificate, identity, authority) == 0;
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(identity);
    }
    if (certificate) g_object_unref(certificate);
    if (authority) g_object_unref(authority);
    return issued;
}

// The part of the monitor at this point that panels and docks leave free, in GDK's logical pixels.
// Without a monitor there, the display's first one is used; without a display or any monitor the
// result is a default Rect.
Rect workArea(int x, int y) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

// In root coordinates, as gtk_window_begin_move_drag expects them. With no display or no pointer
// the result is (0, 0), which cannot be told from a pointer in the top left corner.
std::pair<int, int> pointerPosition() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {0, 0};
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
}

// ---- windows ----

struct Window::State {
    // The handlers receive the State and reach the callbacks through this pointer, so the Window
    // must stay at its address while they are connected.
    Window* owner = nullptr;
    GtkWidget* window = nullptr;  // our reference; null once destroyed
    GtkWidget* overlay = nullptr;
    GtkWidget* cover = nullptr;
    bool hidden = false;
    // What alive() reads. The widget pointer keeps its value and our reference until ~Window, so a
    // pointer that is not null does not mean that the window still exists.
    bool destroyed = false;
};

namespace {

// Returning TRUE keeps the window open, so a handler that agrees to the closing has to call
// destroy() itself. With FALSE the toolkit's default destroys it, and onWindowDestroyed follows.
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    Window* window = static_cast<Window::State*>(data)->owner;
    if (!window->onCloseRequest) return FALSE;  // the toolkit destroys it
    window->onCloseRequest();
    return TRUE;
}

// The size passed on is the widget's allocation in logical pixels, which may exceed the size asked
// for once the window has grown. TRUE ends the drawing here, with or without an onDraw callback.
gboolean onCoverDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    Window* window = static_cast<Window::State*>(data)->owner;
    if (window->onDraw)
        window->onDraw(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    return TRUE;
}

// Connected to "realize" because the GdkWindow that takes the shape does not exist before then.
void makeClickThrough(GtkWidget* widget, gpointer) {
    // An empty input shape: the pointer's events go to whatever lies below.
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), nothing, 0, 0);
    cairo_region_destroy(nothing);
}

// GTK may emit "destroy" more than once for a widget, so the flag lets the callback through a
// single time. It is set before the callback, which therefore already sees alive() as false.
void onWindowDestroyed(GtkWidget*, gpointer data) {
    auto* s = static_cast<Window::State*>(data);
    if (s->destroyed) return;
    s->destroyed = true;
    if (s->owner->onDestroyed) s->owner->onDestroyed();
}

}  // namespace

// Builds the window without showing it: the last line shows the contents, and the toplevel itself
// waits for show(). The State's address goes to the signal handlers, which works because it lives
// on the heap behind state_.
Window::Window(const WindowOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.owner = this;
    s.hidden = options.hidden;
    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns a new toplevel and drops it on destruction. This reference keeps the pointer valid
    // after that, until ~Window.
    g_object_ref(s.window);
    GtkWindow* w = GTK_WINDOW(s.window);
    gtk_window_set_title(w, options.title.c_str());
    gtk_window_set_decorated(w, options.decorated);
    gtk_window_set_resizable(w, options.resizable);
    if (options.transientFor && options.transientFor->alive())
        gtk_window_set_transient_for(w, GTK_WINDOW(options.transientFor->state_->window));
    // A hidden window is still mapped by show(), but takes no focus, appears in no taskbar or
    // pager and lets clicks through. Its opacity of 1/255, about 0.004, is the smallest step above
    // fully transparent in 8 bits.
    if (options.hidden) {
        gtk_window_set_accept_focus(w, FALSE);
        gtk_window_set_focus_on_map(w, FALSE);
        gtk_window_set_skip_taskbar_hint(w, TRUE);
        gtk_window_set_skip_pager_hint(w, TRUE);
        gtk_widget_set_opacity(s.window, 1.0 / 255.0);
        g_signal_connect(s.window, "realize", G_CALLBACK(makeClickThrough), nullptr);
    }
    s.overlay = gtk_overlay_new();
    // A size request is a minimum, so the user cannot shrink a resizable window below these
    // options. A window that cannot be resized takes its size from it.
    gtk_widget_set_size_request(s.overlay, options.width, options.height);
    gtk_container_add(GTK_CONTAINER(s.window), s.overlay);
    s.cover = gtk_drawing_area_new();
    g_object_ref(s.cover);  // it moves between layers and may outlive the window's destruction
    gtk_widget_set_size_request(s.cover, options.width, options.height);
    // Until setView, the cover is the overlay's main child and fills the window alone.
    gtk_container_add(GTK_CONTAINER(s.overlay), s.cover);
    g_signal_connect(s.cover, "draw", G_CALLBACK(onCoverDraw), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(onDeleteEvent), &s);
    g_signal_connect(s.window, "destroy", G_CALLBACK(onWindowDestroyed), &s);
    gtk_widget_show_all(s.overlay);
}

// The handlers are disconnected before the widget is destroyed, so deleting a Window that is still
// alive does not call onDestroyed. Our references go last, as the calls before them still use both
// widgets.
Window::~Window() {
    State& s = *state_;
    g_signal_handlers_disconnect_by_data(s.window, &s);
    g_signal_handlers_disconnect_by_data(s.cover, &s);
    if (!s.destroyed) gtk_widget_destroy(s.window);
    g_object_unref(s.cover);
    g_object_unref(s.window);
}

bool Window::alive() const { return !state_->destroyed; }

void Window::show() {
    if (!alive()) return;
    gtk_widget_show(state_->window);
}

void Window::moveTo(int x, int y) {
    if (alive()) gtk_window_move(GTK_WINDOW(state_->window), x, y);
}

// The outer rectangle with the window manager's decorations. Before the window is realized there
// is no GdkWindow to ask, so the client rectangle stands in.
Rect Window::frame() const {
    GdkWindow* gdk = alive() ? gtk_widget_get_window(state_->window) : nullptr;
    if (!gdk) return client();
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    return {r.x, r.y, r.width, r.height};
}

// The size here is that of the contents, without decorations. A destroyed window gives a default
// Rect, and so does frame(), which falls back to this method.
Rect Window::client() const {
    if (!alive()) return {};
    Rect r;
    gtk_window_get_position(GTK_WINDOW(state_->window), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(state_->window), &r.width, &r.height);
    return r;
}

int Window::scale() const { return alive() ? gtk_widget_get_scale_factor(state_->window) : 1; }

// Once a view is set, hiding the cover reveals the page beneath it. The cover stays in the overlay
// and keeps its place for the next time.
void Window::setCoverVisible(bool visible) {
    if (!alive()) return;
    gtk_widget_set_visible(state_->cover, visible);
}

void Window::redraw() {
    if (alive()) gtk_widget_queue_draw(state_->window);
}

void Window::iconify() {
    if (alive()) gtk_window_iconify(GTK_WINDOW(state_->window));
}

void Window::deiconify() {
    if (alive()) gtk_window_deiconify(GTK_WINDOW(state_->window));
}

void Window::present() {
    if (alive()) gtk_window_present(GTK_WINDOW(state_->window));
}

bool Window::iconified() const {
    GdkWindow* gdk = alive() ? gtk_widget_get_window(state_->window) : nullptr;
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

// Hands the move to the window manager as a drag with button 1 from the pointer's position. The
// time is that of the event being handled, so the call belongs in a button press handler; outside
// one GTK gives GDK_CURRENT_TIME.
void Window::beginMoveDrag() {
    if (!alive()) return;
    const auto [x, y] = pointerPosition();
    gtk_window_begin_move_drag(GTK_WINDOW(state_->window), 1, x, y, gtk_get_current_event_time());
}

// Goes the way of the user's close button through "delete-event", so onCloseRequest can keep the
// window open. destroy() asks nobody.
void Window::close() {
    if (alive()) gtk_window_close(GTK_WINDOW(state_->window));
}

// Runs onWindowDestroyed before it returns, so alive() is false and onDestroyed has been called by
// then. The Window object itself remains and its methods fall back to doing nothing or to
// defaults.
void Window::destroy() {
    if (alive()) gtk_widget_destroy(state_->window);
}

// 0, which is no valid X window id, stands for a destroyed window, one not yet realized or a
// display that is not X11.
unsigned long Window::nativeId() const {
    GdkWindow* gdk = alive() ? gtk_widget_get_window(state_->window) : nullptr;
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return gdk_x11_window_get_xid(gdk);
}

// ---- web contexts ----

struct WebContext::State {
    WebKitWebContext* context = nullptr;
    // Looked up anew for each request, which lets registerScheme replace a handler after WebKit
    // has been told of the scheme.
    std::map<std::string, std::function<SchemeResponse(const std::string&)>> schemes;
};

namespace {

// Answers one request from the handler's SchemeResponse, all within this call. A scheme without an
// entry is answered with a default SchemeResponse, so the request is finished in either case and
// the page does not wait for ever.
void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<WebContext::State*>(data);
    const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    SchemeResponse answer;
    if (auto it = state->schemes.find(scheme); it != state->schemes.end()) answer = it->second(uri);
    GInputStream* body = g_memory_input_stream_new();
    // The stream gets the handler's bytes without a copy and without a function to free them. They
    // must stay valid and unchanged until WebKit has read the stream, which may be after this
    // function has returned.
    if (answer.body && answer.size > 0)
        g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(body), answer.body, static_cast<gssize>(answer.size),
                                       nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(answer.size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
    if (!answer.contentType.empty()) webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending instead of replacing lets the same header name occur several times.
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

}  // namespace

// An empty data folder gives a context that stores nothing on disk. Otherwise the site data lies
// in the folder and the cache in its subfolder "cache". The context holds its own reference to the
// manager, so ours is dropped at once.
WebContext::WebContext(const ContextOptions& options) : state_(std::make_unique<State>()) {
    if (options.dataFolder.empty()) {
        state_->context = webkit_web_context_new_ephemeral();
    } else {
        const std::string data = options.dataFolder.string();
        const std::string cache = (options.dataFolder / "cache").string();
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        state_->context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    }
    // The model that caches least, at the price of loading again what a browser would have kept.
    webkit_web_context_set_cache_model(state_->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // WebKit reads the list up to its null entry.
    const gchar* languages[] = {options.language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(state_->context, languages);
}

WebContext::~WebContext() { g_object_unref(state_->context); }

void WebContext::registerScheme(const std::string& scheme, std::function<SchemeResponse(const std::string&)> handler) {
    // Taken before the assignment, which would make every scheme look known. WebKit accepts a
    // scheme once per context, so a second call just swaps the handler.
    const bool known = state_->schemes.count(scheme) != 0;
    state_->schemes[scheme] = std::move(handler);
    if (known) return;
    // WebKit keeps the plain state pointer for later requests, so this WebContext must outlive the
    // views that load from the scheme.
    webkit_web_context_register_uri_scheme(state_->context, scheme.c_str(), serveScheme, state_.get(), nullptr);
    // Without this, pages that came over HTTPS would have resources of this scheme blocked as
    // mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(state_->context),
                                                          scheme.c_str());
}

// The exception covers this one certificate on this one host; another certificate there is checked
// as usual. PEM text that cannot be read adds no exception and is not reported.
void WebContext::allowCertificate(const std::string& certificatePem, const std::string& host) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(certificatePem.c_str(), -1, &error);
    if (!certificate) {
        g_clear_error(&error);
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(state_->context, certificate, host.c_str());
    g_object_unref(certificate);
}

// ---- web views ----

struct WebView::State {
    WebView* owner = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Shared by the view's asynchronous calls, so the destructor can cancel them together.
    GCancellable* cancel = g_cancellable_new();
    // Copied into each Pending, so the flag outlives the view. A completion that arrives after the
    // view has gone reads false and leaves the callback alone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // A copy, since the signal handlers read it long after the constructor's argument may have
    // gone.
    ViewOptions options;
};

namespace {

// Decides navigations and new windows and leaves other decisions, such as those on responses, to
// WebKit by returning FALSE. Without an onNavigation callback, a navigation in place is allowed
// and a new window refused. A request without an address is passed on as an empty string.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebView* view = static_cast<WebView::State*>(data)->owner;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    Navigation navigation{uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION};
    const bool allowed = view->onNavigation ? view->onNavigation(navigation) : !navigation.newWindow;
    if (allowed) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open asks for a view of its own without a policy decision: the same question as a link
// with a target, and never a second view.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    WebView* view = static_cast<WebView::State*>(data)->owner;
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The answer is not used, because null is returned in any case. A callback that wants the
    // address opened has to see to that itself, for example with loadUri.
    if (view->onNavigation) view->onNavigation(Navigation{uri ? uri : "", true});
    return nullptr;
}

// WebKit also reports a load as finished after it has failed, so onLoaded says that loading is
// over, not that the page arrived.
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    WebView* view = static_cast<WebView::State*>(data)->owner;
    if (event == WEBKIT_LOAD_FINISHED && view->onLoaded) view->onLoaded();
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    return !static_cast<WebView::State*>(data)->options.developerTools;  // TRUE: no menu
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
    return !static_cast<WebView::State*>(data)->options.scriptDialogs;  // TRUE: answered with defaults, not shown
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    return !static_cast<WebView::State*>(data)->options.errorPages;  // TRUE: no error page
}

// Puts the certificate, as PEM text, and the host without its port before onCertificateError.
// FALSE leaves the load failed, as does having no callback. After a yes the address is loaded
// again, which succeeds only if the certificate has been allowed for the host by then, as
// WebContext::allowCertificate does.
gboolean onTlsError(WebKitWebView* web, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    WebView* view = static_cast<WebView::State*>(data)->owner;
    if (!view->onCertificateError || !uri || !certificate) return FALSE;
    OwnedText pem;
    g_object_get(certificate, "certificate-pem", &pem.text, nullptr);
    std::string host;
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
        if (const char* h = g_uri_get_host(parsed)) host = h;
        g_uri_unref(parsed);
    }
    const std::string address = uri;
    if (!view->onCertificateError(address, pem.str(), host)) return FALSE;
    webkit_web_view_load_uri(web, address.c_str());
    return TRUE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* s = static_cast<WebView::State*>(data);
    // Ended by our own request (the view going away): no failure.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (s->owner->onProcessFailed) s->owner->onProcessFailed(ProcessFailure::Exited);
}

// The property's signal comes for both directions of change, so the return to a responsive state
// is filtered out here.
void onResponsiveChanged(GObject* object, GParamSpec*, gpointer data) {
    auto* s = static_cast<WebView::State*>(data);
    if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(object))) return;
    if (s->owner->onProcessFailed) s->owner->onProcessFailed(ProcessFailure::Unresponsive);
}

// Anything but a string arrives as nullopt, so the receiver can tell a message of the wrong type
// from an empty string. The value belongs to `result` and is not released here, unlike the one in
// scriptDone.
void scriptMessageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* s = static_cast<WebView::State*>(data);
    if (!s->owner->onScriptMessage) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) {
        s->owner->onScriptMessage(std::nullopt);
        return;
    }
    OwnedText text;
    text.text = jsc_value_to_string(value);
    s->owner->onScriptMessage(text.str());
}

// What an asynchronous call keeps until it completes; `alive` tells whether the view still exists.
struct Pending {
    std::shared_ptr<bool> alive;
    std::function<void(const std::string&)> script;
    std::function<void(bool)> snapshot;
    std::filesystem::path file;
};

// Takes ownership of the Pending first, so it is freed on each path, cancellation included. The
// result goes through JavaScript's own conversion: 1 + 1 arrives as "2" and undefined as
// "undefined". A script that throws or is cancelled has no value and yields an empty string, the
// same as one that returns "".
void scriptDone(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    std::string text;
    if (value) {
        OwnedText s;
        s.text = jsc_value_to_string(value);
        text = s.str();
        g_object_unref(value);
    }
    g_clear_error(&error);
    if (*pending->alive && pending->script) pending->script(text);
}

// An 8-bit RGBA PNG of an image surface (whatever its format), alpha un-premultiplied. The pixel
// buffer stays for the next capture: fresh pages of several megabytes for each one cost more than
// the packing.
bool writeRgbaPng(cairo_surface_t* surface, const std::filesystem::path& file) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0) return false;
    cairo_surface_t* argb = surface;
    // Other formats are painted onto an ARGB32 surface first, so the loop below has one pixel
    // layout to read. The SOURCE operator copies the pixels with their alpha instead of blending
    // them.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Cairo may still hold drawing back; the pixels may be read directly only after a flush.
    cairo_surface_flush(argb);
    const unsigned char* data = cairo_image_surface_get_data(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    // One buffer per thread, as large as the biggest capture so far; resize gives no memory back.
    thread_local std::vector<uint8_t> rgba;
    rgba.resize(static_cast<size_t>(width) * 4 * height);
    uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        // Rows start `stride` bytes apart, which may be more than width * 4, while the output is
        // packed without gaps. Reading whole 32-bit words makes the shifts below right on either
        // byte order, as cairo stores ARGB32 in the machine's own.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, out += 4) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Cairo stores colours multiplied by alpha, PNG wants them plain. With v = 64 and a =
            // 128 this is (64 * 255 + 64) / 128 = 128; a / 2 rounds to nearest, and at a = 255 v
            // comes out unchanged. Alpha 0 would divide by zero and gives 0. The result fits a
            // byte because a premultiplied v is at most a.
            const auto channel = [a](unsigned v) { return static_cast<uint8_t>(a ? (v * 255 + a / 2) / a : 0); };
            out[0] = channel((p >> 16) & 0xFF);
            out[1] = channel((p >> 8) & 0xFF);
            out[2] = channel(p & 0xFF);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    // Releases the converted copy if one was made; the surface passed in stays the caller's.
    if (argb != surface) cairo_surface_destroy(argb);
    return drovik::platform::writePngFile(file, width, height, rgba.data());
}

// Packs and writes the PNG within this call, so the loop stands still meanwhile. The callback gets
// false if either the capture or the writing failed, and is not called once the view has gone.
void snapshotDone(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
    g_clear_error(&error);
    bool written = false;
    if (surface) {
        written = writeRgbaPng(surface, pending->file);
        cairo_surface_destroy(surface);
    }
    if (*pending->alive && pending->snapshot) pending->snapshot(written);
}

}  // namespace

WebView::WebView(WebContext& context, const ViewOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.owner = this;
    s.options = options;
    // The script and the message handler are added before the view is created with this manager,
    // so they are there for its first page.
    s.content = webkit_user_content_manager_new();
    if (!options.userScript.empty()) {
        // With a scriptOrigin the script is limited to pages that match this pattern; an empty one
        // passes null, which means all pages. It runs in the top frame alone, before the page's
        // own scripts.
        const gchar* allowed[] = {options.scriptOrigin.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(
            options.userScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            options.scriptOrigin.empty() ? nullptr : allowed, nullptr);
        webkit_user_content_manager_add_script(s.content, script);
        webkit_user_script_unref(script);
    }
    if (!options.messageHandler.empty()) {
        const std::string signal = "script-message-received::" + options.messageHandler;
        // Connected before the handler is registered, so no message can come in between and be
        // lost. The handler's name is the signal's detail, so messages to other names do not
        // arrive here.
        g_signal_connect(s.content, signal.c_str(), G_CALLBACK(scriptMessageReceived), &s);
        webkit_user_content_manager_register_script_message_handler(s.content, options.messageHandler.c_str());
    }
    // The context and the content manager can be given only at construction.
    s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.state_->context,
                                          "user-content-manager", s.content, nullptr));
    // A new widget has a floating reference; sinking it makes the reference ours, so the view
    // survives being taken out of a container.
    g_object_ref_sink(s.view);
    WebKitSettings* settings = webkit_web_view_get_settings(s.view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // window.open reaches the navigation handler as a new-window request, which decides.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, options.developerTools);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    const GdkRGBA background = rgba(options.background);
    webkit_web_view_set_background_color(s.view, &background);
    g_signal_connect(s.view, "decide-policy", G_CALLBACK(onDecidePolicy), &s);
    g_signal_connect(s.view, "create", G_CALLBACK(onCreate), &s);
    g_signal_connect(s.view, "load-changed", G_CALLBACK(onLoadChanged), &s);
    g_signal_connect(s.view, "context-menu", G_CALLBACK(onContextMenu), &s);
    g_signal_connect(s.view, "script-dialog", G_CALLBACK(onScriptDialog), &s);
    g_signal_connect(s.view, "load-failed", G_CALLBACK(onLoadFailed), &s);
    g_signal_connect(s.view, "load-failed-with-tls-errors", G_CALLBACK(onTlsError), &s);
    g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &s);
    g_signal_connect(s.view, "notify::is-web-process-responsive", G_CALLBACK(onResponsiveChanged), &s);
}

// The flag is cleared before the cancelling, since cancelled calls may complete on a later turn of
// the loop, when this object no longer exists. The handlers are disconnected before the widget is
// taken apart, so nothing in the teardown reaches the callbacks.
WebView::~WebView() {
    State& s = *state_;
    *s.alive = false;
    g_cancellable_cancel(s.cancel);
    g_signal_handlers_disconnect_by_data(s.view, &s);
    g_signal_handlers_disconnect_by_data(s.content, &s);
    if (!s.options.messageHandler.empty())
        webkit_user_content_manager_unregister_script_message_handler(s.content, s.options.messageHandler.c_str());
    // Out of its window first, so the window holds no reference to a view being dropped.
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(s.view)))
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(s.view));
    gtk_widget_destroy(GTK_WIDGET(s.view));
    g_object_unref(s.view);
    g_object_unref(s.content);
    g_object_unref(s.cancel);
}

// Expects the cover to be the overlay's main child still, so it is called once per window: the
// overlay has room for one main child. The view keeps its own reference, so the WebView stays the
// owner of its widget.
void Window::setView(WebView& view) {
    if (!alive()) return;
    GtkWidget* widget = GTK_WIDGET(view.state_->view);
    // The cover moves from the overlay's main child to the layer above the view.
    g_object_ref(state_->cover);
    gtk_container_remove(GTK_CONTAINER(state_->overlay), state_->cover);
    gtk_container_add(GTK_CONTAINER(state_->overlay), widget);
    gtk_overlay_add_overlay(GTK_OVERLAY(state_->overlay), state_->cover);
    g_object_unref(state_->cover);
    gtk_widget_show(widget);
}

void WebView::loadUri(const std::string& uri) { webkit_web_view_load_uri(state_->view, uri.c_str()); }

void WebView::loadHtml(const std::string& html, const std::string& baseUri) {
    webkit_web_view_load_html(state_->view, html.c_str(), baseUri.c_str());
}

void WebView::reload() { webkit_web_view_reload(state_->view); }

void WebView::stop() { webkit_web_view_stop_loading(state_->view); }

// Empty as long as nothing has been loaded, when WebKit has no address to give.
std::string WebView::uri() const {
    const char* uri = webkit_web_view_get_uri(state_->view);
    return uri ? uri : "";
}

bool WebView::loading() const { return webkit_web_view_is_loading(state_->view); }

// `body` is the body of a JavaScript function and `value` reaches it as the argument called
// `name`. The value is never pasted into source text, so quotes and line breaks in it need no
// escaping. No completion function is passed, so results and exceptions are dropped.
void WebView::callFunction(const std::string& body, const std::string& name, const std::string& value) {
    // GVariant strings are UTF-8 without zero bytes.
    std::string text = lossyUtf8(value);
    // The C string below would end at the first zero byte: without this, a value of a, zero byte,
    // b would arrive as "a" instead of "ab".
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // The new string's reference is floating and is taken by the dictionary, and the finished
    // dictionary's by the call below, so nothing is released here.
    g_variant_dict_insert_value(&arguments, name.c_str(), g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(state_->view, body.c_str(), static_cast<gssize>(body.size()),
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, state_->cancel,
                                                   nullptr, nullptr);
}

// scriptDone frees the Pending when the call completes. `done` may be empty and runs from the
// loop, never before this method returns.
void WebView::runScript(const std::string& script, std::function<void(const std::string&)> done) {
    auto* pending = new Pending{state_->alive, std::move(done), {}, {}};
    webkit_web_view_evaluate_javascript(state_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, state_->cancel, scriptDone, pending);
}

// Captures the part of the page visible in the view, not its full length.
void WebView::snapshotPng(const std::filesystem::path& file, std::function<void(bool)> done) {
    auto* pending = new Pending{state_->alive, {}, std::move(done), file};
    webkit_web_view_get_snapshot(state_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 state_->cancel, snapshotDone, pending);
}

// The setting has the opposite sense, hence the swap. It applies to the whole application, and
// WebKit passes it to pages as prefers-reduced-motion.
void setReducedMotion(bool reduced) {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", reduced ? FALSE : TRUE, nullptr);
}

namespace {

// Hands a synthesised event to the toolkit as if it came from the display.
void deliver(GdkEvent* event) {
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

// Makes GTK treat the window as focused without asking the window manager. It needs a realized
// toplevel and otherwise does nothing.
void WebView::focusForInput() {
    GtkWidget* widget = GTK_WIDGET(state_->view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_get_realized(top)) return;
    // From now on the window stays the active one, whichever window of the display takes the
    // focus later (a test beside this one, say): its loss of focus is not passed on.
    if (!g_object_get_data(G_OBJECT(top), "drovik-keeps-focus")) {
        g_object_set_data(G_OBJECT(top), "drovik-keeps-focus", GINT_TO_POINTER(1));
        gdk_window_add_filter(
            gtk_widget_get_window(top),
            +[](GdkXEvent* native, GdkEvent*, gpointer) {
                const XEvent* event = static_cast<XEvent*>(native);
                // The core event and the input extension's (GDK reads the latter).
                const bool out = event->type == FocusOut ||
                                 (event->type == GenericEvent && (event->xcookie.evtype == XI_FocusOut || event->xcookie.evtype == XI_Leave));
                return out ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
            },
            nullptr);
    }
    // The toplevel is told that it has the focus before the view grabs it.
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gdk_event_set_device(focus, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(top))));
    deliver(focus);
    gtk_widget_grab_focus(widget);
}

// Sends a press and a release, and returns true once both are delivered, whether or not the page
// reacts. The name is GDK's, such as "Return" or "a"; an unknown name or an unrealized window
// gives false. `shift` sets just the modifier, so a capital letter also needs its own name, "A".
bool WebView::pressKey(const std::string& keyName, bool shift) {
    GtkWidget* widget = GTK_WIDGET(state_->view);
    // Key events come to the toplevel, which hands them to its focus widget.
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    const guint keyval = gdk_keyval_from_name(keyName.c_str());
    if (!window || keyval == GDK_KEY_VoidSymbol) return false;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    // Takes the first key that produces the symbol. If the keyboard layout has none, the code
    // stays 0 and the events still carry the symbol.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    const auto send = [&](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = shift ? GDK_SHIFT_MASK : 0;
        event->key.keyval = keyval;
        event->key.hardware_keycode = code;
        gdk_event_set_device(event, keyboard);
        deliver(event);
    };
    send(GDK_KEY_PRESS);
    send(GDK_KEY_RELEASE);
    return true;
}

// The position is relative to the view's window, in logical pixels. A view that is not realized
// has no window, and the click is dropped without notice.
void WebView::clickAt(int x, int y) {
    GtkWidget* widget = GTK_WIDGET(state_->view);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    const auto send = [&](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        // Times far apart, so that no two clicks count as a double click.
        event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000) + (type == GDK_BUTTON_RELEASE ? 1 : 0);
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        // An event's state describes the moment before it: no button is down at the press, and
        // button 1 is at the release.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        gdk_event_set_device(event, pointer);
        deliver(event);
    };
    send(GDK_BUTTON_PRESS);
    send(GDK_BUTTON_RELEASE);
}

}  // namespace drovik::platform::webview

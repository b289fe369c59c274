/*
 * Decides from addresses alone what the launcher's web views may load: which requests get the
 * built-in page and its headers, and whether a sign-in goes on, is refused or has reached its
 * redirect. It also holds the script that gives the page its message channel. The functions keep
 * no state between calls.
 */
#include "launcher/web_rules.h"

#include <algorithm>

namespace launcher {

namespace {

// The closing slash matters: it keeps a longer host such as "app.other" from matching, and
// pageResponse uses it as the first character of the path.
constexpr std::string_view kPrefix = "drovik-launcher://app/";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view pageOriginPrefix() { return kPrefix; }
std::string pageFilter() { return std::string(kPrefix) + "*"; }
std::string pageAddress() { return std::string(kPrefix) + "index.html"; }

const char* const kPageHeaders =
    "Content-Type: text/html; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src data:; font-src data:; base-uri 'none'; form-action 'none'";

PageResponse pageResponse(std::string_view uri, ByteSpan page) {
    // The path starts at the "/" that ends the prefix.
    std::string_view path = "/";
    if (uri.size() >= kPrefix.size()) path = uri.substr(kPrefix.size() - 1);
    path = path.substr(0, path.find_first_of("?#"));
    PageResponse response;
    if ((path == "/" || path == "/index.html") && !page.empty()) {
        response.status = 200;
        response.reason = "OK";
        response.headers = kPageHeaders;
        response.body = page;
    }
    return response;
}

const char* const kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.drovikLauncher;
  const target = new EventTarget();
  const webview = Object.freeze({
    postMessage: (message) => handler.postMessage(message),
    addEventListener: (type, listener, options) => target.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => target.removeEventListener(type, listener, options),
  });
  Object.defineProperty(window, 'chrome', { value: Object.freeze({ webview }) });
  Object.defineProperty(window, '__drovikLauncherDeliver', {
    value: (text) => { target.dispatchEvent(new MessageEvent('message', { data: text })); },
  });
})();
)JS";

SignInStep signInNavigation(std::string_view uri, std::string_view redirect) {
    if (uri.size() >= redirect.size() &&
        std::equal(redirect.begin(), redirect.end(), uri.begin(),
                   [](char a, char b) { return lowerAscii(a) == lowerAscii(b); }))
        return SignInStep::Redirect;
    if (uri.starts_with("https://") || uri == "about:blank") return SignInStep::Proceed;
    return SignInStep::Cancel;
}

}  // namespace launcher

#pragma once
// The rules of the launcher's page host that need no window: the page's private origin, how a
// request of that origin is answered, the page's bridge script and the sign-in window's watch
// for the redirect address.
#include <string>
#include <string_view>

#include "launcher/byte_span.h"

namespace launcher {

// The page is served under a private scheme of the launcher's web view, never the network.
inline constexpr std::string_view kPageScheme = "drovik-launcher";
// "drovik-launcher://app/": every address of the page begins with it.
std::string_view pageOriginPrefix();
// The pattern of the page's addresses ("drovik-launcher://app/*").
std::string pageFilter();
// The page's address, "drovik-launcher://app/index.html".
std::string pageAddress();

// The headers of the page, one per line, CR LF between them.
extern const char* const kPageHeaders;

// The answer to a request of the page's origin.
struct PageResponse {
    int status = 404;
    std::string reason = "Not Found";
    std::string headers;  // kPageHeaders for the page, empty otherwise
    ByteSpan body;        // the page, or nothing
};
// "/" and "/index.html" (any query or fragment after them) answer the page with 200 and the
// headers while there are page bytes; every other path, and those without page bytes, 404 with
// no body and no headers. The path is what follows the origin prefix's host ("/" for an address
// shorter than the prefix).
PageResponse pageResponse(std::string_view uri, ByteSpan page);

// The script run at document start in the page's top frame: it gives the page
// window.chrome.webview (postMessage of a text to the host, "message" events whose data is the
// host's text) over the web view's message handler kBridgeHandler, and the function through which
// the host hands its texts over (called with the text as the value kBridgeArgument).
extern const char* const kBridgeScript;
inline constexpr const char* kBridgeHandler = "drovikLauncher";
inline constexpr const char* kBridgeDeliver = "window.__drovikLauncherDeliver(text)";
inline constexpr const char* kBridgeArgument = "text";

// What the sign-in window does with a navigation: the redirect address (compared without regard
// to ASCII case over its whole length) ends the sign-in with the full address; other https
// addresses and "about:blank" proceed; everything else is cancelled.
enum class SignInStep { Redirect, Proceed, Cancel };
SignInStep signInNavigation(std::string_view uri, std::string_view redirect);

}  // namespace launcher

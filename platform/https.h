#pragma once
// HTTPS requests over libcurl, shared by the client's account and skin requests and the
// launcher's HTTP client. One call makes one request on a connection of its own and blocks until
// the answer is read, a time-out ends it or it fails; calls may run on several threads at once.
//
// TLS 1.2 or later. Trust: the peer's certificate and its host name are always checked against the system's
// authorities. For requests to 127.0.0.1 the extra authority of DROVIK_EXTRA_CA_FILE (see
// trust.h) is trusted as well, for stand-ins of the online services in tests; it only adds trust.
// The authorities are parsed once per process (again when the extra file changes) and shared.
// Proxies come from the environment as libcurl reads them (https_proxy, no_proxy...).
//
// Nothing here logs, and no failure text holds a header or a body: tokens and secrets passed in
// headers and bodies go no further than the wire.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::platform {

struct HttpHeader {
    std::string name;
    std::string value;  // without the white space around it
};

struct HttpRequest {
    std::string method = "GET";   // an upper-case token: "GET", "POST", "PUT", "DELETE"...
    std::string url;              // "https://host[:port]/path[?query]"; no other scheme is spoken
    std::vector<HttpHeader> headers;  // sent in order, after Host and User-Agent
    std::string userAgent = "Drovik";
    // Sent as the request body when not empty. A POST without a body sends "Content-Length: 0"
    // and no "Content-Type" (only the headers above name one).
    std::string body;
    long connectTimeoutMs = 5000;   // name resolution and connecting together
    // The request fails when sending or receiving stalls this long (no byte moved).
    long stallTimeoutMs = 8000;
    // Reading the body stops after the chunk that takes it past this many bytes; the answer
    // then counts as complete (`cut` tells).
    size_t bodyLimit = SIZE_MAX;
    // When set, the body's chunks go here instead of into `HttpResponse::body`; returning false
    // stops the reading (as `bodyLimit` does).
    std::function<bool(const uint8_t* data, size_t size)> onBody;
    // When set, called with each answer's status and headers once its header block is complete
    // (also those of redirects that are followed, whose bodies are skipped); returning false
    // stops the transfer (CURLE_WRITE_ERROR, with `cut`).
    std::function<bool(int status, const std::vector<HttpHeader>& headers)> onHeaders;
    // Redirects followed, to https addresses only; 0 follows none.
    long maxRedirects = 0;
    // When not empty, sent as "Accept-Encoding" and the answer decoded ("gzip, deflate").
    std::string acceptEncoding;
    // When either is above 0, a watchdog replaces `stallTimeoutMs`: once connected (the TLS
    // handshake done), the request fails with CURLE_OPERATION_TIMEDOUT when sending moves no byte
    // for `sendStallMs`, or when nothing is received for `receiveStallMs` once the request is sent.
    long sendStallMs = 0;
    long receiveStallMs = 0;
    // When set, polled during the transfer (at least once a second); false ends it with
    // CURLE_ABORTED_BY_CALLBACK.
    std::function<bool()> keepGoing;
};

struct HttpResponse {
    // 0 when an answer arrived; otherwise libcurl's code (CURLcode) of the failure, which
    // `error` names. A failure after the answer's header block (a broken or stalled body) keeps
    // the status and the body read so far, and the code here.
    int code = 0;
    // The answer's HTTP status (its final one, after any 1xx); 0 when no status line was read.
    int status = 0;
    std::vector<HttpHeader> headers;  // of the final answer, in order
    std::string body;
    bool cut = false;       // the reading stopped at `bodyLimit` or at `onBody`'s request
    bool complete = false;  // the whole header block of the answer was read
    // "" when an answer arrived; otherwise a short text of the failure (libcurl's own words for
    // its code), never holding the request's headers or body.
    std::string error;

    // The first header of that name (compared without regard to case).
    const HttpHeader* header(std::string_view name) const;
};

// Starts libcurl once per process; false (with libcurl's code in `code`) when it cannot start.
// `httpRequest` calls it.
bool startHttp(int* code = nullptr);

// Makes the request. A malformed address, a method that is no token, or a header name or value
// holding control characters fails at once with CURLE_URL_MALFORMAT (3) or
// CURLE_BAD_FUNCTION_ARGUMENT (43) before anything is sent.
HttpResponse httpRequest(const HttpRequest& request);

// A series of requests that keep their connections open between them (keep-alive): one libcurl
// handle, used by one thread at a time.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    // As httpRequest, on this session's connections.
    HttpResponse request(const HttpRequest& request);

private:
    void* easy_ = nullptr;
};

// True when `host` (a host name or address, with an optional ":port") may go into an address:
// letters, digits, ".", "-" and "_", or an IPv6 address in brackets, and a port of 1 to 65535.
bool validHostAndPort(std::string_view host);

}  // namespace drovik::platform

#pragma once
// The launcher's HTTP client: every network exchange of the launcher goes through one
// `HttpClient`. Calls block their thread until the answer is complete or has failed, never throw
// for network trouble, and may run on many threads at once; each thread keeps its own open
// connections (keep-alive), and no lock is held across a transfer.
//
// Only https addresses are spoken; TLS is always verified (the platform's HTTPS layer: the
// system's authorities, plus DROVIK_EXTRA_CA_FILE for 127.0.0.1). Redirects are followed (at
// most 10, to https only); an "Authorization" header never follows one to another host or port.
// Tokens, headers and bodies never reach the log or an error text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

// (name, value) pairs, each sent as one "name: value" line in list order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    int status = 0;       // the answer's HTTP status; 0 when no usable answer came
    std::string body;     // the answer's bytes; always empty after a download
    std::string error;    // empty whenever an answer came; else lower-case words saying why
};

// Bytes written so far and the total announced (0 when none was).
using DownloadProgress = std::function<void(uint64_t written, uint64_t total)>;

// What a download must be before it replaces its target: a digest (lower-case hexadecimal
// SHA-1 and/or SHA-256; empty: not checked) and a ceiling on its size (0: none). A download that
// fails its check answers its 2xx status with no file written.
struct DownloadCheck {
    std::string sha1;
    std::string sha256;
    uint64_t maxBytes = 0;
    // False: the file and its rename are not synced to the disk one by one; the caller makes a
    // whole batch durable at once (and must not trust what a crash before that left).
    bool sync = true;
};

// The most of an answer's body a request reads unless it is given a smaller bound.
inline constexpr size_t kMaxAnswerBytes = size_t{16} << 20;
// The bound of JSON answers that are a few KB by nature (the sign-in's tokens and profile): the
// JSON reader takes 10 to 40 times an answer's size in memory, so a service's 16 MiB answer would
// cost the launcher hundreds of MB.
inline constexpr size_t kSmallJsonAnswerBytes = size_t{1} << 20;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // One request; the answer's body is read whole for every status, at most `maxAnswerBytes`
    // of it once decoded (a larger one gives status 0 and "the answer was too large"; at most
    // kMaxAnswerBytes whatever is asked).
    virtual HttpResponse request(const std::string& method, const std::string& url, const HttpHeaders& headers,
                                 const std::string& body, size_t maxAnswerBytes = kMaxAnswerBytes) = 0;
    // A GET streamed into `file` through "<file>.part" (made new, never through a link), which is
    // renamed over the target only when the answer is a complete 2xx that passes `check`.
    // Nothing is written for another status. `cancel` (may be null) is read before every write.
    virtual HttpResponse download(const std::string& url, const std::filesystem::path& file,
                                  const DownloadProgress& progress, const std::atomic<bool>* cancel,
                                  const DownloadCheck& check = {}) = 0;

    HttpResponse get(const std::string& url, const HttpHeaders& headers = {}, size_t maxAnswerBytes = kMaxAnswerBytes) {
        return request("GET", url, headers, {}, maxAnswerBytes);
    }
    HttpResponse post(const std::string& url, const HttpHeaders& headers, const std::string& body,
                      size_t maxAnswerBytes = kMaxAnswerBytes) {
        return request("POST", url, headers, body, maxAnswerBytes);
    }

    // The launcher's end: every request and download of this client that is running ends within
    // about a second, and every later one at once, with status 0 and "cancelled". A service that
    // answers a byte now and then, or nothing, cannot keep a thread that the end waits for. It is
    // never undone.
    void stopAll() { stopped_ = true; }
    bool stopped() const { return stopped_.load(); }

private:
    std::atomic<bool> stopped_{false};
};

// While one lives, the requests that its thread makes (through any client) end within about a
// second of `flag` being set, with status 0 and "cancelled", as downloads given that flag do: a
// job's Cancel reaches the requests of the services' code it calls, which take no flag of their
// own. Scopes nest; a null flag cancels nothing.
class RequestCancel {
public:
    explicit RequestCancel(const std::atomic<bool>* flag);
    ~RequestCancel();
    RequestCancel(const RequestCancel&) = delete;
    RequestCancel& operator=(const RequestCancel&) = delete;
    // Whether the calling thread's innermost scope has its flag set.
    static bool requested();

private:
    const std::atomic<bool>* previous_;
};

// The limits of a client; tests shorten them.
struct HttpClientOptions {
    long connectTimeoutMs = 30000;   // name resolution and connecting
    long sendStallMs = 30000;        // sending moves no byte this long: the request fails
    long receiveStallMs = 60000;     // nothing received this long
    bool failToStart = false;        // act as a client whose network stack did not start
};

// The launcher's client ("DrovikLauncher/1.4.0" as its user agent). Never fails: without a
// network stack every call answers status 0 and "no network stack".
std::unique_ptr<HttpClient> makeHttpClient(const std::string& userAgent);
std::unique_ptr<HttpClient> makeHttpClient(const std::string& userAgent, const HttpClientOptions& options);

// How a transport failure (libcurl's code) is told and whether it is tried once more: a reset
// (sending or receiving failed, nothing received) and a failed secure connection are retried
// once; the texts are those of the last attempt.
struct HttpFailure {
    bool retry = false;
    std::string text;
};
HttpFailure httpFailure(int curlCode, std::string_view host);

// Percent-encoding of query values and form bodies: letters, digits and "-._~" stay, every other
// byte becomes "%XX" (upper-case digits).
std::string urlEncode(std::string_view text);
// "+" becomes a blank and "%XX" (either case) its byte; a "%" without two hexadecimal digits
// after it stays as it is.
std::string urlDecode(std::string_view text);
// urlEncode(key) "=" urlEncode(value), joined by "&".
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace launcher

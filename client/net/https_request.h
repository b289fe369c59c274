#pragma once
// The client's requests to the game's online services: one blocking HTTPS request, the same
// request repeated while the service says it is busy, and the player's sentence for a busy or
// failing answer. Every request announces that it accepts JSON and goes to a service's base
// address: the built-in host on port 443, or the address its setting names (tests point the
// settings at stand-ins on 127.0.0.1).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace drovik::net {

// The result of every request.
struct HttpsResponse {
    int32_t status = 0;          // the answer's HTTP status; 0 when no answer arrived
    std::string body;            // the body as received (at most about 1 MiB); empty without answer
    std::string error;           // "" when an answer arrived, else the transport failure text
    int32_t retryAfterSeconds = 0;  // a 429 or 503 answer's "Retry-After" in whole seconds, else 0
};

// Reading an answer's body stops after the chunk that takes it past this many bytes.
inline constexpr size_t kHttpsBodyLimit = size_t{1} << 20;

// The three services and the settings that move them.
enum class Service {
    Session,    // the session join and the skin profiles: DROVIK_SESSION_SERVICE
    Zuriredev,  // the profile and the chat keys: DROVIK_ZURIREDEV_SERVICES
    Textures,   // the skin textures: DROVIK_TEXTURE_SERVICE
};
// The service's base address: the setting's value, read at every call, when it is "https://"
// and a host with an optional port (a trailing "/" allowed); otherwise the built-in host.
std::string serviceAddress(Service service);
// The built-in host of a service.
const char* builtInServiceHost(Service service);

// One request: `host` is a base address ("https://host[:port]", or a bare host name for port
// 443) and `path` begins with "/". An empty token sends no "Authorization" header, an empty
// body no body and no "Content-Type". Method, host, path and token must be ASCII without control
// characters (else the request fails before anything is sent). Failures never throw: status 0
// and `error` "error N" (N: libcurl's code), or "WinHTTP cannot start (error N)" when the HTTP
// layer cannot start. The token and the body never appear in `error`.
HttpsResponse httpsRequest(const std::string& method, const std::string& host, const std::string& path,
                           const std::string& bearerToken, const std::string& jsonBody);

// How httpRequestWithRetry waits between tries: by default it sleeps (a wait woken early sleeps
// on for the time left); tests give a sleeper that only counts. `stop`, from any thread, ends the
// wait in progress and every later one at once: the retries then end with the last answer. One
// object may serve several requests and threads.
class RetryWait {
public:
    using Sleeper = std::function<void(int seconds)>;
    RetryWait() = default;
    explicit RetryWait(Sleeper sleeper) : sleeper_(std::move(sleeper)) {}
    RetryWait(const RetryWait&) = delete;
    RetryWait& operator=(const RetryWait&) = delete;

    void stop();
    bool stopped() const;
    // Waits `seconds`; false when stopped before or during the wait.
    bool wait(int seconds);

private:
    Sleeper sleeper_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool stopped_ = false;
};

// The request, repeated while the answer is busy (429, 502 or 503), waiting at most
// `maxWaitSeconds` in all: Retry-After when the answer gives one above 0, else 1, 2, 4, 4...
// seconds; a wait that would pass the budget is not made. No answer (status 0) is never retried.
// `wait` null: plain sleeps.
HttpsResponse httpRequestWithRetry(const std::string& method, const std::string& host, const std::string& path,
                                   const std::string& bearerToken, const std::string& jsonBody, int maxWaitSeconds,
                                   RetryWait* wait = nullptr);

// The player's sentence for a busy or failing answer.
std::string rateLimitMessage(const HttpsResponse& response);

// A "Retry-After" value read as a decimal number: white space, an optional sign and digits
// (saturating at the int range), 0 for text that does not begin so; negative numbers give 0.
int32_t retryAfterSeconds(std::string_view text);

}  // namespace drovik::net

/*
 * Sends HTTPS requests to the game's online services and repeats them while a service is busy.
 * serviceAddress picks the base address, httpsRequest checks it and makes one attempt through the
 * platform layer, and httpRequestWithRetry repeats that attempt with pauses from a RetryWait.
 * Another thread can end such a pause with stop(); the mutex guards the flag they share. Failures
 * come back as text in the response's `error`, busy answers by their status.
 */
#include "client/net/https_request.h"

#include "platform/https.h"

#include <chrono>
#include <climits>
#include <cstdlib>

namespace drovik::net {
namespace {

// A Retry-After longer than this many characters is not read (it counts as none).
constexpr size_t kRetryAfterMaxChars = 30;

bool isBusy(const HttpsResponse& r) { return r.status == 429 || r.status == 502 || r.status == 503; }

// The "host[:port]" of a base address, or empty when it is none.
std::string authorityOf(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    // With the https scheme one closing slash is dropped. Any other scheme gives empty, and a bare
    // "host:port" goes to the check as it stands.
    if (address.substr(0, scheme.size()) == scheme) {
        address.remove_prefix(scheme.size());
        if (!address.empty() && address.back() == '/') address.remove_suffix(1);
    } else if (address.find("://") != std::string_view::npos) {
        return {};
    }
    if (!platform::validHostAndPort(address)) return {};
    return std::string(address);
}

}  // namespace

const char* builtInServiceHost(Service service) {
    switch (service) {
    case Service::Session: return "sessionserver.zuriredev.net";
    case Service::Zuriredev: return "api.zuriredev.net";
    case Service::Textures: return "textures.zuriredev.net";
    }
    return "";
}

// An environment variable can replace each built-in host. A value that is unset, not https or not
// a valid host and port is passed over silently in favour of the built-in one.
std::string serviceAddress(Service service) {
    const char* setting = nullptr;
    switch (service) {
    case Service::Session: setting = "DROVIK_SESSION_SERVICE"; break;
    case Service::Zuriredev: setting = "DROVIK_ZURIREDEV_SERVICES"; break;
    case Service::Textures: setting = "DROVIK_TEXTURE_SERVICE"; break;
    }
    const char* value = setting ? std::getenv(setting) : nullptr;
    // Only an https address is taken: the token never travels in the clear.
    if (value && std::string_view(value).substr(0, 8) == "https://") {
        const std::string authority = authorityOf(value);
        if (!authority.empty()) return "https://" + authority;
    }
    return std::string("https://") + builtInServiceHost(service);
}

// Reads the leading number of a Retry-After: " 120" gives 120. Negative values and text that does
// not start with a number, such as the date form of the header, give 0, which callers take as no
// wait given.
int32_t retryAfterSeconds(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = INT32_MAX;  // saturates instead of overflowing
    }
    return negative ? 0 : static_cast<int32_t>(value);
}

HttpsResponse httpsRequest(const std::string& method, const std::string& host, const std::string& path,
                           const std::string& bearerToken, const std::string& jsonBody) {
    HttpsResponse out;
    int startCode = 0;
    if (!platform::startHttp(&startCode)) {
        out.error = "WinHTTP cannot start (error " + std::to_string(startCode) + ")";
        return out;
    }
    // The host may be bare or a full address from serviceAddress. The path must start with a slash
    // because it is joined straight to the host; without one, its first letters would become part
    // of the host name.
    const std::string authority = authorityOf(host);
    if (authority.empty() || path.empty() || path.front() != '/') {
        out.error = "error 3";  // CURLE_URL_MALFORMAT
        return out;
    }

    platform::HttpRequest request;
    request.method = method;
    request.url = "https://" + authority + path;
    request.headers.push_back({"Accept", "application/json"});
    if (!bearerToken.empty()) request.headers.push_back({"Authorization", "Bearer " + bearerToken});
    if (!jsonBody.empty()) request.headers.push_back({"Content-Type", "application/json"});
    request.body = jsonBody;
    request.userAgent = "Drovik";
    request.connectTimeoutMs = 5000;
    request.stallTimeoutMs = 8000;
    request.bodyLimit = kHttpsBodyLimit;
    platform::HttpResponse answer = platform::httpRequest(request);

    // A failure while the body was read ends the body there: the answer still counts.
    if (!answer.complete) {
        out.error = "error " + std::to_string(answer.code);
        return out;
    }
    out.status = answer.status;
    out.body = std::move(answer.body);
    // A 502 is retried as well, but its Retry-After is not read, so it waits by the caller's own
    // backoff.
    if (out.status == 429 || out.status == 503) {
        const platform::HttpHeader* retry = answer.header("Retry-After");
        if (retry && retry->value.size() <= kRetryAfterMaxChars) out.retryAfterSeconds = retryAfterSeconds(retry->value);
    }
    return out;
}

// The flag is set under the mutex so that a waiter cannot miss it between checking and falling
// asleep. A wait begun afterwards returns false at once.
void RetryWait::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    woken_.notify_all();
}

bool RetryWait::stopped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

// True when the whole time passed, false when stopped. A set sleeper_ takes the place of the real
// sleep and runs without the mutex held, so it may itself call stop().
bool RetryWait::wait(int seconds) {
    if (sleeper_) {
        if (stopped()) return false;
        sleeper_(seconds);
        return !stopped();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Woken early without a stop, it sleeps on for the time left.
    return !woken_.wait_until(lock, until, [&] { return stopped_; });
}

// Returns the last answer, which may still be busy. With a limit of 10 seconds and no Retry-After
// it waits 1, 2 and 4 seconds; another 4 would make 11, so it gives up after four requests. A
// limit of 0 means a single request.
HttpsResponse httpRequestWithRetry(const std::string& method, const std::string& host, const std::string& path,
                                   const std::string& bearerToken, const std::string& jsonBody, int maxWaitSeconds,
                                   RetryWait* wait) {
    HttpsResponse r = httpsRequest(method, host, path, bearerToken, jsonBody);
    if (!isBusy(r)) return r;
    RetryWait plain;
    RetryWait& waiter = wait ? *wait : plain;
    int64_t waited = 0;
    int backoff = 1;
    while (waited < maxWaitSeconds) {
        const int seconds = r.retryAfterSeconds > 0 ? r.retryAfterSeconds : backoff;
        // The sum is 64 bits wide, so even a Retry-After saturated at INT32_MAX cannot overflow
        // it. A wait that would pass the limit is not begun.
        waited += seconds;
        if (waited > maxWaitSeconds) break;
        if (!waiter.wait(seconds)) break;
        backoff = std::min(backoff * 2, 4);
        r = httpsRequest(method, host, path, bearerToken, jsonBody);
        if (!isBusy(r)) break;
    }
    return r;
}

std::string rateLimitMessage(const HttpsResponse& r) {
    std::string text = "Zuriredev's servers are limiting requests from this account or connection right now (HTTP " +
                       std::to_string(r.status) + ")";
    // The server's own wait goes first; the guess of a minute is for 429 only, so a 503 without a
    // wait gets neither.
    if (r.retryAfterSeconds > 0) text += "; they ask to wait " + std::to_string(r.retryAfterSeconds) + " seconds";
    else if (r.status == 429) text += "; wait about a minute";
    return text + ", then try again";
}

}  // namespace drovik::net

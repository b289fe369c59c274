/*
 * Carries out https requests and downloads through the platform's sessions and tells each network
 * failure as a text. Both calls check that the stack started, that the address is usable and that
 * nothing is cancelled, then fill a platform request with callbacks and run it on the calling
 * thread's session, at most twice. BodyGuard watches the redirects of requests that have a body,
 * while a Download takes streamed bytes into a part file and moves it into place after its checks.
 * Threads share the client's settings and stop flag; sessions and cancel scopes are kept per
 * thread.
 */
#include "launcher/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "launcher/util.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/https.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace platform = drovik::platform;

constexpr long kMaxRedirects = 10;
constexpr size_t kMaxHostLength = 255;
// Bounds the path and the query together, the "?" between them included.
constexpr size_t kMaxPathLength = 2047;

// An address split by libcurl's URL parser, credentials dropped.
struct Address {
    std::string url;   // rebuilt without user name and password
    std::string host;  // for messages
};

// No value for a text that does not parse, has another scheme than https or is too long. All exits
// after the handle is made run through the one block of frees at the end, which may be given null
// pointers.
std::optional<Address> splitAddress(const std::string& text) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<Address> out;
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    char* whole = nullptr;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "https" &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && curl_url_get(url, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        if (curl_url_get(url, CURLUPART_QUERY, &query, 0) != CURLUE_OK) query = nullptr;
        // A path "/a" with the query "x=1" counts 2 + 3 + 1 = 6.
        const size_t pathLength = std::string_view(path).size() + (query ? std::string_view(query).size() + 1 : 0);
        // Cleared before the address is rebuilt below, so that neither the request nor a message
        // made from the result carries them.
        curl_url_set(url, CURLUPART_USER, nullptr, 0);
        curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
        if (std::string_view(host).size() <= kMaxHostLength && pathLength <= kMaxPathLength &&
            curl_url_get(url, CURLUPART_URL, &whole, 0) == CURLUE_OK) {
            std::string hostText = host;
            // An IPv6 host comes in brackets: "[::1]" is told as "::1".
            if (hostText.size() > 2 && hostText.front() == '[') hostText = hostText.substr(1, hostText.size() - 2);
            out = Address{whole, hostText};
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_free(query);
    curl_free(whole);
    curl_url_cleanup(url);
    return out;
}

// The server of an address, as (lower-case host, port); `base` resolves a relative one. Empty
// when it cannot be read.
std::optional<std::pair<std::string, std::string>> serverOf(const std::string& address, const std::string& base = {}) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> out;
    char* host = nullptr;
    char* port = nullptr;
    // Setting the base first makes the second set resolve a relative address against it. The
    // default port is asked for so that an address without a port and one that spells out 443
    // compare equal under https.
    if ((base.empty() || curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) &&
        curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        out.emplace(toLower(host), port);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return out;
}

// The address a redirect leads to, resolved against the one it answered.
std::string resolved(const std::string& location, const std::string& base) {
    CURLU* url = curl_url();
    if (!url) return {};
    std::string out;
    char* whole = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &whole, 0) == CURLUE_OK)
        out = whole;
    curl_free(whole);
    curl_url_cleanup(url);
    return out;
}

// Watches the redirects of a request that sends a body: a 307 or 308 would send the body again,
// to wherever it points, so one to another server (host or port) stops the request. A 301, 302
// or 303 is followed as a GET without the body, after which nothing is left to guard.
class BodyGuard {
public:
    // server_ stays the server first asked, while current_ moves along with each redirect that is
    // let through.
    explicit BodyGuard(const std::string& url) : current_(url), server_(serverOf(url)) {}
    bool refused() const { return refused_; }

    // Called with the headers of each answer in the chain; false ends the transfer. A 308 to "/y"
    // on the same server is let through and becomes the new base, while one that names another
    // port is refused.
    bool onHeaders(int status, const std::vector<platform::HttpHeader>& headers) {
        if (dropped_ || status < 300 || status > 399) return true;
        const platform::HttpHeader* location = nullptr;
        for (const platform::HttpHeader& h : headers)
            if (toLower(h.name) == "location") location = &h;
        if (!location) return true;
        if (status != 307 && status != 308) {
            dropped_ = true;
            return true;
        }
        const std::string next = resolved(location->value, current_);
        // The test of server_ is needed because two empty values compare equal: without it, an
        // unreadable start and an unreadable target would pass as the same server.
        if (next.empty() || !server_ || serverOf(next) != server_) {
            refused_ = true;
            return false;
        }
        // A relative Location in the next answer is meant against this address, not the first one.
        current_ = next;
        return true;
    }

private:
    std::string current_;
    std::optional<std::pair<std::string, std::string>> server_;
    bool dropped_ = false, refused_ = false;
};

HttpResponse failure(std::string text) {
    HttpResponse r;
    r.error = std::move(text);
    return r;
}

// The first Content-Length decides. 0 stands for an unknown length, so an empty, non-numeric or
// too large value reads the same as a missing header.
uint64_t contentLength(const std::vector<platform::HttpHeader>& headers) {
    for (const platform::HttpHeader& h : headers) {
        if (toLower(h.name) != "content-length") continue;
        uint64_t value = 0;
        if (h.value.empty()) return 0;
        for (const char c : h.value) {
            // The bound is taken before the multiplication: a value of at most (UINT64_MAX - 9) /
            // 10, times ten plus a digit, still fits in 64 bits.
            if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return 0;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value;
    }
    return 0;
}

// One write may take only part of the data, so the rest is offered again. A result of 0 counts as
// a failure, since repeating it could loop forever.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file made new at `path` for writing: whatever stood under the name (a link included) is
// removed first and never followed. -1 when it cannot be made.
int createNew(const fs::path& path) {
    struct stat info {};
    // lstat looks at a link itself, so the link is removed and not its target. A directory is left
    // alone, and O_EXCL then makes the open fail, as it does if the name is taken again in
    // between.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Gives each client its own key into the per-thread session maps. An object's address would not
// do, because a later client could be made at the same place and find the sessions of a destroyed
// one.
std::atomic<uint64_t> nextClientSerial{1};

// The flag of this thread's innermost RequestCancel; null outside a scope or inside one given a
// null flag.
thread_local const std::atomic<bool>* threadCancel = nullptr;

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient(std::string userAgent, HttpClientOptions options)
        : userAgent_(std::move(userAgent)), options_(options), serial_(nextClientSerial++) {
        // Decided once, here: a client that did not start stays so and answers each call without
        // touching a session.
        started_ = !options_.failToStart && platform::startHttp();
    }

    HttpResponse request(const std::string& method, const std::string& url, const HttpHeaders& headers,
                         const std::string& body, size_t maxAnswerBytes = kMaxAnswerBytes) override {
        if (!started_) return failure("no network stack");
        const std::optional<Address> address = splitAddress(url);
        if (!address) return failure("bad address: " + url);
        if (stopped() || RequestCancel::requested()) return failure("cancelled");
        platform::HttpRequest r = baseRequest(address->url);
        r.keepGoing = [this] { return !stopped() && !RequestCancel::requested(); };
        r.method = method;
        for (const auto& [name, value] : headers) r.headers.push_back({name, value});
        r.body = body;
        // A caller can lower the bound but not raise it past kMaxAnswerBytes.
        r.bodyLimit = std::min(maxAnswerBytes, kMaxAnswerBytes);
        // Ends after two attempts at most: whatever fails on attempt 1 is returned.
        for (int attempt = 0;; ++attempt) {
            // A new guard for each attempt, because its current address and flags describe one
            // chain of redirects, and a retry starts again from the first address. The callback
            // holds a reference to it, so it must be set again each time.
            std::optional<BodyGuard> guard;
            if (!body.empty()) {
                guard.emplace(address->url);
                r.onHeaders = [&guard](int status, const std::vector<platform::HttpHeader>& headers) {
                    return guard->onHeaders(status, headers);
                };
            }
            platform::HttpResponse answer = session().request(r);
            // Asked before the transport code, so that the refusal keeps its own text and is not
            // taken for a failure that may be retried.
            if (guard && guard->refused())
                return failure("refused a redirect from " + address->host +
                               " that would send the request's body to another server");
            if (answer.code == 0) {
                if (answer.cut) return failure("the answer was too large");
                HttpResponse out;
                out.status = answer.status;
                out.body = std::move(answer.body);
                return out;
            }
            if (answer.code == CURLE_URL_MALFORMAT) return failure("bad address: " + url);
            // A failure with any other code also counts as cancelled once a flag is set, which
            // keeps a stopped client from starting its second attempt.
            if (answer.code == CURLE_ABORTED_BY_CALLBACK || stopped() || RequestCancel::requested())
                return failure("cancelled");
            // Past this point in an answer there is no retry, whatever httpFailure would say about
            // the code.
            if (answer.complete) return failure("the connection broke while reading");
            const HttpFailure f = httpFailure(answer.code, address->host);
            // A receive error, code 56, runs the loop again on attempt 0 and gives "network error
            // 56" on attempt 1; a timeout is returned at once.
            if (!f.retry || attempt > 0) return failure(f.text);
        }
    }

    HttpResponse download(const std::string& url, const fs::path& file, const DownloadProgress& progress,
                          const std::atomic<bool>* cancel, const DownloadCheck& check) override {
        if (!started_) return failure("no network stack");
        const std::optional<Address> address = splitAddress(url);
        if (!address) return failure("bad address: " + url);
        // A download heeds the flag it is given and stopAll, but not the thread's RequestCancel
        // scope.
        const auto cancelled = [this, cancel] { return (cancel && cancel->load()) || stopped(); };
        if (cancelled()) return failure("cancelled");
        fs::path part = file;
        // Appends to the name without a separator, "a.jar" to "a.jar.part", so both files lie in
        // one directory and the final rename does not cross file systems.
        part += ".part";
        for (int attempt = 0;; ++attempt) {
            // Fresh digests, count and file for each attempt. It is declared before the request
            // because the request's callbacks refer to it, and its destructor clears away the part
            // file on each way out but success.
            Download d(file, part, progress, cancelled, check);
            platform::HttpRequest r = baseRequest(address->url);
            r.onHeaders = [&](int status, const std::vector<platform::HttpHeader>& headers) { return d.onHeaders(status, headers); };
            r.onBody = [&](const uint8_t* data, size_t size) { return d.onBody(data, size); };
            r.keepGoing = [&] { return !cancelled(); };
            const platform::HttpResponse answer = session().request(r);
            if (answer.code == CURLE_URL_MALFORMAT) return failure("bad address: " + url);
            // A retry is open only while no part file was tried. After that, bytes may have been
            // written and reported through progress, so finish() settles the outcome.
            if (answer.code != 0 && !answer.complete && !d.started()) {
                const HttpFailure f = httpFailure(answer.code, address->host);
                if (answer.code == CURLE_ABORTED_BY_CALLBACK || cancelled()) return failure("cancelled");
                if (f.retry && attempt == 0) continue;
                return failure(f.text);
            }
            return d.finish(answer);
        }
    }

private:
    // One download's state: the ".part" file, made at the first byte of a 2xx answer (or at its
    // end when its body is empty), the running count and the digests.
    class Download {
    public:
        // Keeps references to the paths, the progress function and the check, so these must
        // outlive it. A digest is set up only where the check names one.
        Download(const fs::path& file, const fs::path& part, const DownloadProgress& progress,
                 std::function<bool()> cancelled, const DownloadCheck& check)
            : file_(file), part_(part), progress_(progress), cancelled_(std::move(cancelled)), check_(check) {
            if (!check_.sha1.empty()) sha1_.emplace("SHA1");
            if (!check_.sha256.empty()) sha256_.emplace("SHA256");
        }
        // made_ is cleared once the rename succeeds; until then the part file is removed here, so
        // the early returns in finish() need no cleanup of their own.
        ~Download() {
            if (fd_ >= 0) ::close(fd_);
            if (made_) ::unlink(part_.c_str());
        }
        // A failed open counts as started, so that it is reported as a file that cannot be written
        // and not as a network failure to retry.
        bool started() const { return made_ || failedOpen_; }

        // Runs for redirects as well; each answer overwrites the status, so the body is judged by
        // the latest one.
        bool onHeaders(int status, const std::vector<platform::HttpHeader>& headers) {
            status_ = status;
            if (status >= 200 && status <= 299) total_ = contentLength(headers);
            return true;
        }

        bool onBody(const uint8_t* data, size_t size) {
            if (status_ < 200 || status_ > 299) return true;  // the body of a redirect or an error
            // Tested before open(), so a download cancelled before its first byte makes no file.
            if (cancelled_()) {
                cancelledFlag_ = true;
                return false;
            }
            if (!open()) return false;
            // Tested before writing: with a ceiling of 100 and 90 bytes written, a piece of 10 is
            // taken and one of 11 stops the transfer.
            if (check_.maxBytes > 0 && written_ + size > check_.maxBytes) {
                tooLarge_ = true;
                return false;
            }
            if (!writeAll(fd_, data, size)) {
                writeFailed_ = true;
                return false;
            }
            if (sha1_) sha1_->update(data, size);
            if (sha256_) sha256_->update(data, size);
            written_ += size;
            if (progress_) progress_(written_, total_);
            return true;
        }

        // The flags set by the callbacks are read before the transport code, because a callback
        // that returns false ends the transfer with an error that would otherwise be told as a
        // broken connection.
        HttpResponse finish(const platform::HttpResponse& answer) {
            if (failedOpen_) return failure("cannot write " + part_.string());
            if (cancelledFlag_ || answer.code == CURLE_ABORTED_BY_CALLBACK) return failure("cancelled");
            if (writeFailed_) return failure("cannot write the file");
            HttpResponse out;
            if (answer.code != 0 && !answer.cut) return failure("the connection broke during the download");
            out.status = answer.status;
            if (answer.status < 200 || answer.status > 299) return out;
            // The check: a body past the ceiling or of another digest leaves no file.
            if (tooLarge_ || !matches()) return out;
            // An empty body never reaches onBody, so its file is made here; for any other body the
            // file is already open.
            if (!open()) return failure("cannot write " + part_.string());
            // The content is synced before the rename, so that after a crash the target's name
            // does not lead to data that never reached the disk.
            const bool synced = !check_.sync || ::fsync(fd_) == 0;
            const bool closed = ::close(fd_) == 0;
            // Reset even when close failed, so that the destructor does not close a number that
            // may since belong to another file.
            fd_ = -1;
            if (!synced || !closed) return failure("cannot write the file");
            const bool moved = check_.sync ? platform::renameSynced(part_, file_)
                                           : ::rename(part_.c_str(), file_.c_str()) == 0;
            if (!moved) return failure("cannot move the finished download into place");
            made_ = false;  // it is the target now
            return out;
        }

    private:
        bool open() {
            if (fd_ >= 0) return true;
            std::error_code ignored;
            // An error is ignored here because creating the file right after fails too and is the
            // one reported.
            fs::create_directories(part_.parent_path(), ignored);
            fd_ = createNew(part_);
            if (fd_ < 0) {
                failedOpen_ = true;
                return false;
            }
            made_ = true;
            return true;
        }
        // Finishes the digests, so it is called once, after the last byte. A failed digest gives
        // an empty text, which cannot match because a digest exists only where the expected text
        // is not empty.
        bool matches() {
            if (sha1_ && toHexText(sha1_->finish()) != check_.sha1) return false;
            if (sha256_ && toHexText(sha256_->finish()) != check_.sha256) return false;
            return true;
        }
        static std::string toHexText(const std::vector<uint8_t>& digest) {
            return digest.empty() ? std::string() : toHex(digest.data(), digest.size());
        }

        const fs::path& file_;
        const fs::path& part_;
        const DownloadProgress& progress_;
        std::function<bool()> cancelled_;
        const DownloadCheck& check_;
        std::optional<platform::DigestStream> sha1_, sha256_;
        int fd_ = -1;
        int status_ = 0;
        uint64_t written_ = 0, total_ = 0;
        bool made_ = false, failedOpen_ = false, writeFailed_ = false, tooLarge_ = false, cancelledFlag_ = false;
    };

    platform::HttpRequest baseRequest(const std::string& url) const {
        platform::HttpRequest r;
        r.url = url;
        r.userAgent = userAgent_;
        r.connectTimeoutMs = options_.connectTimeoutMs;
        r.sendStallMs = options_.sendStallMs;
        r.receiveStallMs = options_.receiveStallMs;
        r.maxRedirects = kMaxRedirects;
        r.acceptEncoding = "gzip, deflate";
        return r;
    }

    // This thread's connections for this client, kept until the thread ends.
    platform::HttpSession& session() const {
        // Being thread-local, the map needs no lock. The sessions of a destroyed client stay in
        // it, unreachable under their old serial.
        thread_local std::unordered_map<uint64_t, std::unique_ptr<platform::HttpSession>> sessions;
        std::unique_ptr<platform::HttpSession>& s = sessions[serial_];
        if (!s) s = std::make_unique<platform::HttpSession>();
        return *s;
    }

    std::string userAgent_;
    HttpClientOptions options_;
    uint64_t serial_;
    bool started_ = false;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Saves the outer scope's flag for the destructor to restore, so scopes must end in reverse order
// on the thread that made them.
RequestCancel::RequestCancel(const std::atomic<bool>* flag) : previous_(threadCancel) { threadCancel = flag; }

RequestCancel::~RequestCancel() { threadCancel = previous_; }

// Outer scopes are not looked at: while an inner scope with a null flag lives, a set outer flag
// goes unseen.
bool RequestCancel::requested() { return threadCancel && threadCancel->load(); }

std::unique_ptr<HttpClient> makeHttpClient(const std::string& userAgent) { return makeHttpClient(userAgent, {}); }

std::unique_ptr<HttpClient> makeHttpClient(const std::string& userAgent, const HttpClientOptions& options) {
    return std::make_unique<CurlHttpClient>(userAgent, options);
}

HttpFailure httpFailure(int code, std::string_view host) {
    const std::string name(host);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {false, "the server took too long to answer"};
    case CURLE_COULDNT_RESOLVE_HOST: return {false, "no internet connection (could not find " + name + ")"};
    case CURLE_COULDNT_CONNECT: return {false, "could not connect to " + name};
    // Every address asked for is https, so only a redirect can lead to another scheme.
    case CURLE_UNSUPPORTED_PROTOCOL: return {false, "refused a redirect from " + name + " to an address that is not https"};
    // A reset: sending or receiving failed, or the server closed without a word.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    // Only the number is told, so the text for both attempts names no host.
    case CURLE_GOT_NOTHING: return {true, "network error " + std::to_string(code)};
    // The secure connection: its handshake or the check of the server's certificate.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return {true, "the secure connection to " + name + " failed (check the PC's date and time)"};
    default: return {false, "network error " + std::to_string(code)};
    }
}

std::string urlEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // char may be signed; without the cast, a byte such as 0xC3 would be negative and its
        // shifted value would index before the table. As unsigned it gives digits 12 and 3, "%C3".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[u >> 4]);
            out.push_back(digits[u & 15]);
        }
    }
    return out;
}

// One pass from left to right: "a%2Fb+c%2" becomes "a/b c%2", where %2F is 2 * 16 + 15 = 47, the
// slash, and the last "%" stays because only one digit follows.
std::string urlDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // With the loop's own step this passes the whole triple, so a decoded "%" is not read
            // again: "%2541" gives "%41".
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        // Even an empty key with an empty value adds "=", so the text is empty only before the
        // first pair. The pairs (a, "1 2") and (b, "&") give "a=1%202&b=%26".
        if (!out.empty()) out.push_back('&');
        out += urlEncode(key);
        out.push_back('=');
        out += urlEncode(value);
    }
    return out;
}

}  // namespace launcher

#include "platform/https.h"

#include "platform/trust.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>

namespace drovik::platform {
namespace {

// What one answer's header block may take: a forged answer with endless headers is read on but
// no longer kept.
constexpr size_t kMaxHeaders = 128;
constexpr size_t kMaxHeaderBytes = size_t{64} << 10;

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool validToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Header values may hold any visible byte and blanks, nothing that ends a line.
bool validHeaderValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

struct ParsedUrl {
    std::string host;  // without port and brackets
};

// "https://" host[:port], then nothing or a path (with query) of visible ASCII.
bool parseUrl(std::string_view url, ParsedUrl& out) {
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    url.remove_prefix(scheme.size());
    const size_t end = url.find_first_of("/?#");
    const std::string_view authority = url.substr(0, end);
    if (!validHostAndPort(authority)) return false;
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
    for (const char c : rest) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    if (authority.front() == '[') {
        out.host = std::string(authority.substr(1, authority.find(']') - 1));
    } else {
        out.host = std::string(authority.substr(0, authority.find(':')));
    }
    return true;
}

using SteadyClock = std::chrono::steady_clock;

struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    size_t headerBytes = 0;
    bool inBlock = false;  // a status line was read, the block's blank line not yet
    int blockStatus = 0;
    // The stall watchdog: the byte counts last seen and when they last moved.
    CURL* easy = nullptr;
    curl_off_t sent = -1, received = -1;
    SteadyClock::time_point sentMoved{}, receivedMoved{};
    bool stalled = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    HttpResponse& r = *t.response;
    if (line.substr(0, 5) == "HTTP/") {
        // A new block: an interim answer's headers (1xx) are not the answer's.
        r.headers.clear();
        t.headerBytes = 0;
        t.inBlock = true;
        t.blockStatus = 0;
        const size_t space = line.find(' ');
        if (space != std::string_view::npos && space + 4 <= line.size()) {
            int status = 0;
            bool digits = true;
            for (size_t i = space + 1; i < space + 4; ++i) {
                if (!std::isdigit(static_cast<unsigned char>(line[i]))) digits = false;
                else status = status * 10 + (line[i] - '0');
            }
            if (digits) t.blockStatus = status;
        }
        return length;
    }
    if (trimmed(line).empty()) {
        const bool final = t.inBlock && t.blockStatus >= 200;
        t.inBlock = false;
        if (final) {
            // A redirect that libcurl is about to follow is not the answer: what fails after it
            // is a failure without an answer.
            const bool followed = t.request->maxRedirects > 0 && t.blockStatus >= 300 && t.blockStatus <= 399 &&
                                  std::any_of(r.headers.begin(), r.headers.end(),
                                              [](const HttpHeader& h) { return equalNoCase(h.name, "Location"); });
            r.complete = !followed;
            r.status = t.blockStatus;
            if (t.request->onHeaders && !t.request->onHeaders(r.status, r.headers)) {
                r.cut = true;
                return 0;
            }
        }
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || r.headers.size() >= kMaxHeaders || t.headerBytes + length > kMaxHeaderBytes)
        return length;
    t.headerBytes += length;
    r.headers.push_back({std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    HttpResponse& r = *t.response;
    if (t.request->onBody) {
        if (!t.request->onBody(reinterpret_cast<const uint8_t*>(data), length)) {
            r.cut = true;
            return 0;
        }
        return length;
    }
    r.body.append(data, length);
    // The chunk that crossed the limit is kept; the reading ends after it.
    if (r.body.size() > t.request->bodyLimit) {
        r.cut = true;
        return 0;
    }
    return length;
}

// Polled by libcurl during the transfer: the caller's stop and the stall watchdog.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t uploadTotal, curl_off_t sent) {
    auto& t = *static_cast<Transfer*>(user);
    const HttpRequest& request = *t.request;
    if (request.keepGoing && !request.keepGoing()) return 1;
    if (request.sendStallMs <= 0 && request.receiveStallMs <= 0) return 0;
    const SteadyClock::time_point now = SteadyClock::now();
    // Connecting and the TLS handshake have the connect time-out; the watch begins after them.
    curl_off_t connected = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &connected) != CURLE_OK || connected == 0) {
        t.sentMoved = t.receivedMoved = now;
        return 0;
    }
    if (sent != t.sent) t.sent = sent, t.sentMoved = now;
    if (received != t.received) t.received = received, t.receivedMoved = now;
    const auto since = [&](SteadyClock::time_point moved) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - moved).count();
    };
    // Until the whole body is out the request is being sent; then the answer is awaited.
    const bool sending = sent < uploadTotal;
    if (sending && request.sendStallMs > 0 && since(t.sentMoved) >= request.sendStallMs) t.stalled = true;
    if (!sending && request.receiveStallMs > 0 && since(std::max(t.receivedMoved, t.sentMoved)) >= request.receiveStallMs)
        t.stalled = true;
    return t.stalled ? 1 : 0;
}

// The trust stores, parsed once per process and shared by every connection (read only): the
// system's authorities (the bundle and folder libcurl was built to use), and the same with one
// extra authority file. A connection is given one of them instead of parsing the bundle anew.
class TrustStores {
public:
    // Never destroyed: a connection of a thread still running at exit may use a store.
    static TrustStores& instance() {
        static TrustStores* const stores = new TrustStores;
        return *stores;
    }
    X509_STORE* system() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!system_) system_ = load({});
        return system_;
    }
    // The system's authorities and the extra file's, made again when the file changes.
    X509_STORE* withExtra(const std::string& file) {
        struct stat info {};
        std::string key = file;
        if (::stat(file.c_str(), &info) == 0)
            key += "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
                   std::to_string(info.st_mtim.tv_nsec);
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [k, store] : extras_)
            if (k == key) return store;
        X509_STORE* store = load(file);
        // Kept for the process's life: a connection still verifying may hold an older one.
        if (store) extras_.emplace_back(std::move(key), store);
        return store;
    }

private:
    TrustStores() {
        CURL* probe = curl_easy_init();
        char* value = nullptr;
        if (probe && curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value) bundle_ = value;
        value = nullptr;
        if (probe && curl_easy_getinfo(probe, CURLINFO_CAPATH, &value) == CURLE_OK && value) folder_ = value;
        if (probe) curl_easy_cleanup(probe);
    }
    X509_STORE* load(const std::string& extra) const {
        X509_STORE* store = X509_STORE_new();
        if (!store) return nullptr;
        // A bundle or folder that does not load leaves fewer authorities: verification decides.
        if (!bundle_.empty()) X509_STORE_load_file(store, bundle_.c_str());
        if (!folder_.empty()) X509_STORE_load_path(store, folder_.c_str());
        if (!extra.empty()) X509_STORE_load_file(store, extra.c_str());
        // OpenSSL works out a certificate's extensions on first use and caches them in the
        // certificate; with a store shared by every connection that first use would write while
        // other threads verify against the same authority. Done here, before the store is shared,
        // verifying only reads it.
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
            if (X509* authority = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
                X509_check_purpose(authority, -1, 0);
        ERR_clear_error();
        return store;
    }
    std::mutex mutex_;
    std::string bundle_, folder_;
    X509_STORE* system_ = nullptr;
    std::vector<std::pair<std::string, X509_STORE*>> extras_;
};

// Gives the connection its trust store: the system's, or the one with the extra authority.
CURLcode useTrustStore(CURL*, void* sslContext, void* extraFile) {
    const std::string& extra = *static_cast<const std::string*>(extraFile);
    X509_STORE* store = extra.empty() ? TrustStores::instance().system() : TrustStores::instance().withExtra(extra);
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

HttpResponse failed(int code) {
    HttpResponse r;
    r.code = code;
    r.error = curl_easy_strerror(static_cast<CURLcode>(code));
    return r;
}

struct RequestHeaders {
    curl_slist* headers = nullptr;
    ~RequestHeaders() {
        if (headers) curl_slist_free_all(headers);
    }
};

}  // namespace

const HttpHeader* HttpResponse::header(std::string_view name) const {
    for (const HttpHeader& h : headers)
        if (equalNoCase(h.name, name)) return &h;
    return nullptr;
}

bool startHttp(int* code) {
    static std::once_flag once;
    static CURLcode started = CURLE_OK;
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (code) *code = started;
    return started == CURLE_OK;
}

bool validHostAndPort(std::string_view text) {
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close < 2) return false;
        const std::string_view inner = text.substr(1, close - 1);
        if (!std::all_of(inner.begin(), inner.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }))
            return false;
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
        host = inner;
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
            }))
            return false;
    }
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535) return false;
    }
    return true;
}

HttpResponse httpRequest(const HttpRequest& request) { return HttpSession().request(request); }

HttpSession::HttpSession() {
    if (startHttp()) easy_ = curl_easy_init();
}

HttpSession::~HttpSession() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
}

HttpResponse HttpSession::request(const HttpRequest& request) {
    int startCode = 0;
    if (!startHttp(&startCode)) return failed(startCode);
    ParsedUrl url;
    if (!parseUrl(request.url, url)) return failed(CURLE_URL_MALFORMAT);
    if (!validToken(request.method) || !validHeaderValue(request.userAgent)) return failed(CURLE_BAD_FUNCTION_ARGUMENT);
    for (const HttpHeader& h : request.headers)
        if (!validToken(h.name) || !validHeaderValue(h.value)) return failed(CURLE_BAD_FUNCTION_ARGUMENT);

    if (!easy_) return failed(CURLE_FAILED_INIT);
    CURL* c = static_cast<CURL*>(easy_);
    // A reset keeps the open connections and the TLS sessions of earlier requests.
    curl_easy_reset(c);
    RequestHeaders handle;
    HttpResponse response;
    Transfer transfer{&request, &response};

    bool namesContentType = false;
    for (const HttpHeader& h : request.headers) {
        if (equalNoCase(h.name, "Content-Type")) namesContentType = true;
        handle.headers = curl_slist_append(handle.headers, (h.name + ": " + h.value).c_str());
    }
    // libcurl's own additions that the caller did not ask for: a form type on every POST and
    // "Expect: 100-continue" before large bodies.
    if (!namesContentType) handle.headers = curl_slist_append(handle.headers, "Content-Type:");
    handle.headers = curl_slist_append(handle.headers, "Expect:");
    if (!handle.headers) return failed(CURLE_OUT_OF_MEMORY);

    const std::string extraAuthority = [&] {
        if (url.host != "127.0.0.1") return std::string();
        const auto file = extraCaFile();
        return file ? file->string() : std::string();
    }();

    CURLcode setup = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) setup = curl_easy_setopt(c, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    if (request.maxRedirects > 0) set(CURLOPT_MAXREDIRS, request.maxRedirects);
    if (!request.acceptEncoding.empty()) set(CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_USERAGENT, request.userAgent.c_str());
    set(CURLOPT_HTTPHEADER, handle.headers);
    set(CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.sendStallMs <= 0 && request.receiveStallMs <= 0) {
        // A transfer that moves less than a byte a second for the stall time ends.
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, std::max(1L, (request.stallTimeoutMs + 999) / 1000));
    }
    if (request.keepGoing || request.sendStallMs > 0 || request.receiveStallMs > 0) {
        transfer.easy = c;
        transfer.sentMoved = transfer.receivedMoved = SteadyClock::now();
        set(CURLOPT_XFERINFOFUNCTION, onProgress);
        set(CURLOPT_XFERINFODATA, &transfer);
        set(CURLOPT_NOPROGRESS, 0L);
    }
    set(CURLOPT_HEADERFUNCTION, onHeader);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, &transfer);
    // The authorities come from the shared stores, not from libcurl parsing its bundle for every
    // connection.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    set(CURLOPT_SSL_CTX_FUNCTION, useTrustStore);
    set(CURLOPT_SSL_CTX_DATA, &extraAuthority);
    if (request.method == "GET" && request.body.empty()) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD" && request.body.empty()) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        set(CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (setup != CURLE_OK) return failed(setup);

    CURLcode result = curl_easy_perform(c);
    // The options point into this call's objects: none may outlive it in the kept handle.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    if (result == CURLE_ABORTED_BY_CALLBACK && transfer.stalled) result = CURLE_OPERATION_TIMEDOUT;
    if (!response.complete) response.status = 0;
    if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && response.cut)) {
        if (!response.complete) {
            // An answer without a readable status line.
            HttpResponse bad = failed(CURLE_WEIRD_SERVER_REPLY);
            return bad;
        }
        response.code = 0;
        return response;
    }
    response.code = result;
    response.error = curl_easy_strerror(result);
    if (!response.complete) {
        response.headers.clear();
        response.body.clear();
    }
    return response;
}

}  // namespace drovik::platform

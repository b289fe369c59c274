/*
 * Obtains an account's chat keys, caches them on disk under a seal, and signs data with an RSA
 * private key. fetchChatKeys tries a fresh cache file, then the service, then a cached answer that
 * has merely not expired. The cache holds the response body as received, so stored and downloaded
 * answers both go through parseChatKeys. That turns PEM text into DER, the form signSha256Rsa
 * takes apart, while chatSignaturePayload lays out a message as bytes. The replaceable clock is
 * shared state, atomic so that it can be read on the thread startChatKeys starts.
 */
#include "client/net/chat_keys.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <system_error>
#include <utility>

#include "client/app/core/folders.h"
#include "client/net/reader.h"
#include "client/net/session_join.h"
#include "platform/crypto.h"
#include "platform/data_protection.h"
#include "platform/files.h"

namespace drovik::net {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Applies to the fresh check only: with an hour or less left, the service is asked before the
// cached keys are used.
constexpr int64_t kFreshExpiryMarginMs = 3'600'000;   // an hour
constexpr int64_t kFreshFileAgeMs = 21'600'000;       // six hours
// A cache file holds one answer (at most about 1 MiB) and the seal's few bytes.
constexpr uintmax_t kCacheFileLimit = uintmax_t{4} << 20;

int64_t systemMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<MillisClock> chatKeyClock{nullptr};

int64_t nowMillis() {
    // Loaded once, so the null test and the call see the same pointer even if setChatKeyClock runs
    // in between.
    const MillisClock clock = chatKeyClock.load();
    return clock ? clock() : systemMillis();
}

// What the cache file's seal is bound to: the account, so that one account's file never opens
// as another's.
std::string cachePurpose(const fs::path& path) { return "drovik chat keys " + path.filename().string(); }

// One "%d" of a scan: white space, an optional sign and at least one digit, within the int range.
bool scanInt(const std::string& text, size_t& i, int64_t& out) {
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One past INT_MAX is let through here because -2147483648 is a valid int; the range check
        // after the sign is applied refuses the positive one. Stopping this early also keeps the
        // next multiplication by ten well inside 64 bits.
        if (value > int64_t{INT_MAX} + 1) return false;
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX) return false;
    out = value;
    return true;
}

// Returns false on overflow. The value is passed by copy, so out may be the same variable, which
// is how parseIsoTimeMillis chains its calls.
bool multiplyAdd(int64_t value, int64_t factor, int64_t addend, int64_t& out) {
    int64_t product = 0;
    return !__builtin_mul_overflow(value, factor, &product) && !__builtin_add_overflow(product, addend, &out);
}

// 0x02 is the DER tag of an INTEGER; an element of another type fails.
bool readInteger(const uint8_t*& cursor, const uint8_t* end, DerElement& out) {
    return readDerElement(cursor, end, out) && out.tag == 0x02;
}

}  // namespace

// A null clock brings back the system time. A replacement must count milliseconds since 1970, as
// its result is compared with file times and with expiresAt.
void setChatKeyClock(MillisClock clock) { chatKeyClock.store(clock); }

// Sets id and name only when a 200 answer holds both as strings; on failure they keep their old
// values and error says why.
bool requestProfile(const std::string& accessToken, std::string& id, std::string& name, std::string& error,
                    RetryWait* wait) {
    const HttpsResponse r =
        httpRequestWithRetry("GET", serviceAddress(Service::Zuriredev), "/zuriredev/profile", accessToken, "", 8, wait);
    if (r.status == 0) {
        error = "Drovik could not reach Zuriredev's servers (" + r.error + ")";
        return false;
    }
    if (r.status == 429 || r.status >= 500) {
        error = rateLimitMessage(r);
        return false;
    }
    // With exceptions turned off, a malformed body gives a discarded value, which is not an
    // object, so it ends in the messages below.
    const json answer = json::parse(r.body, nullptr, false);
    if (r.status == 200 && answer.is_object()) {
        const auto idValue = answer.find("id");
        const auto nameValue = answer.find("name");
        if (idValue != answer.end() && idValue->is_string() && nameValue != answer.end() && nameValue->is_string()) {
            id = idValue->get<std::string>();
            name = nameValue->get<std::string>();
            return true;
        }
    }
    if (r.status == 401 || r.status == 403)
        error = "Your Zuriredev sign-in has expired: start Drovik from the launcher again";
    else
        error = "Zuriredev sent no profile for this account";
    return false;
}

// The file name is made from the parsed bytes, not from the text passed in. An empty path means
// there is no cache, and both the load and the store return false for it.
fs::path chatKeyCachePath(const std::string& accountId) {
    uint8_t id[16];
    if (!parseUuid(accountId, id)) return {};
    const std::optional<fs::path> folder = dataDirectory();
    if (!folder) return {};
    return *folder / "profilekeys" / (hex16(id) + ".json");
}

bool loadCachedChatKeys(const fs::path& path, bool fresh, ChatKeys& keys) {
    if (path.empty()) return false;
    // Only a file of its own counts: a link standing at the name is no cache.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::optional<std::vector<uint8_t>> sealed = platform::readFileBytes(path, kCacheFileLimit);
    if (!sealed) return false;
    std::optional<std::vector<uint8_t>> plain = platform::unprotectData(*sealed, cachePurpose(path));
    if (!plain) return false;
    std::string text(plain->begin(), plain->end());
    platform::wipe(plain->data(), plain->size());
    // Parsed into a local because parseChatKeys fills its fields before it knows the answer is
    // good; the caller's keys change only on acceptance.
    ChatKeys parsed;
    std::string ignored;
    const bool readable = parseChatKeys(text, parsed, ignored);
    platform::wipe(text.data(), text.size());
    if (!readable) return false;

    const int64_t now = nowMillis();
    bool accepted = false;
    // Keys that expire at 12:00 pass the fresh check until just before 11:00, and only from a file
    // written at most six hours ago. From 11:00 the service is asked, and if it does not answer
    // with 200, the other branch still accepts them until 12:00.
    if (fresh) {
        const int64_t written = int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        accepted = parsed.expiresAt - kFreshExpiryMarginMs > now && now - written <= kFreshFileAgeMs;
    } else {
        accepted = now < parsed.expiresAt;
    }
    if (accepted) keys = std::move(parsed);
    return accepted;
}

bool storeCachedChatKeys(const fs::path& path, const std::string& body) {
    if (path.empty() || !platform::makePrivateFolder(path.parent_path())) return false;
    std::vector<uint8_t> plain(body.begin(), body.end());
    const std::optional<std::vector<uint8_t>> sealed = platform::protectData(plain, cachePurpose(path));
    platform::wipe(plain.data(), plain.size());
    // Nothing is written if sealing failed. Mode 0600 lets only the owner read and write the file.
    return sealed && platform::replaceFileWhole(path, sealed->data(), sealed->size(), 0600);
}

bool fetchChatKeys(const std::string& accessToken, const std::string& accountId, ChatKeys& keys, std::string& error,
                   RetryWait* wait) {
    const fs::path cache = chatKeyCachePath(accountId);
    if (loadCachedChatKeys(cache, true, keys)) return true;
    HttpsResponse r =
        httpRequestWithRetry("POST", serviceAddress(Service::Zuriredev), "/player/certificates", accessToken, "", 8, wait);
    if (r.status == 200) {
        const bool parsed = parseChatKeys(r.body, keys, error);
        // The result is ignored on purpose: the keys are already in memory, and a failed write
        // only costs another request next time. The body must be stored before it is wiped.
        if (parsed && !cache.empty()) storeCachedChatKeys(cache, r.body);
        platform::wipe(r.body.data(), r.body.size());
        return parsed;
    }
    // Reached for any status but 200, including no answer at all. A 200 whose body cannot be
    // parsed has already returned false above.
    if (loadCachedChatKeys(cache, false, keys)) return true;
    if (r.status == 0)
        error = "Drovik could not reach Zuriredev's servers for the chat keys (" + r.error + ")";
    else if (r.status == 429 || r.status >= 500)
        error = rateLimitMessage(r);
    else
        error = "Zuriredev would not give the chat keys (it answered " + std::to_string(r.status) + ")";
    return false;
}

// Fills keys as it goes, so after a false return they may be partly set and must not be used.
bool parseChatKeys(const std::string& text, ChatKeys& keys, std::string& error) {
    const json answer = json::parse(text, nullptr, false);
    const auto pair = answer.is_object() ? answer.find("keyPair") : answer.end();
    if (!answer.is_object() || pair == answer.end() || !pair->is_object()) {
        error = "Zuriredev sent no chat keys";
        return false;
    }
    const auto privateKey = pair->find("privateKey");
    const auto publicKey = pair->find("publicKey");
    if (privateKey == pair->end() || !privateKey->is_string() || publicKey == pair->end() || !publicKey->is_string()) {
        error = "the chat keys are incomplete";
        return false;
    }
    keys.privateKey = pemToDer(privateKey->get_ref<const std::string&>());
    keys.publicKey = pemToDer(publicKey->get_ref<const std::string&>());
    // In order of preference: the second name is used only if the first is absent, not a string,
    // or decodes to nothing.
    for (const char* name : {"publicKeySignatureV2", "publicKeySignature"}) {
        const auto signature = answer.find(name);
        if (signature == answer.end() || !signature->is_string()) continue;
        std::vector<uint8_t> bytes = decodeBase64(signature->get_ref<const std::string&>());
        if (!bytes.empty()) {
            keys.publicKeySignature = std::move(bytes);
            break;
        }
    }
    const auto expires = answer.find("expiresAt");
    // A missing or unreadable time becomes -1, which the check below rejects along with any time
    // before 1970.
    keys.expiresAt = expires != answer.end() && expires->is_string() ? parseIsoTimeMillis(expires->get<std::string>()) : -1;
    if (!keys.privateKey.empty() && !keys.publicKey.empty() && !keys.publicKeySignature.empty() && keys.expiresAt >= 0)
        return true;
    error = "the chat keys cannot be read";
    return false;
}

// Gives milliseconds since 1970, or -1 if the text does not match or the sum overflows. The fields
// are taken as UTC; text after the seconds is ignored, apart from a fraction.
int64_t parseIsoTimeMillis(const std::string& text) {
    // year "-" month "-" day "T" hour ":" minute ":" second, as a scan of "%d-%d-%dT%d:%d:%d".
    static const char separators[] = {'-', '-', 'T', ':', ':'};
    int64_t field[6] = {};
    size_t i = 0;
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != separators[k - 1]) return -1;
            ++i;
        }
        if (!scanInt(text, i, field[k])) return -1;
    }
    const int64_t month = field[1];
    // Days from civil: the year begins in March; 400-year eras of 146097 days.
    const int64_t y = field[0] - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year of era 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153 formula gives the days before a month counted from March: 0 for March, 31 for April,
    // 61 for May.
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + field[2] - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    int64_t ms = 0;
    // Days become hours, minutes, seconds and then milliseconds. The checks matter because a year
    // may be as large as an int, and its milliseconds would not fit in 64 bits.
    if (!multiplyAdd(days, 24, field[3], ms) || !multiplyAdd(ms, 60, field[4], ms) || !multiplyAdd(ms, 60, field[5], ms) ||
        !multiplyAdd(ms, 1000, 0, ms))
        return -1;
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        int64_t fraction = 0;
        static const int64_t weights[3] = {100, 10, 1};
        // Takes up to three digits and drops the rest: ".5" adds 500, ".123456" adds 123.
        for (int k = 0; k < 3; ++k) {
            const size_t at = point + 1 + static_cast<size_t>(k);
            if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
            fraction += (text[at] - '0') * weights[k];
        }
        if (__builtin_add_overflow(ms, fraction, &ms)) return -1;
    }
    return ms;
}

std::vector<uint8_t> pemToDer(const std::string& pem) {
    std::string joined;
    size_t start = 0;
    // Text without a final newline ends at pem.size(), which moves start past it and stops the
    // loop. With one, a last empty line is seen and skipped.
    while (start <= pem.size()) {
        size_t end = pem.find('\n', start);
        if (end == std::string::npos) end = pem.size();
        const std::string_view line(pem.data() + start, end - start);
        if (!line.empty() && line.substr(0, 5) != "-----") joined.append(line);
        start = end + 1;
    }
    return decodeBase64(joined);
}

// Accepts a private key as PKCS#8 or as bare PKCS#1 and reduces both to the same run of integers.
bool signSha256Rsa(const std::vector<uint8_t>& privateKey, const std::vector<uint8_t>& data,
                   std::vector<uint8_t>& signature, std::string& error) {
    const auto unreadable = [&] {
        error = "the private key cannot be read";
        return false;
    };
    const uint8_t* cursor = privateKey.data();
    const uint8_t* end = privateKey.data() + privateKey.size();
    DerElement outer, version, element;
    if (privateKey.empty() || !readDerElement(cursor, end, outer) || outer.tag != 0x30) return unreadable();
    cursor = outer.value;
    end = outer.value + outer.length;
    if (!readInteger(cursor, end, version)) return unreadable();
    // The element after the version tells the forms apart: PKCS#1 continues with the modulus, an
    // INTEGER, and PKCS#8 with a SEQUENCE, tag 0x30.
    if (cursor < end && *cursor == 0x30) {
        // PKCS#8: the algorithm identifier, then the PKCS#1 key inside an OCTET STRING.
        if (!readDerElement(cursor, end, element) || !readDerElement(cursor, end, element) || element.tag != 0x04)
            return unreadable();
        cursor = element.value;
        end = element.value + element.length;
        if (!readDerElement(cursor, end, element) || element.tag != 0x30) return unreadable();
        cursor = element.value;
        end = element.value + element.length;
        // Reading the inner version leaves the cursor at the modulus, just where a bare PKCS#1 key
        // already stands.
        if (!readInteger(cursor, end, version)) return unreadable();
    }
    // Modulus, public exponent, private exponent, prime 1, prime 2, exponent 1, exponent 2.
    DerElement numbers[7];
    // All seven must be present, though only the modulus, public exponent and two primes are
    // passed on.
    for (DerElement& number : numbers)
        if (!readInteger(cursor, end, number)) return unreadable();
    platform::RsaPrimes key;
    // DER puts a zero byte before a number whose top bit is set, so a 2048-bit modulus takes 257
    // bytes there and 256 once stripped.
    key.modulus = stripLeadingZeros(numbers[0].value, numbers[0].length);
    key.exponent = stripLeadingZeros(numbers[1].value, numbers[1].length);
    key.prime1 = stripLeadingZeros(numbers[3].value, numbers[3].length);
    key.prime2 = stripLeadingZeros(numbers[4].value, numbers[4].length);
    // Clears the copies of the primes; every return from here on must call it first. The caller's
    // privateKey buffer is left as it is.
    const auto forget = [&] {
        platform::wipe(key.prime1.data(), key.prime1.size());
        platform::wipe(key.prime2.data(), key.prime2.size());
    };
    if (key.modulus.empty() || key.exponent.empty() || key.prime1.empty() || key.prime2.empty()) {
        forget();
        return unreadable();
    }
    platform::CryptoFailure failure;
    const bool signed_ = platform::rsaSignSha256Pkcs1(key, data.data(), data.size(), signature, failure);
    forget();
    if (signed_) return true;
    switch (failure.kind) {
    case platform::CryptoFailure::NoDigest: error = "the system's SHA-256 is not available"; break;
    case platform::CryptoFailure::Unavailable:
        error = "the system's RSA is not available (" + ntStatusText(failure.code) + ")";
        break;
    default: error = "signing failed (" + ntStatusText(failure.code) + ")"; break;
    }
    return false;
}

// The order and widths are part of what is signed, so a verifier must build exactly the same
// bytes.
std::vector<uint8_t> chatSignaturePayload(const uint8_t sender[16], const uint8_t session[16], int32_t index, int64_t salt,
                                          int64_t timestamp, const std::string& text,
                                          const std::vector<std::array<uint8_t, 256>>& lastSeen) {
    std::vector<uint8_t> out;
    // The fixed fields add up to 64 bytes: 4 + 16 + 16 + 4 + 8 + 8 + 4 + 4.
    out.reserve(64 + text.size() + 256 * lastSeen.size());
    const auto put = [&](uint64_t value, int bytes) {
        // Highest byte first: put(1, 4) appends 00 00 00 01. Negative numbers go in as two's
        // complement, so an index of -1 becomes ff ff ff ff.
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
    };
    put(1, 4);
    out.insert(out.end(), sender, sender + 16);
    out.insert(out.end(), session, session + 16);
    put(static_cast<uint32_t>(index), 4);
    put(static_cast<uint64_t>(salt), 8);
    put(static_cast<uint64_t>(timestamp), 8);
    // Counts bytes, not characters.
    put(static_cast<uint32_t>(text.size()), 4);
    out.insert(out.end(), text.begin(), text.end());
    put(static_cast<uint32_t>(lastSeen.size()), 4);
    for (const auto& signature : lastSeen) out.insert(out.end(), signature.begin(), signature.end());
    return out;
}

// The task owns its strings and a share of wait, so the raw pointer given to fetchChatKeys stays
// valid until it ends. A future from std::async blocks in its destructor, so dropping it waits for
// the fetch to finish.
std::future<KeysResult> startChatKeys(std::string accessToken, std::string accountId, std::shared_ptr<RetryWait> wait) {
    return std::async(std::launch::async,
                      [token = std::move(accessToken), id = std::move(accountId), wait = std::move(wait)] {
                          KeysResult result;
                          result.ok = fetchChatKeys(token, id, result.keys, result.error, wait.get());
                          return result;
                      });
}

}  // namespace drovik::net

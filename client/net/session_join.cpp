/*
 * Prepares a login's secrets and asks the session service to accept the account. serverIdHash
 * joins its three inputs, hashes them and formats the digest with signedHexDigest; that text goes
 * into the body joinSession posts. rsaEncrypt has readRsaPublicKey walk the key's DER structure
 * and passes the modulus and exponent to the platform. startSessionJoin runs runSessionJoin on
 * another thread, which turns joinSession's bool and error into one string where empty means that
 * the login may go on. The functions keep no state between calls; a RetryWait is what the caller
 * and the task share.
 */
#include "client/net/session_join.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "client/net/text_component.h"
#include "platform/crypto.h"

namespace drovik::net {
namespace {

using json = nlohmann::json;

int uuidHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cursor moves past a well-formed element even when its tag is the wrong one, so a caller
// gives up on false and does not try another tag at the same place.
bool readElement(const uint8_t*& cursor, const uint8_t* end, int tag, DerElement& out) {
    return readDerElement(cursor, end, out) && out.tag == tag;
}

}  // namespace

bool randomBytes(void* buffer, int count) {
    // A negative count is refused before the cast, which would turn it into a huge size.
    return count >= 0 && platform::randomBytes(buffer, static_cast<size_t>(count));
}

std::string hex16(const uint8_t* bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

bool parseUuid(const std::string& text, uint8_t out[16]) {
    if (text.empty()) return false;
    int digits = 0;
    for (const char c : text) {
        if (c == '-') continue;
        const int v = uuidHexDigit(c);
        // The 33rd digit is refused before the write below, which would otherwise land in out[16].
        if (v < 0 || digits == 32) return false;
        // The first digit of a pair assigns the whole byte and clears its old content; the second
        // only adds the low half. "7f" gives 0x70, then 0x7f.
        if (digits % 2 == 0) out[digits / 2] = static_cast<uint8_t>(v << 4);
        else out[digits / 2] = static_cast<uint8_t>(out[digits / 2] | v);
        ++digits;
    }
    return digits == 32;
}

std::vector<uint8_t> hashBytes(std::string_view algorithm, const std::vector<uint8_t>& data) {
    return platform::digest(algorithm, data.data(), data.size());
}

// A set top bit means a negative two's complement number: the bytes are inverted, one is added and
// "-" goes in front. FF 00 becomes 00 FF, then 01 00, and the result is "-100".
std::string signedHexDigest(const std::vector<uint8_t>& digest) {
    if (digest.empty()) return {};
    std::vector<uint8_t> bytes = digest;
    const bool negative = bytes[0] >= 0x80;
    if (negative) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
        // Adds one from the last byte on, and carries to the left only while a byte wraps to zero.
        for (size_t i = bytes.size(); i-- > 0;)
            if (++bytes[i] != 0) break;
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const size_t first = hex.find_first_not_of('0');
    // A digest of zero bytes only has no first nonzero digit and gives "0".
    hex = first == std::string::npos ? "0" : hex.substr(first);
    return negative ? "-" + hex : hex;
}

std::string serverIdHash(const std::string& serverId, const std::vector<uint8_t>& sharedSecret,
                         const std::vector<uint8_t>& publicKey) {
    std::vector<uint8_t> data(serverId.begin(), serverId.end());
    // The pieces follow each other without lengths or separators, so another order gives another
    // hash.
    data.insert(data.end(), sharedSecret.begin(), sharedSecret.end());
    data.insert(data.end(), publicKey.begin(), publicKey.end());
    return signedHexDigest(hashBytes("SHA1", data));
}

bool readDerElement(const uint8_t*& cursor, const uint8_t* end, DerElement& out) {
    if (!cursor || end < cursor || end - cursor < 2) return false;
    // Works on a copy, so that the caller's cursor stays where it was on failure; `out` may
    // already hold the new tag by then.
    const uint8_t* p = cursor;
    out.tag = p[0];
    const uint8_t first = p[1];
    p += 2;
    size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        // In the long form the low seven bits count the length bytes: 82 01 22 means two bytes and
        // a length of 290. 0x80 alone, a count of zero, is refused.
        const int count = first & 0x7f;
        if (count < 1 || count > 4 || end - p < count) return false;
        for (int i = 0; i < count; ++i) length = (length << 8) | p[i];
        p += count;
    }
    // Compares with the bytes that are left instead of adding to the pointer, which a large length
    // could carry past the buffer.
    if (static_cast<size_t>(end - p) < length) return false;
    out.value = p;
    out.length = length;
    cursor = p + length;
    return true;
}

// A DER integer carries a zero byte in front when its top bit is set, so 00 C1 becomes C1. The
// result is empty only for empty input.
std::vector<uint8_t> stripLeadingZeros(const uint8_t* bytes, size_t length) {
    if (length == 0) return {};
    size_t i = 0;
    while (i + 1 < length && bytes[i] == 0) ++i;
    return std::vector<uint8_t>(bytes + i, bytes + length);
}

std::string ntStatusText(unsigned long status) {
    // "0x", eight digits and the terminator need 11 bytes. The mask keeps it at eight digits where
    // unsigned long has 64 bits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", status & 0xFFFFFFFFul);
    return text;
}

// Descends one container at a time, narrowing both cursor and end to its content, so that an inner
// element cannot reach beyond its parent. The elements point into `publicKey`; only the two
// results are copies.
bool readRsaPublicKey(const std::vector<uint8_t>& publicKey, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent) {
    const uint8_t* cursor = publicKey.data();
    const uint8_t* end = publicKey.data() + publicKey.size();
    DerElement outer, algorithm, bits, sequence, n, e;
    if (publicKey.empty() || !readElement(cursor, end, 0x30, outer)) return false;
    cursor = outer.value;
    end = outer.value + outer.length;
    // The bit string needs its count byte and at least one byte of content.
    if (!readElement(cursor, end, 0x30, algorithm) || !readElement(cursor, end, 0x03, bits) || bits.length < 2) return false;
    // After the count of unused bits.
    cursor = bits.value + 1;
    end = bits.value + bits.length;
    if (!readElement(cursor, end, 0x30, sequence)) return false;
    cursor = sequence.value;
    end = sequence.value + sequence.length;
    if (!readElement(cursor, end, 0x02, n) || !readElement(cursor, end, 0x02, e)) return false;
    modulus = stripLeadingZeros(n.value, n.length);
    exponent = stripLeadingZeros(e.value, e.length);
    return !modulus.empty() && !exponent.empty();
}

bool rsaEncrypt(const std::vector<uint8_t>& publicKey, const std::vector<uint8_t>& data, std::vector<uint8_t>& encrypted,
                std::string& error) {
    std::vector<uint8_t> modulus, exponent;
    if (!readRsaPublicKey(publicKey, modulus, exponent)) {
        error = "the server's public key cannot be read";
        return false;
    }
    platform::CryptoFailure failure;
    if (platform::rsaEncryptPkcs1(modulus, exponent, data.data(), data.size(), encrypted, failure)) return true;
    error = (failure.kind == platform::CryptoFailure::Unavailable ? "the system's RSA is not available ("
                                                                  : "the key exchange failed (") +
            ntStatusText(failure.code) + ")";
    return false;
}

bool joinSession(const std::string& accessToken, const std::string& accountId, const std::string& serverIdHash,
                 std::string& error, RetryWait* wait) {
    // The id is parsed before anything is sent, then written again by hex16, so the service gets
    // 32 lower-case digits however the account id was spelled.
    uint8_t id[16];
    if (!parseUuid(accountId, id)) {
        error = "the account's id is not known: start Drovik from the launcher";
        return false;
    }
    // The keys are written in this order ("accessToken", "selectedProfile", "serverId"), which
    // is also the object's sorted order.
    json body = json::object();
    body["accessToken"] = accessToken;
    body["selectedProfile"] = hex16(id);
    body["serverId"] = serverIdHash;
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw out of dump.
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    const HttpsResponse r =
        httpRequestWithRetry("POST", serviceAddress(Service::Session), "/session/zuriredev/join", "", text, 8, wait);
    if (r.status == 200 || r.status == 204) return true;
    if (r.status == 0) {
        error = "Drovik could not reach Zuriredev's session server (" + r.error + ")";
    } else if (r.status == 401 || r.status == 403) {
        std::string detail;
        // Parsing without exceptions yields a discarded value for a body that is not JSON. It is
        // no object, so the message simply goes without a detail.
        const json answer = json::parse(r.body, nullptr, false);
        if (answer.is_object()) {
            const auto message = answer.find("errorMessage");
            if (message != answer.end() && message->is_string()) detail = message->get<std::string>();
        }
        error = "Zuriredev's session server did not accept the sign-in";
        if (!detail.empty()) error += " (" + detail + ")";
        error += ": start Drovik from the launcher again";
    } else if (r.status == 429 || r.status >= 500) {
        error = rateLimitMessage(r);
    } else {
        error = "Zuriredev's session server answered " + std::to_string(r.status);
    }
    return false;
}

bool sessionJoinSkipped() { return std::getenv("DROVIK_TEST_SKIP_SESSION_JOIN") != nullptr; }

std::string runSessionJoin(const SessionJoinInputs& inputs, RetryWait* wait) {
    if (!inputs.authenticate || inputs.skipJoin) return {};
    std::string error;
    if (joinSession(inputs.accessToken, inputs.accountId, inputs.serverIdHash, error, wait)) return {};
    // An empty string would read as success, so a failure without a text gets one here.
    return error.empty() ? "Zuriredev's session server refused the sign-in" : error;
}

std::future<std::string> startSessionJoin(SessionJoinInputs inputs, std::shared_ptr<RetryWait> wait) {
    // The explicit policy forces a thread; the default one may put the work off until the caller
    // asks for the result. The closure owns the inputs and a share of `wait`, so the raw pointer
    // stays valid for the whole task.
    return std::async(std::launch::async, [inputs = std::move(inputs), wait = std::move(wait)] {
        return runSessionJoin(inputs, wait.get());
    });
}

std::string disconnectReasonText(const std::string& reason) {
    // Read as JSON a reason may take tens of times its length (a packet of 16 MiB of "[" took
    // more than a gigabyte); past a component's text budget it is not read at all.
    if (reason.size() > kTextMaxBytes) return {};
    const json value = json::parse(reason, nullptr, false);
    // Plain words such as Server closed do not parse and come back unchanged.
    if (value.is_discarded()) return reason;
    std::string out;
    plainTextOfJson(value, out, 0);
    return out;
}

}  // namespace drovik::net

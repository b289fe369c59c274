#pragma once
// The account side of logging in to a server that checks accounts: random bytes, the server id
// hash, the DER reading and the RSA encryption of the shared secret and the verify token with the
// server's public key, the session-join request and the task that makes it off the main thread,
// and the plain text of a login disconnect reason.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/https_request.h"

namespace drovik::net {

// Fills the buffer with cryptographically random bytes; false when the system has none.
bool randomBytes(void* buffer, int count);
// 16 bytes as 32 lower-case hexadecimal digits, high nibble first.
std::string hex16(const uint8_t* bytes);
// An account id or UUID written in hexadecimal: "-" skipped wherever it stands, digits of either
// case, exactly 32 of them. `out` may be partly written when the text is refused.
bool parseUuid(const std::string& text, uint8_t out[16]);

// The digest by algorithm name ("SHA1", "SHA256"); empty on any failure.
std::vector<uint8_t> hashBytes(std::string_view algorithm, const std::vector<uint8_t>& data);
// The digest read as a signed big-endian number, in base 16 without leading zeros ("-" before
// a negative one); "" for an empty digest.
std::string signedHexDigest(const std::vector<uint8_t>& digest);
// SHA-1 over the server id's bytes, the shared secret and the public key, as signedHexDigest.
std::string serverIdHash(const std::string& serverId, const std::vector<uint8_t>& sharedSecret,
                         const std::vector<uint8_t>& publicKey);

// One DER tag-length-value element.
struct DerElement {
    int tag = 0;
    const uint8_t* value = nullptr;  // the first content byte, inside the input
    size_t length = 0;
};
// Reads the element at `cursor` (a short length, or a long one of 1 to 4 bytes whose content
// fits before `end`) and moves the cursor past it; false otherwise.
bool readDerElement(const uint8_t*& cursor, const uint8_t* end, DerElement& out);
// The bytes after every leading zero byte, but at least the last one.
std::vector<uint8_t> stripLeadingZeros(const uint8_t* bytes, size_t length);

// A cryptography library status as "0x" and eight upper-case hexadecimal digits.
std::string ntStatusText(unsigned long status);

// RSAES-PKCS1-v1_5 encryption with the server's public key (a DER SubjectPublicKeyInfo, read by
// the rules of the encryption request); `encrypted` gets as many bytes as the modulus has.
bool rsaEncrypt(const std::vector<uint8_t>& publicKey, const std::vector<uint8_t>& data, std::vector<uint8_t>& encrypted,
                std::string& error);
// The modulus and public exponent of a DER SubjectPublicKeyInfo, without leading zero bytes;
// false when the structure is not the one `rsaEncrypt` reads.
bool readRsaPublicKey(const std::vector<uint8_t>& publicKey, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent);

// Tells the session service that this account joins the server of `serverIdHash`. False with a
// sentence for the player in `error`. `wait` (may be null) paces and stops the retries.
bool joinSession(const std::string& accessToken, const std::string& accountId, const std::string& serverIdHash,
                 std::string& error, RetryWait* wait = nullptr);

// What the session-join task is given: copies, taken when the encryption request is handled.
struct SessionJoinInputs {
    bool authenticate = false;   // the server must authenticate the account
    bool skipJoin = false;       // DROVIK_TEST_SKIP_SESSION_JOIN was set (see sessionJoinSkipped)
    std::string accessToken;
    std::string accountId;
    std::string serverIdHash;
};
// Whether DROVIK_TEST_SKIP_SESSION_JOIN exists (any value, also empty); read at every call.
bool sessionJoinSkipped();
// The task's work: joinSession when `authenticate` and not `skipJoin`, else nothing. Empty when
// the login may go on, else the reason to give up.
std::string runSessionJoin(const SessionJoinInputs& inputs, RetryWait* wait = nullptr);
// Runs it on a thread of its own (std::async). `wait` (may be null) is shared with the caller,
// who may stop the retries; destroying the future waits for the task.
std::future<std::string> startSessionJoin(SessionJoinInputs inputs, std::shared_ptr<RetryWait> wait = nullptr);

// A login disconnect reason as plain text: a JSON text component flattened, or the reason itself
// when it is not JSON; empty for a reason longer than kTextMaxBytes.
std::string disconnectReasonText(const std::string& reason);

}  // namespace drovik::net

#pragma once
// Random bytes, digests and RSA through OpenSSL 3 (libcrypto), for the client's account services
// and the launcher. Every key and context lives within one call; calls may run on several
// threads at once. Numbers are big-endian magnitudes (leading zero bytes allowed).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace drovik::platform {

// Fills the buffer from the system's cryptographic random source; false when it cannot.
bool randomBytes(void* buffer, size_t count);

// The digest of the data by OpenSSL's name for the algorithm ("SHA1", "SHA256", ...); empty when
// the algorithm is not available or the digest fails.
std::vector<uint8_t> digest(std::string_view algorithm, const void* data, size_t size);

// A digest fed piece by piece (files, downloads). Not copyable; one thread at a time.
class DigestStream {
public:
    // OpenSSL's name for the algorithm ("SHA1", "SHA256"); `ok()` is false when it is not
    // available.
    explicit DigestStream(std::string_view algorithm);
    ~DigestStream();
    DigestStream(const DigestStream&) = delete;
    DigestStream& operator=(const DigestStream&) = delete;
    bool ok() const { return context_ != nullptr; }
    void update(const void* data, size_t size);
    // The digest of everything fed; empty when any step failed. Once only.
    std::vector<uint8_t> finish();

private:
    void* context_ = nullptr;
    bool failed_ = false;
};

// Why an RSA operation failed.
struct CryptoFailure {
    enum Kind {
        None,
        NoDigest,      // the library offers no SHA-256 (signing)
        Unavailable,   // the library offers no RSA
        Refused,       // the key was not accepted or the operation failed
    } kind = None;
    // OpenSSL's first error code of the failure (ERR_get_error), 0 when it queued none.
    unsigned long code = 0;
};

// RSAES-PKCS1-v1_5 encryption of `data` under the public key (modulus, exponent); `out` gets as
// many bytes as the modulus has.
bool rsaEncryptPkcs1(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent, const uint8_t* data,
                     size_t size, std::vector<uint8_t>& out, CryptoFailure& failure);

// An RSA private key given by its modulus, public exponent and two primes; the private exponent
// and the CRT values are worked out from them. Modulus and primes must agree.
struct RsaPrimes {
    std::vector<uint8_t> modulus, exponent, prime1, prime2;
};
// RSASSA-PKCS1-v1_5 signature with SHA-256 over `data`; `signature` gets as many bytes as the
// modulus has.
bool rsaSignSha256Pkcs1(const RsaPrimes& key, const uint8_t* data, size_t size, std::vector<uint8_t>& signature,
                        CryptoFailure& failure);

// Wipes memory that held a secret (OPENSSL_cleanse: not optimised away).
void wipe(void* data, size_t size);

}  // namespace drovik::platform

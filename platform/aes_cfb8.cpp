/*
 * Runs AES-128 in CFB-8 mode over a byte stream through one OpenSSL EVP context, which start
 * creates, process advances and the destructor frees.
 */
#include "platform/aes_cfb8.h"

#include <climits>
#include <openssl/evp.h>

namespace drovik::platform {

AesCfb8::~AesCfb8() {
    if (context_) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
}

bool AesCfb8::start(const uint8_t key[16], const uint8_t iv[16], bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx, EVP_aes_128_cfb8(), nullptr, key, iv, encrypt ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return false;
    }
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // The old context goes only after the new one is initialised, so a failed restart leaves the
    // running stream as it was.
    if (context_) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_));
    context_ = ctx;
    return true;
}

bool AesCfb8::process(uint8_t* data, size_t size) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(context_);
    if (!ctx) return true;
    while (size > 0) {
        // EVP takes int lengths; a stream cipher may run in place.
        const int piece = size > static_cast<size_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(size);
        // A buffer of 3000000000 bytes takes two pieces of 1073741823 bytes and one of 852516354.
        int written = 0;
        if (EVP_CipherUpdate(ctx, data, &written, data, piece) != 1 || written != piece) return false;
        data += piece;
        size -= static_cast<size_t>(piece);
    }
    return true;
}

}  // namespace drovik::platform

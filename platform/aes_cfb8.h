#pragma once
// AES-128 in CFB-8 mode (OpenSSL's EVP): a stream cipher whose context carries the feedback
// register from one call to the next, so a stream can be processed in pieces of any size.
#include <cstddef>
#include <cstdint>

namespace drovik::platform {

class AesCfb8 {
public:
    AesCfb8() = default;
    ~AesCfb8();
    AesCfb8(const AesCfb8&) = delete;
    AesCfb8& operator=(const AesCfb8&) = delete;

    // Starts the cipher for one direction with a 16-byte key and a 16-byte IV. False when the
    // context cannot be made (the cipher is then not started).
    bool start(const uint8_t key[16], const uint8_t iv[16], bool encrypt);
    bool started() const { return context_ != nullptr; }
    // Encrypts or decrypts `size` bytes in place, continuing the stream. Nothing happens before
    // start. False when the library fails.
    bool process(uint8_t* data, size_t size);

private:
    void* context_ = nullptr;  // EVP_CIPHER_CTX
};

}  // namespace drovik::platform

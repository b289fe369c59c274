// A server's public key from any bytes: the DER reading of the key exchange, then the
// encryption of a 16-byte secret with whatever key it accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/net/session_join.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> key(data, data + size);
    std::vector<uint8_t> modulus, exponent;
    if (!drovik::net::readRsaPublicKey(key, modulus, exponent)) return 0;
    const std::vector<uint8_t> secret(16, 0x5a);
    std::vector<uint8_t> encrypted;
    std::string error;
    if (drovik::net::rsaEncrypt(key, secret, encrypted, error) && encrypted.size() != modulus.size()) __builtin_trap();
    return 0;
}

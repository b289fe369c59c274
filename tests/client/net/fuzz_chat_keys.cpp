// The player-certificates answer from any bytes: parseChatKeys (with pemToDer inside it) and
// pemToDer of the whole text, and the ISO time reader on the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/net/chat_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drovik::net::ChatKeys keys;
    std::string error;
    (void)drovik::net::parseChatKeys(text, keys, error);
    (void)drovik::net::pemToDer(text);
    (void)drovik::net::parseIsoTimeMillis(text);
    return 0;
}

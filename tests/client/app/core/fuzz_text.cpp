// Fuzzes the readers of outside text: Base64 decoding, both UTF-8 decoders and the UTF-8 path
// check; every reader sees every input.
#include "client/app/core/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (std::optional<std::vector<uint8_t>> decoded = drovik::base64Decode(text)) {
        if (decoded->size() > size) std::abort();
        // What decodes re-encodes to a canonical text that decodes to the same bytes.
        std::optional<std::vector<uint8_t>> again = drovik::base64Decode(drovik::base64Encode(*decoded));
        if (!again || *again != *decoded) std::abort();
    }

    std::vector<char32_t> codePoints = drovik::decodeUtf8(text);
    if (codePoints.size() > size) std::abort();
    (void)drovik::encodeUtf8(codePoints.data(), codePoints.size());

    // The lenient conversion always gives UTF-16 that converts back strictly.
    std::u16string wide = drovik::utf8ToWide(std::string(text));
    std::string back = drovik::wideToUtf8(wide);
    bool wellFormed = true;
    try {
        (void)drovik::pathFromUtf8(text);
    } catch (const std::filesystem::filesystem_error&) {
        wellFormed = false;
    }
    // Well-formed input survives the round trip unchanged.
    if (wellFormed && back != text) std::abort();
    return 0;
}

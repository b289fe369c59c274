// The reading of a token answer of any bytes: a result with tokens always has an access token,
// one without always says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/halvenor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    launcher::HttpResponse response;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    const launcher::TokenResult r = launcher::HalvenorAuth::parseTokens(response);
    if (r.tokens ? (r.tokens->access.empty() || !r.error.code.empty()) : r.error.code != "bad_response") __builtin_trap();
    return 0;
}

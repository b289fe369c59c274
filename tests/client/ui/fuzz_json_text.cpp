// JSON text components over arbitrary text: parsing never fails, deep nesting ends at its limit,
// and the spans keep the invariants of styled text (see text_fuzz_checks.h).
#include <cstdint>
#include <string_view>

#include "tests/client/ui/text_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    drovik::fuzzcheck::checkSpans(parseJsonText(text));
    return 0;
}

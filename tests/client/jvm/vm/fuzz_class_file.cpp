// Any bytes as a class file: parsing yields a record or nothing, and verifying every method of a
// record ends with ok or a fault, never a crash, whatever the code says.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/verifier.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    auto classFile = drovik::jvm::parseClassFile(data, size);
    if (!classFile) return 0;
    for (auto const& method : classFile->methods) {
        drovik::jvm::VerifyResult result = drovik::jvm::verifyMethod(*classFile, method);
        if (!result.ok && result.reason.empty()) std::abort();
        if (result.ok && method.hasCode && (method.code.empty() || method.code.size() > 65535)) std::abort();
    }
    return 0;
}

// The object texts of the creative inventory table: member scanning and the stack read from it.
#include <string>

#include "client/data/item_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto registry = drovik::makeBuiltInItemRegistry(nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"id", "count", "components", ""}) {
        const std::string value = drovik::objectFieldText(text, key);
        if (value.size() > text.size()) __builtin_trap();
    }
    if (auto stack = drovik::itemStackFromJson(text, *registry)) {
        if (stack->id >= registry->items.size() || stack->components.size() > text.size()) __builtin_trap();
    }
    return 0;
}

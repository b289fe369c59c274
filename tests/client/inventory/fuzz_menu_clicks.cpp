// Click sequences on the test menu: the bytes seed the slots (stacks over their limits among
// them) and then give one click each four bytes; a player who is not creative must neither make
// nor lose an item.
#include <cstdint>
#include <cstdlib>

#include "tests/client/inventory/menu_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    static const bool published = [] {
        setItemRegistry(menutest::menuItems());
        return true;
    }();
    (void)published;
    const auto [before, after] = menutest::runClicks(data, size);
    if (before != after) std::abort();
    return 0;
}

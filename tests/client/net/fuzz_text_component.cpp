// Text components from any bytes, with a translator whose patterns use their arguments twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/net/reader.h"
#include "client/net/text_component.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = [] {
        drovik::net::setTranslator([](const std::string& key) {
            return key == "double" ? std::string("%1$s%s%1$s%%") : key;
        });
        return true;
    }();
    (void)installed;
    drovik::net::Reader reader(data, size);
    const auto spans = reader.readTextComponent();
    (void)drovik::joinStrings(spans);
    return 0;
}

// The options file parser on arbitrary bytes: parsing never fails, and writing the result and
// reading it again gives the same keys with the same values (a value that ends in a carriage
// return loses it, as the line end it then forms is read as CR LF).
#include "client/app/core/options_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drovik::OptionsFile file = drovik::OptionsFile::parse(text);
    const std::string written = file.serialize();
    const drovik::OptionsFile again = drovik::OptionsFile::parse(written);
    if (again.entries().size() != file.entries().size()) std::abort();
    for (const auto& [key, value] : file.entries()) {
        std::string expected = value;
        if (!expected.empty() && expected.back() == '\r') expected.pop_back();
        if (again.getString(key, "\n") != expected) std::abort();
    }
    for (const auto& [key, value] : file.entries()) {
        (void)file.getInt(key, 0);
        (void)file.getDouble(key, 0);
        (void)file.getBool(key, false);
    }
    return 0;
}

// A language file over arbitrary text, read through a resource manager as the client reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/resources/language.h"
#include "client/resources/resource_manager.h"

namespace {

// Gives the same bytes for whatever location is asked, so the input reaches the parser without any
// file on disk.
class OneFile final : public drovik::ResourceSource {
public:
    explicit OneFile(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    bool contains(const drovik::ResourceLocation&) const override { return true; }
    std::optional<std::vector<uint8_t>> read(const drovik::ResourceLocation&) const override { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    drovik::ResourceManager resources("/nonexistent-drovik-fuzz/assets",
                                      {std::make_shared<OneFile>(std::move(bytes))});
    drovik::Language language;
    bool found = drovik::loadLanguageFile(resources, "zuriredev", "en_us", language);
    // A load that reports failure must leave the table empty, with no texts kept from a half-read
    // file.
    if (!found && language.size() != 0) __builtin_trap();
    // Each entry needs several bytes of JSON, so one input can't yield more entries than it has
    // bytes: {"a":""} takes 8 bytes for one.
    if (language.size() > size) __builtin_trap();
    return 0;
}

// Game options and key bindings read from arbitrary options text: loading never fails, every
// key text that parses names a key that writes back to the same text, and after one load and
// store the options text is a fixed point (loading and storing it again changes nothing).
#include "client/app/core/game_options.h"
#include "client/app/core/key_names.h"
#include "client/app/core/options_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    drovik::OptionsFile store = drovik::OptionsFile::parse(text);
    for (const auto& [key, value] : store.entries()) {
        if (std::optional<drovik::InputKey> parsed = drovik::parseInputKey(value)) {
            const std::optional<drovik::InputKey> again = drovik::parseInputKey(parsed->translationKey());
            if (!again || !(*again == *parsed)) std::abort();
        }
    }
    drovik::GameOptions options;
    options.load(store);
    options.store(store);
    const std::string first = store.serialize();

    // Read back as the next run reads it (a value ending in a carriage return loses it there).
    const drovik::OptionsFile reread = drovik::OptionsFile::parse(first);
    drovik::OptionsFile again = reread;
    drovik::GameOptions second;
    second.load(again);
    second.store(again);
    if (!(again == reread)) std::abort();
    return 0;
}

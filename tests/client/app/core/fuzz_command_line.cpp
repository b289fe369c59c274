// Fuzzes the command-line parser: the input is cut at zero bytes into arguments. A bad argument
// must end in the parser's own exceptions with a message, never in a crash or another error.
#include "client/app/core/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"Drovik"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());

    try {
        drovik::ClientOptions options = drovik::parseOptions(static_cast<int>(argv.size()), argv.data());
        if (options.windowWidth < 1 || options.windowHeight < 1) std::abort();
        for (const drovik::ScheduledPacks& packs : options.packSelections)
            for (const std::string& id : packs.ids)
                if (id.empty()) std::abort();
    } catch (const std::out_of_range& error) {
        if (!*error.what()) std::abort();
    } catch (const std::invalid_argument& error) {
        if (!*error.what()) std::abort();
    }
    return 0;
}

// The entry-point lists of a mod's metadata.
#include "client/jvm/vm/vm.h"

#include <nlohmann/json.hpp>

namespace drovik::jvm {

// Collects texts in list order from plain strings and from the string "value" of objects; other
// elements are skipped without an error, and anything but an array gives an empty list.
std::vector<std::string> readEntrypoints(nlohmann::json const& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (auto const& element : list) {
        if (element.is_string()) {
            out.push_back(element.get<std::string>());
        } else if (element.is_object()) {
            auto value = element.find("value");
            if (value != element.end() && value->is_string()) out.push_back(value->get<std::string>());
        }
    }
    return out;
}

}  // namespace drovik::jvm

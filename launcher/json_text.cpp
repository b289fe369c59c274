#include "launcher/json_text.h"

#include <nlohmann/json.hpp>

namespace launcher {

// nlohmann's objects are ordered maps of std::string, whose comparison is that of unsigned
// bytes: its output already has the members in byte order.
std::string jsonText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace launcher

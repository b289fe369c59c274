#pragma once
// The launcher's one reader of JSON answers and files. Parsing never throws: text that does not
// parse comes back as a discarded value, of no kind the readers accept. A member reads as its
// default when the value is not an object, the member is missing, or it has another kind (a
// number written as a string included).
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace launcher {

nlohmann::json parseJson(std::string_view text);
// The member's text when it is a string, else empty.
std::string jsonString(const nlohmann::json& object, const char* key);
// The member "size" when it is a non-negative integer, else 0.
uint64_t jsonSize(const nlohmann::json& object);
// The member as a signed 32-bit number when it is an integer (signed or unsigned) or a floating
// value (cut toward zero); values past the range take its nearest end. Else `fallback`.
int32_t jsonInt32(const nlohmann::json& object, const char* key, int32_t fallback);

}  // namespace launcher

#pragma once
// Fills the placeholders of translated texts, which use the Java format-string style:
// "%s" takes the next argument, "%1$s" to "%9$s" a numbered one (1 is the first), "%%" is a
// percent sign. Any other "%" is copied as it stands, and so is a placeholder without argument
// left empty.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// For the menu, options and mods screens and the built-in pack names: "%0$s" is copied unchanged.
std::string formatTranslation(std::string_view format, const std::vector<std::string>& args);

// For command feedback and advancement messages: the same, except that "%0$s" names no argument
// and is removed. The text stops growing at `limit` bytes (a pattern that repeats a long argument
// could otherwise grow without end), cut at the last character start at or before it.
std::string fillPlaceholders(std::string_view format, const std::vector<std::string>& args,
                             size_t limit = static_cast<size_t>(-1));

}  // namespace drovik

#pragma once
// Text components from the network: NBT components into styled spans, JSON components into
// plain text, "translate" keys through one process-wide translator, and the translation
// patterns ("%s", "%1$s", "%%").
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/app/core/nbt.h"
#include "client/ui/styled_text.h"

namespace drovik::net {

// Components nest at most 16 levels below the root; deeper ones are dropped.
inline constexpr int kTextMaxDepth = 17;
// One component's text stops growing once it passes this many bytes (a translation that uses
// its argument twice, nested, would otherwise double at every level).
inline constexpr size_t kTextMaxBytes = size_t{256} << 10;

// The spans of a component from the default style.
std::vector<TextSpan> textSpansOfNbt(const NbtTag& tag);
// Appends the spans of one component in the given style; every text is a span of its own.
void appendTextSpans(const NbtTag& tag, const TextSpan& style, std::vector<TextSpan>& out, int depth);
// Appends the plain text of a JSON component.
void plainTextOfJson(const nlohmann::json& value, std::string& out, int depth);
// Fills a translation pattern: "%%", "%s" in order, "%1$s" to "%9$s" by number ("%0$s" and a
// missing argument give nothing); any other "%" is copied.
std::string formatTranslation(std::string_view pattern, const std::vector<std::string>& args);
// The value of a compound's entry, null when absent.
const NbtTag* findEntry(const NbtTag& compound, std::string_view name);
// Installs the translator (an empty function removes it). Main thread only.
void setTranslator(std::function<std::string(const std::string&)> translator);
// The key translated, or the key itself when no translator is installed.
std::string translate(const std::string& key);

}  // namespace drovik::net

namespace drovik {
// The texts of the spans, concatenated.
std::string joinStrings(const std::vector<TextSpan>& spans);
}  // namespace drovik

/*
 * Loads the splash lines from a resource once, in the constructor, and later gives one for a date.
 * pick asks dateSplash first and draws from the stored lines only when the date has none, so a
 * fixed date answers even with an empty list.
 */
#include "client/screens/splash_texts.h"

#include <cstdint>

#include "client/app/core/text.h"
#include "client/resources/resource_manager.h"
#include "client/ui/styled_text.h"

namespace drovik {

namespace {
constexpr int32_t kDroppedLineHash = 125780783;
}

SplashManager::SplashManager(const ResourceManager& resources) {
    const std::optional<std::string> text = resources.readText(ResourceLocation::parse("zuriredev:texts/splashes.txt"));
    if (!text) return;
    // A line feed ends a line; the last line need not have one, and nothing follows a final one.
    for (size_t start = 0; start < text->size();) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = trimWhitespace(std::string_view(*text).substr(start, end - start));
        if (javaStringHash(line) != kDroppedLineHash) lines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::optional<std::string> SplashManager::dateSplash(int month, int day) {
    if (month == 12 && day == 24) return "Merry X-mas!";
    if (month == 1 && day == 1) return "Happy new year!";
    if (month == 10 && day == 31) return "OOoooOOOoooo! Spooky!";
    return std::nullopt;
}

size_t uniformIndex(std::mt19937& generator, size_t n) {
    const uint64_t range = n;
    uint64_t m = uint64_t{generator()} * range;
    // The threshold is a remainder of range and so below it: a low half of at least range needs no
    // division. For n = 3 the threshold is 1, so only a low half of 0 is drawn again.
    if (uint32_t(m) < range) {
        const uint64_t threshold = ((uint64_t{1} << 32) - range) % range;
        while (uint32_t(m) < threshold) m = uint64_t{generator()} * range;
    }
    return size_t(m >> 32);
}

std::optional<std::string> SplashManager::pick(int month, int day, std::mt19937& generator) const {
    if (std::optional<std::string> fixed = dateSplash(month, day)) return fixed;
    if (lines_.empty()) return std::nullopt;
    return lines_[uniformIndex(generator, lines_.size())];
}

}  // namespace drovik

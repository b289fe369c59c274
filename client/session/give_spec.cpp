/*
 * Turns one colon-separated text into an item name, count, damage and colour. The text is first
 * cut into views of the caller's characters; parseGiveSpec then settles whether one or two fields
 * form the name and reads the rest by position, ignoring fields past the colour. Bad numbers never
 * fail, since each reader stops at the first unfit character.
 */
#include "client/session/give_spec.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace drovik {

namespace {

// Returns at least one field, even for empty text, so the caller may read fields[0] unchecked.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) return fields;
        start = colon + 1;
    }
}

// True for an empty field, so "stone::5" keeps the name "stone", with count 1 and damage 5.
bool allDigits(std::string_view field) {
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

// A leading sign and decimal digits, as atoi reads them, saturated at the int range; 0 when no
// digit follows.
int32_t saturatedDecimal(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t value = 0;
    // One above the int maximum, so a negative number can still reach the int minimum. Clamping at
    // every digit keeps value * 10 + 9 far inside 64 bits.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = std::min(kLimit, value * 10 + (field[i] - '0'));
    if (negative) return int32_t(std::max(-value, int64_t(std::numeric_limits<int32_t>::min())));
    return int32_t(std::min(value, int64_t(std::numeric_limits<int32_t>::max())));
}

// Leading hexadecimal digits; only the low 24 bits are kept, so any number of digits reads
// without overflow.
int32_t maskedHex(std::string_view field) {
    uint32_t value = 0;
    for (const char c : field) {
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else break;
        // Masking at each step drops the oldest digit: "1234567" gives 0x234567. The result is
        // never negative, so it cannot be mistaken for the -1 of no colour.
        value = ((value << 4) | digit) & 0xFFFFFFu;
    }
    return int32_t(value);
}

}  // namespace

GiveSpec parseGiveSpec(std::string_view text) {
    std::vector<std::string_view> fields = splitFields(text);
    GiveSpec spec;
    std::string item(fields[0]);
    size_t next = 1;
    if (fields.size() >= 2 && (fields[0] == "zuriredev" || !allDigits(fields[1]))) {
        item += ':';
        item += fields[1];
        next = 2;
    }
    spec.item = std::move(item);
    if (next < fields.size()) spec.count = std::max(1, saturatedDecimal(fields[next]));
    if (next + 1 < fields.size()) spec.damage = std::max(0, saturatedDecimal(fields[next + 1]));
    if (next + 2 < fields.size() && !fields[next + 2].empty()) spec.colour = maskedHex(fields[next + 2]);
    return spec;
}

}  // namespace drovik

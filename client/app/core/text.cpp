/*
 * Converts and measures the small values that the client passes around: Unicode text, Base64, gzip
 * and little-endian bytes, identifiers, numbers, slider positions and screen boxes. The functions
 * keep no state between calls. Text conversions come in two kinds: lenient ones put U+FFFD in
 * place of bad input and go on, while strict ones throw one shared filesystem error. The binary
 * writers append to a vector owned by the caller, and gzipEncode builds its output from them.
 */
#include "client/app/core/text.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/files.h"
#include "platform/utf8.h"
#include "platform/zlib_stream.h"

namespace drovik {
namespace {

[[noreturn]] void throwConversionError() {
    throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
}

using platform::readUtf8Step;
using platform::Utf8Step;

// Code points above 0xFFFF become a surrogate pair. For U+1F600 the remainder is 0xF600: its upper
// bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Writes the lowest byte first, the order the gzip trailer requires.
void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

constexpr std::string_view kZuriredevPrefix = "zuriredev:";

}  // namespace

// ---- UTF-8, UTF-32 and UTF-16 ----

std::vector<char32_t> decodeUtf8(std::string_view bytes) {
    // The lead byte and the number of bytes left select the branch; following bytes only
    // contribute their low six bits. C3 A9 becomes (3 << 6) | 0x29 = 0xE9. The output never has
    // more elements than the input has bytes, so the reserve suffices.
    std::vector<char32_t> out;
    out.reserve(bytes.size());
    // Going through unsigned char avoids sign extension, which would turn bytes from 0x80 up into
    // huge values.
    const auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[k])); };
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        char32_t lead = at(i);
        if (lead < 0x80) {
            out.push_back(lead);
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF && n - i >= 2) {
            out.push_back(((lead & 0x1F) << 6) | (at(i + 1) & 0x3F));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && n - i >= 3) {
            out.push_back(((lead & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F));
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF7 && n - i >= 4) {
            out.push_back(((lead & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) |
                          (at(i + 3) & 0x3F));
            i += 4;
        } else {
            // Stray continuation bytes, leads from 0xF8 up and sequences cut off by the end land
            // here. Only one byte is consumed, so the next one gets its own chance as a lead.
            out.push_back(0xFFFD);
            i += 1;
        }
    }
    return out;
}

std::string encodeUtf8(char32_t c) {
    // U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates and values above 0x10FFFF
    // are not filtered here; wideToUtf8 rejects lone surrogates before calling.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(static_cast<uint8_t>(0xF0 | (c >> 18)));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string encodeUtf8(const char32_t* codePoints, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out += encodeUtf8(codePoints[i]);
    return out;
}

std::u16string utf8ToWide(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Bad input becomes U+FFFD instead of an error, unlike in pathFromUtf8. The loop advances
        // by the step's length, so that must never be 0.
        Utf8Step step = readUtf8Step(text, i);
        appendUtf16(out, step.valid ? step.codePoint : U'\uFFFD');
        i += step.length;
    }
    return out;
}

std::string lossyUtf8(std::string_view bytes) { return platform::lossyUtf8(bytes); }

size_t utf8Cut(std::string_view text, size_t budget) {
    // Returns a cut no greater than the budget that does not split a character. For the bytes 61
    // C3 A9 and a budget of 2, the character starting at 1 would end at 3, so the cut moves back
    // to 1.
    if (budget >= text.size()) return text.size();
    const auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // The byte after the cut starts something new, so nothing is split.
    if (!continuation(budget)) return budget;
    // Every character but a lone byte begins with a non-continuation byte and is at most four
    // bytes long: only a start within three bytes before the budget can reach over it.
    for (size_t back = 1; back <= 3 && back <= budget; ++back) {
        const size_t start = budget - back;
        if (continuation(start)) continue;
        // A character that ends at or before the budget does not own the byte there. That byte is
        // then a stray one, and cutting in front of it splits nothing.
        return start + readUtf8Step(text, start).length > budget ? start : budget;
    }
    return budget;
}

std::string wideToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed at once by a low one; at the end of the text or
            // before anything else it throws.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) throwConversionError();
            // Reverses appendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throwConversionError();
        }
        out += encodeUtf8(unit);
    }
    return out;
}

std::filesystem::path pathFromUtf8(std::string_view text) {
    // The whole text is validated before a path is built, so the caller gets either an unchanged
    // name or an exception, never a repaired name that points elsewhere.
    for (size_t i = 0; i < text.size();) {
        Utf8Step step = readUtf8Step(text, i);
        if (!step.valid) throwConversionError();
        i += step.length;
    }
    // Paths are byte strings here: well-formed UTF-8 is taken as it is.
    return std::filesystem::path(std::string(text));
}

void insertText(std::u32string& text, std::pair<size_t, size_t>& selection, size_t maxLength,
                const char32_t* codePoints, size_t count) {
    std::u32string kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = codePoints[i];
        // Control characters, DEL and U+00A7 are dropped before the room is measured, so they take
        // nothing from the limit.
        if (c <= 0x1F || c == 0x7F || c == 0xA7) continue;
        kept.push_back(c);
    }
    const size_t length = text.size();
    // The selection may run in either direction and reach past the text; ordering and limiting
    // both ends keeps the replace below in range.
    const size_t start = std::min({selection.first, selection.second, length});
    const size_t end = std::min(std::max(selection.first, selection.second), length);
    const size_t remaining = length - (end - start);
    // Selected characters count as free space: with 10 of 10 used and 3 selected, 7 remain and 3
    // fit. The comparison prevents an unsigned wrap when the text already exceeds the limit.
    const size_t room = remaining < maxLength ? maxLength - remaining : 0;
    // The excess is cut from the end of the insertion. With no room the selection is still
    // deleted.
    if (kept.size() > room) kept.resize(room);
    text.replace(start, end - start, kept);
    // Both ends meet behind the inserted text, leaving a caret without a selection.
    selection.first = selection.second = start + kept.size();
}

// ---- Base64 ----

std::string base64Encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Every started group of three bytes yields four characters, so this is the exact final
    // length.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills two symbols, with the missing bits as zeros: 0x4D gives 19 and 16, so
        // "TQ==".
        uint32_t v = uint32_t{bytes[i]} << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
    std::vector<uint8_t> out;
    if (text.empty()) return out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int bitCount = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Line breaks may appear anywhere; other blanks are refused as unknown symbols.
        if (c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int value = base64Value(c);
        // Only padding and line breaks may follow the first '='.
        if (value < 0 || padding > 0) return std::nullopt;
        ++symbols;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        bitCount += 6;
        // A byte is taken as soon as eight bits are waiting. For "TQ" the bits are 19 * 64 + 16 =
        // 1232, and shifting out the four spare ones gives 77, or 0x4D.
        if (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<uint8_t>(bits >> bitCount));
            // Clears the bits already written, so the accumulator stays small. Bits left over at
            // the end are discarded.
            bits &= (1u << bitCount) - 1;
        }
    }
    // A single symbol in the last group holds six bits, too few for a byte.
    if (padding >= 3 || symbols % 4 == 1) return std::nullopt;
    // Padding may be left out, but if present it must complete a group of four: "TQ" and "TQ=="
    // pass, "TQ=" does not.
    if (padding > 0 && (padding + symbols) % 4 != 0) return std::nullopt;
    return out;
}

// ---- gzip and binary data ----

uint32_t crc32(const uint8_t* bytes, size_t count) { return platform::crc32(bytes, count); }

std::vector<uint8_t> gzipEncode(const std::vector<uint8_t>& bytes) {
    // The data goes into stored, uncompressed blocks, whose 16-bit length field allows 65535 bytes
    // each. An input of 70000 bytes makes two blocks, of 65535 and 4465 bytes.
    constexpr size_t kBlock = 65535;
    // Empty input still needs one block, because the stream must contain one marked as final.
    const size_t blocks = bytes.empty() ? 1 : (bytes.size() + kBlock - 1) / kBlock;
    std::vector<uint8_t> out;
    out.reserve(10 + blocks * 5 + bytes.size() + 8);
    const uint8_t header[10] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0xFF};
    out.insert(out.end(), std::begin(header), std::end(header));
    size_t offset = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t length = std::min(kBlock, bytes.size() - offset);
        // The lowest bit marks the final block; the zero type bits above it mean "stored".
        out.push_back(b + 1 == blocks ? 1 : 0);
        appendU16(out, static_cast<uint16_t>(length));
        // The format repeats the length inverted, so that a reader can check it.
        appendU16(out, static_cast<uint16_t>(~length));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    }
    appendU32(out, crc32(bytes.data(), bytes.size()));
    // The trailer holds the size modulo 2^32.
    appendU32(out, static_cast<uint32_t>(bytes.size()));
    return out;
}

bool readString(std::istream& in, std::string& out) {
    uint16_t length = 0;
    if (!readBinary(in, length)) return false;
    // The string is resized before its bytes arrive, so after a false result its content must not
    // be used. The 16-bit prefix limits it to 65535 bytes.
    out.resize(length);
    in.read(out.data(), length);
    return in.good();
}

void appendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// ---- strings ----

std::string toLower(std::string text) {
    // Only ASCII letters change, whatever the locale, so UTF-8 sequences pass through intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(std::string_view text, const char* suffix) {
    std::string_view tail(suffix);
    // The size test comes first; otherwise the subtraction would wrap and substr would throw.
    return tail.size() <= text.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string stripZuriredevPrefix(std::string id) {
    // The prefix is removed once, not repeatedly; an id consisting of it alone becomes empty.
    if (id.size() >= kZuriredevPrefix.size() && id.compare(0, kZuriredevPrefix.size(), kZuriredevPrefix) == 0)
        id.erase(0, kZuriredevPrefix.size());
    return id;
}

std::string_view stripZuriredevPrefix(std::string_view id) {
    // The result points into the caller's text and must not outlive it, unlike that of the string
    // overload.
    if (id.size() >= kZuriredevPrefix.size() && id.substr(0, kZuriredevPrefix.size()) == kZuriredevPrefix)
        id.remove_prefix(kZuriredevPrefix.size());
    return id;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string trimWhitespace(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string format(const char* fmt, ...) {
    // Results longer than 511 bytes are cut off, possibly inside a UTF-8 character.
    char buffer[512];
    buffer[0] = '\0';
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(buffer);
}

// ---- numbers ----

int32_t atoiSaturated(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Beyond this the value is saturated whatever digits follow.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    // The limit is one above INT32_MAX so that INT32_MIN stays reachable. "99999999999" stops at
    // 2147483648, which becomes 2147483647, or -2147483648 with a minus sign. Text without digits
    // gives 0.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min(value, int64_t{INT32_MAX}));
}

float remapClamped(float x, float a, float b, float c, float d) {
    // The ends a and b must differ, but may be in descending order: x = 2 between 4 and 0 gives t
    // = 0.5.
    float t = (x - a) / (b - a);
    if (t < 0.0f) t = 0.0f;
    else if (t > 1.0f) t = 1.0f;
    return (d - c) * t + c;
}

float wrapDegrees(float degrees) {
    if (!std::isfinite(degrees)) return std::nanf("");
    // The result lies in [-180, 180): 540 leaves 180 and becomes -180, while -190 becomes 170.
    float r = std::fmod(degrees, 360.0f);
    if (r >= 180.0f) return r - 360.0f;
    if (r < -180.0f) return r + 360.0f;
    return r;
}

float waterVision(int ticks, bool underWater) {
    if (!underWater) return 0.0f;
    if (ticks >= 600) return 1.0f;
    const float t = static_cast<float>(ticks);
    // The first 100 ticks raise the value to 0.6 and the next 500 add the other 0.4. At 350 ticks
    // it is 0.6 + 0.4 * 0.5 = 0.8.
    float vision = 0.6f * std::clamp(t / 100.0f, 0.0f, 1.0f);
    if (ticks >= 100) {
        const float rest = 1.0f - 0.6f;
        vision += rest * std::clamp((t - 100.0f) / 500.0f, 0.0f, 1.0f);
    }
    return vision;
}

double fovToSlider(int degrees) {
    if (degrees <= 30) return 0.0;
    if (degrees >= 110) return 1.0;
    // The 81 values from 30 to 110 share the slider equally, and the added half aims at the middle
    // of a value's share. 70 gives 40.5 / 81 = 0.5, which sliderToFov turns into 70.5 and floors
    // back to 70, with slack for rounding.
    return (degrees + 0.5 - 30.0) / 81.0;
}

int sliderToFov(double position) {
    if (position >= 1.0) return 110;
    // NaN fails the comparison above and must be caught before the cast, which is undefined for
    // it.
    if (std::isnan(position)) return 30;
    const double degrees = std::floor(position * 81.0 + 30.0);
    // Positions below 0 are not raised to 30: -0.5 gives -11. Only values too small for an int are
    // limited.
    return degrees < INT_MIN ? INT_MIN : static_cast<int>(degrees);
}

int storageSlotCount(StorageKind kind) {
    // Switching on the number sends None and values outside the enumeration to 0 slots.
    switch (static_cast<int32_t>(kind)) {
    case 1: case 2: case 3: case 4: return 27;
    case 5: return 5;
    case 6: return 9;
    case 7: case 8: case 9: return 3;
    default: return 0;
    }
}

Rect placeBox(const Rect& area, int w, int h) {
    Rect box;
    // The box is centred across the area and set a sixth of the spare height from the top: 200 x
    // 120 in a 320 x 240 area at the origin lands at (60, 20). A box larger than the area has
    // negative spare space and starts outside it.
    box.x = area.x + static_cast<int32_t>(static_cast<float>(area.width - w) * 0.5f);
    box.y = area.y + static_cast<int32_t>(static_cast<float>(area.height - h) * (1.0f / 6.0f));
    box.width = w;
    box.height = h;
    return box;
}

}  // namespace drovik

#pragma once
// Small text, binary and numeric helpers shared by the whole client. None keeps state.
#include "client/app/core/rect.h"
#include "client/app/core/storage_kind.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace drovik {

// ---- UTF-8, UTF-32 and UTF-16 ----

// One code point per character; a byte that starts no complete sequence gives U+FFFD. The bytes
// after a lead byte are taken as they come (no check for continuation bytes, overlong forms or
// surrogates), as the client's text fields have always read them.
std::vector<char32_t> decodeUtf8(std::string_view bytes);
// 1 to 4 bytes, without any check of the value.
std::string encodeUtf8(char32_t codePoint);
std::string encodeUtf8(const char32_t* codePoints, size_t count);

// UTF-8 to UTF-16; never throws: every maximal ill-formed part becomes one U+FFFD.
std::u16string utf8ToWide(const std::string& text);
// UTF-16 to UTF-8; throws std::filesystem::filesystem_error "Cannot convert character sequence"
// for an unpaired surrogate.
std::string wideToUtf8(const std::u16string& text);
// Well-formed UTF-8: every maximal ill-formed part of the bytes becomes one U+FFFD; never throws.
// For showing texts and file names whose bytes need not be UTF-8.
std::string lossyUtf8(std::string_view bytes);
// A path from UTF-8 text; throws the same error when the text is not well-formed UTF-8.
std::filesystem::path pathFromUtf8(std::string_view text);
// Where to cut `text` to at most `budget` bytes without splitting a character: the last
// character start at or before the budget (the length when the budget reaches past it). The
// characters are those lossyUtf8 sees: a well-formed sequence, or one maximal ill-formed part (a
// stray continuation byte is a character of its own). So a cut never splits a well-formed
// sequence, backs over at most three bytes and never grows the text.
size_t utf8Cut(std::string_view text, size_t budget);

// Replaces the selection [min(cursor, anchor), max(cursor, anchor)) of a text field's code points
// by the insertable ones of `codePoints` (no control characters, no section sign), as many as fit
// in `maxLength`; the selection (cursor, anchor) collapses behind the insert.
void insertText(std::u32string& text, std::pair<size_t, size_t>& selection, size_t maxLength,
                const char32_t* codePoints, size_t count);

// ---- Base64 (RFC 4648 alphabet, with padding) ----

std::string base64Encode(const std::vector<uint8_t>& bytes);
// Empty optional for anything but the alphabet, padding and line breaks; padding may be left out.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

// ---- gzip and binary data ----

// One gzip member holding the bytes in stored (uncompressed) deflate blocks.
std::vector<uint8_t> gzipEncode(const std::vector<uint8_t>& bytes);
// The CRC-32 of gzip and zlib.
uint32_t crc32(const uint8_t* bytes, size_t count);

// Reads the raw bytes of a 1, 2 or 4 byte value (machine order); false when the read fell short.
template <class T>
    requires(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4))
bool readBinary(std::istream& in, T& value) {
    in.read(reinterpret_cast<char*>(&value), sizeof(T));
    return !in.fail() && !in.bad();
}
// A 16-bit little-endian length and that many bytes. After a short read the string keeps the full
// length, with zero bytes where nothing arrived.
bool readString(std::istream& in, std::string& out);
// Whole-file reading and replace-by-rename writing of outside files (shared with the launcher).
using platform::FileReadFailure;
using platform::kMaxFileBytes;
using platform::readFileBytes;
using platform::renameSynced;
using platform::replaceFileWhole;
using platform::writeNewFile;
// Low byte, then high byte.
void appendU16(std::vector<uint8_t>& out, uint16_t value);

// ---- strings ----

// Lowers "A" to "Z" only.
std::string toLower(std::string text);
bool endsWith(std::string_view text, const char* suffix);
std::string stripZuriredevPrefix(std::string id);
std::string_view stripZuriredevPrefix(std::string_view id);
// The value of a hexadecimal digit (either case), -1 for any other byte.
int hexDigitValue(char c);
// Without leading and trailing bytes up to 0x20 (blanks and ASCII control characters).
std::string trimWhitespace(std::string_view text);
// printf-style formatting, cut at 511 bytes.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- numbers ----

// The C library's atoi reading (leading blanks skipped, an optional sign, the longest run of
// digits; 0 when the text does not begin with a number), saturated to the int32 range instead of
// undefined past it.
int32_t atoiSaturated(std::string_view text);
// (d - c) * clamp((x - a) / (b - a), 0, 1) + c.
float remapClamped(float x, float a, float b, float c, float d);
// The angle in [-180, 180); NaN for NaN and infinities.
float wrapDegrees(float degrees);
// How far the player sees under water after `ticks` there, 0 to 1.
float waterVision(int ticks, bool underWater);
// The field-of-view option (30 to 110 degrees) and its slider position (0 to 1).
double fovToSlider(int degrees);
int sliderToFov(double position);
// The number of slots of a storage block's container; 0 for no storage.
int storageSlotCount(StorageKind kind);
// A box of w x h centred horizontally in the area and placed at a sixth of its free height.
Rect placeBox(const Rect& area, int w, int h);

}  // namespace drovik

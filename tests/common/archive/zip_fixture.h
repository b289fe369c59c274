/*
 * Builds a ZIP in memory front to back: each entry's local header and data, then the central
 * directory, then the end record, so a position is noted before anything has to refer to it. Tests
 * fill the fixture through add or its public fields, then take the bytes from build or put them on
 * disk with write. Fields are not checked against each other, so an override reaches the output as
 * given. The remaining helpers supply a folder that lasts as long as its object, and hand files to
 * outside tools.
 */
#pragma once
// Test helpers: a ZIP writer whose every field can be chosen (to build broken and unusual archives
// at test time), a temporary folder, and running a shell command for its output.
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik::test {

// Copies by length, so NUL bytes inside the text are kept.
inline std::vector<uint8_t> bytesOf(std::string const& text) { return {text.begin(), text.end()}; }

// Gives a bare deflate stream without a zlib or gzip wrapper, which is the form ZIP method 8
// stores.
inline std::vector<uint8_t> deflateRaw(std::vector<uint8_t> const& data, int level = 6) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    // The bound is the worst case for this input size, so even incompressible data fits.
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, data.size()) + 16);
    size_t n = libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    // libdeflate returns 0 when the output does not fit. Even empty input compresses to at least
    // one byte, so 0 cannot be a real size. The compressor is already freed here, so throwing
    // leaks nothing.
    if (n == 0) throw std::runtime_error("The test data could not be compressed.");
    out.resize(n);
    return out;
}

// An optional left unset means the value is derived from the entry; a set one is written
// unchanged, even if it contradicts the rest.
struct FixtureEntry {
    std::string name;
    std::vector<uint8_t> data;  // the uncompressed content
    uint16_t method = 0;        // 0 and 8 are written properly; any other method stores data as is
    // The compressed size follows these bytes, while the CRC and the uncompressed size still come
    // from data, so the two can be made to disagree.
    std::optional<std::vector<uint8_t>> payload;  // bytes written as the entry's data instead
    std::optional<uint32_t> compressedSize;       // central-directory overrides
    std::optional<uint32_t> uncompressedSize;
    std::optional<uint32_t> localHeaderOffset;
    std::optional<std::string> localName;  // a different name in the local header
    std::vector<uint8_t> localExtra;
    std::vector<uint8_t> centralExtra;
    std::vector<uint8_t> centralComment;
    bool omitLocalHeader = false;  // no local header or data at all (the offset then points elsewhere)
};

class ZipFixture {
public:
    // Returns the fixture so that calls can be chained; entries are written in the order they were
    // added.
    ZipFixture& add(std::string name, std::vector<uint8_t> data, uint16_t method = 0) {
        FixtureEntry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        entry.method = method;
        entries.push_back(std::move(entry));
        return *this;
    }
    ZipFixture& add(std::string name, std::string const& text, uint16_t method = 0) {
        return add(std::move(name), bytesOf(text), method);
    }
    ZipFixture& add(FixtureEntry entry) {
        entries.push_back(std::move(entry));
        return *this;
    }

    std::vector<FixtureEntry> entries;
    // Default offsets count these bytes too, so an archive with a prefix still points at its own
    // headers.
    std::vector<uint8_t> prefix;   // bytes before the first local header
    std::vector<uint8_t> comment;  // the archive comment, written as is after the end record
    // Goes into both count fields of the end record.
    std::optional<uint16_t> countOverride;
    std::optional<uint32_t> centralOffsetOverride;

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out(prefix);
        // Offsets and payloads stay parallel to entries: an entry without a local header still
        // adds to both, or the central loop would pair later entries with the wrong values.
        std::vector<uint32_t> offsets;
        std::vector<std::vector<uint8_t>> payloads;
        for (FixtureEntry const& e : entries) {
            // An explicit payload wins over compression, so method 8 can be paired with bytes that
            // are not a deflate stream.
            std::vector<uint8_t> payload = e.payload ? *e.payload : e.method == 8 ? deflateRaw(e.data) : e.data;
            offsets.push_back(static_cast<uint32_t>(out.size()));
            if (!e.omitLocalHeader) {
                std::string const& localName = e.localName ? *e.localName : e.name;
                put32(out, 0x04034b50);
                put16(out, 20);
                put16(out, 0);
                put16(out, e.method);
                put32(out, 0);  // time and date
                put32(out, crc(e.data));
                // The local header keeps the derived sizes; the size overrides touch the central
                // directory only.
                put32(out, static_cast<uint32_t>(payload.size()));
                put32(out, static_cast<uint32_t>(e.data.size()));
                put16(out, static_cast<uint16_t>(localName.size()));
                put16(out, static_cast<uint16_t>(e.localExtra.size()));
                out.insert(out.end(), localName.begin(), localName.end());
                out.insert(out.end(), e.localExtra.begin(), e.localExtra.end());
                out.insert(out.end(), payload.begin(), payload.end());
            }
            payloads.push_back(std::move(payload));
        }
        uint32_t centralStart = static_cast<uint32_t>(out.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            FixtureEntry const& e = entries[i];
            put32(out, 0x02014b50);
            put16(out, 20);
            put16(out, 20);
            put16(out, 0);
            put16(out, e.method);
            put32(out, 0);
            put32(out, crc(e.data));
            put32(out, e.compressedSize.value_or(static_cast<uint32_t>(payloads[i].size())));
            put32(out, e.uncompressedSize.value_or(static_cast<uint32_t>(e.data.size())));
            put16(out, static_cast<uint16_t>(e.name.size()));
            put16(out, static_cast<uint16_t>(e.centralExtra.size()));
            put16(out, static_cast<uint16_t>(e.centralComment.size()));
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, e.localHeaderOffset.value_or(offsets[i]));
            out.insert(out.end(), e.name.begin(), e.name.end());
            out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
            out.insert(out.end(), e.centralComment.begin(), e.centralComment.end());
        }
        // Measured before the end record is appended, so it covers the central records alone.
        uint32_t centralSize = static_cast<uint32_t>(out.size()) - centralStart;
        uint16_t count = countOverride.value_or(static_cast<uint16_t>(entries.size()));
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, count);
        put16(out, count);
        put32(out, centralSize);
        put32(out, centralOffsetOverride.value_or(centralStart));
        // The length field has 16 bits, so it is capped while every comment byte is still written:
        // a comment of 70000 bytes declares 65535 and leaves 4465 bytes after the declared end.
        put16(out, static_cast<uint16_t>(comment.size() > 65535 ? 65535 : comment.size()));
        out.insert(out.end(), comment.begin(), comment.end());
        return out;
    }

    void write(std::filesystem::path const& path) const { writeFile(path, build()); }

    static void writeFile(std::filesystem::path const& path, std::vector<uint8_t> const& bytes) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that could not be opened is caught here as well, because writing to a failed
        // stream leaves it failed.
        if (!file) throw std::runtime_error("The test file could not be written.");
    }

private:
    static uint32_t crc(std::vector<uint8_t> const& data) {
        return libdeflate_crc32(0, data.data(), data.size());
    }
    static void put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Lowest byte first, as ZIP requires: 0x04034b50 becomes 50 4b 03 04, the bytes "PK" followed
    // by 3 and 4.
    static void put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-archive-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so the path is taken from
        // pattern only after the call.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("No temporary folder could be made.");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder when it is destroyed, while the other object still uses
    // it.
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::filesystem::path const& path() const { return path_; }
    std::filesystem::path operator/(std::string const& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a shell command and returns its standard output; throws when it exits with an error.
inline std::string runCommand(std::string const& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("The command could not be started: " + command);
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The output has been read to its end by now, so the command cannot block on a full pipe while
    // pclose waits for it. The status is nonzero for an error exit and for death by a signal.
    int status = pclose(pipe);
    if (status != 0) throw std::runtime_error("The command failed: " + command);
    return out;
}

// Inside single quotes the shell treats every other character literally, so a quote has to close
// the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
inline std::string shellQuote(std::string const& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> readFile(std::filesystem::path const& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace drovik::test

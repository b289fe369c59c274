#pragma once
// The byte cursor of the class-file reader and the reader of annotation attributes.
//
// A ClassReader walks the bytes of one class file. Every read is big-endian and bounded by the end
// of the whole file: a read that would pass the end sets `failed` for good, answers 0 and leaves
// `position` where it was. The class-file parser moves `position` to the end of each attribute
// after handling it, so whatever an annotation routine leaves unread inside an attribute does not
// shift the rest of the file, and a parse that ends with `failed` set fails as a whole.
//
// readAnnotations reads a RuntimeVisibleAnnotations or RuntimeInvisibleAnnotations attribute into
// plain records of texts: the interpreter uses annotations only to find mixin declarations, so
// every value is kept as text (strings, class literals as internal names) or dropped (enum and
// primitive constants). Nesting is bounded: arrays and annotations at depth 8 or more are read
// only as far as their fixed part, so no input makes the reader recurse deeply.
#include <cstdint>
#include <string>
#include <vector>

namespace drovik::jvm {

struct ClassFile;

struct ClassReader {
    uint8_t const* data = nullptr;  // the whole class file
    uint64_t size = 0;
    int64_t position = 0;           // index of the next byte to read
    bool failed = false;            // set by any read that would pass `size`; never cleared

    ClassReader() = default;
    ClassReader(uint8_t const* bytes, uint64_t count) : data(bytes), size(count) {}

    uint64_t remaining() const { return size - static_cast<uint64_t>(position); }

    uint8_t readU1() {
        if (remaining() < 1) return fail();
        return data[position++];
    }
    uint16_t readU2() {
        if (remaining() < 2) return fail();
        uint16_t v = static_cast<uint16_t>(data[position] << 8 | data[position + 1]);
        position += 2;
        return v;
    }
    uint32_t readU4() {
        if (remaining() < 4) return fail();
        uint8_t const* p = data + position;
        position += 4;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    uint64_t readU8() {
        if (remaining() < 8) return fail();
        uint64_t hi = readU4();
        return hi << 32 | readU4();
    }
    // Moves past `count` bytes; past the end it fails like a read.
    void skip(uint64_t count) {
        if (remaining() < count) {
            fail();
            return;
        }
        position += static_cast<int64_t>(count);
    }

    // Reads one element_value at `position` and appends the texts it yields to `out` (see the
    // header comment); `depth` is 0 for the value of an element of a top-level annotation.
    void readElementValue(ClassFile const& classFile, std::vector<std::string>& out, int depth);

private:
    uint8_t fail() {
        failed = true;
        return 0;
    }
};

struct AnnotationElement {
    std::string name;                  // the element name, such as "value"
    std::vector<std::string> values;   // the texts of its value, in file order
};

struct Annotation {
    std::string type;                  // the type descriptor, "Lorg/spongepowered/asm/mixin/Mixin;"
    std::vector<AnnotationElement> elements;
};

// Reads the body of an annotations attribute at the reader's position (its header already read).
// A failure part-way keeps the annotations and elements read so far and leaves `failed` set.
std::vector<Annotation> readAnnotations(ClassReader& reader, ClassFile const& classFile);

}  // namespace drovik::jvm

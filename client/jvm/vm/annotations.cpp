// The annotation reader: element values and annotation attributes into texts.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/class_reader.h"

namespace drovik::jvm {

namespace {

// Arrays and nested annotations at this depth or deeper are read only as far as their fixed part.
constexpr int kDeepestDescent = 8;

bool isUtf8(ClassFile const& classFile, uint16_t index) { return classFile.tagAt(index) == kTagUtf8; }

}  // namespace

void ClassReader::readElementValue(ClassFile const& classFile, std::vector<std::string>& out, int depth) {
    if (remaining() < 1) {
        failed = true;
        return;
    }
    uint8_t tag = readU1();
    switch (tag) {
    case 'c': {
        uint16_t index = readU2();
        if (!isUtf8(classFile, index)) return;
        std::string const& text = classFile.utf8(index);
        if (text.size() >= 3 && text.front() == 'L' && text.back() == ';')
            out.push_back(text.substr(1, text.size() - 2));
        else
            out.push_back(text);
        return;
    }
    case 's': {
        uint16_t index = readU2();
        if (isUtf8(classFile, index)) out.push_back(classFile.utf8(index));
        return;
    }
    case 'e':
        readU2();
        readU2();
        return;
    case '@': {
        readU2();  // the nested annotation's type
        uint16_t pairs = readU2();
        if (failed || depth >= kDeepestDescent) return;
        for (uint32_t i = 0; i < pairs && !failed; ++i) {
            readU2();  // the element name, dropped
            readElementValue(classFile, out, depth + 1);
        }
        return;
    }
    case '[': {
        uint16_t count = readU2();
        if (failed || depth >= kDeepestDescent) return;
        for (uint32_t i = 0; i < count && !failed; ++i) readElementValue(classFile, out, depth + 1);
        return;
    }
    default:  // B C D F I J S Z, and bytes that are no tag: a constant index
        readU2();
        return;
    }
}

std::vector<Annotation> readAnnotations(ClassReader& reader, ClassFile const& classFile) {
    std::vector<Annotation> annotations;
    uint16_t count = reader.readU2();
    if (reader.failed) return annotations;
    for (uint32_t i = 0; i < count && !reader.failed; ++i) {
        Annotation& annotation = annotations.emplace_back();
        uint16_t type = reader.readU2();
        if (reader.failed) break;
        annotation.type = classFile.utf8(type);
        uint16_t pairs = reader.readU2();
        for (uint32_t p = 0; p < pairs && !reader.failed; ++p) {
            uint16_t name = reader.readU2();
            AnnotationElement element;
            reader.readElementValue(classFile, element.values, 0);
            element.name = classFile.utf8(name);
            annotation.elements.push_back(std::move(element));
        }
    }
    return annotations;
}

}  // namespace drovik::jvm

#pragma once
// Classes written at test time for the loader and the loop: what javac cannot emit (jsr, bad
// `wide`, forged references) and hierarchies built to break walks, packed into jars in memory.
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/kit/classfile/class_writer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drovik::jvm::testing {

using kit::Bytes;
using kit::ClassWriter;

// A writer for the class `name` extending `super` (none when empty).
inline ClassWriter classNamed(std::string const& name, std::string const& super = "java/lang/Object",
                              std::vector<std::string> const& interfaces = {}, uint16_t flags = 0x0021) {
    ClassWriter w;
    w.thisClass = w.classRef(name);
    w.superClass = super.empty() ? 0 : w.classRef(super);
    for (auto const& i : interfaces) w.interfaces.push_back(w.classRef(i));
    w.accessFlags = flags;
    return w;
}

// A jar of class files by internal name (entries "<name>.class"), and of other entries by name.
class JarBuilder {
public:
    JarBuilder& add(std::string const& className, ClassWriter const& w) { return entry(className + ".class", w.bytes()); }
    JarBuilder& entry(std::string name, std::vector<uint8_t> bytes) {
        fixture_.add(std::move(name), std::move(bytes));
        return *this;
    }
    std::shared_ptr<ZipArchive> build() const {
        return std::make_shared<ZipArchive>(*ZipArchive::fromBytes(fixture_.build()));
    }

private:
    test::ZipFixture fixture_;
};

// A method's code with its limits.
inline ClassWriter::Code codeOf(uint16_t maxStack, uint16_t maxLocals, Bytes const& bytes) {
    ClassWriter::Code code;
    code.maxStack = maxStack;
    code.maxLocals = maxLocals;
    code.code = bytes.data;
    return code;
}

inline std::shared_ptr<ZipArchive> jarOf(std::string const& className, ClassWriter const& w) {
    return JarBuilder().add(className, w).build();
}

}  // namespace drovik::jvm::testing

// Writes the hand-made class files that seed the class-file fuzz target: the annotation and
// bootstrap samples, and small methods with switch tables, handlers and refused instructions.
#include "tests/client/jvm/class_samples.h"
#include "tests/kit/classfile/class_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using drovik::kit::Bytes;
using drovik::kit::ClassWriter;

// Turns class files built in memory into files on disk for a fuzzer to start from. main creates
// the folder, takes two classes from the shared samples, assembles a third one in methods(), and
// hands the bytes of each to write(), which adds .class to the name.
void write(std::filesystem::path const& folder, std::string const& name, std::vector<uint8_t> const& bytes) {
    std::ofstream out(folder / (name + ".class"), std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ClassWriter methods() {
    ClassWriter w;
    uint16_t count = w.fieldRef("Test", "count", "I");
    uint16_t type = w.classRef("java/lang/RuntimeException");
    uint16_t cls = w.classRef("[[J");
    w.field(0, "count", "I");
    // Branch offsets count from the switch opcode. The tableswitch at 1 sends -1 and 1 to 28, 0 to
    // 30 and the rest to 32; the lookupswitch at 33 sends every key to 52.
    w.method(0x0009, "switches", "(I)I",
             {.maxStack = 1, .maxLocals = 1,
              .code = Bytes().u1(0x1a).u1(0xaa).align4().s4(31).s4(-1).s4(1).s4(27).s4(29).s4(27).u1(0x03).u1(0xac)
                          .u1(0x04).u1(0xac).u1(0x1a).u1(0xab).align4().s4(19).s4(1).s4(5).s4(19).u1(0x03).u1(0xac).data});
    // The handler covers 0 up to but not including 10, the return, and starts at 11, where it
    // stores the exception in local 1 and rethrows it.
    w.method(0x0001, "fields", "()V",
             {.maxStack = 3, .maxLocals = 2,
              .code = Bytes().u1(0x2a).u1(0x59).u1(0xb4).u2(count).u1(0x04).u1(0x60).u1(0xb5).u2(count).u1(0xb1)
                          .u1(0x4c).u1(0x2b).u1(0xbf).data,
              .handlers = {{0, 10, 11, type}}});
    // ifeq at 1 and jsr at 4 both land on 7, but jsr pushes a return address, so the stack depths
    // differ there. Local 299 is the last one that maxLocals 300 allows.
    w.method(0x0009, "refused", "(I)V",
             {.maxStack = 2, .maxLocals = 300,
              .code = Bytes().u1(0x1a).u1(0x99).u2(6).u1(0xa8).u2(3).u1(0x05).u1(0xc4).u1(0x36).u2(299).u1(0x05).u1(0x05)
                          .u1(0xc5).u2(cls).u1(2).u1(0x57).u1(0xb1).data});
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_class_seeds <folder>\n");
        return 2;
    }
    std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    write(folder, "mixin", drovik::jvm::samples::mixinClass().bytes());
    write(folder, "bootstrap", drovik::jvm::samples::bootstrapClass().bytes());
    write(folder, "methods", methods().bytes());
    return 0;
}

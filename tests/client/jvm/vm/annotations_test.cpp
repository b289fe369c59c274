// The annotation reader: element values of every tag, nesting bounds and short input.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/class_reader.h"
#include "tests/kit/classfile/class_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using kit::Bytes;
namespace ann = kit::annotation;

// A class file whose pool holds the texts the annotation bodies below name.
struct Pool {
    kit::ClassWriter w;
    uint16_t value = w.utf8("value"), targets = w.utf8("targets"), name = w.utf8("name");
    uint16_t mixin = w.utf8("Lorg/spongepowered/asm/mixin/Mixin;");
    uint16_t other = w.utf8("Lnet/x/Other;");
    uint16_t foo = w.utf8("LFoo;"), primitive = w.utf8("I"), array = w.utf8("[Lx;"), shortText = w.utf8("L;");
    uint16_t dotted = w.utf8("a.b.C"), hello = w.utf8("hello"), enumType = w.utf8("Lnet/x/Kind;");
    uint16_t number = w.integer(5);
    ClassFile file = *parseClassFile(w.bytes().data(), w.bytes().size());
};

std::vector<Annotation> read(Pool const& pool, Bytes const& body, bool* failed = nullptr) {
    std::vector<uint8_t> exact(body.data);
    ClassReader reader(exact.data(), exact.size());
    auto out = readAnnotations(reader, pool.file);
    if (failed) *failed = reader.failed;
    return out;
}

using Texts = std::vector<std::string>;

TEST(Annotations, ElementValuesByTag) {
    Pool p;
    auto out = read(p, ann::attributeBody({ann::annotation(
                           p.mixin, {{p.value, ann::array({ann::classValue(p.foo), ann::classValue(p.primitive),
                                                            ann::classValue(p.array), ann::classValue(p.shortText)})},
                                     {p.targets, ann::array({ann::stringValue(p.dotted)})},
                                     {p.name, ann::enumValue(p.enumType, p.hello)},
                                     {p.name, ann::intValue(p.number)},
                                     {p.name, ann::stringValue(p.number)},  // not a Utf8 entry
                                     {p.name, ann::classValue(9999)}})}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, "Lorg/spongepowered/asm/mixin/Mixin;");
    ASSERT_EQ(out[0].elements.size(), 6u);
    EXPECT_EQ(out[0].elements[0].name, "value");
    // A class literal loses "L" and ";" only when it has both and three characters or more.
    EXPECT_EQ(out[0].elements[0].values, (Texts{"Foo", "I", "[Lx;", "L;"}));
    EXPECT_EQ(out[0].elements[1].values, (Texts{"a.b.C"}));  // strings are not converted
    EXPECT_TRUE(out[0].elements[2].values.empty());           // enum
    EXPECT_TRUE(out[0].elements[3].values.empty());           // primitive constant
    EXPECT_TRUE(out[0].elements[4].values.empty());
    EXPECT_TRUE(out[0].elements[5].values.empty());
}

TEST(Annotations, NestedAnnotationsGiveTheirValuesWithoutNames) {
    Pool p;
    auto inner = ann::nested(p.other, {{p.value, ann::stringValue(p.hello)},
                                       {p.targets, ann::array({ann::classValue(p.foo), ann::enumValue(p.enumType, p.hello)})}});
    auto out = read(p, ann::attributeBody({ann::annotation(p.other, {{p.value, inner}})}));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].elements.size(), 1u);
    EXPECT_EQ(out[0].elements[0].values, (Texts{"hello", "Foo"}));
}

// An element value enclosed in `levels` arrays (or nested annotations).
Bytes enclosed(Pool const& p, int levels, bool annotations) {
    Bytes value = ann::stringValue(p.hello);
    for (int i = 0; i < levels; ++i) value = annotations ? ann::nested(p.other, {{p.value, value}}) : ann::array({value});
    return value;
}

TEST(Annotations, NestingIsReadToDepthSeven) {
    Pool p;
    for (bool annotations : {false, true}) {
        // The outermost level is the element's own value, at depth 0: eight levels put the
        // innermost container at depth 7, whose elements are read; nine put one at depth 8.
        for (auto [levels, expected] : {std::pair{8, Texts{"hello"}}, std::pair{9, Texts{}}}) {
            auto out = read(p, ann::attributeBody({ann::annotation(p.other, {{p.value, enclosed(p, levels, annotations)}})}));
            ASSERT_EQ(out.size(), 1u) << levels;
            EXPECT_EQ(out[0].elements.at(0).values, expected) << levels << (annotations ? " annotations" : " arrays");
        }
    }
}

TEST(Annotations, UnknownTagsReadAsConstants) {
    Pool p;
    Bytes odd;
    odd.u1('Q').u2(p.hello);
    auto out = read(p, ann::attributeBody({ann::annotation(p.other, {{p.value, odd}, {p.name, ann::stringValue(p.hello)}})}));
    ASSERT_EQ(out.at(0).elements.size(), 2u);
    EXPECT_TRUE(out[0].elements[0].values.empty());
    EXPECT_EQ(out[0].elements[1].values, (Texts{"hello"}));
}

TEST(Annotations, TypeIndicesOutsideThePoolGiveEmptyTypes) {
    Pool p;
    auto out = read(p, ann::attributeBody({ann::annotation(0, {}), ann::annotation(60000, {{60001, ann::stringValue(p.hello)}})}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, "");
    EXPECT_EQ(out[1].type, "");
    EXPECT_EQ(out[1].elements.at(0).name, "");
    EXPECT_EQ(out[1].elements.at(0).values, (Texts{"hello"}));
}

TEST(Annotations, ShortInputKeepsWhatWasRead) {
    Pool p;
    Bytes body = ann::attributeBody({ann::annotation(p.other, {{p.value, ann::stringValue(p.hello)}}),
                                     ann::annotation(p.mixin, {{p.value, ann::stringValue(p.hello)},
                                                               {p.targets, ann::array({ann::stringValue(p.dotted),
                                                                                       ann::stringValue(p.hello)})}})});
    // Cut inside the second array's second element.
    body.data.resize(body.data.size() - 1);
    bool failed = false;
    auto out = read(p, body, &failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].elements.size(), 2u);
    EXPECT_EQ(out[1].elements[1].values, (Texts{"a.b.C"}));

    // The class file with such an attribute at its end fails as a whole.
    kit::ClassWriter w;
    w.classAttributes.push_back(w.attribute("RuntimeVisibleAnnotations", body.data));
    auto bytes = w.bytes();
    EXPECT_FALSE(parseClassFile(bytes.data(), bytes.size()));

    bool emptyFailed = false;
    EXPECT_TRUE(read(p, Bytes(), &emptyFailed).empty());
    EXPECT_TRUE(emptyFailed);
}

TEST(ClassReaderReads, BigEndianAndStickyAtTheEnd) {
    std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9a};
    ClassReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.readU2(), 0x1234);
    EXPECT_EQ(r.readU2(), 0x5678);
    EXPECT_EQ(r.readU4(), 0u);  // four bytes asked, one left
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.position, 4);
    EXPECT_EQ(r.readU1(), 0x9a);  // what fits still reads, the flag stays set
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.readU2(), 0);
    EXPECT_EQ(r.position, 5);
}

}  // namespace
}  // namespace drovik::jvm

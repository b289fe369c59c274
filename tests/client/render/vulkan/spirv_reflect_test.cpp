// The back end's SPIR-V reader over glslc-compiled test modules and hand-made words.
#include "client/render/vulkan/spirv_reflect.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/render/vulkan/test_modules.h"

namespace drovik::vktest {

// Looks up compiled shader modules by name and holds the SPIR-V reader to exact results, on those
// modules and on hand-built word arrays. testModule walks the table and throws on an unknown name,
// so its callers use the reference without a check. The tests pass the words and their count to
// vulkan::reflectSpirv, which fills a StageReflection or an error string. Names, offsets, sizes
// and bindings are compared with literals, so a change to a test shader's uniform block needs the
// same change here.
const ShaderTwin& testModule(const char* name) {
    for (size_t i = 0; i < testModuleCount; ++i)
        if (std::strcmp(testModules[i].name, name) == 0) return testModules[i];
    throw std::out_of_range(std::string("no test module ") + name);
}

namespace {

using vulkan::StageReflection;

bool reflect(const ShaderTwin& module, StageReflection& out, std::string& error) {
    return vulkan::reflectSpirv(module.code, module.wordCount, out, error);
}

// The members a condition reads alone, through returns, locals, out parameters, loops and
// switches; none of a condition that also reads a varying, a texel or a local made from one.
TEST(SpirvReader, FindsTheMembersBranchesDependOnAlone) {
    StageReflection stage;
    std::string error;
    ASSERT_TRUE(reflect(testModule("branches.frag"), stage, error)) << error;
    std::vector<std::string> names;
    // branchMembers holds indices into members; at() turns a bad index into an exception instead
    // of a read past the end.
    for (uint32_t index : stage.branchMembers) names.push_back(stage.members.at(index).name);
    EXPECT_EQ(names, (std::vector<std::string>{"uByReturn", "uByLocal", "uByOut", "uLoops", "uChoice"}));
    // A module without the block has none.
    ASSERT_TRUE(reflect(testModule("plain.frag"), stage, error)) << error;
    // The same stage is passed to both reads, so this also shows that the first module's branch
    // members do not linger.
    EXPECT_TRUE(stage.branchMembers.empty());
}

TEST(SpirvReader, ReadsMembersSamplersAndInputs) {
    StageReflection vertex;
    std::string error;
    ASSERT_TRUE(reflect(testModule("kinds.vert"), vertex, error)) << error;
    // Name, offset, size. uThree's 48 bytes from 64 end at 112, where uFlag starts; uScale ends at
    // 132, but the 12-byte uLast needs a 16-byte boundary and so starts at 144.
    const std::vector<std::tuple<std::string, uint32_t, uint32_t>> members = {
        {"uFull", 0, 64}, {"uThree", 64, 48}, {"uFlag", 112, 4}, {"uCount", 116, 4},
        {"uPair", 120, 8}, {"uScale", 128, 4}, {"uLast", 144, 12}};
    // Fatal on a mismatch, because the loop below indexes the reader's members by the expected
    // count.
    ASSERT_EQ(vertex.members.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(vertex.members[i].name, std::get<0>(members[i]));
        EXPECT_EQ(vertex.members[i].offset, std::get<1>(members[i]));
        EXPECT_EQ(vertex.members[i].size, std::get<2>(members[i]));
    }
    EXPECT_EQ(vertex.blockSize, 160u);  // 156 rounded up to 16
    ASSERT_EQ(vertex.samplers.size(), 1u);
    EXPECT_EQ(vertex.samplers[0].name, "uVertexPicture");
    EXPECT_EQ(vertex.samplers[0].binding, 4u);
    std::vector<std::pair<uint32_t, uint32_t>> inputs;
    for (const auto& input : vertex.inputs) inputs.emplace_back(input.location, input.components);
    // Sorted by location, so the test does not depend on the order in which the reader reports
    // inputs.
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(inputs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {3, 1}, {5, 4}}));

    StageReflection fragment;
    ASSERT_TRUE(reflect(testModule("kinds.frag"), fragment, error)) << error;
    EXPECT_EQ(fragment.blockSize, 80u);
    // Keyed by name for the same independence from order; each pair is the binding, then the kind.
    std::map<std::string, std::pair<uint32_t, uint32_t>> samplers;
    for (const auto& s : fragment.samplers) samplers[s.name] = {s.binding, s.kind};
    EXPECT_EQ(samplers, (std::map<std::string, std::pair<uint32_t, uint32_t>>{
                            {"uFlat", {3, 0}}, {"uLayers", {1, 1}}, {"uVolume", {5, 2}}, {"uSky", {7, 3}}}));
    ASSERT_EQ(fragment.inputs.size(), 1u);
    EXPECT_EQ(fragment.inputs[0].components, 4u);
}

TEST(SpirvReader, RefusesWhatItCannotRead) {
    const ShaderTwin& kinds = testModule("kinds.frag");
    std::vector<uint32_t> words(kinds.code, kinds.code + kinds.wordCount);
    const uint32_t header[5] = {0x07230203, 0x00010500, 0, 100, 0};
    // The first instruction after the header, and one OpName with its id and string.
    auto withInstruction = [&header](std::vector<uint32_t> instruction) {
        std::vector<uint32_t> module(header, header + 5);
        module.insert(module.end(), instruction.begin(), instruction.end());
        return module;
    };
    struct Case {
        const char* label;
        std::vector<uint32_t> words;
        const char* error;  // null: read
    };
    // The magic number with its bytes reversed, as a module of the other byte order would begin;
    // the reader refuses it and does not swap.
    std::vector<uint32_t> badMagic = words;
    badMagic[0] = 0x03022307;
    std::vector<uint32_t> overlong = words;
    overlong.push_back((5u << 16) | 5);  // an OpName of five words, one left
    overlong.push_back(7);
    // An instruction's first word is its word count shifted up 16 bits, or'ed with the opcode. In
    // the cases that lack an operand the count agrees with the words present, so the refusal has
    // to come from the check of that operand and not from the module's end. A zero count would
    // never advance a walk over the words.
    const Case cases[] = {
        {"not a module", badMagic, "not a SPIR-V module"},
        {"four words", std::vector<uint32_t>(header, header + 4), "not a SPIR-V module"},
        {"exactly the header", std::vector<uint32_t>(header, header + 5), nullptr},
        {"a zero word count", withInstruction({0x00000005}), "a broken SPIR-V instruction"},
        {"overlong", overlong, "a broken SPIR-V instruction"},
        {"OpTypeVector without its count", withInstruction({(3u << 16) | 23, 7, 6}), "a broken SPIR-V instruction"},
        {"OpDecorate Location without its number", withInstruction({(3u << 16) | 71, 7, 30}), "a broken SPIR-V instruction"},
        {"OpMemberDecorate Offset without its number", withInstruction({(4u << 16) | 72, 7, 0, 35}), "a broken SPIR-V instruction"},
        {"OpDecorate BuiltIn with its word", withInstruction({(4u << 16) | 71, 7, 11, 0}), nullptr},
        {"an unknown instruction", withInstruction({(2u << 16) | 4000, 9}), nullptr},
        {"OpName with an empty string", withInstruction({(2u << 16) | 5, 9}), nullptr},
        {"an array member", std::vector<uint32_t>(testModule("array.frag").code, testModule("array.frag").code + testModule("array.frag").wordCount),
         "the uniform block member 'uWeights' has a type this reader does not know"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StageReflection out;
        out.blockSize = 48;  // what was there is replaced
        std::string error = "old";
        const bool read = vulkan::reflectSpirv(c.words.data(), c.words.size(), out, error);
        EXPECT_EQ(read, c.error == nullptr);
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        } else {
            // The hand-made modules that can be read declare no block, so the 48 set above must
            // have become 0.
            EXPECT_EQ(out.blockSize, 0u);
            EXPECT_TRUE(out.members.empty());
        }
    }
}

TEST(SpirvReader, StringsStopAtTheirZeroByteOrTheirWords) {
    // Characters are packed low byte first, so 0x6c6c6548 is "Hell". The third word holds no zero
    // byte and would show up in the result if the reader ran past the end of "Hello".
    const uint32_t words[] = {0x6c6c6548, 0x0000006f, 0x41414141};
    EXPECT_EQ(vulkan::readSpirvString(words, 3), "Hello");
    EXPECT_EQ(vulkan::readSpirvString(words, 1), "Hell");
    EXPECT_EQ(vulkan::readSpirvString(words + 2, 1), "AAAA");
    EXPECT_EQ(vulkan::readSpirvString(words, 0), "");
}

}  // namespace
}  // namespace drovik::vktest

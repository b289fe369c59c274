// Linking emulated GL programs from twin modules on lavapipe, and releasing them through the
// deferred queue. The shader and program records are filled directly (the GL entry points around
// them are the emulation's).
#include "client/render/vulkan/program.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/shader_twins.h"
#include "tests/client/render/vulkan/test_modules.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

using vktest::VkSpy;

// Builds shader and program records by hand, links them, and checks the merged uniform interface,
// the error logs and the lifetime of the shader modules. The helpers shader() and program() append
// records to vulkan::glState() and return their indices, which serve as the GL numbers that
// linked() passes to LinkProgram. Each test creates its own HeadlessContext, while the fixture
// clears the GL records before and after it. Tests that count modules declare a VkSpy ahead of the
// context, so that it sees the context's whole life. Released modules wait in the current frame's
// queue, so those tests step frames or end the context to see them destroyed.
constexpr uint32_t kVertex = 0x8B31;
constexpr uint32_t kFragment = 0x8B30;

// An unknown name gives null, which shader() turns into a failed compile. A misspelt name
// therefore surfaces as a link failure instead of a null dereference.
const vulkan::ShaderTwin* builtIn(const char* name) {
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i)
        if (std::string(name) == vulkan::shaderTwins[i].name) return &vulkan::shaderTwins[i];
    return nullptr;
}

// A compiled shader object of that twin (a failed compile when twin is null).
uint32_t shader(uint32_t type, const vulkan::ShaderTwin* twin, uint32_t flags = 0) {
    vulkan::GlShader record;
    record.inUse = true;
    record.type = type;
    record.twin = twin;
    // Compilation is not run here; having a twin is what makes the record count as compiled.
    record.compiled = twin != nullptr;
    record.specFlags = flags;
    auto& shaders = vulkan::glState().shaders;
    // Records are appended and no free entry is reused, so the number returned is the index of the
    // last element.
    shaders.push_back(record);
    return static_cast<uint32_t>(shaders.size() - 1);
}

// Only attaches the shaders, in the order given; that order matters when two have the same stage.
uint32_t program(std::vector<uint32_t> attached) {
    vulkan::GlProgram record;
    record.inUse = true;
    record.shaders = std::move(attached);
    auto& programs = vulkan::glState().programs;
    programs.push_back(record);
    return static_cast<uint32_t>(programs.size() - 1);
}

// The result refers into the shared programs list. The tests finish with it before they call
// program() again, since that call appends to the same list.
vulkan::GlProgram& linked(uint32_t number) {
    vulkan::glemu::LinkProgram(number);
    return vulkan::glState().programs[number];
}

class VulkanLinking : public vktest::VkTest {
protected:
    void SetUp() override {
        vktest::VkTest::SetUp();
        vulkan::resetGlState();
    }
    // The context is a local of the test body, so it is already gone when the records are reset
    // here.
    void TearDown() override {
        vulkan::resetGlState();
        vktest::VkTest::TearDown();
    }
};

TEST_F(VulkanLinking, TheWorldProgramPlacesItsUniformsAndSamplers) {
    vktest::HeadlessContext context;
    vulkan::GlProgram& world = linked(program({shader(kVertex, builtIn("world.vert"), 3), shader(kFragment, builtIn("world.frag"), 3)}));
    ASSERT_TRUE(world.linked) << world.infoLog;
    const std::vector<std::string> names = {"uViewProj", "uOffset", "uInstanced", "uFogColor", "uFogRange", "uEnvFog",
                                            "uAlphaCut", "uGamma",  "uFade",      "uHeldOrigin", "uHeldOn"};
    // The count is asserted before the loop because the loop indexes both lists. A uniform's
    // position in the list is its GL location.
    ASSERT_EQ(world.uniforms.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(world.uniforms[i].name, names[i]) << "location " << i;
    ASSERT_EQ(world.samplers.size(), 3u);  // locations 11 to 13, in the fragment module's order
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(world.samplers[i].name, world.fragmentStage.samplers[i].name);
        EXPECT_EQ(world.samplers[i].binding, world.fragmentStage.samplers[i].binding);
    }
    EXPECT_EQ(world.blockSize, 144u);
    // The block's storage is sized and zeroed by the link and starts out dirty, so a first use has
    // defined values to upload even if no uniform was set.
    EXPECT_EQ(world.uniformData, std::vector<uint8_t>(144, 0));
    EXPECT_TRUE(world.uniformsDirty);
    EXPECT_EQ(world.specFlags, 3u);
    EXPECT_EQ(world.vertexInputs.size(), 5u);
    EXPECT_NE(world.vertexModule, VK_NULL_HANDLE);
    EXPECT_NE(world.fragmentModule, VK_NULL_HANDLE);
}

TEST_F(VulkanLinking, LinkFailuresAsATable) {
    vktest::HeadlessContext context;
    // This vertex module also links successfully in a later test, so the cases that use it fail
    // because of the fragment module they are paired with.
    const vulkan::ShaderTwin* kinds = &vktest::testModule("kinds.vert");
    struct Case {
        const char* label;
        std::vector<uint32_t> shaders;
        const char* log;
    };
    // The shader records are made while the table is built, so they all exist before the first
    // link. In the last case 0 and 999 are skipped, which leaves a lone fragment shader and the
    // same message as a missing stage.
    const Case cases[] = {
        {"only a vertex shader", {shader(kVertex, builtIn("gui.vert"))},
         "a program needs a compiled vertex shader and a compiled fragment shader"},
        {"a failed fragment compile", {shader(kVertex, builtIn("gui.vert")), shader(kFragment, nullptr)},
         "a program needs a compiled vertex shader and a compiled fragment shader"},
        {"a member at two offsets", {shader(kVertex, kinds), shader(kFragment, &vktest::testModule("moved.frag"))},
         "the uniform 'uFull' is at different places in the two stages' blocks"},
        {"a block past 1024 bytes", {shader(kVertex, kinds), shader(kFragment, &vktest::testModule("far.frag"))},
         "the uniform block is larger than 1024 bytes"},
        {"a sampler at binding 8", {shader(kVertex, kinds), shader(kFragment, &vktest::testModule("binding8.frag"))},
         "the sampler 'uNinth' is bound beyond the 8 a program may have"},
        {"an array member", {shader(kVertex, kinds), shader(kFragment, &vktest::testModule("array.frag"))},
         "the uniform block member 'uWeights' has a type this reader does not know"},
        {"deleted and unknown shaders are passed over", {0, 999, shader(kFragment, builtIn("gui.frag"))},
         "a program needs a compiled vertex shader and a compiled fragment shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const vulkan::GlProgram& p = linked(program(c.shaders));
        EXPECT_FALSE(p.linked);
        EXPECT_EQ(p.infoLog, c.log);
        // A link refused by these checks must not leave a vertex module behind.
        EXPECT_EQ(p.vertexModule, VK_NULL_HANDLE);
    }
    // Numbers that name no live program are ignored.
    vulkan::glemu::LinkProgram(0);
    // The number lies far past the end of the list, so the lookup has to check its range before it
    // indexes.
    vulkan::glemu::LinkProgram(4000);
}

TEST_F(VulkanLinking, TheLastVertexShaderWinsAndFragmentOnlyMembersFollow) {
    vktest::HeadlessContext context;
    const vulkan::GlProgram& two = linked(program({shader(kVertex, builtIn("gui.vert"), 1),
                                                    shader(kVertex, builtIn("lines.vert"), 2),
                                                    shader(kFragment, builtIn("lines.frag"))}));
    ASSERT_TRUE(two.linked) << two.infoLog;
    // The flags of the attached shaders are combined: 1 from gui.vert and 2 from lines.vert give
    // 3, even though gui.vert's code is not the one used.
    EXPECT_EQ(two.specFlags, 3u);
    ASSERT_EQ(two.uniforms.size(), 1u);
    EXPECT_EQ(two.uniforms[0].name, "uViewProj");  // lines.vert's block, not gui.vert's

    const vulkan::GlProgram& kinds = linked(program({shader(kVertex, &vktest::testModule("kinds.vert")),
                                                      shader(kFragment, &vktest::testModule("kinds.frag"))}));
    ASSERT_TRUE(kinds.linked) << kinds.infoLog;
    std::vector<std::string> names;
    for (const auto& u : kinds.uniforms) names.push_back(u.name);
    // The vertex block's members come first, and those found in the fragment block alone are added
    // after them, so the shared members keep their locations.
    EXPECT_EQ(names, (std::vector<std::string>{"uFull", "uThree", "uFlag", "uCount", "uPair", "uScale", "uLast",
                                               "uFragmentOnly", "uTail"}));
    EXPECT_EQ(kinds.blockSize, 160u);
    // The fragment stage's samplers first, then the vertex stage's.
    ASSERT_EQ(kinds.samplers.size(), 5u);
    // Sampler locations follow this order, so a vertex sampler's location depends on how many the
    // fragment stage has.
    EXPECT_EQ(kinds.samplers.back().name, "uVertexPicture");
}

TEST_F(VulkanLinking, ARefusedModuleFailsTheLinkAndIsReleasedLater) {
    // Declared outside the inner block so that it outlives the context; the ledger can be judged
    // only after teardown has emptied the queue.
    VkSpy spy;
    {
        vktest::HeadlessContext context;
        // Only the first creation is refused. The checks below show that this is the vertex module
        // and that the fragment module is still created.
        spy.answer("vkCreateShaderModule", VK_ERROR_OUT_OF_HOST_MEMORY, 1);
        const uint32_t number = program({shader(kVertex, builtIn("gui.vert")), shader(kFragment, builtIn("gui.frag"))});
        vulkan::GlProgram& p = linked(number);
        EXPECT_FALSE(p.linked);
        EXPECT_EQ(p.infoLog, "the graphics card did not take the shader module");
        EXPECT_EQ(spy.count("vkCreateShaderModule"), 2u);  // both attempted
        EXPECT_EQ(p.vertexModule, VK_NULL_HANDLE);
        // A failed link can still own a module, so the release must not depend on the linked flag.
        EXPECT_NE(p.fragmentModule, VK_NULL_HANDLE);
        vulkan::releaseProgram(p, number);
        EXPECT_FALSE(vulkan::glState().programs[number].inUse);
        // The record is free at once, but the module has merely been queued and stays alive.
        EXPECT_EQ(spy.live("ShaderModule"), 1u);  // until the frame's fence has passed
    }
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

TEST_F(VulkanLinking, EveryPairLinksAndReleasesAndRelinksLeaveNothing) {
    VkSpy spy;
    vktest::HeadlessContext context;
    vulkan::Context& ctx = vulkan::context();
    std::vector<uint32_t> numbers;
    // The table is read in pairs, a fragment twin at each even index and its vertex twin right
    // after it. The bound i + 1 keeps a last entry without a partner from reading past the end.
    for (size_t i = 0; i + 1 < vulkan::shaderTwinCount; i += 2) {
        const vulkan::ShaderTwin& fragment = vulkan::shaderTwins[i];
        const vulkan::ShaderTwin& vertex = vulkan::shaderTwins[i + 1];
        SCOPED_TRACE(vertex.name);
        const uint32_t number = program({shader(kVertex, &vertex), shader(kFragment, &fragment)});
        const vulkan::GlProgram& p = linked(number);
        EXPECT_TRUE(p.linked) << p.infoLog;
        numbers.push_back(number);
    }
    // Two modules a pair, one pair a program.
    const size_t twins = vulkan::shaderTwinCount;
    EXPECT_EQ(spy.live("ShaderModule"), twins);

    // An unlinked program's release queues nothing.
    const uint32_t unlinked = program({shader(kVertex, builtIn("gui.vert"))});
    vulkan::releaseProgram(vulkan::glState().programs[unlinked], unlinked);
    EXPECT_FALSE(ctx.frameOpen);

    // A relink hands the old modules to the queue before making new ones; releases queue theirs.
    const uint32_t relinked = numbers.front();
    linked(relinked);
    EXPECT_TRUE(vulkan::glState().programs[relinked].linked);
    // The old pair is still waiting in the queue while the new pair exists, hence two more than
    // before.
    EXPECT_EQ(spy.live("ShaderModule"), twins + 2);
    for (uint32_t number : numbers) vulkan::releaseProgram(vulkan::glState().programs[number], number);
    // One entry covers a program's pair of modules: twins / 2 entries for the programs, plus one
    // for the pair that the relink replaced.
    EXPECT_EQ(vulkan::currentFrame().releases.size(), twins / 2 + 1);
    // The releases belong to the first slot. Running the second slot's frame in between must free
    // nothing, so the count is unchanged until the first slot begins again.
    vulkan::presentFrame();
    vulkan::beginFrame();
    vulkan::presentFrame();
    EXPECT_EQ(spy.live("ShaderModule"), twins + 2);
    vulkan::beginFrame();  // the first slot again: its fence passed, its releases ran
    EXPECT_EQ(spy.live("ShaderModule"), 0u);
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

TEST_F(VulkanLinking, TeardownDestroysTheModulesStillHeld) {
    VkSpy spy;
    {
        vktest::HeadlessContext context;
        linked(program({shader(kVertex, builtIn("sky.vert")), shader(kFragment, builtIn("sky.frag"))}));
        EXPECT_EQ(spy.live("ShaderModule"), 2u);
        // Destroys the modules directly, without the frame queue, and clears the handles in the
        // records. The context's own teardown then has nothing to destroy twice, which the stray
        // count at the end confirms.
        vulkan::destroyAllPipelines();
        EXPECT_EQ(spy.live("ShaderModule"), 0u);
        EXPECT_EQ(vulkan::glState().programs.back().vertexModule, VK_NULL_HANDLE);
    }
    EXPECT_TRUE(spy.ledgerEmpty()) << spy.describeLedger();
    EXPECT_EQ(spy.strayDestroys(), 0u);
}

}  // namespace
}  // namespace drovik

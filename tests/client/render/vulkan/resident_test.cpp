// The back end's memory over many frames: the sky of a played world, whose uniforms change every
// frame and whose fragment shader branches on them, drawn frame after frame keeps the process's
// resident size flat. Lavapipe compiles (and keeps) a copy of such a shader with the values
// folded in for each new value a bound uniform buffer gives them, which grew a played world by
// about half a megabyte a frame; such a program reads its block through the storage buffer from
// its link, while one whose branches read none of it keeps the uniform buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/render/sky/day_cycle.h"
#include "client/render/vulkan/context.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/shader_twins.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/sky_pass.h"
#include "tests/client/render/vulkan/gl_fixture.h"

namespace drovik {
namespace {

using vktest::GlEmulationTest;

// The process's resident size in KiB.
long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The program made from the twin of that fragment shader.
const vulkan::GlProgram* programOf(const char* fragmentTwin) {
    for (const vulkan::GlProgram& program : vulkan::glState().programs) {
        if (program.inUse && program.fragmentTwin != nullptr && std::string(program.fragmentTwin->name) == fragmentTwin)
            return &program;
    }
    return nullptr;
}

TEST_F(GlEmulationTest, TheSkyDrawnFrameAfterFrameKeepsTheResidentSizeFlat) {
    // Lavapipe is the device here: set 0 has the storage binding beside the uniform buffer.
    EXPECT_TRUE(vulkan::context().storageBlockBinding);
    SkyRenderer sky(celestialAtlas(std::nullopt, {}));
    Camera camera;
    camera.fov = 70;
    auto frames = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            camera.yaw = float(i) * 0.7f;
            camera.pitch = 10.0f + float(i % 20);
            // The sun moves: every frame's uniforms differ from the last.
            sky.draw(camera, 1.0f, daycycle::approximateSky(1000.0 + 37.0 * i), false, {0, 0, 0});
            vulkan::present();
        }
    };
    // The sky's branches read its block: it is in the storage form from its first frame, so no
    // copy of it was compiled for a value of those members.
    frames(0, 1);
    const vulkan::GlProgram* program = programOf("sky.frag");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->storageBlock);
    frames(1, 29);
    const long before = residentKiB();
    frames(30, 150);
    const long grown = residentKiB() - before;
    // With the block in a uniform buffer: about 190 MB over these 150 frames, and 48 s instead of
    // half a second.
    EXPECT_LT(grown, 12 * 1024) << "KiB grown over 150 frames";
}

// The storage form changes the storage class of the block's pointers and variable and the
// block's binding, nothing else; a truncated instruction stops the rewrite and keeps the rest.
TEST(VulkanStorageBlockForm, RewritesOnlyUniformPointersAndVariables) {
    const uint32_t header[5] = {0x07230203, 0x00010500, 0, 20, 0};
    std::vector<uint32_t> words(header, header + 5);
    auto add = [&words](std::vector<uint32_t> instruction) {
        instruction[0] |= uint32_t(instruction.size()) << 16;
        words.insert(words.end(), instruction.begin(), instruction.end());
    };
    add({32, 5, 2, 4});      // OpTypePointer %5 Uniform %4
    add({32, 6, 0, 3});      // OpTypePointer %6 UniformConstant %3
    add({59, 5, 7, 2});      // OpVariable %5 %7 Uniform
    add({59, 6, 8, 0});      // OpVariable %6 %8 UniformConstant
    add({71, 4, 2});         // OpDecorate %4 Block (the 2 is a decoration, not a class)
    add({65, 9, 7, 10, 2});  // OpAccessChain %9 %7 %10 %2 (an id of value 2)
    std::vector<uint32_t> expected = words;
    expected[5 + 2] = 12;
    expected[5 + 4 + 4 + 3] = 12;
    EXPECT_EQ(vulkan::storageBlockForm(words.data(), words.size()), expected);

    std::vector<uint32_t> truncated = words;
    truncated.resize(5 + 4 + 2);  // the second instruction cut short
    std::vector<uint32_t> truncatedExpected = truncated;
    truncatedExpected[5 + 2] = 12;
    EXPECT_EQ(vulkan::storageBlockForm(truncated.data(), truncated.size()), truncatedExpected);

    // The block's variable moves to binding 1 (the storage binding of set 0); a sampler's binding
    // and the block's set stay.
    std::vector<uint32_t> decorated(header, header + 5);
    words.swap(decorated);
    add({71, 7, 33, 0});  // OpDecorate %7 Binding 0
    add({71, 7, 34, 0});  // OpDecorate %7 DescriptorSet 0
    add({71, 8, 33, 0});  // OpDecorate %8 Binding 0
    add({32, 5, 2, 4});   // OpTypePointer %5 Uniform %4
    add({59, 5, 7, 2});   // OpVariable %5 %7 Uniform
    add({59, 6, 8, 0});   // OpVariable %6 %8 UniformConstant
    std::vector<uint32_t> moved = words;
    moved[5 + 3] = 1;
    moved[5 + 12 + 2] = 12;
    moved[5 + 12 + 4 + 3] = 12;
    EXPECT_EQ(vulkan::storageBlockForm(words.data(), words.size()), moved);
}

}  // namespace
}  // namespace drovik

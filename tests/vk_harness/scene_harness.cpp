/*
 * Draws a list of scenes first on OpenGL and then on Vulkan, writes each picture as a PNG and has
 * a Python script compare the pairs. add() stores the scenes, draw() runs both passes and fills
 * pictures_, and compare() builds the file names from pictures_, so the calls come in that order.
 * Both passes read framebuffer 0 through the same kind of Snap, which differs just in the API's
 * name in the file. A standard exception from a scene ends its pass and becomes the text of
 * failure().
 */
#include "tests/vk_harness/scene_harness.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string_view>
#include <thread>
#include <utility>

#include "client/render/gl/gl_functions.h"
#include "client/render/vulkan/vulkan_backend.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik::vktest {

namespace {

// The window's framebuffer at w x h (the X server takes a moment with a resize).
bool settleWindow(GLFWwindow* window, int width, int height) {
    glfwSetWindowSize(window, width, height);
    // Up to 500 waits of at most 10 ms, so about five seconds before giving up; an event ends a
    // wait early, so it can be less.
    for (int i = 0; i < 500; ++i) {
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == width && h == height) return true;
        glfwWaitEventsTimeout(0.01);
    }
    return false;
}

std::string commandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    // Reads to the end before pclose, which waits for the command: one blocked on a full pipe
    // would never finish.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    status = pclose(pipe);
    return out;
}

std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    // Highest byte first: 320 is 0x140 and goes out as 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& body) {
    appendBigEndian(out, uint32_t(body.size()));
    // Taken after the length, because a chunk's CRC covers the kind and the body but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), body.begin(), body.end());
    appendBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// RGBA rows from the top as an 8-bit RGBA PNG whose rows are all unfiltered, which the Python
// reader takes without arithmetic (the client's writer picks a filter per row).
void writeUnfilteredPng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& pixels) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Filter type 0 ahead of the row: a 64 x 64 picture gives 64 rows of 1 + 256 bytes, 16448
        // in raw.
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + std::ptrdiff_t(row * size_t(y)), pixels.begin() + std::ptrdiff_t(row * size_t(y + 1)));
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    std::vector<uint8_t> header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    // Eight bits a channel and colour type 6, RGBA; the three zeros are the compression, filter
    // and interlace methods.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // libdeflate returns 0 when the output did not fit, which leaves packed empty; the exception
    // ends the scene in draw().
    if (!out.good() || packed.empty()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void restoreGlDefaults(int width, int height) {
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST}) glDisable(cap);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    // GL_ELEMENT_ARRAY_BUFFER is not in the list: its binding belongs to the vertex array object,
    // unbound above.
    for (GLenum target : {GL_ARRAY_BUFFER, GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GL_DRAW_INDIRECT_BUFFER})
        glBindBuffer(target, 0);
    for (GLenum unit = 0; unit < 16; ++unit) {
        // glBindTexture works on the active unit, so the loop walks the units and the line after
        // it goes back to unit 0.
        glActiveTexture(GL_TEXTURE0 + unit);
        for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
            glBindTexture(target, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

std::vector<uint8_t> readFramebuffer(int width, int height) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> bottomUp(row * size_t(height));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    // glReadPixels gives the bottom row first; with a height of 3, row 0 here comes from row 2
    // there.
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[size_t(height - 1 - y) * row], row, &topDown[size_t(y) * row]);
    return topDown;
}

SceneRun::SceneRun(const std::string& folderName)
    : folder_(std::filesystem::temp_directory_path() / (folderName + "-" + std::to_string(getpid()))) {
    // An earlier process with the same id may have left pictures here, which must not pass for
    // this run's.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

SceneRun::~SceneRun() {
    const char* keepFiles = std::getenv("DROVIK_KEEP_TEST_FILES");
    if (keep_ || ::testing::Test::HasFailure() || (keepFiles != nullptr && std::string_view(keepFiles) == "1")) {
        std::printf("the scenes' pictures are kept in %s\n", folder_.c_str());
        return;
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SceneRun::add(std::string name, int width, int height, std::function<void()> draw) {
    // Wraps the plain function as one that takes a Snap: the empty suffix gives the picture the
    // scene's own name.
    scenes_.push_back({std::move(name), width, height, [draw = std::move(draw)](const Snap& snap) {
                           draw();
                           snap("");
                       }});
}

void SceneRun::add(std::string name, int width, int height, std::function<void(const Snap&)> draw) {
    scenes_.push_back({std::move(name), width, height, std::move(draw)});
}

bool SceneRun::draw() {
    failure_.clear();
    pictures_.clear();
    auto snapper = [this](const Scene& scene, const char* api) {
        // Holds the scene by reference, so scenes_ must not grow while a scene is drawing.
        return [this, &scene, api](const std::string& suffix) {
            const std::vector<uint8_t> pixels = readFramebuffer(scene.width, scene.height);
            const std::string name = scene.name + suffix;
            writeUnfilteredPng(folder_ / (name + "-" + api + ".png"), scene.width, scene.height, pixels);
            // Recorded in the first pass alone, or a name would stand twice in compare().
            if (std::string_view(api) == "opengl") pictures_.push_back(name);
        };
    };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point glStart = Clock::now();
    for (const Scene& scene : scenes_) {
        try {
            gltest::GlContext gl(scene.width, scene.height);
            restoreGlDefaults(scene.width, scene.height);
            scene.draw(snapper(scene, "opengl"));
        } catch (const std::exception& error) {
            failure_ = "scene " + scene.name + " on OpenGL: " + error.what();
            return false;
        }
    }
    // Below, front() needs at least one scene.
    if (scenes_.empty()) return true;

    const Clock::time_point vulkanStart = Clock::now();
    // Made before the back end starts, as the hooks come in when the Vulkan functions are looked
    // up, and alive until after the teardown so that the ledger sees the last destroys.
    VkSpy spy;
    GLFWwindow* window = makeVulkanWindow(scenes_.front().width, scenes_.front().height, false);
    std::string reason;
    if (!vulkan::start(window, false, false, reason)) {
        glfwDestroyWindow(window);
        failure_ = "the Vulkan back end did not start: " + reason;
        return false;
    }
    for (const Scene& scene : scenes_) {
        try {
            int w = 0, h = 0;
            glfwGetFramebufferSize(window, &w, &h);
            if (w != scene.width || h != scene.height) {
                if (!settleWindow(window, scene.width, scene.height))
                    throw std::runtime_error("the X server did not resize the window");
                vulkan::present();  // the next frame's Backbuffer follows the window
            }
            restoreGlDefaults(scene.width, scene.height);
            scene.draw(snapper(scene, "vulkan"));
            vulkan::present();
        } catch (const std::exception& error) {
            failure_ = "scene " + scene.name + " on Vulkan: " + error.what();
            // Leaves the loop instead of returning, so the back end and the window are still torn
            // down.
            break;
        }
    }
    ::testing::internal::CaptureStderr();
    vulkan::teardown();
    const std::string summary = ::testing::internal::GetCapturedStderr();
    glfwDestroyWindow(window);
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("%zu pictures of %zu scenes: %.0f ms on OpenGL, %.0f ms on Vulkan\n", pictures_.size(), scenes_.size(),
                ms(glStart, vulkanStart), ms(vulkanStart, Clock::now()));
    // A scene's own failure goes ahead of what the teardown wrote or left, which may just follow
    // from it.
    if (!failure_.empty()) return false;
    // Compared whole: any further line on stderr during the teardown fails the run too.
    if (summary != "[vulkan] validation: 0 error(s)\n") failure_ = "the teardown wrote: " + summary;
    else if (!spy.ledgerEmpty() || spy.strayDestroys() != 0) failure_ = "the ledger after the teardown: " + spy.describeLedger();
    return failure_.empty();
}

std::vector<SceneRun::Comparison> SceneRun::compare(int tolerance, double fraction) const {
    std::vector<Comparison> out;
    const std::string script = std::string(DROVIK_SOURCE_DIR) + "/tests/vk_harness/png_compare.py";
    for (const std::string& name : pictures_) {
        Comparison c;
        c.name = name;
        c.openglPng = folder_ / (name + "-opengl.png");
        c.vulkanPng = folder_ / (name + "-vulkan.png");
        c.differencePng = folder_ / (name + "-difference.png");
        int status = 0;
        // std::to_string writes six decimals, so 0.001 becomes 0.001000 and a fraction below
        // 0.0000005 becomes 0.
        c.line = commandOutput("python3 " + shellQuoted(script) + " " + shellQuoted(c.openglPng) + " " + shellQuoted(c.vulkanPng) +
                                   " --tolerance " + std::to_string(tolerance) + " --fraction " + std::to_string(fraction) +
                                   " --diff " + shellQuoted(c.differencePng),
                               status);
        while (!c.line.empty() && c.line.back() == '\n') c.line.pop_back();
        // A command that could not be started has status -1 and counts as a disagreement.
        c.agree = status == 0;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace drovik::vktest

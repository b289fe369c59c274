#pragma once
// The same drawing on both back ends. A scene is a function of GL calls through the client's
// table that makes what it draws with, draws one frame into framebuffer 0 and frees it all
// again. Every scene runs first on Mesa's GL, in a hidden window and context of its own size,
// then on the Vulkan back end, started once for all of them on a hidden window without a client
// API (no presentation) under the call spy; each picture is read back with glReadPixels and
// written as a PNG, and png_compare.py (over the tests' independent PNG reader) says how far
// apart the two are.
//
// Link `drovik_vk_scenes` with `drovik_vk_harness` and `drovik_gl_harness`.
//
//   vktest::SceneRun run("my-scenes");
//   run.add("pool", 64, 64, [] { ...GL calls... });            // one picture, read at the end
//   run.add("widget", 320, 240, [](const vktest::Snap& snap) { // several: "widget-a", "widget-b"
//       ...make the objects once...; draw a; snap("-a"); draw b; snap("-b");
//   });
//   ASSERT_TRUE(run.draw()) << run.failure();                  // GL, then Vulkan; the ledger checked
//   for (const auto& c : run.compare(3, 0.001)) EXPECT_TRUE(c.agree) << c.name << ": " << c.line;
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace drovik::vktest {

// Puts the GL state a scene may have changed back to a fresh context's: capabilities off, the
// default depth, culling and blending settings, nothing bound, the viewport over w x h.
void restoreGlDefaults(int width, int height);

// RGBA8 pixels of framebuffer 0 through the table's glReadPixels, rows from the top.
std::vector<uint8_t> readFramebuffer(int width, int height);

// Reads framebuffer 0 as the picture of the scene's name followed by the suffix.
using Snap = std::function<void(const std::string& suffix)>;

class SceneRun {
public:
    explicit SceneRun(const std::string& folderName);
    ~SceneRun();
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    // A scene of one picture, read when the function returns.
    void add(std::string name, int width, int height, std::function<void()> draw);
    // A scene that reads its pictures itself (all of its size), sharing what it made between them.
    void add(std::string name, int width, int height, std::function<void(const Snap&)> draw);

    // Draws every scene on GL, then on Vulkan (one start, the window resized between scenes of
    // other sizes, the GL defaults restored before each), and tears the back end down. False
    // with failure() set when a back end could not start, a scene threw, the teardown's summary
    // was not "0 error(s)" or the spy's ledger was not empty afterwards.
    bool draw();
    const std::string& failure() const { return failure_; }

    struct Comparison {
        std::string name;
        bool agree = false;
        std::string line;  // png_compare.py's line
        std::filesystem::path openglPng, vulkanPng, differencePng;
    };
    // Every scene's two pictures: every channel within `tolerance` except at most `fraction` of
    // the pixels. A picture that disagrees leaves a difference picture beside the two.
    std::vector<Comparison> compare(int tolerance, double fraction) const;
    // Keeps the folder with the pictures when the test failed (named in the message).
    void keep() { keep_ = true; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    struct Scene {
        std::string name;
        int width, height;
        std::function<void(const Snap&)> draw;
    };
    std::filesystem::path folder_;
    std::vector<Scene> scenes_;
    std::vector<std::string> pictures_;  // as the OpenGL pass read them
    std::string failure_;
    bool keep_ = false;
};

}  // namespace drovik::vktest

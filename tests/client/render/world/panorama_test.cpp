// The menu panorama on Mesa: which picture each face shows (read back while looking along each
// axis), the blur's passes and targets, the turning angle, the overlay and the menu backgrounds,
// and construction that fails on a missing or broken face without leaving GL objects behind.
#include "client/render/world/panorama.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <utility>

#include <gtest/gtest.h>

#include "client/app/core/game_options.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using Rgba = std::array<uint8_t, 4>;

// The colour of each face file by its number; file 0 (the +Z face) is split in quarters instead.
constexpr std::array<Rgba, 6> kFileColours = {{
    {0, 0, 0, 255},
    {200, 0, 0, 255},
    {0, 200, 0, 255},
    {0, 0, 200, 255},
    {200, 200, 0, 255},
    {0, 200, 200, 255},
}};
// The colours are picked so that crossing one edge changes two channels and leaves the third
// alone: left to right in the top half swaps red and green while blue stays 60, and top to bottom
// in the left half swaps red and blue while green stays 60. The blur test relies on this to tell
// the two edges apart.
constexpr Rgba kTopLeft = {250, 60, 60, 255}, kTopRight = {60, 250, 60, 255}, kBottomLeft = {60, 60, 250, 255},
               kBottomRight = {250, 250, 60, 255};

// Row 0 is the top of the picture here, as in the file it is written to. A flip or mirroring on
// the way to the screen therefore shows up as a quarter in the wrong place.
Image quarteredFace() {
    Image image = kit::solidImage(16, 16, kTopLeft);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba& c = y < 8 ? (x < 8 ? kTopLeft : kTopRight) : (x < 8 ? kBottomLeft : kBottomRight);
            // Four bytes a pixel, rows of 16: pixel (8, 0) starts at byte 32 and takes the
            // top-right colour, pixel (0, 8) starts at byte 512 and takes the bottom-left one.
            for (int k = 0; k < 4; ++k) image.pixels[static_cast<size_t>((y * 16 + x) * 4 + k)] = c[static_cast<size_t>(k)];
        }
    return image;
}

// An assets folder with the six faces (all but `skipFile`, which is left out or, with `broken`,
// written as bytes that are no PNG) and a see-through overlay.
class PanoramaFiles {
public:
    // The number counts files, not cube faces: skipping file 5 spoils face 2. The default of -1
    // matches no file, so the set is complete.
    explicit PanoramaFiles(int skipFile = -1, bool broken = false) : root_(kit::freshFolder("panorama")) {
        kit::TextureFixture textures(root_);
        for (int n = 0; n < 6; ++n) {
            const std::string name = "gui/title/background/panorama_" + std::to_string(n);
            if (n == skipFile) {
                // A broken file exists but cannot be decoded, while a missing one has no file at
                // all, so both ways of failing to load can be tested.
                if (broken) textures.rawTexture(name, "not a picture");
                continue;
            }
            textures.texture(name, n == 0 ? quarteredFace() : kit::solidImage(16, 16, kFileColours[static_cast<size_t>(n)]));
        }
        // With an alpha of 0 the overlay is drawn but leaves the cube's colours as they were, so
        // tests can compare pixels with the face colours directly.
        textures.texture("gui/title/background/panorama_overlay", kit::solidImage(16, 128, {255, 255, 255, 0}));
        // Built last, once the files are on disk.
        resources_ = std::make_unique<ResourceManager>(root_, ResourceSourceList{});
    }
    ~PanoramaFiles() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor: an exception there would end the whole test program.
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    // The destructor removes the folder, so a copy would delete the files under the object it was
    // copied from.
    PanoramaFiles(const PanoramaFiles&) = delete;
    PanoramaFiles& operator=(const PanoramaFiles&) = delete;
    // The reference is good for as long as this object lives, so tests declare the files before
    // whatever is built from them.
    const ResourceManager& resources() const { return *resources_; }

private:
    std::filesystem::path root_;
    std::unique_ptr<ResourceManager> resources_;
};

// The drawing context of a 64 x 64 GUI at scale 1 over the panorama files.
struct Gui {
    explicit Gui(const ResourceManager& resources) : sprites(resources), textures(resources), g(renderer, sprites, textures, font) {
        renderer.beginFrame(64, 64, 1);
        g.beginFrame(64, 64, 64, 64);
    }
    GuiRenderer renderer;
    SpriteManager sprites;
    TextureManager textures;
    Font font;
    // Built from the four members above, so it has to stay declared after them: members are
    // initialised in declaration order, whatever the constructor's list says.
    GuiGraphics g;
};

// RGBA of a pixel of the bound framebuffer (64 x 64), counted from the top.
Rgba pixelAt(int x, int y) {
    // OpenGL counts rows from the bottom, so row y from the top is row 63 - y: 16 becomes 47. The
    // 63 ties this helper to a height of 64.
    std::vector<uint8_t> p = gltest::readPixels(x, 63 - y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(const Rgba& actual, const Rgba& expected, int tolerance, const std::string& what) {
    // Alpha is left out of the comparison, so the fourth value of an expected colour has no
    // effect.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " channel " << k;
}

class PanoramaTest : public gltest::GlTest {};

TEST(PanoramaFaces, FilesOfTheFacesAndTheirFlip) {
    // Indexed by cube face in OpenGL's order +X, -X, +Y, -Y, +Z, -Z; the value is the number in
    // the file name. Face 4 (+Z) is thus file 0, the quartered picture.
    const char* expected[] = {"1", "3", "5", "4", "0", "2"};
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(PanoramaRenderer::faceLocation(face).toString(),
                  std::string("zuriredev:textures/gui/title/background/panorama_") + expected[face] + ".png");
    PanoramaFiles files;
    std::optional<Image> front = PanoramaRenderer::loadFace(files.resources(), 4);
    ASSERT_TRUE(front);
    // Red and blue of the first pixel settle its corner: bottom left has 60 and 250, an unflipped
    // picture would give 250 and 60, and one also mirrored sideways would start with the bottom
    // right's 250 and 60.
    EXPECT_EQ(front->pixels[0], kBottomLeft[0]) << "row 0 is the file's bottom row";
    EXPECT_EQ(front->pixels[2], kBottomLeft[2]);
    // File 5 belongs to face 2, hence the 2 asked for below. Both kinds of failure come back as an
    // empty optional, not as an exception.
    PanoramaFiles missing(5), broken(5, true);
    EXPECT_FALSE(PanoramaRenderer::loadFace(missing.resources(), 2));
    EXPECT_FALSE(PanoramaRenderer::loadFace(broken.resources(), 2));
}

TEST_F(PanoramaTest, EachAxisShowsItsFace) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    // With a blur of 0 the cube goes straight into the bound framebuffer, which is also the one
    // pixelAt reads.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    struct Look {
        const char* what;
        float pitch, yaw;
        int file;
    };
    // Yaw 0 looks along +Z and -90 along +X; a pitch of 90 shows the +Y face. The +Z view is left
    // to the quarter checks below because its picture has no single colour.
    const Look looks[] = {
        {"+X", 0, -90, 1}, {"-X", 0, 90, 3}, {"+Y", 90, 0, 5}, {"-Y", -90, 0, 4}, {"-Z", 0, 180, 2},
    };
    for (const Look& look : looks) {
        // Black matches none of the five expected colours, so neither a draw that does nothing nor
        // a picture left from the previous look can pass.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.render(look.pitch, look.yaw, 64, 64, 0);
        expectNear(pixelAt(32, 32), kFileColours[static_cast<size_t>(look.file)], 2, look.what);
    }
    // Along +Z the front picture stands upright and unmirrored.
    renderer.render(0, 0, 64, 64, 0);
    // One point in the middle of each screen quarter: a sideways mirroring would swap left and
    // right, an upside-down picture top and bottom.
    expectNear(pixelAt(16, 16), kTopLeft, 2, "top left");
    expectNear(pixelAt(48, 16), kTopRight, 2, "top right");
    expectNear(pixelAt(16, 48), kBottomLeft, 2, "bottom left");
    expectNear(pixelAt(48, 48), kBottomRight, 2, "bottom right");
}

TEST_F(PanoramaTest, BlurZeroTouchesNoTargetAndFiveRunsSixPassesAndACopy) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer.render(0, 90, 64, 64, 0);
    EXPECT_EQ(spy.count("glBindFramebuffer"), 0u);
    EXPECT_EQ(spy.count("glGenFramebuffers"), 0u);
    EXPECT_EQ(spy.count("glDrawArrays"), 0u);
    EXPECT_EQ(spy.count("glDrawElements"), 1u);
    // Framebuffer name 0 means the target has not been created; that happens on the first blurred
    // render.
    EXPECT_EQ(renderer.targetA().framebuffer(), 0u);
    EXPECT_EQ(renderer.targetB().framebuffer(), 0u);

    spy.clearCalls();
    renderer.render(0, 90, 64, 64, 5);
    EXPECT_EQ(spy.count("glDrawElements"), 1u);
    EXPECT_EQ(spy.count("glGenFramebuffers"), 2u);
    std::vector<gltest::GlCall> passes = spy.calls("glDrawArrays");
    ASSERT_EQ(passes.size(), 7u);
    std::vector<double> radii;
    for (const gltest::GlCall& c : spy.calls("glUniform1f")) radii.push_back(c.realArg(1));
    // Six blur passes at the full radius, then the copy as a seventh draw with radius 0.
    EXPECT_EQ(radii, (std::vector<double>{5, 5, 5, 5, 5, 5, 0}));
    std::vector<std::pair<double, double>> directions;
    for (const gltest::GlCall& c : spy.calls("glUniform2f"))
        if (c.arg(0) != spy.calls("glUniform2f").front().arg(0)) directions.emplace_back(c.realArg(1), c.realArg(2));
    EXPECT_EQ(directions, (std::vector<std::pair<double, double>>{{1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}}));
    // Framebuffers: A for the cube, then B, A three times, then the window's for the copy.
    std::vector<GLuint> bound;
    for (const gltest::GlCall& c : spy.calls("glBindFramebuffer")) bound.push_back(static_cast<GLuint>(c.arg(1)));
    const GLuint a = renderer.targetA().framebuffer(), b = renderer.targetB().framebuffer();
    // Guards the end() - 8 below, which would point before the start of a shorter list.
    ASSERT_GE(bound.size(), 8u);
    // Just the last eight binds are compared, so earlier ones, such as those made while creating
    // the targets, do not matter. Horizontal passes write B and vertical ones A, so the finished
    // picture is in A when it is copied.
    EXPECT_EQ(std::vector<GLuint>(bound.end() - 8, bound.end()), (std::vector<GLuint>{a, b, a, b, a, b, a, 0}));
    // A face of one colour stays that colour through the blur: the weights add up to one.
    expectNear(pixelAt(32, 32), kFileColours[3], 2, "blurred -X");

    // The same size again reallocates nothing.
    spy.clearCalls();
    // Both targets already exist at 64 x 64 and are used again.
    renderer.render(0, 90, 64, 64, 5);
    EXPECT_EQ(spy.count("glGenFramebuffers"), 0u);
}

TEST_F(PanoramaTest, TheBlurSpreadsEdgesAlongBothAxes) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Along +Z the quarters meet at the screen centre; (26, 16) and (16, 26) lie 6 pixels from
    // the vertical and the horizontal edge inside the top-left quarter.
    renderer.render(0, 0, 64, 64, 0);
    // The unblurred picture is checked first, so that the mixed colours found later can come only
    // from the blur.
    expectNear(pixelAt(26, 16), kTopLeft, 2, "sharp, beside the vertical edge");
    expectNear(pixelAt(16, 26), kTopLeft, 2, "sharp, above the horizontal edge");
    renderer.render(0, 0, 64, 64, 5);
    const Rgba right = pixelAt(26, 16), below = pixelAt(16, 26), inside = pixelAt(8, 8);
    EXPECT_LT(right[0], 240);
    EXPECT_GT(right[1], 70) << "the top-right quarter's green reaches across the vertical edge";
    // Blue is 60 on both sides of the vertical edge, and the horizontal edge is 16 rows away. A
    // rise here would mean the blur reaches too far down.
    EXPECT_NEAR(right[2], 60, 2);
    EXPECT_LT(below[0], 240);
    EXPECT_GT(below[2], 70) << "the bottom-left quarter's blue reaches across the horizontal edge";
    EXPECT_NEAR(below[1], 60, 2);
    // (8, 8) lies 24 pixels from either edge, beyond the reach of this blur.
    expectNear(inside, kTopLeft, 3, "far from both edges");
}

TEST_F(PanoramaTest, ASizeOfZeroDrawsAndResizesNothing) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    gltest::GlSpy spy;
    spy.wrapAll();
    // Zero height with blur, zero width without it and a negative width: each must return before
    // the first GL call, not just before drawing.
    renderer.render(10, 0, 100, 0, 5);
    renderer.render(10, 0, 0, 100, 0);
    renderer.render(10, 0, -5, 100, 3);
    EXPECT_TRUE(spy.calls().empty());
    EXPECT_EQ(renderer.targetA().width(), 0);
}

TEST_F(PanoramaTest, AMissingOrBrokenFaceLeavesNothingBehind) {
    struct Case {
        int skipFile;
        bool broken;
    };
    // File 4 is face 3 and file 0 is face 4, so in both cases construction fails partway through
    // the cube, not at its first face.
    for (const Case& c : {Case{4, false}, Case{0, true}}) {
        PanoramaFiles files(c.skipFile, c.broken);
        // The spy has to be in place before the constructor runs, or names made there would go
        // unrecorded.
        gltest::GlSpy spy;
        spy.wrapAll();
        try {
            PanoramaRenderer renderer(files.resources());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The message gives the file's number, not the face's, so a user can find the picture
            // that is at fault.
            EXPECT_EQ(std::string(e.what()), "missing or broken panorama face zuriredev:textures/gui/title/background/panorama_" +
                                                 std::to_string(c.skipFile) + ".png");
        }
        EXPECT_TRUE(spy.everyNameDeletedOnce());
        // Without this the check above would also pass if the constructor had failed before making
        // a single name.
        EXPECT_GE(spy.made("texture").size(), 1u);
    }
    // A loader's own exception goes on the same way.
    PanoramaFiles files;
    gltest::GlSpy spy;
    spy.wrapAll();
    unsigned asked = 0;
    // std::out_of_range is not a std::runtime_error, so this passes only if the loader's exception
    // comes through unchanged and is not turned into the missing-face error.
    EXPECT_THROW(PanoramaRenderer([&](unsigned face) -> Image {
                     asked = face;
                     if (face == 3) throw std::out_of_range("face 3");
                     return kit::solidImage(4, 4, {1, 2, 3, 255});
                 }),
                 std::out_of_range);
    // The last face asked for is the one that threw: loading stops there.
    EXPECT_EQ(asked, 3u);
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(PanoramaTest, TheRendererDeletesEverythingItMade) {
    PanoramaFiles files;
    gltest::GlSpy spy;
    spy.wrapAll();
    {
        // The inner block runs the renderer's destructor before the checks. The blur of 2 makes it
        // create its targets first, so their deletion is covered too.
        PanoramaRenderer renderer(files.resources());
        renderer.render(0, 0, 64, 64, 2);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    EXPECT_EQ(spy.made("vertex array").size(), 2u);
    EXPECT_EQ(spy.made("buffer").size(), 2u);
}

TEST_F(PanoramaTest, TheAngleTurnsWithTicksAndSpeedAndWraps) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    Gui gui(files.resources());
    Panorama panorama(renderer);
    struct Case {
        float start, ticks, speed;
        bool spinning;
        float end;
    };
    // The angle moves by ticks * speed / 10 degrees: 20 ticks at speed 1 give 2, and 5 ticks at
    // speed 2 give 1. Beyond 180 it wraps by a full turn: 179 + 2 = 181 becomes -179, and -181
    // becomes 179.
    const Case cases[] = {
        {0, 20, 1, true, 2},
        {179, 20, 1, true, -179},
        {-179, -20, 1, true, 179},
        {10, 5, 2, true, 11},
        {10, 20, 1, false, 10},
    };
    for (const Case& c : cases) {
        // One panorama serves all the cases, so angle, speed and spinning are set anew each time
        // and nothing carries over.
        panorama.angle = c.start;
        panorama.speed = c.speed;
        panorama.spinning = c.spinning;
        panorama.render(gui.g, c.ticks, 0);
        EXPECT_NEAR(panorama.angle, c.end, 1e-4) << c.start << " + " << c.ticks;
    }
}

TEST_F(PanoramaTest, PanoramaDrawsTheCubeAndStretchesTheOverlayOverTheGui) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    Gui gui(files.resources());
    Panorama panorama(renderer);
    panorama.angle = 90;  // yaw -90: the +X face
    panorama.spinning = false;
    gltest::GlSpy spy;
    spy.wrap<glDrawElements>();
    std::vector<std::vector<float>> vertices;
    // The cube's renderer was built before this hook, so its own vertex upload is not counted.
    // Calls without data merely reserve storage and are passed over; the floats are copied because
    // the pointer is good only during the call.
    spy.replace<glBufferData>([&](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        if (target == GL_ARRAY_BUFFER && data != nullptr) {
            const float* f = static_cast<const float*>(data);
            vertices.emplace_back(f, f + size / static_cast<GLsizeiptr>(sizeof(float)));
        }
        // The real upload must still happen, or the GUI would draw from a buffer without its
        // vertices.
        gltest::GlSpy::forward<glBufferData>()(target, size, data, usage);
    });
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    panorama.render(gui.g, 0, 0);
    // The GUI frame is closed before the pixels are read and before its batches are counted.
    gui.renderer.endFrame();
    expectNear(pixelAt(32, 32), kFileColours[1], 2, "+X through the clear overlay");
    // The cube's one draw beside the GUI's (which also draws indexed quads).
    EXPECT_EQ(spy.count("glDrawElements") - gui.renderer.batchesDrawn(), 1u);
    ASSERT_EQ(vertices.size(), 1u) << "one GUI upload: the overlay";
    EXPECT_EQ(gui.textures.get("gui/title/background/panorama_overlay.png").width(), 16);
}

TEST_F(PanoramaTest, MenuBackgroundsReadBack) {
    PanoramaFiles files;
    PanoramaRenderer renderer(files.resources());
    Panorama panorama(renderer);
    panorama.angle = 90;
    panorama.spinning = false;
    GameOptions options;
    for (int blur : {0, 3}) {
        options.menuBackgroundBlurriness = blur;
        // No world: the panorama, darkened by a quarter-opaque black below the top edge.
        Gui gui(files.resources());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The last argument, 16, is the top edge: rows 0 to 15 keep the plain panorama and the
        // darkening starts at row 16. The two pixels read below lie on either side of it.
        drawMenuBackground(gui.g, panorama, options, false, 64, 64, 0, 16);
        gui.renderer.endFrame();
        // 0x40 is 64, so 200 * 64 / 255 = 50 is taken off and 150 remains.
        const int darkened = 200 - 200 * 0x40 / 255;
        expectNear(pixelAt(32, 40), {static_cast<uint8_t>(darkened), 0, 0, 255}, 3, "below the top, blur " + std::to_string(blur));
        expectNear(pixelAt(32, 8), kFileColours[1], 3, "above the top, blur " + std::to_string(blur));
    }
    // A world running: 0xC8101010 over everything, the top edge ignored, no panorama drawn.
    Gui gui(files.resources());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Over black the blend leaves just the overlay's own share, which is what the grey below is
    // worked out from.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gltest::GlSpy spy;
    spy.wrap<glDrawElements>();
    drawMenuBackground(gui.g, panorama, options, true, 64, 64, 0, 16);
    gui.renderer.endFrame();
    EXPECT_EQ(spy.count("glDrawElements") - gui.renderer.batchesDrawn(), 0u) << "no cube drawn";
    // 16 * 200 / 255 = 12 in whole numbers, from an exact 12.5; the tolerance of 1 allows for
    // rounding up to 13.
    const uint8_t grey = static_cast<uint8_t>(0x10 * 0xC8 / 255);
    // Row 2 lies above the top edge of 16 passed in, so finding the same grey there shows that the
    // edge is not applied.
    for (int y : {2, 32, 62}) expectNear(pixelAt(32, y), {grey, grey, grey, 255}, 1, "world running, row " + std::to_string(y));
}

}  // namespace
}  // namespace drovik

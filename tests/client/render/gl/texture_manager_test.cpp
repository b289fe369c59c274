// The texture manager over a real resource manager and Mesa: texture names and their resources,
// one object per name, put and swapIn, the missing-texture stand-in with its single log line, and
// that a reload's swapIn shows the real picture.
#include "client/render/gl/texture_manager.h"

#include "client/app/core/log.h"
#include "client/resources/resource_manager.h"
#include "tests/client/resources/resource_test_support.h"
#include "tests/gl_harness/gl_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drovik {
namespace {

using gltest::GlSpy;
using gltest::readTexImage;

TEST(TextureLocation, SplitsAtTheFirstColonAndAddsTheFolder) {
    struct Case {
        const char* name;
        const char* ns;
        const char* path;
    };
    // A name without a colon gets the namespace "zuriredev", while a leading colon gives an empty
    // namespace and not that default. In "mod:block:odd.png" the second colon stays in the path.
    const Case cases[] = {
        {"gui/title/zuriredev.png", "zuriredev", "textures/gui/title/zuriredev.png"},
        {"drovik:player_preview", "drovik", "textures/player_preview"},
        {"zuriredev:gui/a.png", "zuriredev", "textures/gui/a.png"},
        {"mod:block:odd.png", "mod", "textures/block:odd.png"},
        {":x.png", "", "textures/x.png"},
        {"", "zuriredev", "textures/"},
    };
    for (const Case& c : cases) {
        ResourceLocation location = textureLocation(c.name);
        EXPECT_EQ(location.ns, c.ns) << c.name;
        EXPECT_EQ(location.path, c.path) << c.name;
    }
}

TEST(MissingTexture, MagentaQuartersOnBlack) {
    Image image = missingTexture(16);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    ASSERT_EQ(image.pixels.size(), 16u * 16 * 4);
    // Pixels are rows of four bytes, so texel (7, 8) starts at (8 * 16 + 7) * 4 = 540. The bytes
    // become ints so that a failure prints numbers and not characters.
    auto texel = [&](int c, int r) {
        const uint8_t* p = &image.pixels[(r * 16 + c) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> magenta = {248, 0, 248, 255};
    const std::vector<int> black = {0, 0, 0, 255};
    // A texel is magenta when its column and row lie in the same half. The corners and the four
    // texels around the centre pin the split between 7 and 8 on both axes.
    EXPECT_EQ(texel(0, 0), magenta);
    EXPECT_EQ(texel(15, 15), magenta);
    EXPECT_EQ(texel(7, 8), black);
    EXPECT_EQ(texel(15, 0), black);
    EXPECT_EQ(texel(0, 15), black);
    EXPECT_EQ(texel(8, 7), black);
    EXPECT_EQ(texel(8, 8), magenta);
    for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
    // Odd sizes split where 2r / size changes; no size gives no picture.
    Image three = missingTexture(3);
    // In whole numbers 2i / 3 is 0, 0, 1 for i = 0, 1, 2, so index 1 still belongs to the first
    // half: (1, 1) is magenta and (2, 1) black.
    EXPECT_EQ(three.pixels[0], 248);            // (0, 0)
    EXPECT_EQ(three.pixels[(1 * 3 + 1) * 4], 248);  // (1, 1)
    EXPECT_EQ(three.pixels[(1 * 3 + 2) * 4], 0);    // (2, 1)
    EXPECT_EQ(three.pixels[(2 * 3 + 2) * 4], 248);  // (2, 2)
    for (int size : {0, -4}) {
        EXPECT_EQ(missingTexture(size).width, 0) << size;
        EXPECT_TRUE(missingTexture(size).pixels.empty()) << size;
    }
}

// An assets folder with a few texture files, and the manager over it.
class TextureManagerTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        // A skip or fatal failure in the base's SetUp does not end this function, so it has to
        // return by itself before building anything.
        if (IsSkipped() || HasFatalFailure()) return;
        resources_ = std::make_unique<ResourceManager>(folder_.path(), ResourceSourceList{});
        // The files are written after the manager is built, and some tests add more later, so the
        // fixture relies on files being found at load time.
        writePng("gui/a.png", 3, 2, 10);
        writePng("gui/b.png", 2, 2, 50);
    }
    void TearDown() override {
        // The resource manager goes before the base tears down; reset does nothing if SetUp
        // returned early and left it null.
        resources_.reset();
        gltest::GlTest::TearDown();
    }
    // Equal size and seed give equal bytes, so a test can rebuild the expected picture with
    // pngImage from the same three numbers.
    void writePng(const std::string& name, int width, int height, uint8_t seed) {
        testing::writeBytes(folder_ / "zuriredev" / "textures" / name, testing::makePng(width, height, seed));
    }
    Image pngImage(int width, int height, uint8_t seed) { return *decodeImage(testing::makePng(width, height, seed)); }
    // Counts matches in the log's recent lines. The log is shared with whatever ran earlier, so
    // callers compare with a count taken beforehand and not with a fixed number.
    static size_t logLinesWith(const std::string& text) {
        std::vector<std::string> lines = log::recentLines(log::RecentLineCount);
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    // Declared before resources_, so the folder is destroyed after the manager that reads from it.
    testing::ScratchFolder folder_;
    std::unique_ptr<ResourceManager> resources_;
};

TEST_F(TextureManagerTest, LoadTextureImageReadsThroughTheResources) {
    std::optional<Image> image = loadTextureImage(*resources_, "gui/a.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, pngImage(3, 2, 10));
    // An absent file and a file that does not decode both come back as an empty optional, not as
    // an exception.
    EXPECT_FALSE(loadTextureImage(*resources_, "gui/none.png").has_value());
    testing::writeFile(folder_ / "zuriredev" / "textures" / "gui" / "junk.png", "not a picture");
    EXPECT_FALSE(loadTextureImage(*resources_, "gui/junk.png").has_value());
}

TEST_F(TextureManagerTest, OneTexturePerSpellingLoadedOnce) {
    GlSpy spy;
    spy.wrapAll();
    {
        // The spy is set up before this scope and asked after it, so it sees the textures being
        // made as well as the manager's destructor deleting them.
        TextureManager textures(*resources_);
        Texture& first = textures.get("gui/a.png");
        // Taken after the first get, since that is the call that reads the file and uploads it.
        size_t callsAfterLoad = spy.calls().size();
        Texture& second = textures.get("gui/a.png");
        EXPECT_EQ(&first, &second);
        EXPECT_EQ(spy.calls().size(), callsAfterLoad) << "the second get makes no GL call";
        EXPECT_EQ(first.width(), 3);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, first.id(), 0).pixels, pngImage(3, 2, 10).pixels);
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, first.id(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, first.id(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        // The same file with its namespace written out is another entry.
        Texture& spelled = textures.get("zuriredev:gui/a.png");
        // Entries are keyed by the name as written, not by the location it resolves to, so two
        // spellings of one file hold two textures.
        EXPECT_NE(&spelled, &first);
        EXPECT_NE(spelled.id(), first.id());
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(TextureManagerTest, PutReplacesAndDeletesWhatWasThere) {
    GlSpy spy;
    spy.wrapAll();
    {
        TextureManager textures(*resources_);
        // The id is kept as a plain number because put deletes this texture, and the number is
        // needed afterwards to ask GL whether it is gone.
        GLuint fromFile = textures.get("gui/a.png").id();
        Image badge = pngImage(4, 1, 200);
        textures.put("gui/a.png", badge);
        EXPECT_FALSE(gltest::isTexture(fromFile));
        Texture& stored = textures.get("gui/a.png");
        EXPECT_EQ(stored.width(), 4);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, stored.id(), 0).pixels, badge.pixels);
        // A name put first never reads its file.
        textures.put("gui/b.png", badge);
        // On disk gui/b.png is 2 x 2 with seed 50, so reading the badge's pixels back shows that
        // get used the stored entry.
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, textures.get("gui/b.png").id(), 0).pixels, badge.pixels);
        // A refused image leaves the stored texture in place.
        EXPECT_THROW(textures.put("gui/b.png", Image{}), std::runtime_error);
        // An empty Image makes put throw, and the entry must survive that: the width is still the
        // badge's 4.
        EXPECT_EQ(textures.get("gui/b.png").width(), 4);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(TextureManagerTest, SwapInExchangesTheIdsAndKeepsTheObject) {
    GlSpy spy;
    spy.wrapAll();
    {
        TextureManager textures(*resources_);
        Texture replacement(pngImage(2, 5, 77), false);
        GLuint replacementId = replacement.id();
        // Drops the calls that uploaded the replacement, so the empty list checked below speaks
        // for swapIn alone.
        spy.clearCalls();
        // For a name with no entry swapIn returns false, loads nothing and leaves the caller's
        // texture as it was.
        EXPECT_FALSE(textures.swapIn("gui/a.png", replacement)) << "never loaded";
        EXPECT_EQ(replacement.id(), replacementId);
        EXPECT_EQ(replacement.width(), 2);
        EXPECT_TRUE(spy.calls().empty());

        Texture& stored = textures.get("gui/a.png");
        GLuint oldId = stored.id();
        // The contents change places and the objects stay. Afterwards stored holds replacementId
        // at 2 x 5 and replacement holds oldId at 3 x 2, so references handed out by get remain
        // valid and show the new picture.
        EXPECT_TRUE(textures.swapIn("gui/a.png", replacement));
        EXPECT_EQ(&textures.get("gui/a.png"), &stored);
        EXPECT_EQ(stored.id(), replacementId);
        EXPECT_EQ(stored.width(), 2);
        EXPECT_EQ(stored.height(), 5);
        EXPECT_EQ(replacement.id(), oldId);
        EXPECT_EQ(replacement.width(), 3);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, stored.id(), 0).pixels, pngImage(2, 5, 77).pixels);
    }  // the caller's object now holds the old texture and deletes it
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(TextureManagerTest, MissingOrBrokenFilesGiveTheStandInUntilAReload) {
    GlSpy spy;
    spy.wrapAll();
    const std::string missingLine = "missing texture zuriredev:textures/gui/later.png";
    const std::string brokenLine = "cannot decode texture zuriredev:textures/gui/broken.png";
    testing::writeFile(folder_ / "zuriredev" / "textures" / "gui" / "broken.png", "\x89PNG but not really");
    size_t missingBefore = logLinesWith(missingLine);
    size_t brokenBefore = logLinesWith(brokenLine);
    {
        TextureManager textures(*resources_);
        Texture& later = textures.get("gui/later.png");
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, later.id(), 0).pixels, missingTexture(16).pixels);
        EXPECT_EQ(&textures.get("gui/later.png"), &later) << "the stand-in is stored under the name";
        EXPECT_EQ(logLinesWith(missingLine), missingBefore + 1) << "logged once, not on every get";

        Texture& broken = textures.get("gui/broken.png");
        textures.get("gui/broken.png");
        EXPECT_EQ(broken.width(), 16);
        EXPECT_EQ(logLinesWith(brokenLine), brokenBefore + 1);

        // The file arrives; the reload decodes it and swaps it in.
        writePng("gui/later.png", 4, 4, 33);
        std::optional<Image> image = loadTextureImage(*resources_, "gui/later.png");
        ASSERT_TRUE(image.has_value());
        Texture fresh(*image, false);
        ASSERT_TRUE(textures.swapIn("gui/later.png", fresh));
        EXPECT_EQ(&textures.get("gui/later.png"), &later);
        EXPECT_EQ(later.width(), 4);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, later.id(), 0).pixels, pngImage(4, 4, 33).pixels);
        EXPECT_EQ(logLinesWith(missingLine), missingBefore + 1);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

}  // namespace
}  // namespace drovik

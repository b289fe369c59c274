// The owners of GL objects on Mesa: what they upload (read back from the driver), the calls they
// make (the spy), every failure of the table with its text, the move rules, and that every name
// made on any path is deleted exactly once.
#include "client/render/gl/gl_resources.h"

#include "tests/gl_harness/gl_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik {
namespace {

using gltest::GlCall;
using gltest::GlSpy;
using gltest::readTexImage;
using gltest::texParameter;

// A picture whose every byte tells where it is, so flips, shifts and swapped layers show.
Image patterned(int width, int height, int seed = 0) {
    // Four bytes a pixel, row by row from row 0. With seed 1, pixel (1, 2) is 17 + 1 = 18, 58 + 1
    // = 59, 7 + 3 = 10 and 255 - 1 = 254. Sums above 255 wrap in the cast, so keep pictures small
    // if each position must stay distinct.
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (uint8_t byte : {static_cast<uint8_t>(x * 17 + seed), static_cast<uint8_t>(y * 29 + seed),
                                 static_cast<uint8_t>(seed * 7 + 3), static_cast<uint8_t>(255 - seed)})
                image.pixels.push_back(byte);
    return image;
}

// One opaque colour for a whole square, for tests where the size or the mean colour matters and
// not the position.
Image solid(int size, uint8_t r, uint8_t g, uint8_t b) {
    Image image;
    image.width = image.height = size;
    for (int i = 0; i < size * size; ++i)
        for (uint8_t byte : {r, g, b, uint8_t{255}}) image.pixels.push_back(byte);
    return image;
}

// Layer `layer` of a read-back array level.
std::vector<uint8_t> layerOf(const gltest::TexImage& level, int layer) {
    // Layers lie one after the other in the read-back, each width * height * 4 bytes. Layer 1 of
    // an 8 x 8 level is bytes 256 to 511. `layer` must be below the level's depth, as the range is
    // not checked.
    size_t bytes = static_cast<size_t>(level.width) * level.height * 4;
    auto begin = level.pixels.begin() + static_cast<std::ptrdiff_t>(bytes * layer);
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(bytes));
}

// The calls that define or replace texels, added up. An entry the spy has not wrapped counts as 0,
// so this means something only after wrapAll().
size_t uploads(const GlSpy& spy) {
    return spy.count("glTexImage2D") + spy.count("glTexSubImage2D") + spy.count("glTexImage3D") +
           spy.count("glTexSubImage3D");
}

class GlResources : public gltest::GlTest {};

TEST_F(GlResources, TextureFromAnImageKeepsItsRowsAndFilters) {
    GlSpy spy;
    spy.wrapAll();
    for (bool linear : {false, true}) {
        // Forgets the recorded calls so that the counts below are per round. The ledger of names
        // goes on, which the check after the loop relies on.
        spy.clearCalls();
        // Width and height differ, so exchanging them would show in the sizes and in the bytes.
        Image image = patterned(5, 3);
        Texture texture(image, linear);
        EXPECT_EQ(texture.width(), 5);
        EXPECT_EQ(texture.height(), 3);
        gltest::TexImage back = readTexImage(GL_TEXTURE_2D, texture.id(), 0);
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.pixels, image.pixels) << "image row 0 is texture row 0";
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture.id(), GL_TEXTURE_MIN_FILTER), filter);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture.id(), GL_TEXTURE_MAG_FILTER), filter);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture.id(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture.id(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        // The texture stays bound, and 2D textures get four parameters (no R) and one level.
        EXPECT_EQ(gltest::integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.id()));
        EXPECT_EQ(spy.count("glTexParameteri"), 4u);
        std::vector<GlCall> images = spy.calls("glTexImage2D");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].arg(1), 0);
        EXPECT_EQ(images[0].arg(2), GL_RGBA8);
        // Argument 8 of glTexImage2D is the pixel pointer. Equal addresses prove that no converted
        // or flipped copy was made on the way.
        EXPECT_EQ(images[0].pointerArg(8), image.pixels.data()) << "the image's buffer goes straight to GL";
        ASSERT_EQ(spy.count("glPixelStorei"), 1u);
        EXPECT_EQ(spy.calls("glPixelStorei")[0].arg(0), GL_UNPACK_ALIGNMENT);
        EXPECT_EQ(spy.calls("glPixelStorei")[0].arg(1), 1);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, TextureOfASizeHoldsZeroBytes) {
    GlSpy spy;
    spy.wrapAll();
    {
        // Objects live in an inner scope throughout these tests: their destructors must have run
        // before the ledger is asked whether every name was deleted.
        Texture texture(7, 2, true);
        std::vector<GlCall> images = spy.calls("glTexImage2D");
        ASSERT_EQ(images.size(), 1u);
        // A null pointer would make GL reserve storage with undefined contents, and the zero bytes
        // read back below could then be luck.
        EXPECT_NE(images[0].pointerArg(8), nullptr) << "defined contents, not a null upload";
        gltest::TexImage back = readTexImage(GL_TEXTURE_2D, texture.id(), 0);
        EXPECT_EQ(back.pixels, std::vector<uint8_t>(7 * 2 * 4, 0));
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, texture.id(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, UploadReplacesARectangle) {
    GlSpy spy;
    spy.wrapAll();
    {
        Texture texture(4, 4, false);
        // Seeds 1 and 9 make the two pictures differ in blue and alpha at every pixel, so a
        // rectangle in the wrong place cannot go unseen.
        Image full = patterned(4, 4, 1);
        texture.upload(0, 0, full);  // exactly fills the texture
        Image part = patterned(2, 1, 9);
        // Ends exactly at the bottom edge: row 3 plus height 1 is 4, which is still allowed.
        texture.upload(1, 3, part);
        std::vector<uint8_t> expected = full.pixels;
        // The same write done by hand: the first pixel is 3 * 4 + 1 = 13, so bytes 52 to 59 change
        // and the rest must stay as it was.
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) expected[(3 * 4 + 1 + x) * 4 + c] = part.pixels[x * 4 + c];
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, texture.id(), 0).pixels, expected);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// Every row of the failure table, plus the images whose buffer is too short for their size: the
// exception's type and text, and no upload reaches GL.
TEST_F(GlResources, FailureTable) {
    GlSpy spy;
    spy.wrapAll();
    {
        // These objects are valid and outlive the table, whose lambdas hold them by reference.
        // Their own uploads are dropped by the clearCalls() at the start of each row.
        Texture texture(4, 4, false);
        TextureArray array(4, 2);
        CubeMapTexture cube([](int) { return solid(2, 1, 2, 3); }, false);
        CubeMapTexture unallocated;
        Image shortImage = patterned(2, 2);
        // A 2 x 2 image needs 16 bytes, so 15 is the nearest length that must be refused. The
        // layer below is likewise one byte short of its 64.
        shortImage.pixels.resize(15);
        Image shortLayer = patterned(4, 4);
        shortLayer.pixels.pop_back();
        // Level 0 may stay empty because setLayerMips does not read it. Level 1 has the right size
        // for a 4 x 4 array but only 12 of its 16 bytes, so the length is the sole reason for
        // refusal.
        std::vector<Image> shortMips = {Image{}, patterned(2, 2)};
        shortMips[1].pixels.resize(12);

        enum Kind { Runtime, Logic };
        struct Row {
            const char* what;
            std::function<void()> call;
            Kind kind;
            const char* text;
        };
        // Sizes the loader could have got wrong give runtime errors with one text per object.
        // Rectangles outside a texture and faces without storage or with a bad number give logic
        // errors. A new check in an owner needs its row here.
        const std::vector<Row> rows = {
            {"texture from a 0 x 0 image", [] { Texture(Image{}, false); }, Runtime,
             "cannot create a texture from an empty image"},
            {"texture from a 3 x 0 image", [] { Texture(Image{3, 0, {}}, false); }, Runtime,
             "cannot create a texture from an empty image"},
            {"texture from a short image", [&] { Texture(shortImage, false); }, Runtime,
             "cannot create a texture from an empty image"},
            {"texture of width 0", [] { Texture(0, 5, false); }, Runtime, "cannot create an empty texture of size 0"},
            {"texture of height -1", [] { Texture(5, -1, false); }, Runtime,
             "cannot create an empty texture of size 0"},
            {"upload at (1, 0) of a full image", [&] { texture.upload(1, 0, patterned(4, 4)); }, Logic,
             "texture upload outside the texture"},
            {"upload below the bottom", [&] { texture.upload(0, 3, patterned(1, 2)); }, Logic,
             "texture upload outside the texture"},
            {"upload at x -1", [&] { texture.upload(-1, 0, patterned(1, 1)); }, Logic,
             "texture upload outside the texture"},
            {"upload of an empty image", [&] { texture.upload(0, 0, Image{}); }, Logic,
             "texture upload outside the texture"},
            {"upload of a short image", [&] { texture.upload(0, 0, shortImage); }, Logic,
             "texture upload outside the texture"},
            {"array of size 0", [] { TextureArray(0, 1); }, Runtime, "empty texture array"},
            {"array of 0 layers", [] { TextureArray(1, 0); }, Runtime, "empty texture array"},
            {"layer of the wrong size", [&] { array.setLayer(0, patterned(4, 3)); }, Runtime,
             "texture array layer has the wrong size"},
            {"layer = layers", [&] { array.setLayer(2, patterned(4, 4)); }, Runtime,
             "texture array layer has the wrong size"},
            {"layer -1", [&] { array.setLayer(-1, patterned(4, 4)); }, Runtime,
             "texture array layer has the wrong size"},
            {"layer from a short image", [&] { array.setLayer(0, shortLayer); }, Runtime,
             "texture array layer has the wrong size"},
            {"mips of layer 2", [&] { array.setLayerMips(2, {Image{}, patterned(2, 2)}); }, Runtime,
             "texture array layer out of range"},
            {"mips of layer -1", [&] { array.setLayerMips(-1, {}); }, Runtime, "texture array layer out of range"},
            {"mip level of the wrong size", [&] { array.setLayerMips(0, {Image{}, patterned(3, 3)}); }, Runtime,
             "texture array mip level has the wrong size"},
            {"mip level from a short image", [&] { array.setLayerMips(0, shortMips); }, Runtime,
             "texture array mip level has the wrong size"},
            {"face 6", [&] { cube.setFace(6, solid(2, 0, 0, 0)); }, Logic, "cube map face set before allocate()"},
            {"face -1", [&] { cube.setFace(-1, solid(2, 0, 0, 0)); }, Logic, "cube map face set before allocate()"},
            {"face before allocate", [&] { unallocated.setFace(0, solid(2, 0, 0, 0)); }, Logic,
             "cube map face set before allocate()"},
            {"non-square face", [&] { cube.setFace(0, patterned(2, 3)); }, Runtime,
             "cube map faces must be non-empty squares"},
            {"empty face", [&] { cube.setFace(0, Image{}); }, Runtime, "cube map faces must be non-empty squares"},
            {"face from a short image", [&] { cube.setFace(0, shortImage); }, Runtime,
             "cube map faces must be non-empty squares"},
        };
        for (const Row& row : rows) {
            spy.clearCalls();
            try {
                row.call();
                // ADD_FAILURE does not leave the test, so one row without an error does not hide
                // the rows after it.
                ADD_FAILURE() << row.what << ": no error";
            } catch (const std::logic_error& error) {
                // std::logic_error and std::runtime_error do not derive from each other, so the
                // handler reached tells the kind. Classes derived from them are accepted too, and
                // any other exception ends the test as a failure.
                EXPECT_EQ(row.kind, Logic) << row.what;
                EXPECT_STREQ(error.what(), row.text) << row.what;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(row.kind, Runtime) << row.what;
                EXPECT_STREQ(error.what(), row.text) << row.what;
            }
            EXPECT_EQ(uploads(spy), 0u) << row.what;
            // The arguments have to be checked before glGenTextures: an exception after it would
            // need a cleanup of its own.
            EXPECT_EQ(spy.count("glGenTextures"), 0u) << row.what << ": a refused object makes no texture";
        }
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, ArrayLevelsAndParametersBySize) {
    struct Case {
        int size, levels;
    };
    // The chain halves down to 1 but stops at five levels. Size 8 gives 8, 4, 2, 1, and 16 just
    // reaches 1 with its fifth. Size 64 stops at 4, since 64 >> 4 = 4.
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{8, 4}, Case{16, 5}, Case{32, 5}, Case{64, 5}}) {
        GlSpy spy;
        spy.wrapAll();
        {
            TextureArray array(c.size, 3);
            EXPECT_EQ(array.levels(), c.levels) << c.size;
            std::vector<GlCall> levels = spy.calls("glTexImage3D");
            ASSERT_EQ(levels.size(), static_cast<size_t>(c.levels)) << c.size;
            for (int i = 0; i < c.levels; ++i) {
                int s = std::max(c.size >> i, 1);
                EXPECT_EQ(levels[i].arg(0), GL_TEXTURE_2D_ARRAY);
                EXPECT_EQ(levels[i].arg(1), i);
                EXPECT_EQ(levels[i].arg(3), s) << c.size << " level " << i;
                EXPECT_EQ(levels[i].arg(4), s);
                EXPECT_EQ(levels[i].arg(5), 3);
                // Null reserves storage without contents; the layers are filled later by setLayer
                // and setLayerMips.
                EXPECT_EQ(levels[i].pointerArg(9), nullptr);
            }
            GLuint id = array.id();
            // Without this limit GL would expect the chain to go on down to 1 x 1, and the arrays
            // of 32 and 64 would be incomplete under a mipmap filter.
            EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MAX_LEVEL), c.levels - 1) << c.size;
            EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_WRAP_S), GL_REPEAT);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_WRAP_T), GL_REPEAT);
            // The driver holds every level at its size: the last one is size >> (levels - 1).
            EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D_ARRAY, id, c.levels - 1, GL_TEXTURE_WIDTH),
                      std::max(c.size >> (c.levels - 1), 1));
            EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D_ARRAY, id, 0, GL_TEXTURE_DEPTH), 3);
        }
        EXPECT_TRUE(spy.everyNameDeletedOnce()) << c.size;
    }
}

TEST_F(GlResources, LayersAndTheirMipLevels) {
    GlSpy spy;
    spy.wrapAll();
    {
        TextureArray array(8, 3);  // levels of 8, 4, 2 and 1
        // Two neighbouring layers with different seeds, so a write with a wrong layer offset would
        // spoil one of them.
        array.setLayer(1, patterned(8, 8, 1));
        array.setLayer(2, patterned(8, 8, 2));
        gltest::TexImage level0 = readTexImage(GL_TEXTURE_2D_ARRAY, array.id(), 0);
        EXPECT_EQ(layerOf(level0, 1), patterned(8, 8, 1).pixels);
        EXPECT_EQ(layerOf(level0, 2), patterned(8, 8, 2).pixels);

        // One image writes nothing; levels[0] is never read.
        spy.clearCalls();
        array.setLayerMips(1, {Image{}});
        EXPECT_EQ(spy.count("glTexSubImage3D"), 0u);

        // Images beyond the last level are ignored.
        std::vector<Image> chain = {Image{}, patterned(4, 4, 11), patterned(2, 2, 12), patterned(1, 1, 13),
                                    patterned(1, 1, 14), patterned(5, 5, 15)};
        // Six images for four levels: indexes 1 to 3 are written, 4 and 5 are dropped before their
        // size is looked at. The 5 x 5 image fits no level and still raises no error.
        array.setLayerMips(1, chain);
        std::vector<GlCall> writes = spy.calls("glTexSubImage3D");
        ASSERT_EQ(writes.size(), 3u);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(writes[i - 1].arg(1), i);
            EXPECT_EQ(writes[i - 1].arg(4), 1) << "the layer";
            EXPECT_EQ(layerOf(readTexImage(GL_TEXTURE_2D_ARRAY, array.id(), i), 1), chain[i].pixels) << i;
        }

        // A wrong size at level 2 keeps level 1 written.
        spy.clearCalls();
        // Sizes are checked level by level, not up front. The 4 x 4 image is written, level 2
        // wants 2 x 2 and refuses the 3 x 3, and level 3 is not reached. After the exception the
        // layer is therefore a mix of new and old levels.
        std::vector<Image> broken = {Image{}, patterned(4, 4, 21), patterned(3, 3, 22), patterned(1, 1, 23)};
        EXPECT_THROW(array.setLayerMips(2, broken), std::runtime_error);
        EXPECT_EQ(spy.count("glTexSubImage3D"), 1u);
        EXPECT_EQ(layerOf(readTexImage(GL_TEXTURE_2D_ARRAY, array.id(), 1), 2), broken[1].pixels);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, GeneratedMipmapsFollowLevelZero) {
    TextureArray array(4, 2);
    // With a layer of one colour every way of averaging gives that colour back, so the exact
    // comparison does not depend on the driver's filter. Different colours in the two layers show
    // that they are not mixed.
    array.setLayer(0, solid(4, 200, 10, 40));
    array.setLayer(1, solid(4, 0, 90, 0));
    array.generateMipmaps();
    // Size 4 has levels 4, 2 and 1, so level 2 is the single texel that sums up the whole layer.
    gltest::TexImage last = readTexImage(GL_TEXTURE_2D_ARRAY, array.id(), 2);
    ASSERT_EQ(last.width, 1);
    EXPECT_EQ(layerOf(last, 0), solid(1, 200, 10, 40).pixels);
    EXPECT_EQ(layerOf(last, 1), solid(1, 0, 90, 0).pixels);
}

TEST_F(GlResources, CubeMapFacesInOrderAndReplaceable) {
    GlSpy spy;
    spy.wrapAll();
    {
        std::vector<int> asked;
        // The loader is called while the constructor runs, so it may hold `asked` by reference.
        // Each face gets its own seed, which makes exchanged faces visible.
        CubeMapTexture cube(
            [&](int face) {
                asked.push_back(face);
                return patterned(2, 2, face * 10);
            },
            true);
        EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        // The six face targets are consecutive numbers in the order +X, -X, +Y, -Y, +Z, -Z. Face 3
        // is therefore the negative Y target that is read back further down.
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(readTexImage(GL_TEXTURE_CUBE_MAP, cube.id(), 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face).pixels,
                      patterned(2, 2, face * 10).pixels)
                << face;
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, cube.id(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, cube.id(), GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);

        // A face of another size gets storage of its own.
        cube.setFace(3, patterned(4, 4, 99));
        gltest::TexImage face3 = readTexImage(GL_TEXTURE_CUBE_MAP, cube.id(), 0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
        EXPECT_EQ(face3.width, 4);
        EXPECT_EQ(face3.pixels, patterned(4, 4, 99).pixels);

        // allocate deletes the old texture before making the new one.
        GLuint old = cube.id();
        spy.clearCalls();
        cube.allocate(false);
        ASSERT_GE(spy.calls().size(), 2u);
        EXPECT_STREQ(spy.calls()[0].name, "glDeleteTextures");
        EXPECT_EQ(spy.calls()[0].names, std::vector<uint64_t>{old});
        EXPECT_STREQ(spy.calls()[1].name, "glGenTextures");
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, cube.id(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        // The new texture starts without faces, so all six are given again, this time 1 x 1.
        for (int face = 0; face < 6; ++face) cube.setFace(face, solid(1, 5, 6, 7));
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, CubeMapWhoseLoaderFailsLeavesNothing) {
    struct Case {
        const char* what;
        std::function<Image(int)> loader;
    };
    // Three ways to fail midway: an exception from the loader itself, a face refused after two
    // good ones, and an empty std::function, which throws std::bad_function_call when called. The
    // types differ, hence EXPECT_ANY_THROW below.
    std::vector<Case> cases = {
        {"loader throws at face 3",
         [](int face) -> Image {
             if (face == 3) throw std::runtime_error("missing or broken panorama face 3");
             return solid(2, 1, 1, 1);
         }},
        {"face 2 not square", [](int face) { return face == 2 ? patterned(2, 3) : solid(2, 1, 1, 1); }},
        {"empty loader", {}},
    };
    for (const Case& c : cases) {
        GlSpy spy;
        spy.wrapAll();
        // The destructor of an object whose constructor throws does not run, so the constructor
        // has to see to the deletion of its texture itself.
        EXPECT_ANY_THROW(CubeMapTexture(c.loader, false)) << c.what;
        std::vector<uint64_t> made = spy.made("texture");
        // One texture was made in each case, even with the empty loader: the name exists before
        // the first face is asked for, so there is something to clean up.
        ASSERT_EQ(made.size(), 1u) << c.what;
        EXPECT_FALSE(gltest::isTexture(static_cast<GLuint>(made[0]))) << c.what;
        EXPECT_TRUE(spy.everyNameDeletedOnce()) << c.what;
    }
}

TEST_F(GlResources, RenderTargetDrawsAndResizesOnlyWhenNeeded) {
    GlSpy spy;
    spy.wrapAll();
    {
        RenderTarget target;
        // A new target owns no GL objects; the first resize makes them. Name 0 would be the
        // window's own framebuffer.
        EXPECT_EQ(target.framebuffer(), 0u);
        target.resize(8, 4);
        EXPECT_NE(target.framebuffer(), 0u);
        EXPECT_EQ(gltest::integer(GL_FRAMEBUFFER_BINDING), 0) << "framebuffer 0 is bound again";
        EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D, target.texture(), 0, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D, target.texture(), 0, GL_TEXTURE_HEIGHT), 4);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, target.texture(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, target.texture(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

        // Drawn into, its texture holds what was drawn.
        target.bind();
        // bind() also sets the viewport to the target's size, so a caller who goes back to the
        // window has to set its viewport again.
        EXPECT_EQ(gltest::integers(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, 8, 4}));
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<uint8_t> magenta;
        // The bytes go red, green, blue, alpha, so index 1 of each four is the green that was
        // cleared to 0. The 8 * 4 pixels make 128 bytes.
        for (int i = 0; i < 8 * 4 * 4; ++i) magenta.push_back(i % 4 == 1 ? 0 : 255);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, target.texture(), 0).pixels, magenta);

        // The same size is free; another size makes both objects anew.
        spy.clearCalls();
        target.resize(8, 4);
        // Not even a bind: calling resize each frame with an unchanged size costs no GL call.
        EXPECT_TRUE(spy.calls().empty());
        // The old name has to be noted first, since resize(16, 16) overwrites it.
        GLuint oldTexture = target.texture();
        target.resize(16, 16);
        EXPECT_EQ(spy.count("glDeleteFramebuffers"), 1u);
        EXPECT_EQ(spy.count("glDeleteTextures"), 1u);
        EXPECT_EQ(spy.calls("glDeleteTextures")[0].names, std::vector<uint64_t>{oldTexture});
        EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D, target.texture(), 0, GL_TEXTURE_WIDTH), 16);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, IncompleteFramebufferIsRetriedAtTheSameSize) {
    GlSpy spy;
    spy.wrapAll();
    {
        RenderTarget target;
        // Injected once, so the second resize gets the driver's true answer.
        spy.incompleteFramebuffer(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 1);
        try {
            target.resize(6, 6);
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "could not create an off-screen framebuffer");
        }
        EXPECT_EQ(target.framebuffer(), 0u);
        EXPECT_EQ(target.texture(), 0u);
        // The remembered size is already the wanted one although no objects exist. The shortcut
        // for an unchanged size must therefore also ask whether there is a framebuffer, or the
        // retry below would return without doing anything.
        EXPECT_EQ(target.width(), 6) << "the size is kept";
        EXPECT_EQ(spy.liveNames(), std::vector<std::string>{}) << "both objects of the failed try are deleted";
        spy.clearCalls();
        target.resize(6, 6);
        EXPECT_EQ(spy.count("glGenFramebuffers"), 1u) << "the same size is tried again";
        EXPECT_NE(target.framebuffer(), 0u);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GlResources, BindChoosesTheUnit) {
    Texture texture(patterned(2, 2), false);
    texture.bind(3);
    // GL reports a texture binding for the active unit only, so the next check says something
    // about unit 3 because bind leaves that unit active.
    EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(gltest::integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.id()));
    TextureArray array(2, 1);
    array.bind(1);
    EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(gltest::integer(GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(array.id()));
    // A render target has its own bindTexture for sampling; its bind() is for drawing into it.
    RenderTarget target;
    target.resize(2, 2);
    target.bindTexture(2);
    EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(gltest::integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(target.texture()));
}

// Move construction and assignment, self-assignment and destruction of one owner type: `ids`
// reads the names an object holds.
template <typename T>
void checkMoves(GlSpy& spy, const std::function<T()>& make, const std::function<std::vector<GLuint>(const T&)>& ids,
                const char* what) {
    {
        // Two live objects, so that assignment has something to delete in its target. The names
        // are noted before the move, as both objects change.
        T a = make();
        T b = make();
        std::vector<GLuint> idsA = ids(a);
        std::vector<GLuint> idsB = ids(b);
        spy.clearCalls();
        b = std::move(a);
        EXPECT_EQ(ids(b), idsA) << what;
        // The source must hold 0 for each of its names. If it kept one, its destructor would
        // delete an object that now belongs to `b`.
        EXPECT_EQ(ids(a), std::vector<GLuint>(idsA.size(), 0)) << what;
        std::vector<uint64_t> deleted;
        // Names are gathered from every recorded call, not just the deletions. A move that made a
        // new object would add a name here and fail the comparison.
        for (const GlCall& call : spy.calls())
            deleted.insert(deleted.end(), call.names.begin(), call.names.end());
        std::vector<uint64_t> expected(idsB.begin(), idsB.end());
        // Sorted, because a render target owns two objects and the order in which they are deleted
        // is not part of the rule.
        std::sort(deleted.begin(), deleted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(deleted, expected) << what << ": the target's objects go first";

        spy.clearCalls();
        T c(std::move(b));
        // Through a reference the object can be moved into itself without naming it on both sides,
        // which compilers warn about. An assignment that first deletes its own objects would lose
        // them here.
        T& same = c;
        c = std::move(same);
        EXPECT_EQ(ids(c), idsA) << what << ": moving into itself keeps it";
        EXPECT_EQ(ids(b), std::vector<GLuint>(idsA.size(), 0)) << what;
        // Move construction and self-assignment only pass names along, so neither may reach GL.
        EXPECT_TRUE(spy.calls().empty()) << what;
    }
    // By now all three objects are destroyed, two of them emptied by moves. A name they still
    // shared would show as deleted twice, a lost one as live.
    EXPECT_TRUE(spy.everyNameDeletedOnce()) << what;
}

TEST_F(GlResources, MoveRules) {
    // Declared first and so destroyed last: the textures at the end of this test are still deleted
    // through the spy's table.
    GlSpy spy;
    spy.wrapAll();
    checkMoves<Texture>(
        spy, [] { return Texture(patterned(2, 2), false); },
        [](const Texture& t) { return std::vector<GLuint>{t.id()}; }, "Texture");
    checkMoves<TextureArray>(
        spy, [] { return TextureArray(2, 2); }, [](const TextureArray& t) { return std::vector<GLuint>{t.id()}; },
        "TextureArray");
    checkMoves<CubeMapTexture>(
        spy, [] { return CubeMapTexture([](int) { return solid(1, 1, 1, 1); }, false); },
        [](const CubeMapTexture& t) { return std::vector<GLuint>{t.id()}; }, "CubeMapTexture");
    // The one type here that holds two names and is filled after construction, so `ids` lists both
    // and a move that forgets one of them is caught.
    checkMoves<RenderTarget>(
        spy,
        [] {
            RenderTarget target;
            target.resize(2, 2);
            return target;
        },
        [](const RenderTarget& t) { return std::vector<GLuint>{t.texture(), t.framebuffer()}; }, "RenderTarget");

    // A moved texture carries its size; swap exchanges all three fields without GL; release keeps
    // the size.
    Texture small(patterned(2, 3), false);
    // 2 x 3 against 5 x 1: both dimensions differ, so a swap that left out one field would show.
    Texture wide(patterned(5, 1), false);
    GLuint smallId = small.id();
    GLuint wideId = wide.id();
    spy.clearCalls();
    small.swap(wide);
    EXPECT_TRUE(spy.calls().empty());
    EXPECT_EQ(small.id(), wideId);
    EXPECT_EQ(small.width(), 5);
    EXPECT_EQ(small.height(), 1);
    EXPECT_EQ(wide.id(), smallId);
    EXPECT_EQ(wide.width(), 2);
    // After the swap `wide` holds the 2 x 3 texture, so its name has gone from `small` through
    // `wide` to `moved`.
    Texture moved(std::move(wide));
    EXPECT_EQ(moved.height(), 3);
    EXPECT_EQ(wide.width(), 0);
    EXPECT_EQ(wide.height(), 0);
    // Deletes the texture and sets the name to 0 but leaves the size, so width() alone does not
    // tell whether a texture exists; id() does.
    moved.release();
    EXPECT_EQ(moved.id(), 0u);
    EXPECT_EQ(moved.width(), 2);
    EXPECT_FALSE(gltest::isTexture(smallId));
}

}  // namespace
}  // namespace drovik

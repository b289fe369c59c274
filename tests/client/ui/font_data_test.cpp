// Font definitions read into FontData without GL: bitmap cells, ink widths, scales and advances,
// space advances, which provider wins, references and their nesting, filters, unihex providers
// kept packed, every error and warning text, and the bounds of one load.
#include "client/ui/font.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/app/core/task_pool.h"
#include "client/app/core/text.h"
#include "client/ui/font_loader.h"
#include "tests/client/ui/font_test_support.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using kit::bitmapProvider;
using kit::fontDefinition;
using kit::referenceProvider;
using kit::spaceProvider;
using kit::unihexProvider;
using uitest::FontFiles;

// Returns the text of the failure, or a marker that matches no expected text when the load
// succeeds. Only std::runtime_error is caught: the JSON library's exceptions derive from
// std::exception directly, so they pass through and fail the test that called this.
std::string loadError(const ResourceManager& resources, const char* name = "default") {
    try {
        Font::loadData(resources, name);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no error>";
}

// Throws for a missing glyph, so the test fails with the code point instead of reading past the
// map. The reference points into the FontData, which has to live as long as it is used.
const LoadedGlyph& glyphOf(const FontData& data, char32_t c) {
    auto found = data.glyphs.find(c);
    if (found == data.glyphs.end()) throw std::runtime_error("no glyph for U+" + std::to_string(static_cast<uint32_t>(c)));
    return found->second;
}

TEST(FontData, CellsComeFromTheFirstRowsLengthAndTheNumberOfRows) {
    FontFiles files;
    // a (ink 3) and b (ink 8) on row 0, c (no ink) on row 1 of a 16 x 16 sheet: cells of 8 x 8.
    files.write().sheet("font/abc.png", kit::fontSheetPng(8, 8, 2, 2, {{3, 8}, {0, 6}}));
    // No height is given, so it falls back to 8. The first row has two characters and there are
    // two rows, so the 16 x 16 sheet is cut into cells of 16 / 2 = 8 pixels each way.
    files.write().definition("default", fontDefinition({bitmapProvider("font/abc.png", 7, std::nullopt, {U"ab", U"c"})}));
    FontData data = Font::loadData(files.resources(), "default");
    ASSERT_EQ(data.pages.size(), 1u);
    EXPECT_EQ(data.pages[0].width, 16);
    EXPECT_TRUE(data.warnings.empty());
    EXPECT_TRUE(data.unihexSources.empty());
    ASSERT_EQ(data.glyphs.size(), 3u) << "the second row's second cell stays empty";

    // The texture coordinates are fractions of the sheet: "b" is in column 1 of 2, so it runs from
    // 0.5 to 1 in u, and "c" is in row 1 of 2, so it starts at 0.5 in v.
    struct Expected {
        char32_t c;
        float uMin, vMin, uMax, vMax;
        int advance;
    };
    for (const Expected& e : {Expected{U'a', 0, 0, 0.5f, 0.5f, 4}, Expected{U'b', 0.5f, 0, 1, 0.5f, 9},
                              Expected{U'c', 0, 0.5f, 0.5f, 1, 1}}) {
        const LoadedGlyph& g = glyphOf(data, e.c);
        // Nothing is uploaded during a load, so the texture is null and the glyph names its sheet
        // by the index in data.pages.
        EXPECT_EQ(g.texture, nullptr);
        EXPECT_EQ(g.page, 0);
        // Comparing the four edges as one vector prints them together when one is wrong.
        EXPECT_EQ((std::vector<float>{g.uMin, g.vMin, g.uMax, g.vMax}), (std::vector<float>{e.uMin, e.vMin, e.uMax, e.vMax}))
            << static_cast<char>(e.c);
        // The quad covers the whole cell, whatever its ink: "c" has none and still gets 8 x 8. An
        // ascent of 7 puts the top at 0.
        EXPECT_EQ((std::vector<float>{g.left, g.top, g.right, g.bottom}), (std::vector<float>{0, 0, 8, 8}));
        EXPECT_EQ(g.advance, e.advance) << static_cast<char>(e.c) << ": ink + 1, an empty cell 1, a full 8-pixel cell 9";
    }
}

TEST(FontData, HeightScalesTheQuadAndTheAdvanceAndAscentPlacesTheTop) {
    FontFiles files;
    // A 128 x 128 sheet of 16 rows; only 'A' (row 0, column 0) is drawn, with ink 5.
    files.write().sheet("font/big.png", kit::fontSheetPng(8, 8, 16, 16, {{5}}));
    // A U'\0' holds the place of a cell without a glyph. The 16 x 16 grid still fixes the cell
    // size at 128 / 16 = 8 pixels, while only "A" is to come out of it.
    std::vector<std::u32string> rows(16, std::u32string(16, U'\0'));
    rows[0][0] = U'A';
    struct Case {
        // An absent height means 8, the height of a cell in the sheet's own pixels.
        std::optional<int> height;
        int ascent;
        float right, top, bottom;
        int advance;
    };
    // The top is 7 minus the ascent, so an ascent of 10 gives -3, and the bottom is the top plus
    // the height: -3 + 16 = 13. The scale is the height over the cell's 8 pixels.
    const Case cases[] = {
        {std::nullopt, 7, 8, 0, 8, 6},  // height 8: s = 1
        {16, 7, 16, 0, 16, 11},         // s = 2: twice the quad, 5 * 2 + 0.5 -> 10, + 1
        {16, 10, 16, -3, 13, 11},       // a taller ascent raises the top above the pen
        {4, 7, 4, 0, 4, 4},             // s = 0.5: 5 * 0.5 + 0.5 = 3, + 1
    };
    for (const Case& c : cases) {
        // Only the definition is written again for each case; the sheet on disk stays the same.
        files.write().definition("default", fontDefinition({bitmapProvider("font/big.png", c.ascent, c.height, rows)}));
        FontData data = Font::loadData(files.resources(), "default");
        // The 255 cells marked U'\0' give no glyphs.
        ASSERT_EQ(data.glyphs.size(), 1u);
        const LoadedGlyph& g = glyphOf(data, U'A');
        EXPECT_EQ(g.right, c.right) << c.height.value_or(8);
        EXPECT_EQ(g.top, c.top) << c.ascent;
        EXPECT_EQ(g.bottom, c.bottom) << c.height.value_or(8);
        EXPECT_EQ(g.advance, c.advance) << c.height.value_or(8);
        // The height changes the quad on the screen, not the part of the sheet it shows: one cell
        // of 8 out of 128 pixels in each case.
        EXPECT_EQ(g.vMax, 8.0f / 128.0f);
    }
}

TEST(FontData, TheFirstProviderOfACodePointWins) {
    FontFiles files;
    // The inks are chosen to tell the sources apart: the sheet's space would advance by 9 and its
    // "a" by 3, while the "a" of the second sheet would advance by 7.
    files.write().sheet("font/s.png", kit::fontSheetPng(8, 8, 2, 1, {{8, 2}}));
    files.write().sheet("font/t.png", kit::fontSheetPng(8, 8, 1, 1, {{6}}));
    files.write().definition("default", fontDefinition({
                                            spaceProvider({{U" ", 4}, {U"xy", 7}, {U"", 9}}),
                                            bitmapProvider("font/s.png", 7, std::nullopt, {U" a"}),
                                            bitmapProvider("font/t.png", 7, std::nullopt, {U"a"}),
                                        }));
    FontData data = Font::loadData(files.resources(), "default");
    EXPECT_EQ(data.pages.size(), 2u) << "a sheet is kept even when none of its cells is used";
    const LoadedGlyph& space = glyphOf(data, U' ');
    // Page -1 marks a glyph without a sheet. Its quad has no width, and only the advance counts.
    EXPECT_EQ(space.page, -1);
    EXPECT_EQ(space.advance, 4) << "the space provider came first";
    EXPECT_EQ(space.right, 0);
    EXPECT_EQ(glyphOf(data, U'x').advance, 7) << "a member name gives its first code point";
    EXPECT_FALSE(data.glyphs.count(U'y'));
    EXPECT_EQ(glyphOf(data, U'a').page, 0);
    // Ink 2 + 1 from the first sheet; 7 would mean that the later provider had won.
    EXPECT_EQ(glyphOf(data, U'a').advance, 3);
    // The space, "x" and "a". The member with an empty name gives no glyph, and its 9 appears
    // nowhere.
    EXPECT_EQ(data.glyphs.size(), 3u);

    // Within one sheet, the earlier cell wins.
    files.write().definition("default", fontDefinition({bitmapProvider("font/s.png", 7, std::nullopt, {U"aa"})}));
    FontData same = Font::loadData(files.resources(), "default");
    // Both cells of the sheet now claim "a". The left one starts at u = 0 and has ink 8, hence the
    // advance of 9; the right one would start at 0.5 and advance by 3.
    EXPECT_EQ(glyphOf(same, U'a').uMin, 0.0f);
    EXPECT_EQ(glyphOf(same, U'a').advance, 9);
}

TEST(FontData, ReferencesLoadInPlaceUpToEightLevelsAndAlwaysFromZuriredev) {
    FontFiles files;
    // default -> l1 -> ... -> l8 loads; one more level fails naming the ninth.
    files.write().definition("default", fontDefinition({referenceProvider("l1"), spaceProvider({{U"z", 2}})}));
    // l1 to l7 each name the next level with its namespace written out, while "default" names l1
    // without one, so both spellings are covered. l8 ends the chain with a glyph.
    for (int i = 1; i <= 8; ++i)
        files.write().definition("l" + std::to_string(i), fontDefinition({i < 8 ? referenceProvider("zuriredev:l" + std::to_string(i + 1))
                                                                                  : spaceProvider({{U"z", 1}})}));
    FontData data = Font::loadData(files.resources(), "default");
    // "default" also gives "z" an advance of 2, but after the reference. As the first provider
    // wins, the 1 from eight levels down shows when the reference was read.
    EXPECT_EQ(glyphOf(data, U'z').advance, 1) << "the reference loads before the providers after it";

    files.write().definition("l8", fontDefinition({referenceProvider("l9")}));
    // l9 exists and is empty, so the failure below comes from the depth and not from a missing
    // file.
    files.write().definition("l9", fontDefinition({}));
    EXPECT_EQ(loadError(files.resources()), "font reference nesting is too deep at l9");

    // A definition that names itself meets the same depth limit, which is what ends the loop, and
    // gives the same text.
    files.write().definition("default", fontDefinition({referenceProvider("default")}));
    EXPECT_EQ(loadError(files.resources()), "font reference nesting is too deep at default");

    // Another namespace's definition is never read: the same path of "zuriredev" is.
    files.write().definition("default", fontDefinition({referenceProvider("mod:sub")}));
    // The two definitions of the same path differ in the advance, 5 here and 99 in the other
    // namespace, so the result shows which was read.
    files.write().definition("sub", fontDefinition({spaceProvider({{U"s", 5}})}));
    files.write().rawFile("mod:font/sub.json", fontDefinition({spaceProvider({{U"s", 99}})}));
    // The FontData is a temporary. It lives until the end of the whole expression, so reading the
    // advance through the returned reference is still valid here; storing the reference would not
    // be.
    EXPECT_EQ(glyphOf(Font::loadData(files.resources(), "default"), U's').advance, 5);
    files.write().definition("default", fontDefinition({referenceProvider("mod:absent")}));
    // The message names the namespace that was searched, "zuriredev", and not the "mod" that the
    // reference asked for.
    EXPECT_EQ(loadError(files.resources()), "missing font definition zuriredev:font/absent.json");
}

// Calls FontLoader::isEnabled on each form of filter, then checks through a real load that a
// disabled provider leaves its code points to the next one.
TEST(FontData, FiltersDisableAProviderOnlyForATrueOnTheirFirstLevel) {
    struct Case {
        // JSON text that is parsed below, so that a filter need not be an object: bare values,
        // arrays and null are covered too.
        const char* filter;
        bool enabled;
    };
    // A true disables the provider as the filter itself, as an element of an array or as the value
    // of a member; one such value among falses is enough. A true one level deeper has no effect,
    // and neither the string "true" nor the number 1 counts as a true.
    const Case cases[] = {
        {R"({"uniform": true})", false},     {R"({"jp": false})", true},        {"true", false},
        {"false", true},                     {"[false, true]", false},          {"[false]", true},
        {R"({"a": {"b": true}})", true},     {R"({"a": [true]})", true},        {R"("true")", true},
        {"1", true},                         {"null", true},                    {R"({"a": false, "b": true})", false},
    };
    for (const Case& c : cases) {
        nlohmann::json provider = {{"type", "space"}, {"filter", nlohmann::json::parse(c.filter)}};
        EXPECT_EQ(FontLoader::isEnabled(provider), c.enabled) << c.filter;
    }
    // A provider without a filter is enabled.
    EXPECT_TRUE(FontLoader::isEnabled(nlohmann::json{{"type", "space"}}));

    // Through a load: the disabled provider's glyph is missing and the next one's takes its place.
    FontFiles files;
    // Both providers define "q". Were the first enabled it would win with 1, so the 2 proves that
    // it was skipped.
    files.write().definition("default", fontDefinition({spaceProvider({{U"q", 1}}, R"("filter": {"uniform": true})"),
                                                        spaceProvider({{U"q", 2}}, R"("filter": {"jp": false})")}));
    EXPECT_EQ(glyphOf(Font::loadData(files.resources(), "default"), U'q').advance, 2);
}

TEST(FontData, UnsupportedProvidersWarnAndLoadingGoesOn) {
    FontFiles files;
    // One provider of a type that is not supported and one with no type at all, placed before a
    // good one to show that the load carries on past both.
    files.write().definition("default",
                             fontDefinition({R"({"type": "ttf", "file": "x.ttf"})", R"({"size": 3})", spaceProvider({{U"k", 3}})}));
    FontData data = Font::loadData(files.resources(), "default");
    // One warning for each, in the order of the list. The missing type is reported as an empty
    // name.
    EXPECT_EQ(data.warnings, (std::vector<std::string>{
                                 "font provider 'ttf' in zuriredev:font/default.json is not supported yet",
                                 "font provider '' in zuriredev:font/default.json is not supported yet",
                             }));
    EXPECT_EQ(glyphOf(data, U'k').advance, 3);

    // Nothing at all: no glyphs; a null provider list loads nothing either.
    files.write().definition("default", R"({"providers": []})");
    EXPECT_TRUE(Font::loadData(files.resources(), "default").glyphs.empty());
    files.write().definition("default", R"({"providers": null, "other": 1})");
    // A null list counts as an empty one, while a definition without the member at all is
    // malformed, as the test of the failures shows.
    EXPECT_TRUE(Font::loadData(files.resources(), "default").glyphs.empty());
}

// These failures end the load with a std::runtime_error, unlike the warnings, which skip one
// provider. The exact texts are compared, so rewording a message means changing this table.
TEST(FontData, FailuresOfTheLoadCarryTheirTexts) {
    FontFiles files;
    // Nothing has been written yet, so even the default definition is missing.
    EXPECT_EQ(loadError(files.resources()), "missing font definition zuriredev:font/default.json");
    // It starts like a PNG and then breaks off: the file is found, and it is the decoding that
    // fails.
    files.write().sheet("font/bad.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3});
    struct Case {
        std::string definition;
        std::string error;
    };
    // The 600 nested arrays pass the limit of 512. The long string alone is 16 << 20 = 16,777,216
    // bytes, exactly the limit, so the other strings of the definition are what take it over. A
    // texture keeps the namespace it is given, so "mod:x.png" is looked up under "mod", unlike a
    // reference.
    const Case cases[] = {
        {"{\"providers\": [", "malformed font definition zuriredev:font/default.json"},
        {"[]", "malformed font definition zuriredev:font/default.json"},
        {R"({"glyphs": []})", "malformed font definition zuriredev:font/default.json"},
        {R"({"providers": [)" + std::string(600, '[') + std::string(600, ']') + "]}",
         "font definition zuriredev:font/default.json nests deeper than 512 arrays and objects"},
        {R"({"providers": [{"type": "bitmap", "chars": [")" + std::string(16 << 20, 'a') + "\"]}]}",
         "font definition zuriredev:font/default.json holds more than 16777216 bytes of strings"},
        {fontDefinition({bitmapProvider("font/none.png", 7, 8, {U"a"})}), "missing font texture zuriredev:textures/font/none.png"},
        {fontDefinition({bitmapProvider("mod:x.png", 7, 8, {U"a"})}), "missing font texture mod:textures/x.png"},
        {fontDefinition({bitmapProvider("font/bad.png", 7, 8, {U"a"})}), "cannot decode font texture zuriredev:textures/font/bad.png"},
    };
    for (const Case& c : cases) {
        files.write().definition("default", c.definition);
        // The message shows only the start of the definition, since one of them is 16 MiB long.
        EXPECT_EQ(loadError(files.resources()), c.error) << c.definition.substr(0, 200);
    }
}

TEST(FontData, MissingOrMistypedMembersFailWithTheJsonLibrarysError) {
    FontFiles files;
    // A good sheet, so that a bitmap case fails because of its members and not because of its
    // texture.
    files.write().sheet("font/a.png", kit::fontSheetPng(8, 8, 1, 1, {{4}}));
    // Each case has one thing wrong: a missing member, a value of the wrong type, or a provider or
    // list of the wrong kind. Unlike an unknown type name, which only warns, a type that is a
    // number fails.
    const char* cases[] = {
        R"({"providers": [{"type": "bitmap", "file": "font/a.png", "chars": ["a"]}]})",               // no ascent
        R"({"providers": [{"type": "bitmap", "file": "font/a.png", "ascent": "7", "chars": ["a"]}]})",  // a string number
        R"({"providers": [{"type": "bitmap", "file": "font/a.png", "ascent": 7, "chars": [5]}]})",
        R"({"providers": [{"type": "bitmap", "file": "font/a.png", "ascent": 7, "chars": "a"}]})",
        R"({"providers": [{"type": "bitmap", "file": 3, "ascent": 7, "chars": ["a"]}]})",
        R"({"providers": [{"type": "space", "advances": {"a": "wide"}}]})",
        R"({"providers": [{"type": "space", "advances": [1]}]})",
        R"({"providers": [{"type": "reference", "id": 4}]})",
        R"({"providers": [{"type": "unihex"}]})",
        R"({"providers": [{"type": 5}]})",
        R"({"providers": [7]})",
        R"({"providers": {"type": "space"}})",
    };
    for (const char* definition : cases) {
        files.write().definition("default", definition);
        // These errors leave loadData as the library's own exceptions, which loadError would not
        // catch, so the type is checked here instead of a text.
        EXPECT_THROW(Font::loadData(files.resources(), "default"), nlohmann::json::exception) << definition;
    }
    // Numbers: fractions truncated, booleans 0 or 1.
    files.write().definition("default", R"({"providers": [{"type": "bitmap", "file": "font/a.png", "ascent": true,
        "height": 16.9, "chars": ["a"]}, {"type": "space", "advances": {"b": 2.8}}]})");
    FontData data = Font::loadData(files.resources(), "default");
    // The ascent of true counts as 1, and 7 - 1 = 6. Below, the height of 16.9 is cut to 16 and
    // the advance of 2.8 to 2; rounding would have given 17 and 3.
    EXPECT_EQ(glyphOf(data, U'a').top, 6.0f);
    EXPECT_EQ(glyphOf(data, U'a').right, 16.0f);
    EXPECT_EQ(glyphOf(data, U'b').advance, 2);
}

TEST(FontData, UnihexArchivesStayPackedWithTheirOverrides) {
    FontFiles files;
    const std::string hex = kit::unihexLine(U'A', kit::unihexRows(1, 1, 5), 1) + "\n";
    files.write().unihexArchive("font/u.zip", {{"u.hex", hex}}, true);
    // This file exists but is no archive. It tells the missing file, which warns, from the
    // unreadable one, which is kept without a word.
    files.write().rawFile("font/plain.zip", "not a zip at all");
    files.write().definition(
        "default", fontDefinition({
                       unihexProvider("font/none.zip"),
                       unihexProvider("zuriredev:font/u.zip", R"("size_overrides": [
                           {"from": "AB", "to": "Z", "left": 0, "right": 15},
                           {"from": "", "to": "Z", "left": 1, "right": 2},
                           {"from": "\u00e4", "to": "\u00fc", "left": 2.5, "right": -1}])"),
                       unihexProvider("font/plain.zip"),
                       spaceProvider({{U"s", 1}}),
                   }));
    FontData data = Font::loadData(files.resources(), "default");
    // A missing unihex file is a warning and the load goes on, whereas a missing bitmap texture
    // ends it.
    EXPECT_EQ(data.warnings, (std::vector<std::string>{"missing unihex file zuriredev:font/none.zip"}));
    ASSERT_EQ(data.unihexSources.size(), 2u) << "an archive that is no ZIP is kept; it simply holds nothing";
    // Read back from the disk, so the comparison covers the archive's own bytes and not the hex
    // text that went into it.
    const std::vector<uint8_t> onDisk = *readFileBytes(files.root() / "zuriredev/font/u.zip");
    ASSERT_TRUE(data.unihexSources[0].archive);
    EXPECT_EQ(*data.unihexSources[0].archive, onDisk) << "the archive is kept as read, not inflated";
    const std::vector<SizeOverride>& overrides = data.unihexSources[0].overrides;
    // Three overrides are written but the one with an empty "from" is dropped, as it names no code
    // point. "AB" counts by its first character only, so the range starts at A.
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].from, U'A');
    EXPECT_EQ(overrides[0].to, U'Z');
    EXPECT_EQ(overrides[0].right, 15);
    EXPECT_EQ(overrides[1].from, U'\u00e4');
    EXPECT_EQ(overrides[1].to, U'\u00fc');
    // Fractions are cut here as well: 2.5 becomes 2. The negative right edge is kept as it is.
    EXPECT_EQ(overrides[1].left, 2);
    EXPECT_EQ(overrides[1].right, -1);
    // The second source is the file that is no archive, and its provider lists no overrides.
    EXPECT_TRUE(data.unihexSources[1].overrides.empty());
    // This provider stands after the missing file and the broken archive, so its glyph shows that
    // neither stopped the load.
    EXPECT_EQ(glyphOf(data, U's').advance, 1);
    EXPECT_FALSE(data.glyphs.count(U'A')) << "unihex glyphs are made by the font, on first use";
}

TEST(FontData, OneLoadIsBoundedInSheetsHexTextAndDefinitions) {
    FontFiles files;
    // A sheet counts by its decoded size, four bytes a pixel: 16 x 16 x 4 = 1024, and the next one
    // 8 x 8 x 4 = 256. The size of the PNG file does not matter.
    files.write().sheet("font/a.png", kit::fontSheetPng(8, 8, 2, 2, {{4, 4}, {4, 4}}));  // 1024 bytes decoded
    files.write().sheet("font/b.png", kit::fontSheetPng(8, 8, 1, 1, {{4}}));           // 256 bytes
    std::string hex;
    for (char32_t c = U'A'; c < U'A' + 4; ++c) hex += kit::unihexLine(c, kit::unihexRows(1, 0, 3), 1) + "\n";  // 38 bytes a line
    // Two .hex files of 4 x 38 = 152 bytes each make 304. The 500 bytes of notes.txt are not
    // counted, or the limit of 304 below would refuse the archive.
    files.write().unihexArchive("font/u.zip", {{"a.hex", hex}, {"b.hex", hex}, {"notes.txt", std::string(500, 'x')}}, false);
    // a.png is listed twice and counted twice, as each provider keeps a page of its own.
    files.write().definition("default", fontDefinition({
                                            bitmapProvider("font/a.png", 7, 8, {U"ab", U"cd"}),
                                            bitmapProvider("font/a.png", 7, 8, {U"ef", U"gh"}),
                                            bitmapProvider("font/b.png", 7, 8, {U"i"}),
                                            unihexProvider("font/u.zip"),
                                            spaceProvider({{U" ", 4}}),
                                        }));
    // Calls the loader directly, because Font::loadData uses the default limits. The three numbers
    // are the bytes of the sheets, the bytes of .hex text and the count of definitions, in that
    // order.
    auto load = [&](FontLoadLimits limits) {
        FontData data;
        FontLoader(files.resources(), data, limits).loadDefinition("default", 0);
        return data;
    };
    // Sheets of 1024 + 1024 + 256 bytes and 304 bytes of .hex text: all of it within 2304 and 304.
    FontData all = load({2304, 304, 10});
    // The limits are inclusive: a total that equals them still loads.
    EXPECT_EQ(all.pages.size(), 3u);
    EXPECT_EQ(all.unihexSources.size(), 1u);
    EXPECT_TRUE(all.warnings.empty());

    // One byte less of each: the last sheet and the archive are skipped, the rest goes on.
    FontData bounded = load({2303, 303, 10});
    // The first two sheets take 2048 bytes. The third would bring the total to 2304, one over the
    // limit, so it alone is left out and its "i" is missing.
    EXPECT_EQ(bounded.pages.size(), 2u);
    EXPECT_FALSE(bounded.glyphs.count(U'i'));
    EXPECT_TRUE(bounded.glyphs.count(U'h'));
    // The space provider stands after both skipped ones, so its glyph shows that a limit skips a
    // provider and does not end the load.
    EXPECT_TRUE(bounded.glyphs.count(U' '));
    EXPECT_TRUE(bounded.unihexSources.empty());
    EXPECT_EQ(bounded.warnings, (std::vector<std::string>{
                                    "font provider 'bitmap' in zuriredev:font/default.json is skipped: the font's sheets would pass 2303 bytes",
                                    "font provider 'unihex' in zuriredev:font/default.json is skipped: its .hex files hold more than 303 bytes",
                                }));

    // A stored entry hands out its stored bytes whatever size it declares: 304 bytes declared as
    // none still count, both when the provider is loaded and when the font reads the archive.
    test::FixtureEntry lying;
    // The entry holds the four lines twice, 304 bytes, but its declared size is 0. A limit that
    // trusted the declaration would let any amount through.
    lying.name = "a.hex";
    lying.data = test::bytesOf(hex + hex);
    lying.uncompressedSize = 0;
    test::ZipFixture zip;
    zip.add(lying);
    const std::vector<uint8_t> lyingZip = zip.build();
    files.write().rawFile("font/lying.zip", std::string(lyingZip.begin(), lyingZip.end()));
    files.write().definition("lying", fontDefinition({unihexProvider("font/lying.zip")}));
    // The same direct call for the definition "lying", which holds just this archive, so the .hex
    // limit is the one at work.
    auto loadLying = [&](FontLoadLimits limits) {
        FontData data;
        FontLoader(files.resources(), data, limits).loadDefinition("lying", 0);
        return data;
    };
    // One byte under the real size refuses the archive, and 304 accepts it below, so it is the
    // stored bytes that are counted.
    EXPECT_EQ(loadLying({2304, 303, 10}).warnings,
              (std::vector<std::string>{"font provider 'unihex' in zuriredev:font/lying.json is skipped: its .hex files hold more than 303 bytes"}));
    FontData lyingData = loadLying({2304, 304, 10});
    ASSERT_EQ(lyingData.unihexSources.size(), 1u);
    // Indexes the archive by itself, without building a Font, to see what a font would read from
    // the entry.
    UnihexGlyphs::Source source;
    source.archive = lyingData.unihexSources[0].archive;
    UnihexGlyphs::indexSource(source);
    // Eight lines but four code points, since the second half repeats the first.
    EXPECT_EQ(source.index.size(), 4u) << "the entry is read as stored";

    // References that fan out: a, b, c, d each name the next level four times (4^4 definitions).
    for (char level = 'a'; level <= 'd'; ++level) {
        // The name of the next level is the following letter, so "d" points at "e", which is
        // written separately as the end of the chain.
        std::vector<std::string> providers(4, referenceProvider(std::string(1, static_cast<char>(level + 1))));
        files.write().definition(std::string(1, level), fontDefinition(providers));
    }
    files.write().definition("e", fontDefinition({spaceProvider({{U"e", 3}})}));
    files.write().definition("default", fontDefinition({referenceProvider("a")}));
    // The whole tree is 1 + 1 + 4 + 16 + 64 + 256 = 342 definitions, counting each reading of a
    // file, so a limit of 100 stops it part of the way.
    FontData fanned = load({2304, 304, 100});
    // References are followed depth first, so "e" has been read long before the limit is met.
    EXPECT_EQ(glyphOf(fanned, U'e').advance, 3);
    ASSERT_FALSE(fanned.warnings.empty());
    // The first "b" with all below it is 1 + 4 x 21 = 85 definitions, which makes 87 with
    // "default" and "a". The second "b" and its "c" make 89, and two "d" with their four "e" each
    // make 99. The next "d" is the 100th, so the first reference refused is one inside d.json.
    EXPECT_EQ(fanned.warnings[0], "font provider 'reference' in zuriredev:font/d.json is skipped: the font reads more than 100 definitions");
    // The defaults of Font::loadData are 256 MiB, 64 MiB and 1024 definitions.
    EXPECT_EQ(FontLoadLimits{}.sheetBytes, uint64_t{256} << 20);
    EXPECT_EQ(FontLoadLimits{}.unihexTextBytes, uint64_t{64} << 20);
    EXPECT_EQ(Font::loadData(files.resources(), "default").warnings.size(), 0u) << "342 definitions are within 1024";
}

// Text without a colon gets the default namespace, but an empty one written out, as in ":x", stays
// empty. Later colons belong to the path, and the path may be empty too.
TEST(ResourceLocationParse, SplitsAtTheFirstColon) {
    struct Case {
        const char* text;
        const char* ns;
        const char* path;
    };
    for (const Case& c : {Case{":x", "", "x"}, Case{"a:b:c", "a", "b:c"}, Case{"x", "zuriredev", "x"},
                          Case{"", "zuriredev", ""}, Case{"mod:", "mod", ""}}) {
        ResourceLocation location = ResourceLocation::parse(c.text);
        EXPECT_EQ(location.ns, c.ns) << c.text;
        EXPECT_EQ(location.path, c.path) << c.text;
    }
}

// Start-up loads the font on a pool worker while the window comes up: no GL call on the way.
class FontDataOnAWorker : public gltest::GlTest {};

// The load runs on a pool thread while the spy records the GL calls. Building the Font from the
// result must happen on the test's own thread, because that step makes the texture.
TEST_F(FontDataOnAWorker, LoadsOnAPoolThreadWithoutAnyGlCall) {
    FontFiles files;
    files.write().sheet("font/a.png", kit::fontSheetPng(8, 8, 2, 1, {{4, 6}}));
    files.write().unihexArchive("font/u.zip", {{"u.hex", kit::unihexLine(U'\u00e4', kit::unihexRows(2, 0, 9), 2) + "\n"}}, true);
    files.write().definition("default", fontDefinition({bitmapProvider("font/a.png", 7, 8, {U"ab"}), unihexProvider("font/u.zip")}));
    gltest::GlSpy spy;
    // Installed before the load starts, so a GL call at any point of it would be recorded.
    spy.wrapAll();
    std::future<FontData> loaded;
    {
        // The pool lives in a block of its own and is gone before get() is called; the task must
        // have run by then, or the future would hold no result.
        TaskPool pool(1);
        loaded = pool.submit([&] { return Font::loadData(files.resources(), "default"); });
    }
    // If the load threw on the worker, get() throws the same exception here, and the test fails
    // with its text.
    FontData data = loaded.get();
    // GoogleTest evaluates the streamed part only on a failure, when the list has an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front().name;
    EXPECT_EQ(data.pages.size(), 1u);
    EXPECT_EQ(data.unihexSources.size(), 1u);
    // The font is then built on this thread; its sheet becomes a texture.
    Font font(std::move(data));
    // One upload, for the bitmap sheet. The unihex archive adds none, since none of its glyphs has
    // been asked for yet.
    EXPECT_EQ(spy.count("glTexImage2D"), 1u);
    // Inks of 4 and 6 give advances of 5 and 7, which shows that the data came through the other
    // thread whole.
    EXPECT_EQ(font.width("ab"), 12);
}

}  // namespace
}  // namespace drovik

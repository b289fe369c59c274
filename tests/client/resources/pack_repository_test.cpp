/*
 * Checks how resource packs are found, described and opened, using real folders, archives and
 * pictures in a scratch folder. The metadata tests pass JSON text straight to the static readers.
 * The others share a fixture that lays out an assets folder and two pack folders, writes packs
 * into them and then loads a repository. Packs must be on disk before the load, or be followed by
 * a rescan, because the listing is a snapshot, while sources are made from what the disk holds at
 * the time of the call. A pack with bad metadata or a bad icon is still listed, just without those
 * details.
 */
#include "client/resources/pack_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "platform/png_writer.h"
#include "tests/client/resources/resource_test_support.h"

namespace drovik {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;
using testing::writeFile;
namespace fs = std::filesystem;

// The expectations revolve around format 97, the one the game supports. A range is compatible when
// it contains 97, too old when it ends below and too new when it starts above. Anything that
// yields no usable integer is unspecified rather than an error.
TEST(PackMetadata, CompatibilityFromTheFormats) {
    struct Case {
        const char* mcmeta;
        int32_t compatibility;
    };
    // A maximum that is absent or not an integer falls back to the minimum, so 98 alone is too new
    // and 90 with 96.5 is too old. A minimum that is no integer, such as the array, gives way to
    // pack_format. The huge values guard against narrowing: 4294967393 is 2^32 + 97 and
    // -4294967199 is 97 - 2^32, so both would pass as 97 if cut to 32 bits, and
    // 18446744073709551615 would become -1 if read as signed 64-bit.
    const Case cases[] = {
        {R"({"pack": {"pack_format": 97}})", PackCompatibility::Compatible},
        {R"({"pack": {"pack_format": 96}})", PackCompatibility::TooOld},
        {R"({"pack": {"pack_format": 98}})", PackCompatibility::TooNew},
        {R"({"pack": {"pack_format": 97.0}})", PackCompatibility::Unspecified},
        {R"({"pack": {"pack_format": "97"}})", PackCompatibility::Unspecified},
        {R"({"pack": {"min_format": 90, "max_format": 100}})", PackCompatibility::Compatible},
        {R"({"pack": {"min_format": 98}})", PackCompatibility::TooNew},
        {R"({"pack": {"min_format": 97}})", PackCompatibility::Compatible},
        {R"({"pack": {"min_format": 90, "max_format": 96}})", PackCompatibility::TooOld},
        {R"({"pack": {"min_format": 90, "max_format": 96.5}})", PackCompatibility::TooOld},
        {R"({"pack": {"min_format": [90, 0], "pack_format": 97}})", PackCompatibility::Compatible},
        {R"({"pack": {"min_format": -5, "max_format": 18446744073709551615}})", PackCompatibility::Compatible},
        {R"({"pack": {"min_format": 4294967393}})", PackCompatibility::TooNew},
        {R"({"pack": {"pack_format": -4294967199}})", PackCompatibility::TooOld},
        {R"({"pack": {}})", PackCompatibility::Unspecified},
        {R"({"pack": [1]})", PackCompatibility::Unspecified},
        {R"({"other": {"pack_format": 97}})", PackCompatibility::Unspecified},
        {R"([{"pack": {"pack_format": 97}}])", PackCompatibility::Unspecified},
        {R"({"pack": {"pack_format": 97} // comment
           })", PackCompatibility::Unspecified},
        {R"({"pack": {"pack_format": 97})", PackCompatibility::Unspecified},
        {"", PackCompatibility::Unspecified},
    };
    // The metadata text is streamed into the failure message, since the cases have no names and a
    // bare mismatch of two numbers would not tell which one failed.
    for (const auto& c : cases) EXPECT_EQ(PackRepository::readCompatibility(c.mcmeta), c.compatibility) << c.mcmeta;
}

TEST(PackMetadata, DescriptionAsTextOrTextComponent) {
    struct Case {
        const char* mcmeta;
        const char* description;
    };
    const Case cases[] = {
        {R"({"pack": {"description": "Plain \u00e9"}})", "Plain é"},
        {R"({"pack": {"description": {"text": "Main", "extra": [{"text": " more"}], "color": "red"}}})", "Main"},
        {R"({"pack": {"description": {"translate": "x"}}})", ""},
        {R"({"pack": {"description": ["a", "b"]}})", ""},
        {R"({"pack": {"description": 7}})", ""},
        {R"({"pack": {}})", ""},
        {R"({"description": "outside pack"})", ""},
        {"{broken", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PackRepository::readDescription(c.mcmeta), c.description) << c.mcmeta;
    // The description alone fills the size limit, so the braces and keys around it push the whole
    // text over. The JSON is well formed, which leaves its length as the only reason for the empty
    // result.
    EXPECT_EQ(PackRepository::readDescription(R"({"pack": {"description": ")" + std::string(maxPackMetadataBytes, 'x') + "\"}}"),
              "");
}

// The description is pasted in without escaping, so it must not contain quotes, backslashes or
// control characters unless the test wants broken JSON.
std::string mcmeta(int format, const std::string& description) {
    return R"({"pack": {"pack_format": )" + std::to_string(format) + R"(, "description": ")" + description + "\"}}";
}

// An assets folder with the game's English texts and built-in packs, a game folder and an extra
// pack folder.
class PackRepositoryTest : public ::testing::Test {
protected:
    // Builds the world each test starts from: language texts for the built-in packs, the default
    // pack's icon beside the assets folder, one built-in archive and two empty pack folders. Tests
    // add their own packs before calling load().
    void SetUp() override {
        writeFile(assets / "zuriredev/lang/en_us.json", R"json({
            "resourcePack.vanilla.name": "Default",
            "resourcePack.vanilla.description": "The default look",
            "resourcePack.high_contrast.name": "High Contrast",
            "pack.nameAndSource": "%s (%s)",
            "pack.source.builtin": "built-in"})json");
        writeBytes(dir / "pack.png", testing::makePng(2, 2, 1));
        // The built-in "high_contrast" archive; "programmer_art" is absent.
        writeFile(dir / "hc/pack.mcmeta", mcmeta(97, "Sharper edges"));
        // The archive's icon differs in size from the 2x2 one above, so a test can tell which
        // picture a built-in pack was given.
        writeBytes(dir / "hc/pack.png", testing::makePng(1, 1, 2));
        writeFile(dir / "hc/assets/zuriredev/textures/a.txt", "high contrast a");
        // Zipping comes after all three files are written, as the archive only holds what the
        // folder contained at that moment. The folder "hc" lies outside both pack folders, so it
        // is not listed as a pack itself.
        testing::zipFolder(dir / "hc", assets / "zuriredev/resourcepacks/high_contrast.zip");
        fs::create_directories(packs);
        fs::create_directories(extra);
    }

    // Scans the folders as they are at the time of the call. The language object dies when this
    // returns, while tests go on to call rescan() and find(), so the repository must not keep a
    // reference to it.
    PackRepository load() {
        Language language(ResourceManager(assets, {}), "en_us");
        return PackRepository::load(language, assets, game, {extra});
    }

    // Writes a pack whose one resource, "r.txt", holds the folder's own name. Reading it through a
    // source therefore shows which pack was opened: the pack "Fine" answers "Fine".
    void folderPack(const fs::path& folder, const std::string& metadata) {
        writeFile(folder / "pack.mcmeta", metadata);
        writeFile(folder / "assets/zuriredev/r.txt", folder.filename().string());
    }
    // The pack is first built in a staging folder outside the scanned ones, then zipped to its
    // place. The staging folder takes the archive's full file name, so "r.txt" inside "Zipped.zip"
    // reads "Zipped.zip".
    void zipPack(const fs::path& archive, const std::string& metadata) {
        fs::path staging = dir / "staging" / archive.filename();
        folderPack(staging, metadata);
        testing::zipFolder(staging, archive);
    }

    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order they are declared.
    ScratchFolder dir;
    fs::path assets = dir / "assets";
    fs::path game = dir / "game";
    // Lies inside the game folder because load() passes only `game`; the repository works out this
    // subfolder itself.
    fs::path packs = dir / "game/resourcepacks";
    fs::path extra = dir / "extra";
};

// Built-in packs take their names from the language file, and their descriptions are put through
// the "%s (%s)" pattern with the source, giving "The default look (built-in)".
TEST_F(PackRepositoryTest, BuiltInPacks) {
    PackRepository repository = load();
    const PackInfo* vanilla = repository.find("vanilla");
    ASSERT_TRUE(vanilla);
    EXPECT_EQ(vanilla->title, "Default");
    EXPECT_EQ(vanilla->description, "The default look (built-in)");
    EXPECT_EQ(vanilla->descriptionColour, 0xffaaaaaau);
    EXPECT_TRUE(vanilla->required);
    EXPECT_TRUE(vanilla->builtIn);
    EXPECT_EQ(vanilla->compatibility, PackCompatibility::Compatible);
    // Asserted rather than expected, since the next line dereferences the icon. A width of 2
    // identifies the picture beside the assets folder.
    ASSERT_TRUE(vanilla->icon);
    EXPECT_EQ(vanilla->icon->width, 2);
    EXPECT_TRUE(vanilla->path.empty());

    const PackInfo* contrast = repository.find("high_contrast");
    ASSERT_TRUE(contrast);
    EXPECT_EQ(contrast->title, "High Contrast");
    // This text comes from the pack.mcmeta inside the archive, unlike the default pack's, which is
    // a language entry.
    EXPECT_EQ(contrast->description, "Sharper edges (built-in)");
    EXPECT_FALSE(contrast->required);
    EXPECT_TRUE(contrast->builtIn);
    EXPECT_EQ(contrast->compatibility, PackCompatibility::Compatible);
    ASSERT_TRUE(contrast->icon);
    EXPECT_EQ(contrast->icon->pixels, decodeImage(testing::makePng(1, 1, 2))->pixels);

    // Without its archive there is no "programmer_art" pack.
    EXPECT_FALSE(repository.find("programmer_art"));
    EXPECT_FALSE(repository.makeSource("programmer_art"));
    // The default pack is listed but has no source of its own, so a null source does not mean the
    // id is unknown. Callers that need to know whether a pack exists have to ask find().
    EXPECT_FALSE(repository.makeSource("vanilla"));
    EXPECT_FALSE(repository.makeSource("nothing"));
    auto source = repository.makeSource("high_contrast");
    ASSERT_TRUE(source);
    EXPECT_EQ(testing::text(source->read(ResourceLocation::parse("textures/a.txt"))), "high contrast a");
}

// Lists one pack of nearly every kind at once. An id is "file/" plus the entry's name, and it is
// what decides duplicates, order and lookup.
TEST_F(PackRepositoryTest, FolderAndZipPacksAreListedWithWhatTheySay) {
    folderPack(packs / "Fine", mcmeta(97, "A fine pack"));
    folderPack(packs / "Old", mcmeta(40, "From long ago"));
    folderPack(packs / "looks.zip", mcmeta(98, "A folder despite its name"));
    zipPack(packs / "Zipped.zip", R"({"pack": {"min_format": 90, "max_format": 99, "description": {"text": "Zipped"}}})");
    zipPack(packs / "UPPER.ZIP", mcmeta(97, "upper"));
    // Both ".zip" and ".ZIP" count as archive names, but this mixed spelling does not, so the pack
    // is absent from the expected ids.
    zipPack(packs / "Mixed.Zip", mcmeta(97, "mixed"));
    writeFile(packs / "readme.txt", "not a pack");
    // Has an archive's name but not its contents. It stays in the list with no description and an
    // unspecified compatibility, and only makeSource() turns it down.
    writeFile(packs / "damaged.zip", "this is not an archive");
    fs::create_directories(packs / "Bare");
    // The closing braces are missing, so the whole text is malformed. Neither the format nor the
    // description that precede the break may be used.
    folderPack(packs / "Broken", R"({"pack": {"pack_format": 97, "description": "oops")");
    writeFile(packs / "Broken/pack.png", "not a picture");
    // Has the same id as the pack in the game's folder. The game's folder comes first and wins, so
    // the extra folder's text must not show up anywhere below.
    folderPack(extra / "Fine", mcmeta(97, "the extra folder's"));
    folderPack(extra / "Extra", mcmeta(97, "extra"));
    // The byte 0xff cannot occur in UTF-8, and an entry with such a name is left out of the list.
    fs::create_directories(packs / std::string("bad\xff name"));
    fs::create_symlink(packs / "Fine", packs / "Linked");
    // Metadata beyond the parsed size counts as malformed, in a folder and in an archive.
    std::string huge = mcmeta(97, std::string(maxPackMetadataBytes, 'x'));
    folderPack(extra / "Huge", huge);
    zipPack(extra / "Huge.zip", huge);

    PackRepository repository = load();
    std::vector<std::string> ids;
    for (const auto& [id, pack] : repository) ids.push_back(id);
    // Ids are in byte order, in which capitals precede small letters: "file/Zipped.zip" comes
    // before "file/damaged.zip". The built-in ids follow because 'h' and 'v' sort after 'f'.
    EXPECT_EQ(ids, (std::vector<std::string>{"file/Bare", "file/Broken", "file/Extra", "file/Fine", "file/Huge",
                                             "file/Huge.zip", "file/Linked", "file/Old", "file/UPPER.ZIP",
                                             "file/Zipped.zip", "file/damaged.zip", "file/looks.zip", "high_contrast",
                                             "vanilla"}));

    struct Expect {
        const char* id;
        const char* description;
        int32_t compatibility;
    };
    const Expect expected[] = {
        {"file/Fine", "A fine pack", PackCompatibility::Compatible},
        {"file/Old", "From long ago", PackCompatibility::TooOld},
        {"file/looks.zip", "A folder despite its name", PackCompatibility::TooNew},
        {"file/Zipped.zip", "Zipped", PackCompatibility::Compatible},
        {"file/UPPER.ZIP", "upper", PackCompatibility::Compatible},
        {"file/damaged.zip", "", PackCompatibility::Unspecified},
        {"file/Bare", "", PackCompatibility::Unspecified},
        {"file/Broken", "", PackCompatibility::Unspecified},
        {"file/Extra", "extra", PackCompatibility::Compatible},
        {"file/Linked", "A fine pack", PackCompatibility::Compatible},
        {"file/Huge", "", PackCompatibility::Unspecified},
        {"file/Huge.zip", "", PackCompatibility::Unspecified},
    };
    for (const auto& e : expected) {
        const PackInfo* pack = repository.find(e.id);
        ASSERT_TRUE(pack) << e.id;
        // Dropping the five characters of "file/" leaves the title, extension included, so
        // "file/Zipped.zip" is shown as "Zipped.zip".
        EXPECT_EQ(pack->title, std::string(e.id).substr(5));
        EXPECT_EQ(pack->description, e.description) << e.id;
        EXPECT_EQ(pack->compatibility, e.compatibility) << e.id;
        EXPECT_EQ(pack->descriptionColour, 0xff808080u);
        EXPECT_FALSE(pack->required || pack->builtIn) << e.id;
        // Also covers "Broken", whose pack.png is not a picture: an unreadable icon leaves the
        // pack without one but does not remove it.
        EXPECT_FALSE(pack->icon) << e.id;
    }
    // The paths confirm which folder each pack came from, above all that "Fine" is the one in the
    // game's folder.
    EXPECT_EQ(repository.find("file/Fine")->path, packs / "Fine");
    EXPECT_EQ(repository.find("file/Extra")->path, extra / "Extra");

    // Sources: folders as folders, archives as archives, a damaged archive as none.
    auto r = ResourceLocation::parse("r.txt");
    EXPECT_EQ(testing::text(repository.makeSource("file/looks.zip")->read(r)), "looks.zip");
    EXPECT_EQ(testing::text(repository.makeSource("file/Zipped.zip")->read(r)), "Zipped.zip");
    EXPECT_EQ(testing::text(repository.makeSource("file/Fine")->read(r)), "Fine");
    EXPECT_FALSE(repository.makeSource("file/damaged.zip"));
    EXPECT_FALSE(repository.makeSource("file/readme.txt"));
}

// A picture counts by its content, not its name: the JPEG is stored as "pack.png" and still gives
// no icon.
TEST_F(PackRepositoryTest, IconsDecodeFromPngOnly) {
    folderPack(packs / "Png", mcmeta(97, ""));
    writeBytes(packs / "Png/pack.png", testing::makePng(4, 3, 7));
    folderPack(packs / "Jpeg", mcmeta(97, ""));
    writeBytes(packs / "Jpeg/pack.png", testing::makeJpeg(4, 4));
    // zipPack() is no help here, since it zips at once and would leave no moment to add the icon
    // to the staging folder.
    fs::path staging = dir / "zipicon";
    writeFile(staging / "pack.mcmeta", mcmeta(97, "z"));
    writeBytes(staging / "pack.png", testing::makePng(3, 3, 9));
    testing::zipFolder(staging, packs / "Icon.zip");

    PackRepository repository = load();
    const PackInfo* png = repository.find("file/Png");
    // Both halves are needed before the dereferences below: the pack must be listed and must have
    // kept its icon.
    ASSERT_TRUE(png && png->icon);
    EXPECT_EQ(png->icon->width, 4);
    EXPECT_EQ(png->icon->height, 3);
    EXPECT_EQ(*png->icon, *decodeImage(testing::makePng(4, 3, 7)));
    EXPECT_FALSE(repository.find("file/Jpeg")->icon);
    const PackInfo* zipped = repository.find("file/Icon.zip");
    ASSERT_TRUE(zipped && zipped->icon);
    EXPECT_EQ(zipped->icon->width, 3);
}

TEST_F(PackRepositoryTest, AnIconIsKeptHalvedToItsBoundOrRefusedFromItsHeader) {
    // Pictures of one colour: a few kilobytes of file for megabytes of pixels. A high-resolution
    // pack's icon is kept, halved until it fits; a picture past the file bound is never unpacked.
    struct Case {
        const char* pack;
        int width, height;
        int keptWidth, keptHeight;  // 0: refused
    };
    // Both sides are halved together until neither exceeds 256, so 1024 needs two steps and 2048
    // three. Odd sizes round up, which is why 1025 takes a third step: after two it is 257, still
    // one too many. "Huge" and "Strip" hold few pixels in all, so it is the length of a side that
    // gets them refused.
    const Case cases[] = {
        {"Small", 256, 100, 256, 100},  // within the bound: as it is
        {"Edge", 1024, 1024, 256, 256},
        {"Wide", 1025, 16, 129, 2},  // halved three times: 1025 -> 513 -> 257 -> 129, 16 -> 2
        {"Bomb", 2048, 2048, 256, 256},  // 16 MiB from about 22 KB, kept as 256 KiB
        {"Huge", 4097, 16, 0, 0},
        {"Strip", 1, 8192, 0, 0},
    };
    for (const Case& c : cases) {
        folderPack(packs / c.pack, mcmeta(97, c.pack));
        std::vector<uint8_t> png;
        // Each byte is 40, alpha included. An average of equal pixels is again 40, so the kept
        // icon can be compared exactly, and any drift from rounding or from weighting by alpha
        // would show.
        ASSERT_TRUE(platform::encodePng(c.width, c.height,
                                        std::vector<uint8_t>(size_t(c.width) * size_t(c.height) * 4, 40).data(), 0, png));
        // Shows why the file's size is no guide to the memory needed: even the picture with 16 MiB
        // of pixels takes less than 64 KiB on disk.
        EXPECT_LT(png.size(), size_t{64} << 10) << c.pack;
        writeBytes(packs / c.pack / "pack.png", png);
    }
    // Columns of transparent red beside opaque blue: halving weighs colour by alpha, so no red
    // bleeds in (a plain mean would give half red).
    {
        folderPack(packs / "Stripes", mcmeta(97, "stripes"));
        std::vector<uint8_t> pixels;
        // Even columns are transparent red and odd ones opaque blue, so each 2x2 block that is
        // merged holds two pixels of either kind.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 512; ++x)
                for (uint8_t v : x % 2 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{255, 0, 0, 0})
                    pixels.push_back(v);
        std::vector<uint8_t> png;
        ASSERT_TRUE(platform::encodePng(512, 2, pixels.data(), 0, png));
        writeBytes(packs / "Stripes" / "pack.png", png);
    }
    // One load after all pictures are written covers every case, the stripes included.
    PackRepository repository = load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        const PackInfo* pack = repository.find(std::string("file/") + c.pack);
        ASSERT_TRUE(pack);  // the pack itself is listed either way
        // A kept width of 0 in the table marks a refusal, so this single check covers both
        // outcomes, and refused cases stop at the next line.
        ASSERT_EQ(pack->icon.has_value(), c.keptWidth > 0);
        if (!pack->icon) continue;
        EXPECT_EQ(pack->icon->width, c.keptWidth);
        EXPECT_EQ(pack->icon->height, c.keptHeight);
        EXPECT_EQ(pack->icon->pixels, std::vector<uint8_t>(size_t(c.keptWidth) * size_t(c.keptHeight) * 4, 40));
    }
    const PackInfo* stripes = repository.find("file/Stripes");
    ASSERT_TRUE(stripes && stripes->icon);
    ASSERT_EQ(stripes->icon->width, 256);
    ASSERT_EQ(stripes->icon->height, 1);
    for (int x = 0; x < 256; ++x) {
        const uint8_t* p = &stripes->icon->pixels[size_t(x) * 4];
        // Alpha is the plain mean of 255, 0, 255 and 0, that is 127.5, rounded up to 128. Blue
        // stays at 255 because the transparent pixels have no weight in the colour.
        ASSERT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}), (std::array<uint8_t, 4>{0, 0, 255, 128})) << x;
    }
}

// The return value of rescan() covers the set of packs and their descriptions, not every field. A
// false result therefore does not promise that earlier PackInfo values are still current.
TEST_F(PackRepositoryTest, RescanReportsChangesOfTheFolderPacks) {
    folderPack(packs / "One", mcmeta(97, "one"));
    PackRepository repository = load();
    // Loading has already scanned the folders, so a rescan straight afterwards finds nothing new.
    EXPECT_FALSE(repository.rescan());

    folderPack(packs / "Two", mcmeta(97, "two"));
    EXPECT_TRUE(repository.rescan());
    EXPECT_TRUE(repository.find("file/Two"));
    EXPECT_FALSE(repository.rescan());

    // A rename leaves the number of packs as it was, so comparing counts would miss it.
    fs::rename(packs / "Two", packs / "Three");
    EXPECT_TRUE(repository.rescan());
    EXPECT_FALSE(repository.find("file/Two"));
    EXPECT_TRUE(repository.find("file/Three"));

    writeFile(packs / "One/pack.mcmeta", mcmeta(97, "one, edited"));
    EXPECT_TRUE(repository.rescan());
    EXPECT_EQ(repository.find("file/One")->description, "one, edited");

    // Only the icon and the format changed: no change to report, but the new values are kept.
    writeBytes(packs / "One/pack.png", testing::makePng(5, 5));
    writeFile(packs / "One/pack.mcmeta", mcmeta(12, "one, edited"));
    EXPECT_FALSE(repository.rescan());
    ASSERT_TRUE(repository.find("file/One")->icon);
    EXPECT_EQ(repository.find("file/One")->icon->width, 5);
    EXPECT_EQ(repository.find("file/One")->compatibility, PackCompatibility::TooOld);

    // The built-in packs must survive a rescan that drops a folder pack.
    fs::remove_all(packs / "Three");
    EXPECT_TRUE(repository.rescan());
    EXPECT_TRUE(repository.find("vanilla"));
    EXPECT_TRUE(repository.find("high_contrast"));
}

// No rescan happens after the load, so the list still describes the old entries while makeSource()
// meets the new ones.
TEST_F(PackRepositoryTest, SourcesAreMadeFromWhatIsOnDiskNow) {
    folderPack(packs / "Swap", mcmeta(97, "folder"));
    zipPack(packs / "Gone.zip", mcmeta(97, "zip"));
    PackRepository repository = load();
    auto r = ResourceLocation::parse("r.txt");
    // Opened before the file is replaced, to be read again at the end of the test.
    auto early = repository.makeSource("file/Gone.zip");
    ASSERT_TRUE(early);

    // The folder is replaced by a ZIP file of the same name; the ZIP file by something else.
    fs::remove_all(packs / "Swap");
    // The new archive has no ".zip" in its name, yet it must open: its content decides, not the
    // name or what the scan saw earlier.
    zipPack(packs / "Swap", mcmeta(97, "now a zip"));
    // (Replaced as editors and zip do, by a new file moved over the old name.)
    writeFile(dir / "new-gone", "no longer an archive");
    // The rename puts another file under the name and leaves the old one intact for whoever has it
    // open. Writing over it in place would change the very bytes `early` reads from.
    fs::rename(dir / "new-gone", packs / "Gone.zip");
    auto swapped = repository.makeSource("file/Swap");
    ASSERT_TRUE(swapped);
    EXPECT_EQ(testing::text(swapped->read(r)), "Swap");
    EXPECT_FALSE(repository.makeSource("file/Gone.zip"));
    // A source made earlier keeps serving what it opened.
    EXPECT_EQ(testing::text(early->read(r)), "Gone.zip");
}

// A "file/" id is a pack folder's entry name, never a path: ids that would reach a pack outside
// the folders, or one nested below them, name nothing, although each target is a good pack.
TEST_F(PackRepositoryTest, FileIdsNameOnlyEntriesDirectlyInThePackFolders) {
    // One good pack inside the folder and three targets outside the rules: beside the pack folder,
    // one level below an entry, and further up as an archive.
    folderPack(packs / "Fine", mcmeta(97, "inside"));
    folderPack(game / "Outside", mcmeta(97, "beside the folder"));
    folderPack(packs / "Nested/Inner", mcmeta(97, "below an entry"));
    zipPack(dir / "Far.zip", mcmeta(97, "far away"));
    PackRepository repository = load();

    // Joining a path with an absolute one drops the left side, so the ids with a double slash
    // would lead straight to their target. The ones with ".." climb: from game/resourcepacks,
    // "../../Far.zip" is the archive in the scratch folder. The last three would name the game
    // folder or the pack folder itself.
    const std::string crafted[] = {
        "file/../Outside",
        "file/Fine/../../Outside",
        "file/Nested/Inner",
        "file/" + (game / "Outside").string(),
        "file//" + (dir / "Far.zip").relative_path().string(),
        "file/../../Far.zip",
        "file/..",
        "file/.",
        "file/",
    };
    for (const auto& id : crafted) {
        EXPECT_FALSE(repository.find(id)) << id;
        // Checked apart from find(), because makeSource() goes to the disk and could reach a
        // target that the list does not contain.
        EXPECT_FALSE(repository.makeSource(id)) << id;
    }
    // Every listed folder pack is one entry of a pack folder, under its own name.
    const auto folders = repository.packFolders();
    for (const auto& [id, pack] : repository) {
        // Built-in packs are skipped, as they are no entries of a pack folder; the default one has
        // an empty path.
        if (id.rfind("file/", 0) != 0) continue;
        EXPECT_EQ(pack.path.filename().string(), id.substr(5)) << id;
        EXPECT_NE(std::find(folders.begin(), folders.end(), pack.path.parent_path()), folders.end()) << id;
    }
    // The outer folder is a legitimate entry even without metadata; only the pack inside it is out
    // of reach.
    EXPECT_TRUE(repository.find("file/Nested"));
    EXPECT_EQ(testing::text(repository.makeSource("file/Fine")->read(ResourceLocation::parse("r.txt"))), "Fine");
}

TEST_F(PackRepositoryTest, MissingFoldersListOnlyTheBuiltInPacks) {
    // Undoes what the fixture created, so both pack folders are missing when the scan runs. That
    // must give a shorter list, not a failure.
    fs::remove_all(packs);
    fs::remove_all(extra);
    PackRepository repository = load();
    EXPECT_EQ(repository.packs().size(), 2u);
    // The folder paths are reported whether or not they exist, with the game's own folder ahead of
    // the extra ones.
    EXPECT_EQ(repository.resourcePacksFolder(), packs);
    EXPECT_EQ(repository.packFolders(), (std::vector<fs::path>{packs, extra}));
}

}  // namespace
}  // namespace drovik

/*
 * Checks how a resource location is turned into bytes from a base assets folder and a stack of
 * packs over it. A lookup tries the packs from the last in the list down to the base folder, while
 * reading all copies goes the other way, from the base up. Folder packs and ZIP packs have to
 * answer alike, so the layered tests run with both kinds. Further tests cover locations that must
 * be refused, entries that are listed but unreadable, and managers that are copied and then given
 * different sources.
 */
#include "client/resources/resource_manager.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/archive/zip_archive.h"
#include "tests/client/resources/resource_test_support.h"

namespace drovik {
namespace {

using testing::ScratchFolder;
using testing::text;
using testing::writeFile;
namespace fs = std::filesystem;

// Text without a colon lands in the "zuriredev" namespace, so loc("a.txt") and
// loc("zuriredev:a.txt") are the same location.
ResourceLocation loc(std::string_view text) { return ResourceLocation::parse(text); }

TEST(ResourceLocation, ParsesAtTheFirstColon) {
    struct Case {
        const char* text;
        const char* ns;
        const char* path;
    };
    // Only a missing colon brings in the default namespace: ":x" keeps an empty one. Later colons
    // belong to the path, letter case is preserved, and an empty path is parsed without complaint,
    // leaving it to the lookup to find nothing.
    const Case cases[] = {
        {"a", "zuriredev", "a"},
        {"", "zuriredev", ""},
        {":x", "", "x"},
        {"a:b:c", "a", "b:c"},
        {"zuriredev:textures/Block/Stone.png", "zuriredev", "textures/Block/Stone.png"},
        {"mod:", "mod", ""},
    };
    for (const auto& c : cases) {
        ResourceLocation location = ResourceLocation::parse(c.text);
        EXPECT_EQ(location.ns, c.ns) << c.text;
        EXPECT_EQ(location.path, c.path) << c.text;
    }
    EXPECT_EQ(ResourceLocation::parse("a:b:c").toString(), "a:b:c");
    // The text form always spells out the namespace, so it can be longer than the text that was
    // parsed.
    EXPECT_EQ(ResourceLocation::parse("x").toString(), "zuriredev:x");
    EXPECT_EQ(loc("m:gui/a.png").withAffixes("", ".mcmeta"), (ResourceLocation{"m", "gui/a.png.mcmeta"}));
    // Affixes go around the path alone, so "m:a" becomes "m:textures/a.png" and the namespace
    // stays as it is.
    EXPECT_EQ(loc("m:a").withAffixes("textures/", ".png"), (ResourceLocation{"m", "textures/a.png"}));
}

// The base folder and two packs, each holding "zuriredev:shared.txt" with its own text.
// `zipped` chooses which of the two packs are ZIP archives rather than folders.
class ThreeLayers : public ::testing::TestWithParam<std::pair<bool, bool>> {
protected:
    void SetUp() override {
        writeFile(dir / "assets/zuriredev/shared.txt", "base");
        writeFile(dir / "assets/zuriredev/base_only.txt", "base only");
        writeFile(dir / "assets/zuriredev/empty.txt", "");
        bottom = makePack("bottom", GetParam().first, {{"shared.txt", "bottom"}, {"lower.txt", "lower"}});
        // Writing "lower.txt/inner" makes "lower.txt" a folder in the top pack, while the bottom
        // pack has a file of that name.
        top = makePack("top", GetParam().second, {{"shared.txt", "top"}, {"lower.txt/inner", "folder"}});
    }

    // Writes the files as a folder first in either case and zips that folder when asked, so both
    // kinds of pack hold the same content.
    std::shared_ptr<const ResourceSource> makePack(const std::string& name, bool zipped,
                                                   std::vector<std::pair<std::string, std::string>> files) {
        fs::path folder = dir / "packs" / name;
        for (const auto& [path, content] : files) writeFile(folder / "assets/zuriredev" / path, content);
        if (!zipped) return makeDirectoryPack(folder);
        testing::zipFolder(folder, dir / "packs" / (name + ".zip"));
        auto archive = ZipArchive::open(dir / "packs" / (name + ".zip"));
        // Throws because GoogleTest's fatal assertions can only be used in functions that return
        // void, and this one returns the pack.
        if (!archive) throw std::runtime_error("zip did not open");
        return makeZipPack(std::move(*archive));
    }

    // The list runs from the bottom pack to the top one; swapping the two would change which text
    // wins. Each call gives a new manager over the same pack objects.
    ResourceManager manager() { return ResourceManager(dir / "assets", {bottom, top}); }

    ScratchFolder dir;
    // Held by the fixture so that tests can compare the raw pointers from sourcesWith() with
    // these.
    std::shared_ptr<const ResourceSource> bottom, top;
};

TEST_P(ThreeLayers, TopPackWinsAndReadAllMergesBottomUp) {
    ResourceManager resources = manager();
    EXPECT_EQ(text(resources.read(loc("shared.txt"))), "top");
    EXPECT_EQ(resources.readText(loc("base_only.txt")), "base only");
    EXPECT_EQ(resources.readAll(loc("shared.txt")), (std::vector<std::string>{"base", "bottom", "top"}));
    // A null pointer in this list stands for the base folder, which is no ResourceSource. It must
    // be tested for before an entry is dereferenced.
    EXPECT_EQ(resources.sourcesWith(loc("shared.txt")),
              (std::vector<const ResourceSource*>{nullptr, bottom.get(), top.get()}));
    EXPECT_EQ(resources.sourcesWith(loc("base_only.txt")), (std::vector<const ResourceSource*>{nullptr}));
    EXPECT_TRUE(resources.exists(loc("shared.txt")));
    EXPECT_FALSE(resources.exists(loc("nowhere.txt")));
    EXPECT_FALSE(resources.read(loc("nowhere.txt")));
    EXPECT_TRUE(resources.readAll(loc("nowhere.txt")).empty());
    EXPECT_TRUE(resources.sourcesWith(loc("nowhere.txt")).empty());
}

TEST_P(ThreeLayers, AFolderNamedLikeTheResourceIsNoResource) {
    // The top pack holds a folder "lower.txt": the lookup falls through to the bottom pack.
    ResourceManager resources = manager();
    EXPECT_FALSE(top->contains(loc("lower.txt")));
    EXPECT_FALSE(top->read(loc("lower.txt")));
    EXPECT_EQ(text(resources.read(loc("lower.txt"))), "lower");
    // The base folder has no "lower.txt" and the top pack only a folder, so the bottom pack is the
    // sole provider.
    EXPECT_EQ(resources.sourcesWith(loc("lower.txt")), (std::vector<const ResourceSource*>{bottom.get()}));
    // The base folder's own folders count as no file either.
    fs::create_directories(dir / "assets/zuriredev/folder.txt");
    EXPECT_FALSE(resources.read(loc("folder.txt")));
    EXPECT_FALSE(resources.exists(loc("folder.txt")));
    EXPECT_TRUE(resources.sourcesWith(loc("folder.txt")).empty());
    // With an empty path the location names the namespace's own folder, which exists but is no
    // file.
    EXPECT_FALSE(resources.read(loc("zuriredev:")));
}

// An empty file is a result, not an absence: read() returns an engaged optional with no bytes, and
// readAll() has one empty string for it. Callers must test the optional, not the size.
TEST_P(ThreeLayers, EmptyFilesAreEngagedEmptyResults) {
    ResourceManager resources = manager();
    auto bytes = resources.read(loc("empty.txt"));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
    EXPECT_EQ(resources.readAll(loc("empty.txt")), (std::vector<std::string>{""}));
}

INSTANTIATE_TEST_SUITE_P(Packs, ThreeLayers,
                         ::testing::Values(std::pair{false, false}, std::pair{true, true}, std::pair{false, true}),
                         [](const auto& info) {
                             // The bottom pack comes first in the name, so the pair {false, true}
                             // becomes "FolderUnderZip". The names must differ from each other and
                             // use only characters GoogleTest accepts.
                             return std::string(info.param.first ? "Zip" : "Folder") + "Under" +
                                    (info.param.second ? "Zip" : "Folder");
                         });

TEST(ResourceManager, EmptySourceListReadsTheBaseFolder) {
    ScratchFolder dir;
    // Carriage returns and the bytes of a UTF-8 byte order mark are included to show that
    // readText() passes content through unchanged.
    writeFile(dir / "assets/zuriredev/a/b.json", "{}\r\n\xEF\xBB\xBF");
    writeFile(dir / "assets/other/c.txt", "c");
    ResourceManager resources(dir / "assets", {});
    EXPECT_EQ(resources.readText(loc("a/b.json")), "{}\r\n\xEF\xBB\xBF");
    EXPECT_EQ(text(resources.read(loc("other:c.txt"))), "c");
    EXPECT_EQ(resources.basePath(loc("other:c.txt")), dir / "assets/other/c.txt");
    EXPECT_EQ(resources.sourcesWith(loc("a/b.json")), (std::vector<const ResourceSource*>{nullptr}));
    EXPECT_TRUE(resources.sources().empty());
    // Unless setDataRoot() is called, the data root is the folder that holds the assets folder.
    EXPECT_EQ(resources.dataRoot(), dir.path());
    EXPECT_EQ(resources.assetsRoot(), dir / "assets");
}

TEST(ResourceManager, LocationsThatClimbOutOrAreAbsoluteReadNothing) {
    ScratchFolder dir;
    // Files that a naive path join would reach from each place.
    writeFile(dir / "secret.txt", "secret");
    writeFile(dir / "assets/secret.txt", "secret");
    writeFile(dir / "pack/secret.txt", "secret");
    writeFile(dir / "pack/assets/secret.txt", "secret");
    writeFile(dir / "pack/assets/zuriredev/ok.txt", "ok");
    writeFile(dir / "assets/zuriredev/ok.txt", "ok");
    // Names that are harmless here but would climb or be rooted where the backslash separates
    // and drive letters exist; refused everywhere, as the archive library refuses such entries.
    writeFile(dir / "pack/assets/zuriredev/..\\secret.txt", "secret");
    writeFile(dir / "assets/zuriredev/..\\secret.txt", "secret");
    writeFile(dir / "pack/assets/zuriredev/c:secret.txt", "secret");
    writeFile(dir / "assets/zuriredev/c:secret.txt", "secret");
    writeFile(dir / "pack/assets/\\rooted/secret.txt", "secret");
    // A ZIP archive whose entry names climb, written by Python's zipfile (zip refuses such names).
    testing::runCommand("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                        "z.writestr('assets/zuriredev/../secret.txt','secret'); "
                        "z.writestr('assets//abs.txt','secret'); z.writestr('assets/zuriredev/ok.txt','ok'); "
                        "z.close()\" " + testing::quoted(dir / "climb.zip"));
    auto archive = ZipArchive::open(dir / "climb.zip");
    ASSERT_TRUE(archive);
    // Makes sure the archive does list the climbing name. Otherwise the refusals below could
    // simply mean that the entry was never there.
    ASSERT_TRUE(archive->contains("assets/zuriredev/../secret.txt"));
    auto zip = makeZipPack(std::move(*archive));
    auto folder = makeDirectoryPack(dir / "pack");

    // The first six climb or start at the root through the path or the namespace; "..:secret.txt"
    // would reach the file beside the assets folder. The next two are absolute paths, which
    // replace the left side when joined. The one with the embedded NUL passes its length of 24
    // explicitly, since the string would otherwise end at "ok.txt", just as it would for a C file
    // function. The last three use backslashes and a drive letter.
    const ResourceLocation escapes[] = {
        loc("zuriredev:../secret.txt"),
        loc("zuriredev:../../secret.txt"),
        loc("zuriredev:a/../../secret.txt"),
        loc("..:secret.txt"),
        loc("zuriredev/..:secret.txt"),
        loc(":/abs.txt"),
        {"zuriredev", (dir / "secret.txt").string()},
        {(dir / "assets").string(), "secret.txt"},
        {"zuriredev", std::string("ok.txt\0/../../secret.txt", 24)},
        {"zuriredev", "..\\secret.txt"},
        {"zuriredev", "c:secret.txt"},
        {"\\rooted", "secret.txt"},
    };
    for (const auto& location : escapes) {
        // Runs with the base folder alone and with both packs above it, since a location refused
        // by one layer must not be answered by the next.
        for (const ResourceManager& resources :
             {ResourceManager(dir / "assets", {}), ResourceManager(dir / "assets", {folder, zip})}) {
            EXPECT_FALSE(resources.read(location)) << location.toString();
            EXPECT_TRUE(resources.readAll(location).empty()) << location.toString();
            EXPECT_TRUE(resources.sourcesWith(location).empty()) << location.toString();
            EXPECT_FALSE(resources.exists(location)) << location.toString();
        }
        // The packs are also asked directly, so that the refusal does not depend on a check in the
        // manager.
        EXPECT_FALSE(folder->contains(location)) << location.toString();
        EXPECT_FALSE(zip->contains(location)) << location.toString();
    }
    // Harmless spellings still work.
    ResourceManager resources(dir / "assets", {folder, zip});
    // One copy each from the base folder, the folder pack and the archive, which shows that the
    // refusals above did not come from sources that fail to read at all.
    EXPECT_EQ(resources.readAll(loc("zuriredev:ok.txt")).size(), 3u);
    EXPECT_EQ(text(folder->read(loc("zuriredev:./ok.txt"))), "ok");
}

TEST(ResourceManager, LetterCaseMustMatch) {
    // This file system is case-sensitive: folder packs match exact names only, like ZIP packs.
    ScratchFolder dir;
    writeFile(dir / "pack/assets/zuriredev/Stone.png", "folder");
    // Here it is the capital in "Assets" that differs, not the file name: the entry lies outside
    // the "assets" folder and must not be found as "stone.png".
    writeFile(dir / "zip/Assets/zuriredev/stone.png", "zip");
    writeFile(dir / "zip/assets/zuriredev/Dirt.png", "zip");
    testing::zipFolder(dir / "zip", dir / "case.zip");
    auto archive = ZipArchive::open(dir / "case.zip");
    ASSERT_TRUE(archive);
    auto zip = makeZipPack(std::move(*archive));
    auto folder = makeDirectoryPack(dir / "pack");
    EXPECT_FALSE(zip->contains(loc("stone.png")));
    EXPECT_FALSE(zip->contains(loc("dirt.png")));
    EXPECT_TRUE(zip->contains(loc("Dirt.png")));
    EXPECT_FALSE(folder->contains(loc("stone.png")));
    EXPECT_TRUE(folder->contains(loc("Stone.png")));
}

TEST(ResourceManager, AnEntryThatCannotBeDecodedFallsThroughToLowerSources) {
    ScratchFolder dir;
    // The copy that has to be found once the pack above it fails to deliver its own.
    writeFile(dir / "assets/zuriredev/r.txt", "base");
    // A deflated entry whose recorded size is one byte too large: listed, yet unreadable.
    testing::runCommand(
        "python3 -c \"import zipfile,sys,struct\n"
        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); z.writestr('assets/zuriredev/r.txt','damaged '*50); z.close()\n"
        "b=bytearray(open(sys.argv[1],'rb').read()); c=b.rfind(b'PK\\x01\\x02'); "
        "s=struct.unpack_from('<I',b,c+24)[0]; struct.pack_into('<I',b,c+24,s+1); open(sys.argv[1],'wb').write(b)\" " +
        testing::quoted(dir / "bad.zip"));
    auto archive = ZipArchive::open(dir / "bad.zip");
    ASSERT_TRUE(archive);
    auto damaged = makeZipPack(std::move(*archive));
    // The entry counts as present because it is listed; the damage only shows when it is read. So
    // contains() returning true does not guarantee that read() succeeds.
    ASSERT_TRUE(damaged->contains(loc("r.txt")));
    ResourceManager resources(dir / "assets", {damaged});
    EXPECT_EQ(text(resources.read(loc("r.txt"))), "base");
    // The unreadable copy is left out altogether rather than appearing as an empty string.
    EXPECT_EQ(resources.readAll(loc("r.txt")), (std::vector<std::string>{"base"}));
}

TEST(ResourceManager, CopiesKeepTheirListWhenTheOtherInstallsANewOne) {
    ScratchFolder dir;
    writeFile(dir / "one/assets/zuriredev/r.txt", "one");
    writeFile(dir / "two/assets/zuriredev/r.txt", "two");
    auto one = makeDirectoryPack(dir / "one");
    auto two = makeDirectoryPack(dir / "two");

    ResourceManager original(dir / "assets", {one});
    // Set before the copy is made, so that the copy and the manager derived further down must both
    // carry it over.
    original.setDataRoot(dir / "data");
    ResourceManager copy(original);
    EXPECT_EQ(copy.dataRoot(), dir / "data");
    EXPECT_EQ(copy.sourceSnapshot(), original.sourceSnapshot());

    // Installs a new list instead of changing the shared one, which is why the copy still reads
    // "one" afterwards.
    original.setSources({two});
    EXPECT_EQ(text(original.read(loc("r.txt"))), "two");
    EXPECT_EQ(text(copy.read(loc("r.txt"))), "one");

    copy.setSources({});
    // The copy is down to its base folder, where this test never wrote "r.txt".
    EXPECT_FALSE(copy.read(loc("r.txt")));
    EXPECT_EQ(text(original.read(loc("r.txt"))), "two");

    // Derives a manager with other sources but the same roots, and leaves the original's list
    // alone.
    ResourceManager prepared = original.withSources({one, two});
    EXPECT_EQ(prepared.dataRoot(), dir / "data");
    EXPECT_EQ(prepared.assetsRoot(), dir / "assets");
    EXPECT_EQ(prepared.sources(), (ResourceSourceList{one, two}));
    EXPECT_EQ(original.sources(), (ResourceSourceList{two}));
}

TEST(ReadFileBytes, RegularFilesOnly) {
    ScratchFolder dir;
    writeFile(dir / "empty", "");
    writeFile(dir / "file", std::string(100000, 'x'));
    // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto empty = readFileBytes(dir / "empty");
    // An empty file gives an engaged result without bytes, which keeps it distinct from the
    // missing file, the folder and the pipe below.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(readFileBytes(dir / "file")->size(), 100000u);
    EXPECT_FALSE(readFileBytes(dir / "missing"));
    EXPECT_FALSE(readFileBytes(dir.path()));
    EXPECT_FALSE(readFileBytes(dir / "pipe"));  // and does not wait for a writer
}

}  // namespace
}  // namespace drovik

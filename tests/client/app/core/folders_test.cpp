/*
 * Tests how the client picks its asset, game, data and mods folders from options, environment
 * variables and the account's home. Each test first clears the five variables the search reads, if
 * it depends on them, then sets its own over them and builds trees in scratch folders. An asset
 * search goes from the explicit folder to DROVIK_ASSETS_DIR to a scan of launcher versions, and a
 * folder that was named but fails ends it. A failed search is checked through its list of
 * messages, which shows which sources were really tried.
 */
#include "client/app/core/folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <pwd.h>
#include <unistd.h>

#include "client/app/core/command_line.h"
#include "tests/client/app/core/service_test_support.h"

namespace drovik {
namespace {
namespace fs = std::filesystem;
using testing::EnvVar;
using testing::ScratchFolder;

// Fills a folder with one-byte files at each required path, since the search looks at whether the
// files exist and not at what they hold.
void makeMenuAssets(const fs::path& folder) {
    for (const std::string& relative : menuAssetPaths()) testing::writeFile(folder / relative, "x");
}

// The current account's home folder from the password database, where the folders fall back to
// when no variable names one.
fs::path accountHomeFolder() {
    // getpwuid returns null when the user id has no entry, and its result lives in storage that a
    // later call may overwrite, so the name is copied into a path at once.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

// No variable that could lead the search elsewhere.
struct CleanEnvironment {
    // Must be declared before a test's own EnvVar objects: the later ones then set their values
    // over these unset ones, and are destroyed first.
    EnvVar assets{"DROVIK_ASSETS_DIR", std::nullopt};
    EnvVar appdata{"APPDATA", std::nullopt};
    EnvVar local{"LOCALAPPDATA", std::nullopt};
    EnvVar xdg{"XDG_DATA_HOME", std::nullopt};
    EnvVar home{"HOME", std::nullopt};
};

TEST(MenuAssets, AllEightMustBeRegularFiles) {
    ScratchFolder folder;
    ASSERT_EQ(menuAssetPaths().size(), 8u);
    EXPECT_FALSE(hasMenuAssets(folder.path()));
    makeMenuAssets(folder.path());
    EXPECT_TRUE(hasMenuAssets(folder.path()));
    for (const std::string& relative : menuAssetPaths()) {
        // A fresh folder for each path keeps exactly one asset wrong at a time, so a required path
        // that went unchecked would show up by name.
        ScratchFolder other;
        makeMenuAssets(other.path());
        fs::remove(other / relative);
        EXPECT_FALSE(hasMenuAssets(other.path())) << relative;
        fs::create_directory(other / relative);  // a folder in a file's place
        EXPECT_FALSE(hasMenuAssets(other.path())) << relative;
    }
    // A link to a file counts as the file.
    ScratchFolder linked;
    makeMenuAssets(linked.path());
    fs::remove(linked / menuAssetPaths()[7]);
    // The link stands at the last path and points to the file at the one before it, so all eight
    // paths still lead to regular files.
    fs::create_symlink(linked / menuAssetPaths()[6], linked / menuAssetPaths()[7]);
    EXPECT_TRUE(hasMenuAssets(linked.path()));
}

TEST(FindAssets, ExplicitFolderIsFinal) {
    CleanEnvironment env;
    ScratchFolder folder;
    makeMenuAssets(folder / "good");
    fs::create_directories(folder / "empty");
    EnvVar assets("DROVIK_ASSETS_DIR", (folder / "good").string());

    // The variable names a complete folder here, yet the search must fail: an explicit folder is
    // not replaced by the next source. The single message proves that nothing else was tried.
    AssetSearch rejected = findAssets(std::optional<fs::path>(folder / "empty"));
    EXPECT_FALSE(rejected.found);
    EXPECT_EQ(rejected.tried,
              std::vector<std::string>{"--assets: " + (folder / "empty").string() + " is missing required menu assets"});

    // With no explicit folder the variable decides. The source is reported under the variable's
    // name, and a successful search leaves the list of tried places empty.
    AssetSearch fromEnv = findAssets(std::nullopt);
    ASSERT_TRUE(fromEnv.found);
    EXPECT_EQ(fromEnv.found->folder, folder / "good");
    EXPECT_EQ(fromEnv.found->source, "DROVIK_ASSETS_DIR");
    EXPECT_TRUE(fromEnv.tried.empty());

    EnvVar badEnv("DROVIK_ASSETS_DIR", (folder / "empty").string());
    // APPDATA offers a place to scan, but no scan message may appear below: a variable that names
    // a bad folder ends the search just as the option does.
    EnvVar appdata("APPDATA", folder.path().string());
    AssetSearch envRejected = findAssets(std::nullopt);
    EXPECT_FALSE(envRejected.found);
    EXPECT_EQ(envRejected.tried, std::vector<std::string>{"DROVIK_ASSETS_DIR: " + (folder / "empty").string() +
                                                          " is missing required menu assets"});
}

TEST(FindAssets, ExplicitFolderForms) {
    CleanEnvironment env;
    ScratchFolder folder;
    fs::path assets = folder / "assets";
    makeMenuAssets(assets);
    ClientOptions options;
    // Each spelling must come out as the same assets folder: trailing and doubled slashes go, dot
    // parts are resolved, and a final "zuriredev" that holds "textures" is replaced by its parent.
    // For example, "assets/./zuriredev/../." reduces to "assets".
    const fs::path forms[] = {
        assets.string() + "/",
        assets / "zuriredev",
        assets.string() + "/zuriredev/",
        folder / "assets" / "." / "zuriredev" / ".." / ".",
        folder.path().string() + "//assets",
    };
    for (const fs::path& form : forms) {
        options.assetsDir = form;
        AssetSearch search = findAssets(options);
        ASSERT_TRUE(search.found) << form;
        EXPECT_EQ(search.found->folder, assets) << form;
        EXPECT_EQ(search.found->source, "--assets");
    }
    // A "zuriredev" folder without "textures" is tested as it is, and fails.
    fs::create_directories(folder / "other" / "zuriredev");
    options.assetsDir = folder / "other" / "zuriredev";
    AssetSearch plain = findAssets(options);
    EXPECT_EQ(plain.tried, std::vector<std::string>{"--assets: " + (folder / "other" / "zuriredev").string() +
                                                    " is missing required menu assets"});
    // A name followed by ".." is reported in the normal form.
    options.assetsDir = folder / "nowhere" / ".." / "missing";
    // "nowhere" is never created, so removing it together with the ".." must not depend on the
    // folder existing.
    AssetSearch normal = findAssets(options);
    EXPECT_EQ(normal.tried,
              std::vector<std::string>{"--assets: " + (folder / "missing").string() + " is missing required menu assets"});
}

TEST(FindAssets, EmptyEnvironmentValueIsUnset) {
    CleanEnvironment env;
    ScratchFolder folder;
    EnvVar assets("DROVIK_ASSETS_DIR", "");
    EnvVar appdata("APPDATA", folder.path().string());
    // Were the empty value taken as a folder, the message would name DROVIK_ASSETS_DIR. The scan
    // message shows that the search moved on to APPDATA.
    AssetSearch search = findAssets(std::nullopt);
    EXPECT_EQ(search.tried, std::vector<std::string>{"no valid 26.3 asset tree under " + folder.path().string() +
                                                     "/quorvel-launcher/versions"});
}

TEST(FindAssets, LauncherTreesNewestWins) {
    CleanEnvironment env;
    ScratchFolder folder;
    EnvVar appdata("APPDATA", folder.path().string());
    fs::path versions = folder / "quorvel-launcher" / "versions";
    // The launcher keeps one folder per version name, and the assets lie at a fixed depth below
    // it. The scan has to build this same path for each entry.
    auto tree = [&](const std::string& name) { return versions / name / ".local" / "quorvel-client" / "26.3" / "assets"; };
    makeMenuAssets(tree("old"));
    makeMenuAssets(tree("new"));
    makeMenuAssets(tree("broken"));
    // One missing file makes this tree invalid. It also gets the newest time below, so picking by
    // time before checking the assets would choose it.
    fs::remove(tree("broken") / menuAssetPaths()[2]);
    auto now = fs::file_time_type::clock::now();
    // The times are set after the trees are complete, because adding or removing an entry changes
    // the time of the folder that holds it.
    fs::last_write_time(tree("old"), now - std::chrono::hours(2));
    fs::last_write_time(tree("new"), now - std::chrono::hours(1));
    fs::last_write_time(tree("broken"), now);
    AssetSearch search = findAssets(std::nullopt);
    ASSERT_TRUE(search.found);
    EXPECT_EQ(search.found->folder, tree("new"));
    EXPECT_EQ(search.found->source, "quorvel-launcher 26.3 assets");
    EXPECT_TRUE(search.tried.empty());

    // Equal times: the first listed stays.
    fs::last_write_time(tree("old"), now - std::chrono::hours(1));
    std::vector<fs::path> listed;
    // The order of a directory listing is unspecified, so the expected winner is read from a
    // listing of the same folder instead of being assumed. The invalid tree is left out because it
    // can't win.
    for (const auto& entry : fs::directory_iterator(versions))
        if (entry.path().filename() != "broken") listed.push_back(entry.path());
    AssetSearch tie = findAssets(std::nullopt);
    ASSERT_TRUE(tie.found);
    EXPECT_EQ(tie.found->folder, listed.front() / ".local" / "quorvel-client" / "26.3" / "assets");
}

TEST(FindAssets, NothingToScan) {
    CleanEnvironment env;
    // Without any variable, the data folder of the account's home from the password database.
    const fs::path account = accountHomeFolder();
    ASSERT_FALSE(account.empty());
    // The message names the folder that would be scanned, with ".local/share" added to the
    // account's home.
    EXPECT_EQ(findAssets(std::nullopt).tried,
              std::vector<std::string>{"no valid 26.3 asset tree under " + account.string() +
                                       "/.local/share/quorvel-launcher/versions"});

    // Without APPDATA the platform's data folder is scanned.
    ScratchFolder folder;
    EnvVar xdg("XDG_DATA_HOME", folder.path().string());
    EXPECT_EQ(findAssets(std::nullopt).tried,
              std::vector<std::string>{"no valid 26.3 asset tree under " + folder.path().string() +
                                       "/quorvel-launcher/versions"});
    // XDG_DATA_HOME has to be unset again, because it comes before HOME and would hide it. Its
    // value is used as the data folder itself, while HOME gets ".local/share" added.
    EnvVar noXdg("XDG_DATA_HOME", std::nullopt);
    EnvVar home("HOME", folder.path().string());
    EXPECT_EQ(findAssets(std::nullopt).tried,
              std::vector<std::string>{"no valid 26.3 asset tree under " + folder.path().string() +
                                       "/.local/share/quorvel-launcher/versions"});
}

TEST(FindAssets, UnreadableTexturesStatusEscapes) {
    // A status that cannot be read for another reason than absence: a link that loops.
    CleanEnvironment env;
    ScratchFolder folder;
    fs::create_directories(folder / "zuriredev");
    // The target is relative to the link's own folder, so the link points to itself and following
    // it fails with an error other than "not found".
    fs::create_symlink("textures", folder / "zuriredev" / "textures");
    // The folder must be named "zuriredev", because that name is what makes the search look for
    // "textures" inside. The error reaches the caller instead of counting as a missing asset.
    EXPECT_THROW(findAssets(std::optional<fs::path>(folder / "zuriredev")), fs::filesystem_error);
}

TEST(Folders, StandardFolders) {
    CleanEnvironment env;
    EXPECT_FALSE(pathFromEnv("APPDATA"));
    // No variable: the account's home from the password database, never a shared folder.
    const fs::path home = accountHomeFolder();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(gameDirectory(), home / ".local/share/.zuriredev");
    EXPECT_EQ(dataDirectory(), home / ".local/share/Drovik");
    {
        EnvVar appdata("APPDATA", "");
        EXPECT_FALSE(pathFromEnv("APPDATA"));
    }
    EnvVar appdata("APPDATA", "/roam");
    EnvVar local("LOCALAPPDATA", "/local");
    // The two folders follow different variables: APPDATA leads to the game folder and
    // LOCALAPPDATA to the data folder.
    EXPECT_EQ(*gameDirectory(), fs::path("/roam/.zuriredev"));
    EXPECT_EQ(*dataDirectory(), fs::path("/local/Drovik"));
    {
        // APPDATA is still "/roam" here, but the data folder doesn't fall back to it: it goes to
        // HOME, and to XDG_DATA_HOME once that is set too.
        EnvVar noLocal("LOCALAPPDATA", std::nullopt);
        EnvVar home("HOME", "/home/player");
        EXPECT_EQ(*dataDirectory(), fs::path("/home/player/.local/share/Drovik"));
        EnvVar xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(*dataDirectory(), fs::path("/data/Drovik"));
    }
}

TEST(Folders, GameAndModsFolderRules) {
    CleanEnvironment env;
    // No variable: the account's data folder.
    const fs::path data = accountHomeFolder() / ".local/share";
    EXPECT_EQ(gameFolderFor(std::nullopt), data / ".zuriredev");
    EXPECT_EQ(modsFolderFor(std::nullopt, std::nullopt, data / ".zuriredev"), data / "Drovik/mods");
    EnvVar appdata("APPDATA", "/roam");
    EnvVar local("LOCALAPPDATA", "/local");
    fs::path game = gameFolderFor(std::nullopt);
    EXPECT_EQ(game, fs::path("/roam/.zuriredev"));
    // The game folder passed in is not used here: without either option, mods go under the
    // per-user data folder.
    EXPECT_EQ(modsFolderFor(std::nullopt, std::nullopt, game), fs::path("/local/Drovik/mods"));
    // "--game-dir" without "--mods-dir": mods in that game folder, never the per-user one.
    std::optional<fs::path> gameDir = fs::path("/games/one");
    EXPECT_EQ(gameFolderFor(gameDir), fs::path("/games/one"));
    // The game folder option alone moves the mods along with it, which keeps separate game folders
    // from sharing mods.
    EXPECT_EQ(modsFolderFor(std::nullopt, gameDir, gameFolderFor(gameDir)), fs::path("/games/one/mods"));
    // An explicit mods folder wins over the game folder and is used as it is, with no "mods"
    // added.
    EXPECT_EQ(modsFolderFor(fs::path("/mods"), gameDir, gameFolderFor(gameDir)), fs::path("/mods"));
}

TEST(Folders, DataFolderIsTheAssetsParentUnlessGiven) {
    EXPECT_EQ(dataFolderFor("/games/26.3/assets", std::nullopt), fs::path("/games/26.3"));
    // A given folder replaces the assets' parent outright.
    EXPECT_EQ(dataFolderFor("/games/26.3/assets", fs::path("/tables")), fs::path("/tables"));
}

TEST(Folders, MessagePathsUseSlashes) {
    EXPECT_EQ(messagePath(fs::path("/a/b/c")), "/a/b/c");
    // The root must keep its slash and not be trimmed to an empty text.
    EXPECT_EQ(messagePath(fs::path("/")), "/");
}

}  // namespace
}  // namespace drovik

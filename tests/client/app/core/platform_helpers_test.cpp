/*
 * Checks the helpers that open links and paths, choose a graphics API and reach the clipboard.
 * Most of the opening tests swap the process launcher for a recorder, so no desktop program starts
 * and the exact arguments can be compared; one test runs the real launcher with a search path that
 * leads nowhere. The launcher, the current folder, PATH and the Vulkan flag are shared by the
 * whole process, so a test that changes one sets it again before it ends.
 */
#include "client/app/core/clipboard.h"
#include "client/app/core/graphics_api.h"
#include "client/app/core/log.h"
#include "client/app/core/shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace drovik {
namespace {

// Installs a launcher that records every start and answers as told; restores the real one after.
class RecordingLauncher {
public:
    // The installed function holds a pointer to this object, so the recorder must stay in place
    // until its destructor puts the old launcher back. It reads succeed_ at each start, which lets
    // answer() change the result later.
    explicit RecordingLauncher(bool succeed = true) {
        previous_ = setProcessLauncher([this](const std::vector<std::string>& arguments) {
            calls.push_back(arguments);
            return succeed_;
        });
        succeed_ = succeed;
    }
    ~RecordingLauncher() { setProcessLauncher(std::move(previous_)); }
    void answer(bool succeed) { succeed_ = succeed; }

    // One inner list per start, with the program name first, then its arguments.
    std::vector<std::vector<std::string>> calls;

private:
    bool succeed_ = true;
    ProcessLauncher previous_;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the unique name over the X's in place, so it needs a modifiable buffer
        // and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "drovik-shell-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(OpenWebLink, RefusesWhatTheDesktopMustNotSee) {
    RecordingLauncher launcher;
    // The prefix has 18 characters, so 1982 p's bring the link to exactly 2000, the longest one
    // accepted; the table adds a "q" for 2001.
    const std::string longPath(2000 - std::string("https://a.example/").size(), 'p');
    const std::string exactly2000 = "https://a.example/" + longPath;
    ASSERT_EQ(exactly2000.size(), 2000u);
    // The link is a std::string because one case has a zero byte inside. Its length of 23 is
    // passed explicitly; as a C string it would end at "a" and be an acceptable link.
    struct Case {
        std::string url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://", false},
        {"https://", false},
        {"ftp://example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://example.org/", false},
        {"Http://example.org/", false},
        {"https://example.org/a b", false},
        {"https://example.org/\"x", false},
        {"https://example.org/<x>", false},
        {"https://example.org/a\\b", false},
        {"https://example.org/a^b", false},
        {"https://example.org/a|b", false},
        {"https://example.org/a\tb", false},
        {"https://example.org/a\nb", false},
        {"https://example.org/a\x7F" "b", false},
        {std::string("https://example.org/a\0b", 23), false},
        {exactly2000 + "q", false},
        {exactly2000, true},
        {"https://example.org/Stra\xC3\x9F" "e/\xE2\x82\xAC", true},
        {"https://example.org/{a}`b`#frag%20&x=1", true},
        {"http://a", true},
        {" https://example.org/", false},
    };
    for (const Case& c : cases) {
        // One recorder serves the whole table, so starts from the case before must not be counted
        // again.
        launcher.calls.clear();
        EXPECT_EQ(openWebLink(c.url), c.accepted) << testing::PrintToString(c.url);
        if (c.accepted) {
            ASSERT_EQ(launcher.calls.size(), 1u);
            // The link arrives as a single, unchanged argument, with no shell in between that
            // would need quoting.
            EXPECT_THAT(launcher.calls[0], testing::ElementsAre("xdg-open", c.url));
        } else {
            // A false result is not enough: a refused link must not cause a start at all.
            EXPECT_TRUE(launcher.calls.empty()) << testing::PrintToString(c.url);
        }
    }
}

TEST(OpenWebLink, ResultFollowsTheStart) {
    // The desktop handler starting stands for the shell's "42"; failing to start for its "2".
    RecordingLauncher launcher(true);
    EXPECT_TRUE(openWebLink("http://a"));
    launcher.answer(false);
    EXPECT_FALSE(openWebLink("http://a"));
}

TEST(ShellOpen, OpensLinksFoldersAndPlainFilesOnly) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / "resourcepacks";
    std::filesystem::create_directory(folder);
    const std::filesystem::path text = dir.path() / "notes.txt";
    std::ofstream(text) << "hello";
    const std::filesystem::path script = dir.path() / "run.sh";
    std::ofstream(script) << "#!/bin/sh\n";
    // Unlike notes.txt, this file carries the execute bit.
    chmod(script.c_str(), 0755);
    // This file has no execute bit, so it must be refused on other grounds, and the capital D
    // means that a check of the extension has to ignore case.
    const std::filesystem::path entry = dir.path() / "evil.Desktop";
    std::ofstream(entry) << "[Desktop Entry]\n";
    const std::filesystem::path odd = dir.path() / "name\xFF";
    std::filesystem::create_directory(odd);

    RecordingLauncher launcher;
    struct Case {
        std::string target;
        std::optional<std::string> opened;  // the argument the handler gets
    };
    // Existing is not enough for a path: /dev/null exists but is neither a folder nor a regular
    // file. The file: and mailto: targets are refused although a desktop handler could take them.
    const Case cases[] = {
        {folder.string(), folder.string()},
        {text.string(), text.string()},
        {odd.string(), odd.string()},  // a name that is not UTF-8 is still a name
        {"https://example.org/mod", "https://example.org/mod"},
        {"https://example.org/a b", std::nullopt},  // links only through the link rules
        {script.string(), std::nullopt},
        {entry.string(), std::nullopt},
        {(dir.path() / "missing").string(), std::nullopt},
        {"", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
        {"-n", std::nullopt},
        {"/dev/null", std::nullopt},
    };
    for (const Case& c : cases) {
        launcher.calls.clear();
        shellOpen(c.target);
        if (c.opened) {
            ASSERT_EQ(launcher.calls.size(), 1u) << c.target;
            EXPECT_THAT(launcher.calls[0], testing::ElementsAre("xdg-open", *c.opened));
        } else {
            EXPECT_TRUE(launcher.calls.empty()) << testing::PrintToString(c.target);
        }
    }
}

TEST(ShellOpen, RelativeTargetsAreMadeAbsoluteAndRefusalsLogged) {
    TempDir dir;
    // The current folder belongs to the process. It is put back before the checks, since a failed
    // ASSERT returns at once, and before TempDir deletes the folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("-rf");
    RecordingLauncher launcher;
    shellOpen("-rf");
    shellOpen("not-here");
    std::filesystem::current_path(previous);

    // A name starting with "-" reaches the handler as an absolute path, never as an option.
    ASSERT_EQ(launcher.calls.size(), 1u);
    // The temporary folder may be reached through a symbolic link, while the current folder reads
    // back resolved; canonical makes the two comparable.
    EXPECT_EQ(launcher.calls[0][1], (std::filesystem::canonical(dir.path()) / "-rf").string());
    std::vector<std::string> lines = log::recentLines(5);
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr("did not open not-here")));
}

TEST(ShellOpen, RealStartOfAMissingHandlerIsReported) {
    // With no handler on the search path the real launcher fails to start it.
    const char* path = std::getenv("PATH");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent-drovik", 1);
    // The failed start has to travel back to the caller. A launcher that only knew it had created
    // a child process would answer true here.
    EXPECT_FALSE(openWebLink("https://example.org/"));
    setenv("PATH", saved.c_str(), 1);
}

TEST(GraphicsApi, NamesParsingAndAvailability) {
    EXPECT_EQ(graphicsApiName(GraphicsApi::OpenGL), "opengl");
    EXPECT_EQ(graphicsApiName(GraphicsApi::Vulkan), "vulkan");
    // A number outside the enum gets the OpenGL name.
    EXPECT_EQ(graphicsApiName(static_cast<GraphicsApi>(2)), "opengl");

    const std::pair<std::string, GraphicsApi> parses[] = {
        {"opengl", GraphicsApi::OpenGL}, {"vulkan", GraphicsApi::Vulkan}, {"Vulkan", GraphicsApi::OpenGL},
        {"vulkan ", GraphicsApi::OpenGL}, {" vulkan", GraphicsApi::OpenGL}, {"", GraphicsApi::OpenGL},
        {"OPENGL", GraphicsApi::OpenGL}};
    for (const auto& [text, api] : parses) EXPECT_EQ(parseGraphicsApi(text, GraphicsApi::OpenGL), api) << text;
    // With OpenGL as the fallback, a parsed "opengl" and a refused text look the same. The Vulkan
    // fallback separates them: "Vulkan" is refused and gives the fallback, "opengl" is really
    // parsed.
    EXPECT_EQ(parseGraphicsApi("Vulkan", GraphicsApi::Vulkan), GraphicsApi::Vulkan);
    EXPECT_EQ(parseGraphicsApi("opengl", GraphicsApi::Vulkan), GraphicsApi::OpenGL);

    EXPECT_TRUE(isGraphicsApiAvailable(GraphicsApi::OpenGL));
    EXPECT_FALSE(vulkanBackEndCompiledIn());
    EXPECT_FALSE(isGraphicsApiAvailable(GraphicsApi::Vulkan));
    setVulkanBackEndCompiledIn(true);
    EXPECT_TRUE(isGraphicsApiAvailable(GraphicsApi::Vulkan));
    EXPECT_TRUE(isGraphicsApiAvailable(static_cast<GraphicsApi>(7)));
    // The flag outlives the test, and the checks above expect it to start as false, so a repeated
    // run depends on this reset.
    setVulkanBackEndCompiledIn(false);
}

TEST(Clipboard, HooksReplaceAndRestore) {
    std::string written;
    // The write hook refers to the local string, so it must be gone before the test returns; the
    // last call to setClipboardHooks sees to that.
    setClipboardHooks({[] { return std::string("from hook"); }, [&](const std::string& t) { written = t; }});
    ASSERT_TRUE(clipboardHooks().read && clipboardHooks().write);
    EXPECT_EQ(clipboardHooks().read(), "from hook");
    clipboardHooks().write("copied");
    EXPECT_EQ(written, "copied");
    // The pair is replaced as a whole: leaving out the read hook removes the earlier one.
    setClipboardHooks({nullptr, [](const std::string&) {}});
    EXPECT_FALSE(clipboardHooks().read);
    EXPECT_TRUE(clipboardHooks().write);
    setClipboardHooks({});
    EXPECT_FALSE(clipboardHooks().read);
    EXPECT_FALSE(clipboardHooks().write);
}

TEST(Clipboard, SystemClipboardRoundTrip) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display";
    setClipboardText("");
    EXPECT_EQ(clipboardText(), "");
    setClipboardText("K\xC3\xA4se \xF0\x9F\x98\x80");
    EXPECT_EQ(clipboardText(), "K\xC3\xA4se \xF0\x9F\x98\x80");
    // The 12 bytes include the zero byte, and the text that comes back ends there.
    setClipboardText(std::string("before\0after", 12));
    EXPECT_EQ(clipboardText(), "before");
    // \xE2\x82 is the start of a three-byte character whose last byte is missing. The two bytes
    // together become one U+FFFD, and the text after them survives.
    setClipboardText("bad \xE2\x82 end");
    EXPECT_EQ(clipboardText(), "bad \xEF\xBF\xBD end");
}

}  // namespace
}  // namespace drovik

#include "launcher/runtime_setup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/library.h"
#include "platform/process.h"
#include "tests/launcher/launcher_test_support.h"

namespace launcher {
namespace {
using testing::TempFolder;
using testing::readWhole;
namespace fs = std::filesystem;
namespace platform = drovik::platform;

TEST(WebViewLibrary, InstalledLibraryLoadsAndAMissingOneDoesNot) {
    // Loading the library in a child: it keeps its caches to the end, which the leak checker
    // of this process would report.
    EXPECT_EQ(testing::runInChild([] { return webView2RuntimeInstalled() ? 0 : 1; }), 0);
    EXPECT_EQ(testing::runInChild([] { return platform::libraryLoads("libwebkit2gtk-4.1.so.0") ? 0 : 1; }), 0);
    EXPECT_FALSE(platform::libraryLoads("libwebkit2gtk-0.0-missing.so.0"));
    EXPECT_FALSE(platform::libraryLoads(""));
}

// The child half of the test below: writes the menu entry for its own program file.
TEST(MenuEntry, ChildWritesItsEntry) {
    if (!std::getenv("DROVIK_TEST_MENU_CHILD")) GTEST_SKIP() << "runs only as the child of WrittenForAStrangeFolder";
    std::exit(createStartMenuShortcut() ? 0 : 3);
}

// Runs a copy of this test program from `program` with the data folder `data`; its exit status.
int writeEntryFrom(const fs::path& program, const fs::path& data) {
    drovik::kit::ScopedEnv env;
    env.set("DROVIK_TEST_MENU_CHILD", "1");
    env.set("XDG_DATA_HOME", data.c_str());
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    const platform::StartedProcess child =
        platform::startProcess({program.string(), "--gtest_filter=MenuEntry.ChildWritesItsEntry"});
    EXPECT_TRUE(child.started()) << child.error;
    return child.started() ? platform::waitForExit(child.pid) : -1;
}

// The Exec line unquoted as the Desktop Entry rules say, in Python: the string escapes first,
// then the quoting of the command line; the one argument is written out in hexadecimal.
std::string execArgumentHex(const fs::path& entry, const fs::path& out) {
    const platform::StartedProcess python = platform::startProcess(
        {"python3", "-c",
         "import sys\n"
         "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
         "value = [l for l in text.split('\\n') if l.startswith('Exec=')][0][5:]\n"
         "unescaped, i = '', 0\n"
         "while i < len(value):\n"
         "    c = value[i]\n"
         "    if c == '\\\\':\n"
         "        i += 1\n"
         "        c = {'s': ' ', 'n': '\\n', 't': '\\t', 'r': '\\r', '\\\\': '\\\\'}[value[i]]\n"
         "    unescaped += c\n"
         "    i += 1\n"
         "args, cur, i, quoted = [], None, 0, False\n"
         "while i < len(unescaped):\n"
         "    c = unescaped[i]\n"
         "    if quoted:\n"
         "        if c == '\\\\' and unescaped[i + 1] in '\"`$\\\\':\n"
         "            i += 1\n"
         "            cur += unescaped[i]\n"
         "        elif c == '\"':\n"
         "            quoted = False\n"
         "        else:\n"
         "            assert c not in '\"`$\\\\', 'unescaped reserved character'\n"
         "            cur += c\n"
         "    elif c == '\"':\n"
         "        quoted, cur = True, (cur or '')\n"
         "    elif c == ' ':\n"
         "        if cur is not None: args.append(cur)\n"
         "        cur = None\n"
         "    else:\n"
         "        cur = (cur or '') + c\n"
         "    i += 1\n"
         "if cur is not None: args.append(cur)\n"
         "assert len(args) == 1, args\n"
         "arg = args[0]\n"
         "assert '%' not in arg.replace('%%', ''), 'a field code'\n"
         "open(sys.argv[2], 'w').write(arg.replace('%%', '%').encode('utf-8').hex())\n",
         entry.string(), out.string()});
    EXPECT_TRUE(python.started());
    EXPECT_EQ(platform::waitForExit(python.pid), 0);
    return readWhole(out);
}

TEST(MenuEntry, WrittenForAStrangeFolder) {
    TempFolder folder;
    const fs::path programFolder = folder / "Drovik \"Games\" $HOME 100% `x` \\ here";
    fs::create_directories(programFolder);
    const fs::path program = programFolder / "DrovikLauncher";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    ::chmod(program.c_str(), 0755);
    const fs::path data = folder / "data";
    const fs::path entry = data / "applications/drovik-launcher.desktop";

    ASSERT_EQ(writeEntryFrom(program, data), 0);
    const std::string text = readWhole(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Drovik Launcher\nComment=Drovik Launcher\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nTerminal=false\nCategories=Game;\n"), std::string::npos) << text;
    // Of the folder's characters only the backslash needs a string escape.
    std::string escapedFolder;
    for (char c : programFolder.string()) escapedFolder += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_NE(text.find("\nPath=" + escapedFolder + "\n"), std::string::npos) << text;
    const platform::StartedProcess validate = platform::startProcess({"desktop-file-validate", entry.string()});
    ASSERT_TRUE(validate.started()) << validate.error;
    EXPECT_EQ(platform::waitForExit(validate.pid), 0);

    const std::string expected = program.string();
    std::string expectedHex;
    for (unsigned char c : expected) {
        static const char digits[] = "0123456789abcdef";
        expectedHex += digits[c >> 4];
        expectedHex += digits[c & 15];
    }
    EXPECT_EQ(execArgumentHex(entry, folder / "exec"), expectedHex);

    // A second call replaces the entry; a folder that cannot be written gives false.
    std::ofstream(entry) << "stale";
    ASSERT_EQ(writeEntryFrom(program, data), 0);
    EXPECT_EQ(readWhole(entry), text);
    const int blocked = testing::runWithoutWriteAccess(data / "applications", [&] {
        drovik::kit::ScopedEnv env;
        env.set("XDG_DATA_HOME", data.c_str());
        return createStartMenuShortcut() ? 1 : 0;
    });
    EXPECT_EQ(blocked, 0);
    EXPECT_EQ(readWhole(entry), text);
}

}  // namespace
}  // namespace launcher

#include "launcher/runtime_setup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "launcher/util.h"
#include "platform/folders.h"
#include "platform/library.h"
#include "platform/utf8.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const drovik::platform::Utf8Step step = drovik::platform::readUtf8Step(text, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

// A value of the string kind: backslash, line breaks and tabs escaped, and a leading blank
// written as "\s" (readers drop blanks after the "=").
std::string escapeValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// One argument of an Exec line: in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash, and '%' doubled so that it is no field code.
std::string quoteExecArgument(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The menu entry for the program at `program` (absolute); empty when the path cannot be written
// into a desktop entry (it is not UTF-8).
std::string desktopEntryText(const fs::path& program) {
    const std::string path = program.string();
    const std::string folder = program.parent_path().string();
    if (path.empty() || !isUtf8(path)) return {};
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Drovik Launcher\n"
                       "Comment=Drovik Launcher\n";
    // The Exec value is quoted for the command line first, then escaped as any string value.
    text += "Exec=" + escapeValue(quoteExecArgument(path)) + "\n";
    text += "Path=" + escapeValue(folder) + "\n";
    text += "Terminal=false\n"
            "Categories=Game;\n";
    return text;
}

}  // namespace

bool webView2RuntimeInstalled() { return drovik::platform::libraryLoads("libwebkit2gtk-4.1.so.0"); }

bool createStartMenuShortcut() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) return false;
    const std::optional<fs::path> data = drovik::platform::dataHome();
    if (!data) return false;
    const std::string text = desktopEntryText(program);
    if (text.empty()) return false;
    return writeFileAtomic(*data / "applications" / "drovik-launcher.desktop", text);
}

}  // namespace launcher

#pragma once
// The first-run set-up checks of the launcher: whether the web view library it shows its window
// with is installed, and the desktop menu entry that starts the launcher.

namespace launcher {

// True when the web view library (WebKitGTK 4.1, "libwebkit2gtk-4.1.so.0") loads. The launcher
// links that library, so a running launcher always has it; the check serves the set-up's report.
bool webView2RuntimeInstalled();

// Writes the desktop menu entry "drovik-launcher.desktop" into "applications" of the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share), replacing an old one: it starts this program from
// its own folder. False when the program's path or the folder cannot be had, or the file cannot
// be written.
bool createStartMenuShortcut();

}  // namespace launcher

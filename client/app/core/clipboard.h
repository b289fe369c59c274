#pragma once
// The system clipboard as UTF-8 text, and the hooks that can stand in for it in text editing.
#include <functional>
#include <string>

namespace drovik {

// The clipboard's text, well-formed UTF-8; empty when there is none or no display. Main thread.
std::string clipboardText();
// Puts the text up to its first zero byte on the clipboard (ill-formed UTF-8 becomes U+FFFD).
// Main thread.
void setClipboardText(const std::string& text);

// Text editing reads and writes through these when they are set, else through the system
// clipboard above.
struct ClipboardHooks {
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
};

// The process-wide hooks, empty at first. Main thread.
ClipboardHooks& clipboardHooks();
// Replaces both hooks; an empty function sends that direction to the system clipboard again.
void setClipboardHooks(ClipboardHooks hooks);

}  // namespace drovik

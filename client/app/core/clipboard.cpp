#include "client/app/core/clipboard.h"

#include "client/app/core/text.h"

#include <GLFW/glfw3.h>

#include <cstring>
#include <utility>

namespace drovik {
namespace {

// Ill-formed sequences become U+FFFD, as the desktop's own UTF-16 clipboard would have it.
std::string wellFormed(const char* text, size_t length) {
    return lossyUtf8(std::string_view(text, length));
}

}  // namespace

std::string clipboardText() {
    // GLFW keeps one initialisation per process: this is a no-op once the window has started it,
    // and a failure (no display) means there is no clipboard to read.
    if (glfwInit() != GLFW_TRUE) return {};
    const char* text = glfwGetClipboardString(nullptr);
    if (!text || !*text) return {};
    return wellFormed(text, std::strlen(text));
}

void setClipboardText(const std::string& text) {
    if (glfwInit() != GLFW_TRUE) return;
    const std::string value = wellFormed(text.c_str(), std::strlen(text.c_str()));
    glfwSetClipboardString(nullptr, value.c_str());
}

ClipboardHooks& clipboardHooks() {
    static ClipboardHooks hooks;
    return hooks;
}

void setClipboardHooks(ClipboardHooks hooks) {
    ClipboardHooks& current = clipboardHooks();
    current.read = std::move(hooks.read);
    current.write = std::move(hooks.write);
}

}  // namespace drovik

#include "client/app/core/fatal_error.h"

#include "client/app/core/text.h"
#include "platform/message_box.h"

#include <cstdio>

namespace drovik {

void fatalError(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "[drovik] %s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    // The box shows well-formed text only: ill-formed UTF-8 becomes U+FFFD.
    platform::showErrorBox(lossyUtf8(title), lossyUtf8(message));
}

}  // namespace drovik

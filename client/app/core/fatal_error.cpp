#include "client/app/core/fatal_error.h"

#include "platform/message_box.h"

#include <cstdio>

namespace drovik {

void fatalError(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "[drovik] %s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    platform::showErrorBox(title, message);
}

}  // namespace drovik

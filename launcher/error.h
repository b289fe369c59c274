#pragma once
// How the launcher carries a failure: a short code word for the program ("disk", "network",
// "untrusted", ...) and a complete sentence for the user. Operations that can fail return a
// record holding one; an empty code means no failure.
#include <string>

namespace launcher {

struct Error {
    std::string code;
    std::string message;

    bool failed() const { return !code.empty(); }
};

}  // namespace launcher

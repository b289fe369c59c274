#pragma once
// A folder of this process's own in the temporary folder, made the temporary folder of the
// process and of the children it starts (TMPDIR): the test programs and the fuzz replays keep
// every file they make there, and remove it at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace drovik::testing {

// <temporary folder>/<name>, made and set as TMPDIR; empty when it cannot be made (the files then
// go to the temporary folder itself).
inline std::filesystem::path takeOwnTempFolder(const std::string& name) {
    std::error_code error;
    const std::filesystem::path own = std::filesystem::temp_directory_path(error) / name;
    if (error || !std::filesystem::create_directories(own, error) || error) return {};
    ::setenv("TMPDIR", own.c_str(), 1);
    return own;
}

}  // namespace drovik::testing

#pragma once
// Tests that show windows, move the pointer, type or change the keyboard layout take this lock
// for the display, so that test processes running side by side do not steal each other's focus
// or input or cover each other's windows. (A child process started by a test that holds the lock
// does not take it again.)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace drovik::runtest {

class DisplayLock {
public:
    DisplayLock() {
        if (std::getenv("DROVIK_WINDOW_TEST_GL33_CHILD") != nullptr ||
            std::getenv("DROVIK_WINDOW_TEST_VULKAN_CHILD") != nullptr)
            return;
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none";
        for (char& c : display)
            if (c == '/' || c == ':') c = '_';
        fd_ = open(("/tmp/drovik-display-test" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~DisplayLock() {
        if (fd_ >= 0) close(fd_);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace drovik::runtest

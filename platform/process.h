#pragma once
// Starting other programs with an argument list. No shell ever sees the arguments.
#include <string>
#include <sys/types.h>
#include <vector>

namespace drovik::platform {

struct StartedProcess {
    pid_t pid = -1;
    std::string error;  // why it could not be started; empty on success
    int errorNumber = 0;  // the system's error number when it could not be started
    bool started() const { return pid > 0; }
};

// Starts `arguments[0]`, looked up in PATH when it holds no "/", with the whole list as its
// arguments, inheriting the environment and the standard streams (no other open file). The caller
// must wait for it.
StartedProcess startProcess(const std::vector<std::string>& arguments);

// Starts the program at the full path `arguments[0]` (no PATH search) with exactly the
// environment `environment` ("NAME=value" entries) in the working folder `folder`, the standard
// streams inherited and every other descriptor closed. The caller must wait for it.
StartedProcess startProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            const std::string& folder);

// Waits for a started process; returns its exit status, 128 + the signal that ended it, or -1.
int waitForExit(pid_t pid);

// Starts the program and lets it run on its own: a background thread collects its exit.
// True when it was started; otherwise `error` (when given) says why.
bool startDetached(const std::vector<std::string>& arguments, std::string* error = nullptr);

// For crash handlers: starts the program `arguments[0]` (a full path; the list ends with a null
// pointer) with the process's environment and no signal blocked, through vfork and execve. It
// allocates nothing and takes no lock, so it may run after the heap was found damaged. The child
// is not waited for. Returns its id, or -1 when it could not be started.
pid_t startFromCrashHandler(const char* const* arguments);

}  // namespace drovik::platform

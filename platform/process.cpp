/*
 * Launches programs and collects their exit status. Both startProcess overloads build
 * null-terminated pointer arrays over the caller's strings and hand them to posix_spawn or
 * posix_spawnp; startDetached builds on the first and leaves the waiting to a thread running
 * waitForExit. startFromCrashHandler stands apart and uses vfork and execve directly, with an
 * argument array prepared by its caller.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace drovik::platform {

StartedProcess startProcess(const std::vector<std::string>& arguments) {
    StartedProcess result;
    if (arguments.empty() || arguments[0].empty()) {
        result.error = "No program was named.";
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The program gets the standard streams and nothing else of ours (log file, sockets).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    // posix_spawnp returns the error number itself and does not report through errno, so strerror
    // gets `rc`.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = "Cannot start " + arguments[0] + ": " + std::strerror(rc) + ".";
        return result;
    }
    result.pid = pid;
    return result;
}

StartedProcess startProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            const std::string& folder) {
    StartedProcess result;
    if (arguments.empty() || arguments[0].empty()) {
        result.error = "No program was named.";
        result.errorNumber = ENOENT;
        return result;
    }
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The later steps run only while `rc` is 0, so the first failure is the one reported. An empty
    // folder keeps the current one.
    int rc = folder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = "Cannot start " + arguments[0] + ": " + std::strerror(rc) + ".";
        result.errorNumber = rc;
        return result;
    }
    result.pid = pid;
    return result;
}

int waitForExit(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // waitpid fails, for instance, when the child was already collected.
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGKILL, signal 9, gives 137, as shells report it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// vfork suspends the parent until the child calls execve or _exit. The child ends with _exit
// because exit would run the parent's exit handlers and flush its buffers in the shared memory.
pid_t startFromCrashHandler(const char* const* arguments) {
    const pid_t pid = ::vfork();
    if (pid == 0) {
        // The child shares the parent's memory until execve: only system calls here.
        sigset_t none;
        // The mask survives execve, and a signal handler usually runs with its own signal blocked,
        // which the new program would inherit.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
        ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execve(arguments[0], const_cast<char* const*>(arguments), environ);
        ::_exit(127);
    }
    return pid;
}

bool startDetached(const std::vector<std::string>& arguments, std::string* error) {
    StartedProcess process = startProcess(arguments);
    if (!process.started()) {
        if (error) *error = process.error;
        return false;
    }
    // Without a wait the ended child would stay a zombie. The pid is captured by value because
    // `process` is gone when this function returns.
    std::thread([pid = process.pid] { waitForExit(pid); }).detach();
    return true;
}

}  // namespace drovik::platform

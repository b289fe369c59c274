#pragma once
// Runs a program (java, for the benchmarks that set our interpreter beside it) with its standard
// output in a temporary file, and gives back what it printed and how long it took.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace drovik::jvm::testing {

struct ProgramRun {
    std::string output;
    double seconds = 0;  // from the start to the end of the process
};

// args[0] is the program's path.
inline ProgramRun runProgram(std::vector<std::string> args) {
    ProgramRun run;
    static int serial = 0;
    std::filesystem::path out = std::filesystem::temp_directory_path() /
                                ("drovik_program_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".txt");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    return run;
}

}  // namespace drovik::jvm::testing

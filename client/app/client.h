#pragma once
#include "client/app/core/command_line.h"

namespace drovik {

struct GameOptions;
struct LoadedLanguage;
class ResourceManager;

// The start-up language task: the table for `options.lang` ("en_us" under it), or English alone
// with the reason when that code cannot be loaded. Throws when English itself cannot be.
LoadedLanguage loadLanguageTask(const GameOptions& options, const ResourceManager& resources);

// One run of the game client. It holds only the parsed command line; everything else a run needs
// lives inside run().
class Client {
public:
    explicit Client(ClientOptions options);

    // Runs the client to its end; the result is the process's exit code.
    int run();

    const ClientOptions& options() const { return options_; }

private:
    ClientOptions options_;
};

}  // namespace drovik

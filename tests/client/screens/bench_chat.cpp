// The chat's costs on a session of the kit's data (goal: a keystroke under 1 ms):
// - a keystroke of the chat line typing commands (each runs the completions, or the parse and the
//   usage lines), over the kit's small command tree and over its large one;
// - ChatLog::addMessage of a 2,000-character message (wrapped at 320 pixels).
//
//   bench_chat
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/screens/chat_screen.h"
#include "client/session/chat_log.h"
#include "client/session/commands/command_tree.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace {

using namespace drovik;

size_t nodesOf(const CommandNode& node) {
    size_t n = 1;
    for (const CommandNode& child : node.children) n += nodesOf(child);
    return n;
}

// Microseconds of each typed character of the lines, each line typed into a fresh chat.
std::vector<double> keystrokes(ScreenNavigator& navigator, ScreenServices& services, const std::vector<std::string>& lines) {
    std::vector<double> us;
    for (int round = 0; round < 5; ++round)
        for (const std::string& line : lines) {
            ChatScreen chat(navigator, services, "/");
            for (char c : line) us.push_back(1000.0 * kit::millis([&] { chat.charTyped(char32_t(c)); }));
        }
    return us;
}

void report(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    std::printf("  %-44s median %7.1f us, p90 %7.1f us, worst %7.1f us over %zu keystrokes\n", what, us[us.size() / 2],
                us[us.size() * 9 / 10], us.back(), us.size());
}

}  // namespace

int main() {
    sessiontest::BenchSession bench("bench-chat", "W", sessiontest::flatWorld(), 2);
    GameSession& session = *bench.session;
    bench.services.session = &session;
    Font font(uitest::fixedFontData(false));
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    session.levelInfo.allowCommands = true;  // every command of the tree is offered

    const std::vector<std::string> lines = {"gamerule spawn_monsters true", "give Player zuriredev:diamond 12",
                                            "teleport Player ~1 ~2 ~3", "fill 0 0 0 10 10 10 zuriredev:stone hollow",
                                            "execute as Player run say hello there", "time set day"};
    std::printf("bench_chat: keystrokes of the chat line (updateSuggestions)\n");
    if (!session.commandTree) {
        std::printf("  no command tree\n");
        return 1;
    }
    std::printf("  the kit's small tree: %zu nodes\n", nodesOf(session.commandTree->root));
    report("small tree", keystrokes(navigator, bench.services, lines));
    std::string error;
    session.commandTree = CommandTree::loadFromText(kit::kitCommandsJson(true), error);
    if (session.commandTree) {
        std::printf("  the kit's large tree: %zu nodes\n", nodesOf(session.commandTree->root));
        report("large tree", keystrokes(navigator, bench.services, lines));
    }

    // A 2,000-character message of words of 1 to 12 letters.
    std::string message;
    for (unsigned i = 0; message.size() < 2000; ++i) message += std::string(1 + (i * 7) % 12, char('a' + i % 26)) + " ";
    message.resize(2000);
    GameOptions options;
    options.chatWidth = 1.0;
    ChatLog log;
    std::vector<double> us;
    for (int i = 0; i < 200; ++i) us.push_back(1000.0 * kit::millis([&] { log.addMessage(message, font, options); }));
    std::sort(us.begin(), us.end());
    ChatLog one;
    one.addMessage(message, font, options);
    std::printf("bench_chat: addMessage of 2,000 characters (%zu lines each): median %.1f us, worst %.1f us\n",
                one.lines.size(), us[us.size() / 2], us.back());
    return 0;
}

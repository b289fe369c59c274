// The game session's chat lines and commands: the road of a line typed in the chat, the local
// command runner with its small /execute subset, the command context of parsing and suggestions,
// and the game mode the commands set.
#include <algorithm>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/resources/language.h"
#include "client/session/command_runner.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// The first character start at or after i, or the end: a position is one when the cut there
// stays there (at most three steps, as no character is longer than four bytes).
size_t utf8Boundary(const std::string& s, size_t i) {
    while (i < s.size() && utf8Cut(s, i) != i) ++i;
    return i;
}

}  // namespace

std::string GameSession::translation(const std::string& key) const {
    return services.language ? services.language->translate(key) : key;
}

void GameSession::loadCommandTree() {
    std::string error;
    commandTree = CommandTree::loadFromGameData(dataDir, error);
    if (!commandTree) log::logMessage("commands: %s (the chat cannot run commands)\n", error.c_str());
}

void GameSession::addChatMessage(const std::string& text) {
    if (chatTrace) chatTrace(text);
    // The log wraps by the HUD's font: a message before the first HUD frame is lost.
    if (hudFont) chatLog.addMessage(text, *hudFont, options());
}

void GameSession::sendChatLine(const std::string& line) {
    if (line.empty()) return;
    chatLog.addSentMessage(line);
    // (The mods are offered a "/" line first once the services hold a mod host.)
    if (line.front() == '/') {
        // The mods' commands first (on a server too); then the world's own or the server's.
        if (runModCommand(line.substr(1))) return;
        if (!isRemote()) runLocalCommand(line.substr(1));
        else if (server) server->sendChatCommand(line.substr(1));
        return;
    }
    if (!isRemote()) addChatMessage("<" + services.playerName + "> " + line);
    else if (server) server->sendChatMessage(line);
}

void GameSession::runLocalCommand(const std::string& line) {
    if (!commandTree) {
        addChatMessage(std::string(kChatRed) + "The game's command list is missing, so Drovik cannot run commands");
        return;
    }
    const CommandContext context = commandContext();
    const ParsedCommand parsed = parseCommand(commandTree->root, context, line);
    if (!parsed.complete) {
        const std::string& error = parsed.error;
        const bool key = error.size() > 7 && error.compare(0, 8, "command.") == 0;
        addChatMessage(std::string(kChatRed) + (key ? translation(error) : error));
        const std::string s = "/" + line;
        // Both cuts move forward to a character start, so that a multi-byte character is never
        // split (at most ten bytes stay before the error; ASCII is cut exactly there).
        const size_t pos = utf8Boundary(s, std::min<size_t>(parsed.errorPos + 1, s.size()));
        const size_t start = utf8Boundary(s, pos > 10 ? pos - 10 : 0);
        std::string where = "\xC2\xA7" "7";
        if (pos > 10) where += "...";
        where.append(s, start, pos - start);
        if (pos < s.size()) {
            where += "\xC2\xA7" "c" "\xC2\xA7" "n";
            where.append(s, pos);
        }
        where += "\xC2\xA7" "c" "\xC2\xA7" "o";
        where += translation("command.context.here");
        addChatMessage(where);
        return;
    }
    if (parsed.spans.front().node->name != "execute") {
        CommandRunner(*this, parsed, line).execute();
        return;
    }
    // The /execute subset: "as" and "at" the local player, then "run" the rest of the line.
    const CommandRunner runner(*this, std::string("execute"));
    for (const CommandSpan& span : parsed.spans) {
        const std::string text = line.substr(span.start, span.end - span.start);
        if (span.node->redirectsToRoot) {
            if (span.end + 1 < line.size())
                runLocalCommand(line.substr(span.end + 1));
            else
                runner.sendError("Drovik can only run /execute as, at and run");
            return;
        }
        if (span.node->isArgument()) {
            if (!runner.targetsPlayer(text, true)) return;
        } else if (text != "execute" && text != "as" && text != "at") {
            runner.sendError("Drovik cannot run /execute " + text + " yet");
            return;
        }
    }
    runner.sendError("Drovik can only run /execute as, at and run");
}

CommandContext GameSession::commandContext() const {
    CommandContext context;
    context.playerName = services.playerName;
    context.allowRestricted = levelInfo.allowCommands;
    context.registryIds = [this](const std::string& registry) -> const std::vector<std::string>& {
        return registryIds(registry);
    };
    return context;
}

const std::vector<std::string>& GameSession::registryIds(const std::string& registry) const {
    if (auto it = registryCache.find(registry); it != registryCache.end()) return it->second;
    std::vector<std::string> ids;
    // The game's own names carry no namespace; the mods' carry theirs ("kitmod:ruby").
    auto namespaced = [](const std::string& name) { return name.find(':') == std::string::npos ? "zuriredev:" + name : name; };
    if (registry == "zuriredev:item") {
        for (const ItemInfo& item : itemRegistry().items)
            if (item.name != "air") ids.push_back(namespaced(item.name));
    } else if (registry == "zuriredev:block") {
        if (blockRegistry)
            for (const BlockType& block : blockRegistry->blocks) ids.push_back(namespaced(block.name));
    } else if (registry == "zuriredev:entity_type") {
        ids = {"zuriredev:falling_block", "zuriredev:item", "zuriredev:tnt"};
    }
    std::sort(ids.begin(), ids.end());
    return registryCache.emplace(registry, std::move(ids)).first->second;
}

}  // namespace drovik

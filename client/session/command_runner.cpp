// The command runner's data, helpers, dispatch table, the commands the dispatcher handles itself
// (defaultgamemode, seed, list, save-all, weather), help and block predicates; entity arguments
// and positions.
#include "client/session/command_runner.h"

#include <cmath>

#include "client/app/core/c_locale.h"
#include "client/app/core/text.h"
#include "client/app/core/translation_format.h"
#include "client/data/block_registry.h"
#include "client/data/block_tags.h"
#include "client/net/text_component.h"
#include "client/resources/language.h"
#include "client/session/commands/command_suggestions.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// atof of a text (the longest numeric prefix, 0 when there is none), in the C locale.
double atofText(std::string_view text) {
    // A view need not end in a zero byte, and atofC reads a C string up to one, so the text is
    // copied first.
    const std::string copy(text);
    return atofC(copy.c_str());
}

}  // namespace

// Walks the spans in line order, so words[0] is normally the command's own literal and its
// sub-words follow. Repeated argument names are kept as separate entries, and the lookups below
// then return the first.
CommandRunner::CommandRunner(GameSession& s, const ParsedCommand& parsed, std::string_view line) : session(s) {
    for (const CommandSpan& span : parsed.spans) {
        // Both ends are held to the line's length: substr throws when its start lies past the end
        // of the text. On a 10-byte line a span from 6 to 14 yields bytes 6 to 9.
        const uint64_t start = std::min<uint64_t>(span.start, line.size());
        const std::string text(line.substr(start, std::min<uint64_t>(span.end, line.size()) - start));
        if (span.node->isArgument())
            options.emplace_back(span.node->name, text);
        else
            words.push_back(text);
    }
    // An alias is resolved here once, so execute compares against the redirect's target name while
    // words[0] keeps what was typed. A parse without spans leaves the name empty, and execute then
    // ends at its unsupported line.
    if (!parsed.spans.empty()) {
        const CommandNode& first = *parsed.spans.front().node;
        name = first.redirect.empty() ? first.name : first.redirect.front();
    }
}

// With nothing in words or options, hasWord answers false and option gives its fallback, whatever
// is asked.
CommandRunner::CommandRunner(GameSession& s, std::string runnerName) : session(s), name(std::move(runnerName)) {}

// ---- helpers ----

std::string CommandRunner::option(std::string_view optionName, std::string_view fallback) const {
    // An absent option and one given with the fallback's text look the same to the caller. Where
    // absence has its own meaning, as in a query, use findOption instead.
    const std::string* text = findOption(optionName);
    return text ? *text : std::string(fallback);
}

// The pointer leads into the options vector: it holds until an entry is added or removed, and it
// is null when the name was not given.
const std::string* CommandRunner::findOption(std::string_view optionName) const {
    for (const auto& [key, text] : options)
        if (key == optionName) return &text;
    return nullptr;
}

// The command's own literal is in the list too, so a search for a sub-word must not use a word
// that can also be the command's name.
bool CommandRunner::hasWord(std::string_view word) const {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

std::string CommandRunner::feedback(const std::string& key, const std::vector<std::string>& args) const {
    // Without a language the key itself serves as the pattern, so a line still reaches the chat.
    const Language* language = session.services.language;
    // The pattern is a pack's and may repeat an argument without end: the text stops where every
    // chat text does.
    return fillPlaceholders(language ? language->translate(key) : key, args, net::kTextMaxBytes);
}

void CommandRunner::chat(const std::string& text) const { session.addChatMessage(text); }

void CommandRunner::sendError(std::string_view text) const {
    std::string line(kChatRed);
    line += text;
    session.addChatMessage(line);
}

void CommandRunner::reportUnsupported(std::string_view what) const {
    std::string text = "Drovik cannot run ";
    text += what;
    text += " yet: it needs ";
    text += "something Drovik does not have";
    sendError(text);
}

bool CommandRunner::blockMatches(Block state, std::string_view predicate) const {
    // Tested before the registry is looked up, so an empty predicate matches even in a session
    // that has no registry.
    if (predicate.empty()) return true;
    const BlockRegistry* registry = session.blockRegistry.get();
    if (!registry) return false;
    // A tag asks the session's block tag tables; a session without them matches no tag.
    if (predicate.front() == '#')
        return session.blockTags && session.blockTags->contains(predicate, registry->stateInfo(state).block);
    // The prefix is stripped from the predicate's name alone; the registry's name is compared as
    // it stands. Without a bracket, substr up to npos takes the whole predicate as the name.
    const size_t bracket = predicate.find('[');
    if (stripZuriredevPrefix(predicate.substr(0, bracket)) != registry->blockOf(state).name) return false;
    if (bracket == std::string_view::npos) return true;
    // Goes through the list piece by piece: "lever[face=wall,powered=true]" compares "face" with
    // "wall", then "powered" with "true", and the first difference answers false. Properties that
    // are not listed are not compared, so a state may differ in those and still match.
    std::string_view properties = predicate.substr(bracket + 1);
    if (!properties.empty() && properties.back() == ']') properties.remove_suffix(1);
    while (true) {
        const size_t comma = properties.find(',');
        const std::string_view piece = properties.substr(0, comma);
        // A piece without "=" is passed over, which is also why the empty list of "stone[]"
        // matches each state of that block.
        if (const size_t equals = piece.find('='); equals != std::string_view::npos)
            if (registry->propertyValue(state, piece.substr(0, equals)) != piece.substr(equals + 1)) return false;
        if (comma == std::string_view::npos) return true;
        properties.remove_prefix(comma + 1);
    }
}

// ---- dispatch ----

void CommandRunner::execute() {
    // The names are compared one after another and each branch returns, so a new command needs its
    // own line above the final reportUnsupported. The checks on targets and positions lie in the
    // handlers; nothing is checked here.
    if (name == "give") return give();
    if (name == "clear") return clear();
    if (name == "kill") return kill();
    if (name == "gamemode") return gamemode();
    if (name == "defaultgamemode") {
        chat(feedback("commands.defaultgamemode.success", {feedback("gameMode." + option("gamemode"))}));
        return;
    }
    if (name == "teleport") return teleport();
    if (name == "setblock") return setblock();
    if (name == "fill") return fill();
    if (name == "gamerule") return gamerule();
    if (name == "experience") return experience();
    if (name == "difficulty") return difficulty();
    if (name == "summon") return summon();
    // Both spawn commands share one handler; the flag decides whether a target is checked and
    // which answer is shown.
    if (name == "setworldspawn") return spawnpoint(true);
    if (name == "spawnpoint") return spawnpoint(false);
    if (name == "help") return help();
    if (name == "item") return item();
    // These five names share a handler that looks at the name again, so a name added here needs
    // its branch there as well.
    if (name == "say" || name == "me" || name == "msg" || name == "tellraw" || name == "teammsg") return message();
    if (name == "seed") {
        // The literals are split because a hex escape takes as many hex digits as follow it:
        // written together, the letter "a" would become part of the escape after \xA7.
        chat(feedback("commands.seed.success", {"[\xC2\xA7" "a" + std::to_string(session.levelInfo.seed) + "\xC2\xA7" "r]"}));
        return;
    }
    if (name == "list") {
        chat(feedback("commands.list.players", {"1", "8", session.services.playerName}));
        return;
    }
    if (name == "save-all") {
        // A failed save has logged its own message; the chat then says so instead of succeeding.
        if (session.saveWorld())
            chat(feedback("commands.save.success"));
        else
            sendError("Drovik could not save the world");
        return;
    }
    if (name == "time") return time();
    if (name == "weather") return weather();
    // Reached by each name without a branch above, the "execute" runner included.
    reportUnsupported("/" + name);
}

void CommandRunner::weather() {
    // words[0] is the command itself, so the sub-word is the second one. Without it the text is
    // empty and the last branch reports the current weather. Rain and thunder set the same flag,
    // so a later report calls both "rain".
    const std::string w = words.size() >= 2 ? words[1] : std::string();
    if (w == "rain" || w == "thunder") {
        session.raining = true;
        chat("It is raining.");
    } else if (w == "clear") {
        session.raining = false;
        chat("The weather is clear.");
    } else {
        chat(std::string("The weather is ") + (session.raining ? "rain" : "clear") + ".");
    }
}

void CommandRunner::help() {
    const CommandTree* tree = session.commandTree.get();
    if (!tree) return;
    const bool allow = session.levelInfo.allowCommands;
    // A restricted node is left out unless the world allows commands. The same test covers the
    // list, the command asked for and its children.
    auto hidden = [&](const CommandNode& node) { return node.restricted && !allow; };
    const std::string* command = findOption("command");
    if (!command) {
        for (const CommandNode& child : tree->root.children)
            if (!hidden(child)) chat(commandUsageLine(tree->root, child, allow));
        return;
    }
    // Just the first word counts: "give targets" looks up "give". When there is no blank, find
    // returns npos and the whole text is taken.
    const std::string word(stripZuriredevPrefix(std::string_view(*command).substr(0, command->find(' '))));
    const CommandNode* found = tree->findPath({word});
    // A hidden command gets the same answer as an unknown one, so the reply does not tell that it
    // exists.
    if (!found || hidden(*found)) {
        sendError(feedback("commands.help.failed"));
        return;
    }
    // An alias has its branches at the node it redirects to, so the children come from there,
    // while the lines below still show the word that was asked for.
    const CommandNode* reached = tree->redirectTarget(*found);
    for (const CommandNode& child : reached->children) {
        if (hidden(child)) continue;
        std::string line = "/" + word + " ";
        // An argument is shown in angle brackets and a literal bare, with dots when more follows:
        // a "targets" argument under "give" that has children reads "/give <targets> ...".
        line += child.isArgument() ? "<" + child.name + ">" : child.name;
        if (!child.children.empty()) line += " ...";
        chat(line);
    }
    chat(commandUsageLine(tree->root, *found, allow));
}

// ---- entities ----

EntitySelector CommandRunner::parseSelector(std::string_view text) {
    EntitySelector selector;
    // Text without "@" is a plain name, the empty text included. It carries no options, so
    // checkSelectorOptions passes it and targetsPlayer compares the name.
    if (text.empty() || text.front() != '@') {
        selector.name = std::string(text);
        return selector;
    }
    // A lone "@" counts as "@s".
    selector.kind = text.size() >= 2 ? text[1] : 's';
    // At most three characters leave no room for an option, so "@e[" is read like "@e".
    if (text.size() <= 3 || text[2] != '[') return selector;
    // Skips the kind and the opening bracket and drops the last character as the closing one:
    // "@e[limit=1]" has 11 characters, so 7 are taken from index 3, giving "limit=1".
    const std::string_view inner = text.substr(3, text.size() - 4);
    auto take = [&](std::string_view piece) {
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        // Empty pieces are ignored, so "[]" and a trailing comma add no option and no error.
        if (piece.empty()) return;
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            // The error is recorded and the remaining pieces are still read; checkSelectorOptions
            // turns it into a chat line later, since this static method has no session to write
            // to.
            selector.error = "Expected value for option '" + std::string(piece) + "'";
            return;
        }
        selector.options[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
    };
    // Commas split only outside brackets (a running depth over "[{" and "]}").
    int64_t depth = 0;
    // In "type=item,nbt={a:1,b:2}" the first comma splits at depth 0, while the second lies at
    // depth 1 and stays inside the nbt value.
    size_t start = 0;
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            take(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece has no comma behind it, so it is taken after the loop.
    take(inner.substr(start));
    return selector;
}

bool CommandRunner::checkSelectorOptions(const EntitySelector& selector) const {
    // The map runs in byte order of the keys, so of several unknown options the first in that
    // order is reported, not the first typed. An unknown option is reported ahead of a parse
    // error, and one call shows at most one line.
    for (const auto& [key, value] : selector.options) {
        if (key != "distance" && key != "limit" && key != "type") {
            sendError("Drovik does not know the selector option '" + key + "' yet");
            return false;
        }
    }
    if (!selector.error.empty()) {
        sendError(selector.error);
        return false;
    }
    return true;
}

bool CommandRunner::matchesType(const EntitySelector& selector, std::string_view type) {
    auto it = selector.options.find("type");
    // No type option means no restriction.
    if (it == selector.options.end()) return true;
    std::string_view value = it->second;
    const bool negated = !value.empty() && value.front() == '!';
    if (negated) value.remove_prefix(1);
    // The inequality flips the result for a negated value: "!item" against "tnt" compares false,
    // and false != true gives a match; against "item" it gives none.
    return (stripZuriredevPrefix(value) == type) != negated;
}

bool CommandRunner::matchesDistance(const EntitySelector& selector, double x, double y, double z) const {
    auto it = selector.options.find("distance");
    if (it == selector.options.end()) return true;
    const Vec3d& p = session.player.position;
    const double d = std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z));
    const std::string_view value = it->second;
    const size_t dots = value.find("..");
    if (dots == std::string_view::npos) {
        // One value v admits [v - 0.5, v + 0.5): the distance rounds to it, halves upwards.
        const double v = atofText(value);
        return d >= v - 0.5 && d < v + 0.5;
    }
    // Both ends belong to the range and an empty end is open: "3..5" takes 3 up to 5, "3.." has no
    // upper end, "..5" no lower one, and ".." takes any distance.
    const std::string_view low = value.substr(0, dots);
    const std::string_view high = value.substr(dots + 2);
    if (!low.empty() && d < atofText(low)) return false;
    if (!high.empty()) return d <= atofText(high);
    return true;
}

bool CommandRunner::targetsPlayer(std::string_view text, bool report) const {
    const EntitySelector selector = parseSelector(text);
    // An option error shows its line even when report is false, so a caller that wants it shown
    // once checks the options itself beforehand, as kill does.
    if (!checkSelectorOptions(selector)) return false;
    bool result;
    // Names are compared without regard to case. An empty text has an empty name and so does not
    // match a player who has one.
    if (selector.kind == 'N') {
        result = toLower(session.services.playerName) == toLower(selector.name);
    } else {
        // The distance is measured from the player to itself and is 0: "distance=..5" includes the
        // player, "distance=3" does not, since 0 is below 2.5. The limit option is not looked at
        // here.
        const Vec3d& p = session.player.position;
        result = matchesType(selector, "player") && matchesDistance(selector, p.x, p.y, p.z);
    }
    if (!result && report) sendError(feedback("argument.entity.notfound.player"));
    return result;
}

// ---- positions ----

CommandPosition CommandRunner::parsePosition(std::string_view text, bool block) const {
    CommandPosition position;
    std::string_view parts[3];
    size_t count = 0;
    while (true) {
        const size_t blank = text.find(' ');
        // Tested before the store below, so a fourth word cannot be written past the end of parts.
        // A wrong number of words gives ok = false without a chat line.
        if (count == 3) return position;  // more than three words
        parts[count++] = text.substr(0, blank);
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    if (count != 3) return position;
    const Vec3d& p = session.player.position;
    double base[3] = {p.x, p.y, p.z};
    // The player's position is floored before the offset is added. From x = 10.7, "~0.5" gives 10
    // + 0.5 and then block 10; without this step it would be 11.2 and block 11.
    if (block)
        for (double& b : base) b = std::floor(b);
    double result[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::string_view word = parts[axis];
        if (!word.empty() && word.front() == '^') {
            sendError("Drovik does not know local coordinates (^) yet");
            return position;
        }
        if (!word.empty() && word.front() == '~') {
            result[axis] = base[axis] + atofText(word.substr(1));
        } else {
            result[axis] = atofText(word);
            // A whole number names a block for entities, and the half moves the point to its
            // middle: "10" becomes 10.5, "10.0" stays at 10, and y is left alone.
            if (!block && axis != 1 && word.find('.') == std::string_view::npos) result[axis] += 0.5;
        }
    }
    // Floored rather than cut towards zero, so -0.5 lies in block -1 and not in block 0.
    if (block)
        for (double& r : result) r = std::floor(r);
    position.x = result[0];
    position.y = result[1];
    position.z = result[2];
    // Set as the last step: each early return above leaves ok false and the point at 0, 0, 0.
    position.ok = true;
    return position;
}

}  // namespace drovik

/*
 * Searches the command tree depth first for a path that uses up the whole line. parseCommand hands
 * a non-empty line to a CommandParser, whose matchChildren calls itself for the text after a
 * matched part; working_ holds the path being tried, best_ the result to return. A complete parse
 * overwrites best_ and ends the search, while failures go through recordFailure, which keeps the
 * furthest one. A failed visit is noted in memo_ so that another path to the same place need not
 * repeat it.
 */
#include "client/session/commands/command_parser.h"

#include "client/session/commands/argument_types.h"
#include "client/session/commands/command_search.h"

namespace drovik {

namespace {

// Whether the literal `name` stands at `position`, followed by a blank or the line's end.
bool literalAt(std::string_view line, uint64_t position, const std::string& name) {
    // Needs position <= line.size(), as the unsigned subtraction would wrap otherwise.
    if (line.size() - position < name.size() || line.compare(position, name.size(), name) != 0) return false;
    const uint64_t end = position + name.size();
    return end == line.size() || line[end] == ' ';
}

// The working state of one parseCommand call.
class CommandParser {
public:
    CommandParser(const CommandNode& root, const CommandContext& context, std::string_view line)
        : root_(root), context_(context), line_(line) {}

    // Good for one call: best_ is moved out and the search state is not reset.
    ParsedCommand run() {
        matchChildren(root_, 0, 0);
        if (!recorded_) {
            // Only the depth limit keeps anything from being recorded.
            best_ = {};
            best_.node = &root_;
            best_.error = kUnknownCommandError;
        }
        return std::move(best_);
    }

private:
    // Whether a complete parse continues from `node` at `position`.
    bool matchChildren(const CommandNode& node, uint64_t position, int depth) {
        // Depth counts the nodes already matched, so calls at 0 to 64 can each match one more, 65
        // in all. A call cut off here records no failure.
        if (depth >= kMaxCommandDepth) return false;
        if (memo_.covered(&node, position, depth)) return false;
        const std::vector<CommandNode>& children = continuationChildren(root_, node);
        // May view argumentMessage, which is why that string is filled at most once, under
        // haveMessage, and lives as long as this call.
        std::string_view message;  // the first argument message at this position
        bool haveMessage = false;
        std::string argumentMessage;
        bool matched = false;
        // Literals (every node that is not an argument) first, then the arguments, each group in
        // tree order.
        for (int pass = 0; pass < 2; ++pass) {
            for (const CommandNode& child : children) {
                if (child.isArgument() != (pass == 1) || !isVisibleChild(child, context_.allowRestricted)) continue;
                uint64_t end;
                if (child.isArgument()) {
                    ArgumentResult read = parseArgument(child, line_, position, context_);
                    if (read.ok && (read.end == line_.size() || line_[read.end] == ' ')) {
                        end = read.end;
                    } else {
                        // An incomplete argument leaves no message, so a later sibling may still
                        // supply one; failing that, the generic unknown argument error is used
                        // below the root.
                        if (!haveMessage && read.ok) {
                            message = kTrailingDataError;
                            haveMessage = true;
                        } else if (!haveMessage && !read.incomplete) {
                            argumentMessage = std::move(read.error);
                            message = argumentMessage;
                            haveMessage = true;
                        }
                        continue;
                    }
                } else {
                    if (!literalAt(line_, position, child.name)) continue;
                    end = position + child.name.size();
                }
                // Pushed before any recording, so that the recorded spans include this match.
                working_.push_back({position, end, &child});
                if (end == line_.size()) {
                    if (child.executable) {
                        best_.spans = working_;
                        best_.node = &child;
                        best_.end = line_.size();
                        best_.complete = true;
                        best_.error.clear();
                        best_.errorPos = 0;
                        recorded_ = true;
                        return true;
                    }
                    recordFailure(line_.size(), kUnknownCommandError);
                } else if (end + 1 >= line_.size()) {
                    // The line ends with the one blank after the match.
                    recordFailure(end, kUnknownCommandError);
                } else if (matchChildren(child, end + 1, depth + 1)) {
                    return true;
                }
                working_.pop_back();
                // Set even when the search below failed, since a failure there lies further right
                // than one at this position.
                matched = true;
            }
        }
        if (!matched)
            recordFailure(position, &node == &root_ ? std::string_view(kUnknownCommandError)
                                    : haveMessage ? message
                                                  : std::string_view(kUnknownArgumentError));
        // Noted only once the visit has failed. Positions grow with every step down, so a visit
        // cannot meet its own pair before this.
        memo_.note(&node, position, depth);
        return false;
    }

    // The first failure found at the furthest position wins.
    void recordFailure(uint64_t position, std::string_view error) {
        // With a failure at 5 recorded, another at 5 is dropped and one at 8 replaces it.
        if (recorded_ && best_.errorPos >= position) return;
        best_.spans = working_;
        best_.node = working_.empty() ? &root_ : working_.back().node;
        best_.end = position;
        best_.complete = false;
        best_.error = error;
        best_.errorPos = position;
        recorded_ = true;
    }

    const CommandNode& root_;
    const CommandContext& context_;
    std::string_view line_;
    std::vector<CommandSpan> working_;
    ParsedCommand best_;
    bool recorded_ = false;
    commands_detail::VisitMemo memo_;
};

}  // namespace

ParsedCommand parseCommand(const CommandNode& root, const CommandContext& context, std::string_view line) {
    if (line.empty()) {
        ParsedCommand empty;
        empty.node = &root;
        empty.error = kUnknownCommandError;
        return empty;
    }
    return CommandParser(root, context, line).run();
}

}  // namespace drovik

/*
 * Works out what could be typed at the end of a command line and describes it as usage texts or as
 * plain values. CompletionWalk follows every path that fits the words before the last blank and
 * collects points, which all lie just past that blank. commandSuggestions and argumentSuggestions
 * both run the walk, expand its points through forEachCandidate and filter by the lower-cased text
 * from the point to the line's end. commandUsage builds its text by recursion over the children,
 * independently of the walk.
 */
#include "client/session/commands/command_suggestions.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>

#include "client/session/commands/argument_types.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_search.h"

namespace drovik {

namespace {

// tolower in the "C" locale: only A to Z change.
char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only ASCII letters change, so UTF-8 sequences stay whole and the length stays the same.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerByte(c);
    return out;
}

// Whether the lower-cased `text` holds `prefix` (already lower-cased) at `at`.
bool lowerMatchAt(std::string_view text, size_t at, std::string_view prefix) {
    // Needs at <= text.size(), or the unsigned subtraction wraps. An empty prefix matches at any
    // such offset.
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerByte(text[at + i]) != prefix[i]) return false;
    return true;
}

// Whether `prefix` begins the lower-cased value or one of its segments (after ".", "/", ":", "_").
bool segmentMatch(std::string_view value, std::string_view prefix) {
    // With "zuriredev:stone_slab", the prefix "slab" matches at 16, after the "_" at 15, and
    // "stone_s" matches at 10, after the ":". "lab" is never tried at 17, because the byte before
    // it is no separator.
    for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) {
            const char c = value[i - 1];
            if (c != '.' && c != '/' && c != ':' && c != '_') continue;
        }
        if (lowerMatchAt(value, i, prefix)) return true;
    }
    // Reached with an empty prefix only when the value is empty too; otherwise the loop has
    // already matched at 0.
    return prefix.empty();
}

// The completion walk (see completionPoints).
class CompletionWalk {
public:
    CompletionWalk(const CommandNode& root, const CommandContext& context, std::string_view line)
        : root_(root), context_(context), line_(line) {
        // In "tp 1 2" the last blank is at 4, which gives 5. After a trailing blank this is the
        // line's length, so the prefix to complete is empty.
        const size_t lastBlank = line.rfind(' ');
        afterLastBlank_ = lastBlank == std::string_view::npos ? 0 : lastBlank + 1;
    }

    std::vector<CompletionPoint> run() {
        walk(root_, 0, 0);
        return std::move(points_);
    }

private:
    void walk(const CommandNode& node, uint64_t position, int depth) {
        if (depth >= kMaxCommandDepth || memo_.covered(&node, position, depth)) return;
        // Noted on entry, as the walk collects points instead of reporting success. A later visit
        // with a smaller depth walks the pair again, since it may reach further down; seen_ then
        // drops the points found twice.
        memo_.note(&node, position, depth);
        // No blank follows, so the user is still typing this word and it is not matched here: any
        // child of the node may complete it. A position equal to the line's length is the empty
        // word after a trailing blank.
        if (position >= line_.size() || line_.find(' ', position) == std::string_view::npos) {
            add(&node, position, nullptr);  // the last word
            return;
        }
        for (const CommandNode& child : continuationChildren(root_, node)) {
            if (!isVisibleChild(child, context_.allowRestricted)) continue;
            if (child.isArgument()) {
                // An argument may contain blanks. For "tp 1 2" with a three-coordinate argument
                // read from 3, the line ends too early, so the point goes to 5 with that argument
                // as its sole candidate, and only the coordinate being typed gets replaced. An
                // argument that reads whole up to the line's end adds no point.
                const ArgumentResult read = parseArgument(child, line_, position, context_);
                if (read.ok && read.end < line_.size() && line_[read.end] == ' ')
                    walk(child, read.end + 1, depth + 1);
                else if (read.incomplete)
                    add(&node, afterLastBlank_, &child);
            } else {
                const uint64_t end = position + child.name.size();
                // The length check must come before the indexing. Case counts here, unlike in the
                // prefix filters: "GI" still offers "give", but "GIVE " leads nowhere.
                if (end < line_.size() && line_[end] == ' ' && line_.compare(position, child.name.size(), child.name) == 0)
                    walk(child, end + 1, depth + 1);
            }
        }
    }

    void add(const CommandNode* node, uint64_t position, const CommandNode* argument) {
        // The set only filters. points_ keeps the order of discovery, so the results do not depend
        // on the pointer order inside the set.
        if (seen_.emplace(node, position, argument).second) points_.push_back({node, position, argument});
    }

    const CommandNode& root_;
    const CommandContext& context_;
    std::string_view line_;
    uint64_t afterLastBlank_ = 0;
    std::vector<CompletionPoint> points_;
    std::set<std::tuple<const CommandNode*, uint64_t, const CommandNode*>> seen_;
    commands_detail::VisitMemo memo_;
};

// The nodes that may complete at a point: its argument alone, else the visible children.
template <class F>
void forEachCandidate(const CommandNode& root, const CompletionPoint& point, bool allowRestricted, F&& f) {
    // Needs no visibility check: the walk skips hidden children before it reads an argument.
    if (point.argument) {
        f(*point.argument);
        return;
    }
    for (const CommandNode& child : continuationChildren(root, *point.node))
        if (isVisibleChild(child, allowRestricted)) f(child);
}

// Serves two purposes: it sends the resource parsers to their registry in forEachValue, and it
// makes argumentSuggestions match by segment instead of only from the start.
bool isRegistryType(const std::string& parser) {
    return parser == "zuriredev:item_stack" || parser == "zuriredev:block_state" || parser == "zuriredev:block_predicate" ||
           parser == "zuriredev:resource" || parser == "zuriredev:resource_key" || parser == "zuriredev:resource_or_tag" ||
           parser == "zuriredev:resource_or_tag_key";
}

// Calls f with every value of an argument node (before matching).
template <class F>
void forEachValue(const CommandNode& node, const CommandContext& context, F&& f) {
    const std::string& id = node.parser;
    auto registry = [&](const std::string& name) {
        if (!context.registryIds || name.empty()) return;
        for (const std::string& value : context.registryIds(name)) f(std::string_view(value));
    };
    if (id == "brigadier:bool") {
        for (const char* v : {"false", "true"}) f(std::string_view(v));
    } else if (id == "zuriredev:gamemode") {
        for (const char* v : {"adventure", "creative", "spectator", "survival"}) f(std::string_view(v));
    } else if (id == "zuriredev:entity" || id == "zuriredev:game_profile") {
        for (const char* v : {"@a", "@p", "@r", "@s"}) f(std::string_view(v));
        // An entity argument limited to players does not offer the selectors "@e" and "@n".
        if (id == "zuriredev:entity" && node.property("type", "") != "players")
            for (const char* v : {"@e", "@n"}) f(std::string_view(v));
        if (!context.playerName.empty()) f(std::string_view(context.playerName));
    } else if (id == "zuriredev:item_stack") {
        registry("zuriredev:item");
    } else if (id == "zuriredev:block_state" || id == "zuriredev:block_predicate") {
        registry("zuriredev:block");
    } else if (isRegistryType(id)) {
        // The node itself names its registry; without that property it offers no values.
        if (const std::string* name = node.findProperty("registry")) registry(*name);
    } else if (id == "zuriredev:block_pos" || id == "zuriredev:vec3" || id == "zuriredev:column_pos" ||
               id == "zuriredev:vec2" || id == "zuriredev:rotation") {
        for (const char* v : {"~", "^"}) f(std::string_view(v));
    }
}

}  // namespace

std::vector<CompletionPoint> completionPoints(const CommandNode& root, const CommandContext& context, std::string_view line) {
    return CompletionWalk(root, context, line).run();
}

std::vector<std::string> commandSuggestions(const CommandNode& root, const CommandContext& context, std::string_view line) {
    std::vector<std::string> lines;
    std::unordered_set<std::string> seen;
    for (const CompletionPoint& point : completionPoints(root, context, line)) {
        const std::string prefix = lowered(line.substr(point.position));
        forEachCandidate(root, point, context.allowRestricted, [&](const CommandNode& candidate) {
            std::string text;
            if (candidate.isArgument()) {
                text = "<" + candidate.name + ">";
            } else {
                // Only literals are filtered by the typed text. An argument is listed whatever was
                // typed, as its label is a placeholder and not a value.
                if (!lowerMatchAt(candidate.name, 0, prefix)) return;
                text = candidate.name;
            }
            if (std::string usage = commandUsage(root, candidate, context.allowRestricted); !usage.empty()) {
                text += ' ';
                text += usage;
            }
            // Compares the whole text with its usage, so equal names with different usages both
            // stay.
            if (seen.insert(text).second) lines.push_back(std::move(text));
        });
    }
    return lines;
}

Completions argumentSuggestions(const CommandNode& root, const CommandContext& context, std::string_view line) {
    Completions out;
    // Stays at the line's end when there is no point, so nothing typed would be replaced.
    out.replaceFrom = line.size();
    // Views of the tree's names, the context's lists and the fixed values, all of which outlive
    // the call; only the candidates kept are copied.
    std::vector<std::string_view> found;
    auto take = [&](std::string_view value) { found.push_back(value); };
    for (const CompletionPoint& point : completionPoints(root, context, line)) {
        const std::string prefix = lowered(line.substr(point.position));
        // The first point settles both fields, because the points of one walk share their
        // position.
        if (!out.node || point.position < out.replaceFrom) {
            out.replaceFrom = point.position;
            out.node = point.node;
        }
        forEachCandidate(root, point, context.allowRestricted, [&](const CommandNode& candidate) {
            if (!candidate.isArgument()) {
                if (lowerMatchAt(candidate.name, 0, prefix)) take(candidate.name);
                return;
            }
            const bool segments = isRegistryType(candidate.parser);
            forEachValue(candidate, context, [&](std::string_view value) {
                if (segments ? segmentMatch(value, prefix) : lowerMatchAt(value, 0, prefix)) take(value);
            });
        });
    }
    // By lower-cased bytes (a prefix first), ties by the bytes themselves, so that equal texts
    // end up next to each other.
    std::sort(found.begin(), found.end(), [](std::string_view a, std::string_view b) {
        // Equal bytes lower-case equally: only from the first difference on is lowering needed
        // (the ids of one registry share long prefixes).
        const size_t n = std::min(a.size(), b.size());
        const size_t same = size_t(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
        for (size_t i = same; i < n; ++i) {
            // Compared as unsigned, so that bytes from 0x80 up sort after ASCII even where char is
            // signed.
            const unsigned char la = static_cast<unsigned char>(lowerByte(a[i]));
            const unsigned char lb = static_cast<unsigned char>(lowerByte(b[i]));
            if (la != lb) return la < lb;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        // "Apple" and "apple" tie up to here, and "Apple" comes first because "A" is the smaller
        // byte.
        return a < b;
    });
    // Removes only neighbours, so it relies on the sort above. Values offered by several
    // candidates collapse into one.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.candidates.assign(found.begin(), found.end());
    return out;
}

// A redirect is named but not followed, so a redirect back to the root or to an ancestor cannot
// make the recursion endless.
std::string commandUsage(const CommandNode& root, const CommandNode& node, bool allowRestricted) {
    if (node.redirectsToRoot) return "<command>";
    if (!node.redirect.empty()) return "-> " + node.redirect.back();
    std::vector<std::string> labels;
    for (const CommandNode& child : continuationChildren(root, node)) {
        if (!isVisibleChild(child, allowRestricted)) continue;
        std::string label = child.isArgument() ? "<" + child.name + ">" : child.name;
        if (std::string usage = commandUsage(root, child, allowRestricted); !usage.empty()) {
            label += ' ';
            label += usage;
        }
        labels.push_back(std::move(label));
    }
    // A node with no visible children has no usage, and callers then add no blank after its name.
    if (labels.empty()) return {};
    std::string text;
    if (labels.size() == 1) {
        text = std::move(labels.front());
    } else {
        text = "(";
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i) text += '|';
            text += labels[i];
        }
        text += ')';
    }
    // Brackets mark a rest that may be left out, since the node runs by itself. An executable node
    // with the children "query" and "add", the latter taking <n>, gives "[(query|add <n>)]"; with
    // "query" alone it gives "[query]".
    return node.executable ? "[" + text + "]" : text;
}

std::string commandUsageLine(const CommandNode& root, const CommandNode& node, bool allowRestricted) {
    std::string line = "/" + node.name;
    if (std::string usage = commandUsage(root, node, allowRestricted); !usage.empty()) {
        line += ' ';
        line += usage;
    }
    return line;
}

}  // namespace drovik

/*
 * Rebuilds the typed line with its own bytes in their order and slips formatting codes in between.
 * The parse supplies the spans in line order, the cursor p copies the bytes between and inside
 * them, and whatever follows the last span is split at the parse's error position into a plain and
 * a red part.
 */
#include "client/session/commands/command_highlight.h"

#include <algorithm>

#include "client/session/commands/command_parser.h"

namespace drovik {

namespace {

constexpr std::string_view kSection = "\xC2\xA7";  // U+00A7 in UTF-8
constexpr std::string_view kArgumentColours = "bead6";

}  // namespace

std::string highlightCommand(const CommandTree* tree, const CommandContext& context, std::string_view text) {
    if (!tree || text.empty() || text.front() != '/') return std::string(text);
    const std::string_view line = text.substr(1);
    const ParsedCommand parsed = parseCommand(tree->root, context, line);
    std::string out = "/";
    // An argument adds six bytes (two codes of three), so 8 per span covers it, and the 4 cover
    // the three of the red code.
    out.reserve(text.size() + 8 * parsed.spans.size() + 4);
    uint64_t p = 0;
    size_t argument = 0;
    for (const CommandSpan& span : parsed.spans) {
        if (p < span.start) out.append(line.substr(p, span.start - p));
        const std::string_view bytes = line.substr(span.start, span.end - span.start);
        if (span.node->isArgument()) {
            out += kSection;
            out += kArgumentColours[argument++ % kArgumentColours.size()];
            out += bytes;
            out += kSection;
            out += 'r';
        } else {
            out += bytes;
        }
        p = span.end;
    }
    if (p >= line.size()) return out;
    if (parsed.complete) {
        out.append(line.substr(p));
        return out;
    }
    // For "foo bar" failing at 4, the blank at 3 is copied plain and "bar" turns red.
    const uint64_t failure = std::min<uint64_t>(parsed.end, line.size());
    if (failure > p) {
        out.append(line.substr(p, failure - p));
        p = failure;
    }
    if (p < line.size()) {
        out += kSection;
        out += 'c';
        out.append(line.substr(p));
    }
    return out;
}

}  // namespace drovik

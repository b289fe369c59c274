// Command lines through the parser, both suggestion calls and the highlighting, over the kit's
// small and large trees. The first byte chooses the tree, whether restricted commands are
// allowed and whether there is a registry lookup; the rest is the line.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "client/session/commands/command_highlight.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_suggestions.h"
#include "tests/client/session/commands/commands_test_support.h"

namespace {

using namespace drovik;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lower(c);
    return out;
}

// The highlighted text without the codes it inserted; the line holds no section sign of its own
// (its 0xA7 bytes were replaced), so every C2 A7 and the byte after it came from the highlighting.
std::string withoutCodes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xC2\xA7") == 0 && i + 2 < text.size()) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const CommandTree& tree = drovik::testing::kitCommandTree(mode & 1);
    CommandContext context = drovik::testing::testContext(mode & 2);
    if (mode & 4) context.registryIds = nullptr;
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);

    const ParsedCommand parsed = parseCommand(tree.root, context, line);
    check(parsed.node != nullptr);
    check(parsed.end <= line.size() && parsed.errorPos <= line.size());
    check(parsed.complete ? parsed.error.empty() && parsed.end == line.size() && parsed.errorPos == 0
                          : !parsed.error.empty() && parsed.end == parsed.errorPos);
    uint64_t previous = 0;
    for (const CommandSpan& span : parsed.spans) {
        check(span.node != nullptr && previous <= span.start && span.start <= span.end && span.end <= line.size());
        previous = span.end;
    }
    check(parsed.spans.size() <= size_t(kMaxCommandDepth));

    std::set<std::tuple<const CommandNode*, uint64_t, const CommandNode*>> seen;
    for (const CompletionPoint& point : completionPoints(tree.root, context, line)) {
        check(point.node != nullptr && point.position <= line.size());
        check(seen.emplace(point.node, point.position, point.argument).second);
    }

    const Completions completions = argumentSuggestions(tree.root, context, line);
    check(completions.replaceFrom <= line.size());
    for (size_t i = 1; i < completions.candidates.size(); ++i) {
        const std::string& a = completions.candidates[i - 1];
        const std::string& b = completions.candidates[i];
        const std::string la = lowered(a), lb = lowered(b);
        check(la < lb || (la == lb && a < b));
    }

    const std::vector<std::string> usage = commandSuggestions(tree.root, context, line);
    check(std::set<std::string>(usage.begin(), usage.end()).size() == usage.size());

    std::string plain = line;
    for (char& c : plain)
        if (c == '\xA7') c = '?';
    const std::string highlighted = highlightCommand(&tree, context, "/" + plain);
    check(withoutCodes(highlighted) == "/" + plain);
    return 0;
}

// Text components from the network: NBT components built here, a fake translator, JSON plain
// text, and the growth limit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "client/net/reader.h"
#include "client/net/text_component.h"

namespace drovik::net {
namespace {

// Builds text components as NBT tags, network bytes and JSON, and checks the styled spans or plain
// string made of them. The small builders nest into a component tree, textSpansOfNbt flattens it,
// and expectSpans compares the result span by span. The translation lookup is shared by the whole
// process: a Translator puts it in place and clears it again, and tests without one see every key
// used as its own pattern. The table-driven tests pin down styles and patterns, the others the
// limits on depth and size.
NbtTag str(std::string s) { return NbtTag(std::move(s)); }
NbtTag byteTag(int v) { return NbtTag(NbtType::Byte, v); }
NbtTag list(std::vector<NbtTag> items) { return NbtTag(std::move(items)); }
// Taking the entries by value lets each tag be moved into the compound, so a deep subtree is not
// copied once more here.
NbtTag compound(std::vector<std::pair<std::string, NbtTag>> entries) {
    NbtTag t = NbtTag::compound();
    for (auto& [name, value] : entries) t.put(name, std::move(value));
    return t;
}

// Installs a translator for the test's lifetime.
class Translator {
public:
    // The lambda owns the table, so the lookup does not depend on the constructor's argument. A
    // key not in the table comes back unchanged, and the fallback cases rely on that to stand for
    // a missing translation.
    explicit Translator(std::map<std::string, std::string> table) {
        setTranslator([table = std::move(table)](const std::string& key) {
            auto it = table.find(key);
            return it == table.end() ? key : it->second;
        });
    }
    // This clears the lookup and does not restore an earlier one, so the lifetimes of two
    // Translators must not overlap.
    ~Translator() { setTranslator({}); }
};

// The defaults let a case name only what differs: {"a"} expects a span with neither colour nor
// bold.
struct Span {
    std::string text;
    uint32_t rgb = 0;
    bool hasColour = false;
    bool bold = false;
};

// ASSERT_EQ leaves only this function, so a wrong count never indexes past the shorter list and
// the caller still goes on to its next case.
void expectSpans(const std::vector<TextSpan>& got, const std::vector<Span>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].hasColour, want[i].hasColour) << i;
        // The colour value counts only where a colour is expected; an uncoloured span may hold any
        // rgb.
        if (want[i].hasColour) EXPECT_EQ(got[i].rgb, want[i].rgb) << i;
        EXPECT_EQ(got[i].bold, want[i].bold) << i;
    }
}

TEST(NetText, ComponentCases) {
    Translator translator({{"greet", "Hello %s and %s"}, {"swap", "%2$s-%1$s"}, {"known", "Known"}, {"pct", "100%% %q"}});
    struct Case {
        const char* name;
        NbtTag tag;
        std::vector<Span> spans;
    };
    std::vector<Case> cases;
    cases.push_back({"text and red", compound({{"text", str("hi")}, {"color", str("red")}}), {{"hi", 0xFF5555, true}}});
    cases.push_back({"hex colour", compound({{"text", str("a")}, {"color", str("#12ab9F")}}), {{"a", 0x12AB9F, true}}});
    cases.push_back({"five digits", compound({{"text", str("a")}, {"color", str("#12345")}}), {{"a"}}});
    cases.push_back({"unknown name", compound({{"text", str("a")}, {"color", str("pink")}}), {{"a"}}});
    // Six characters after the # are enough to set a colour, whose value comes from the hex digits
    // before the first bad character. "#zzzzzz" has none and gives 0 with hasColour still true,
    // while "#1fzzzz" gives 0x1F.
    cases.push_back({"non-hex digits", compound({{"text", str("a")}, {"color", str("#zzzzzz")}}), {{"a", 0, true}}});
    cases.push_back({"hex prefix", compound({{"text", str("a")}, {"color", str("#1fzzzz")}}), {{"a", 0x1F, true}}});
    cases.push_back({"bold byte", compound({{"text", str("b")}, {"bold", byteTag(1)}}), {{"b", 0, false, true}}});
    cases.push_back({"bold int", compound({{"text", str("b")}, {"bold", NbtTag(NbtType::Int, 2)}}), {{"b", 0, false, true}}});
    // Numbers of other types can switch bold on, as the Int 2 above does, but a string does not,
    // even "true".
    cases.push_back({"bold string", compound({{"text", str("b")}, {"bold", str("true")}}), {{"b"}}});
    cases.push_back({"extra strings",
                     compound({{"text", str("a")}, {"color", str("gold")}, {"extra", list({str("b"), str("c")})}}),
                     {{"a", 0xFFAA00, true}, {"b", 0xFFAA00, true}, {"c", 0xFFAA00, true}}});
    // A child inherits its parent's style, and an explicit 0 must switch the inherited bold off
    // again instead of counting as unset.
    cases.push_back({"child overrides",
                     compound({{"text", str("a")},
                               {"bold", byteTag(1)},
                               {"extra", list({compound({{"text", str("b")}, {"bold", byteTag(0)}, {"color", str("blue")}})})}}),
                     {{"a", 0, false, true}, {"b", 0x5555FF, true, false}}});
    cases.push_back({"fallback used", compound({{"translate", str("missing.key")}, {"fallback", str("Fall")}}), {{"Fall"}}});
    cases.push_back({"fallback ignored", compound({{"translate", str("known")}, {"fallback", str("Fall")}}), {{"Known"}}});
    cases.push_back({"untranslated key", compound({{"translate", str("missing.key")}}), {{"missing.key"}}});
    cases.push_back({"numbered swap",
                     compound({{"translate", str("swap")}, {"with", list({str("one"), str("two")})}}),
                     {{"two-one"}}});
    // A placeholder without an argument becomes empty text, and the pattern around it stays,
    // trailing space included.
    cases.push_back({"too few arguments",
                     compound({{"translate", str("greet")}, {"with", list({str("Ann")})}}),
                     {{"Hello Ann and "}}});
    cases.push_back({"percent signs", compound({{"translate", str("pct")}}), {{"100% %q"}}});
    // Arguments are flattened to plain text before they go into the pattern: the red of X is lost,
    // Y and its extra Z join to "YZ", and the whole sentence is one span in the green of its host.
    cases.push_back({"styled arguments give only text",
                     compound({{"translate", str("greet")},
                               {"color", str("green")},
                               {"with", list({compound({{"text", str("X")}, {"color", str("red")}}),
                                              compound({{"text", str("Y")}, {"extra", list({str("Z")})}})})}}),
                     {{"Hello X and YZ", 0x55FF55, true}}});
    // A "with" that is no list counts as no arguments, so both placeholders vanish and two spaces
    // meet after "Hello".
    cases.push_back({"with not a list", compound({{"translate", str("greet")}, {"with", str("x")}}), {{"Hello  and "}}});
    cases.push_back({"no text of its own",
                     compound({{"color", str("aqua")}, {"extra", list({str("e")})}}),
                     {{"e", 0x55FFFF, true}}});
    cases.push_back({"empty text dropped", compound({{"text", str("")}, {"extra", list({str("x")})}}), {{"x"}}});
    cases.push_back({"a bare string", str("plain"), {{"plain"}}});
    cases.push_back({"a list", list({str("a"), compound({{"text", str("b")}})}), {{"a"}, {"b"}}});
    cases.push_back({"other types", NbtTag(NbtType::Int, 5), {}});
    // Equal styles still give one span per text.
    cases.push_back({"no joining", list({str("a"), str("a")}), {{"a"}, {"a"}}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpans(textSpansOfNbt(c.tag), c.spans);
    }
}

TEST(NetText, PatternCases) {
    struct Case {
        const char* pattern;
        std::vector<std::string> args;
        const char* out;
    };
    // A numbered placeholder does not advance the counter of the plain ones: "%1$s %s %s" takes a
    // by number, then a and b in order. Numbers outside the list, 0 as well as 3 for one argument,
    // give empty text. Whatever is no complete placeholder, such as "%d" or "%1$", is copied as it
    // stands.
    const std::vector<Case> cases = {
        {"%2$s then %1$s", {"a", "b"}, "b then a"},
        {"%s and %s", {"a"}, "a and "},
        {"%%", {}, "%"},
        {"% x", {}, "% x"},
        {"100%", {}, "100%"},
        {"%1$s %s %s", {"a", "b"}, "a a b"},
        {"%0$s|%3$s", {"a"}, "|"},
        {"%d", {"a"}, "%d"},
        {"%1$", {"a"}, "%1$"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTranslation(c.pattern, c.args), c.out) << c.pattern;
}

TEST(NetText, DepthLimits) {
    // A chain of "extra" lists: the component at depth d holds text "d".
    auto chain = [](int levels) {
        // Built from the inside out, since a component needs its child ready: chain(3) makes "2",
        // wraps it in "1" and that in "0".
        NbtTag tag = compound({{"text", str(std::to_string(levels - 1))}});
        for (int d = levels - 2; d >= 0; --d)
            tag = compound({{"text", str(std::to_string(d))}, {"extra", list({std::move(tag)})}});
        return tag;
    };
    // Depths 0 to 16 are shown. An eighteenth level sits at depth 17 and is dropped alone, so the
    // count stays 17 and the last text is "16".
    EXPECT_EQ(textSpansOfNbt(chain(17)).size(), 17u);
    EXPECT_EQ(textSpansOfNbt(chain(18)).size(), 17u);
    EXPECT_EQ(textSpansOfNbt(chain(18)).back().text, "16");
    // Lists count as levels too.
    NbtTag nested = str("deep");
    // Seventeen lists put the string at depth 17, one past the last depth shown.
    for (int i = 0; i < 17; ++i) nested = list({std::move(nested)});
    EXPECT_TRUE(textSpansOfNbt(nested).empty());

    // "with" arguments count from 0 again: a deep argument under a deep component still shows.
    NbtTag argument = chain(17);
    NbtTag host = compound({{"translate", str("%s")}, {"with", list({std::move(argument)})}});
    // The host ends up at depth 15. If the argument's depth were counted on from there, most of
    // its 17 texts would be cut; counted from 0, all of them arrive, joined into the host's single
    // span.
    for (int i = 0; i < 15; ++i) host = list({std::move(host)});
    const auto spans = textSpansOfNbt(host);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "012345678910111213141516");
}

TEST(NetText, NestedArgumentsStopGrowing) {
    // An untranslated key is its own pattern: every level doubles the text.
    NbtTag tag = str(std::string(1000, 'x'));
    // Unchecked, 16 doublings of 1000 bytes would give 65,536,000 bytes. The depth limit cannot
    // stop this, because each argument starts again from 0.
    for (int i = 0; i < 16; ++i) tag = compound({{"translate", str("%1$s%1$s")}, {"with", list({std::move(tag)})}});
    const auto spans = textSpansOfNbt(tag);
    size_t total = 0;
    for (const TextSpan& s : spans) total += s.text.size();
    // The exact total shows that the text is cut at the limit and not dropped whole.
    EXPECT_EQ(total, kTextMaxBytes);
    EXPECT_EQ(spans.back().text.find_first_not_of('x'), std::string::npos);
    // An ordinary text stays whole.
    NbtTag small = compound({{"translate", str("%1$s%1$s")}, {"with", list({str("ab")})}});
    EXPECT_EQ(joinStrings(textSpansOfNbt(small)), "abab");
}

TEST(NetText, ReadsFromTheWire) {
    // {"text": "hi", "color": "red"} as network NBT.
    std::vector<uint8_t> data = {10, 8, 0, 4, 't', 'e', 'x', 't', 0, 2, 'h', 'i',
                                 8,  0, 5, 'c', 'o', 'l', 'o', 'r', 0, 3, 'r', 'e', 'd', 0};
    Reader r(data);
    const auto spans = r.readTextComponent();
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "hi");
    EXPECT_EQ(spans[0].rgb, 0xFF5555u);
    // A lone 0 stands for no component: it reads as an empty list and is not an error.
    const std::vector<uint8_t> none = {0};
    Reader n(none);
    EXPECT_TRUE(n.readTextComponent().empty());
    EXPECT_TRUE(n.ok);
}

TEST(NetText, JsonPlainText) {
    Translator translator(std::map<std::string, std::string>{{"greet", "Hi %s"}});
    struct Case {
        const char* json;
        const char* text;
    };
    // Only strings and the text of objects count here; the numbers, booleans and nulls of an array
    // add nothing, and neither does a colour.
    const std::vector<Case> cases = {
        {R"(["a", "b", "c"])", "abc"},
        {R"({"text": "x", "extra": ["y", {"text": "z"}]})", "xyz"},
        {R"({"translate": "greet", "with": [{"text": "Bo"}]})", "Hi Bo"},
        {R"({"translate": "nope", "fallback": "F"})", "F"},
        {R"({"translate": "nope"})", "nope"},
        {R"([1, true, null, "s"])", "s"},
        {R"({"color": "red"})", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        plainTextOfJson(nlohmann::json::parse(c.json), out, 0);
        EXPECT_EQ(out, c.text) << c.json;
    }
    // Seventeen levels of arrays below the root are dropped.
    nlohmann::json deep = "x";
    // array() is spelled out because braces around a single json value may copy it instead of
    // wrapping it, and then no level would be added.
    for (int i = 0; i < 17; ++i) deep = nlohmann::json::array({deep});
    std::string out;
    plainTextOfJson(deep, out, 0);
    EXPECT_EQ(out, "");
}

TEST(NetText, JoinStrings) {
    // The middle span stays empty, which shows that joining puts no separator between spans.
    std::vector<TextSpan> spans(3);
    spans[0].text = "a";
    spans[2].text = "bc";
    EXPECT_EQ(joinStrings(spans), "abc");
    EXPECT_EQ(joinStrings({}), "");
}

}  // namespace
}  // namespace drovik::net

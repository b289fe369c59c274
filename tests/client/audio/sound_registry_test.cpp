// sounds.json: the handler's rules, the merge and the weighted pick.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "client/audio/sound_registry.h"
#include "client/resources/resource_manager.h"
#include "tests/client/resources/memory_source.h"

namespace drovik {
namespace {

// The event's entries as "name" or "name*weight" (weights other than 1), comma-separated.
std::string listOf(const SoundRegistry& r, const std::string& event) {
    const SoundEvent* e = r.find(event);
    if (!e) return "<none>";
    std::string s;
    for (const SoundEntry& x : e->sounds) {
        if (!s.empty()) s += ",";
        // The "@" marks a reference to another event, so an entry {"name":"e","type":"event"}
        // comes out as "@e" and can't be mistaken for a sound named e.
        s += (x.isEvent ? "@" : "") + x.name;
        if (x.weight != 1) s += "*" + std::to_string(x.weight);
    }
    return s;
}

struct ParseCase {
    const char* what;
    std::vector<const char*> files;  // merged in order
    const char* event;
    const char* expected;            // listOf, or "<none>"
    // Events in the registry after the merges. It shows what listOf can't: a rejected file leaves
    // 0, and an ignored member such as "n":1 adds nothing to the count.
    size_t events;
};

class SoundsJson : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SoundsJson, MergedFilesGiveTheEvent) {
    const ParseCase& c = GetParam();
    SoundRegistry r;
    // Each text is parsed alone before it is merged, so a broken file costs its own events and
    // leaves those merged earlier. In broken_file_other_merges the second text lacks its last
    // brace, and the result is still "x" with one event.
    for (const char* f : c.files) r.merge(SoundRegistry::parse(f));
    EXPECT_EQ(listOf(r, c.event), c.expected);
    EXPECT_EQ(r.size(), c.events);
}

// The last argument turns `what` into the test's name, so it must be unique and hold just letters,
// digits and underscores. Several rows pin the weight rule: a number is clamped, then truncated,
// and an entry that ends at zero or below is dropped. So 2.9 gives 2, 0.5 gives 0 and goes, and
// -1e30 goes too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundsJson,
    ::testing::Values(
        ParseCase{"two_copies_append", {R"({"a":{"sounds":["x"]}})", R"({"a":{"sounds":["y"]}})"}, "a", "x,y", 1},
        ParseCase{"replace_keeps_second", {R"({"a":{"sounds":["x"]}})", R"({"a":{"replace":true,"sounds":["y"]}})"}, "a", "y", 1},
        ParseCase{"weight_zero_dropped", {R"({"a":{"sounds":[{"name":"w","weight":0},"bare"]}})"}, "a", "bare", 1},
        ParseCase{"entry_fields", {R"({"a":{"sounds":[{"name":"w","weight":3,"extra":{"name":"no"}},{"name":"e","type":"event"}]}})"}, "a", "w*3,@e", 1},
        ParseCase{"empty_name_dropped", {R"({"a":{"sounds":["",{"weight":2}]}})"}, "a", "", 1},
        ParseCase{"no_sounds_not_recorded", {R"({"a":{"subtitle":"x"},"b":{"sounds":[]}})"}, "a", "<none>", 1},
        ParseCase{"empty_sounds_recorded", {R"({"b":{"sounds":[]}})"}, "b", "", 1},
        ParseCase{"trailing_comma", {R"({"a":{"sounds":["x"]},})"}, "a", "<none>", 0},
        ParseCase{"comment", {"{/* c */\"a\":{\"sounds\":[\"x\"]}}"}, "a", "<none>", 0},
        ParseCase{"text_after_value", {R"({"a":{"sounds":["x"]}} {})"}, "a", "<none>", 0},
        ParseCase{"top_level_array", {R"([{"a":{"sounds":["x"]}}])"}, "a", "<none>", 0},
        ParseCase{"broken_file_other_merges", {R"({"a":{"sounds":["x"]}})", R"({"a":{"sounds":["y"]})"}, "a", "x", 1},
        ParseCase{"same_event_twice_first_wins", {R"({"a":{"sounds":["x"]},"a":{"sounds":["y"]}})"}, "a", "x", 1},
        ParseCase{"namespace_kept_in_key", {R"({"zuriredev:a":{"sounds":["x"]},"a":{"sounds":["y"]}})"}, "zuriredev:a", "x", 2},
        ParseCase{"non_object_members_ignored", {R"({"n":1,"s":"t","l":[1],"a":{"sounds":["x"]}})"}, "a", "x", 1},
        ParseCase{"nested_sounds_key_ignored", {R"({"a":{"meta":{"sounds":["no"]},"sounds":["x"]}})"}, "a", "x", 1},
        ParseCase{"weight_past_int_range", {R"({"a":{"sounds":[{"name":"h","weight":1e30},{"name":"n","weight":-1e30}]}})"}, "a", "h*2147483647", 1},
        ParseCase{"weight_fraction_truncated", {R"({"a":{"sounds":[{"name":"f","weight":2.9},{"name":"g","weight":0.5}]}})"}, "a", "f*2", 1},
        ParseCase{"number_too_large", {R"({"a":{"sounds":[{"name":"x","volume":1e999}]}})"}, "a", "<none>", 0}),
    [](const auto& info) { return std::string(info.param.what); });

// A generator whose first uniform draw in [0, total) is `draw`.
std::mt19937 generatorDrawing(uint32_t draw, uint32_t total) {
    // Seeds are tried from 1 until one fits, so `draw` must be below `total`, or the loop would
    // not end. The tests rely on pick making the same first draw over the same total of weights.
    for (uint32_t seed = 1;; ++seed) {
        std::mt19937 g(seed);
        // The trial draw is made on a copy, so the generator handed back has not advanced and the
        // caller's first draw repeats the one found here.
        std::mt19937 probe = g;
        if (std::uniform_int_distribution<uint32_t>(0, total - 1)(probe) == draw) return g;
    }
}

TEST(SoundRegistry, WeightedWalkChoosesByDraw) {
    SoundRegistry r = SoundRegistry::parse(R"({"a":{"sounds":[{"name":"first","weight":3},"second"]}})");
    // The weights add up to 3 + 1 = 4. Draws 0, 1 and 2 fall in the first entry's share and draw 3
    // falls in the second's, so the index of this array is the draw.
    const char* expected[] = {"first", "first", "first", "second"};
    for (uint32_t draw = 0; draw < 4; ++draw) {
        std::mt19937 g = generatorDrawing(draw, 4);
        std::optional<SoundChoice> c = r.pick("a", g);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, expected[draw]) << "draw " << draw;
    }
}

TEST(SoundRegistry, WeightsAreClampedBeforeTruncation) {
    // JSON has no NaN or infinity, but the reader sees every number as a double first.
    struct { double in; int32_t out; } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
        {1e30, std::numeric_limits<int32_t>::max()},
        {-1e30, std::numeric_limits<int32_t>::min()},
        {2.9, 2},
        {-0.5, 0},
    };
    // Converting a double outside the range of int32_t is undefined in C++, so the clamp has to
    // come first. Truncation goes toward zero, which is why -0.5 gives 0 and not -1.
    for (const auto& c : cases) EXPECT_EQ(soundWeight(c.in), c.out) << c.in;
    // A huge weight still walks: the unsigned sum wraps past 2^31 and the pick is made.
    SoundRegistry r = SoundRegistry::parse(R"({"a":{"sounds":[{"name":"big","weight":1e30},"one"]}})");
    // Stops the test if the clamp changed, since the pick below is meant to run on these weights:
    // 2147483647 + 1 = 2147483648, one more than a signed 32-bit sum could hold.
    ASSERT_EQ(listOf(r, "a"), "big*2147483647,one");
    std::mt19937 g(5);
    // The seed is arbitrary, so this asks just whether a choice was made, not which entry won.
    EXPECT_TRUE(r.pick("a", g));
}

TEST(SoundRegistry, EventReferencesMultiplyAndEndInLoops) {
    SoundRegistry r = SoundRegistry::parse(R"({
        "a": {"sounds": [{"name": "b", "type": "event", "volume": 0.5}]},
        "b": {"sounds": [{"name": "real/b", "volume": 0.5, "pitch": 1.5, "stream": true}]},
        "loop": {"sounds": [{"name": "loop", "type": "event"}]},
        "deep0": {"sounds": [{"name": "deep1", "type": "event"}]},
        "deep1": {"sounds": [{"name": "deep2", "type": "event"}]},
        "deep2": {"sounds": [{"name": "deep3", "type": "event"}]},
        "deep3": {"sounds": [{"name": "deep4", "type": "event"}]},
        "deep4": {"sounds": [{"name": "deep5", "type": "event"}]},
        "deep5": {"sounds": [{"name": "deep6", "type": "event"}]},
        "deep6": {"sounds": [{"name": "deep7", "type": "event"}]},
        "deep7": {"sounds": [{"name": "deep8", "type": "event"}]},
        "deep8": {"sounds": ["bottom"]},
        "dangling": {"sounds": [{"name": "nowhere", "type": "event"}, "never"]},
        "empty": {"sounds": []}
    })");
    std::mt19937 g(1);
    std::optional<SoundChoice> c = r.pick("a", g);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "real/b");
    // Volumes multiply along the reference: 0.5 on the entry in "a" times 0.5 on the one in "b" is
    // 0.25. The reference gives no pitch, so the 1.5 of "real/b" comes through unchanged.
    EXPECT_FLOAT_EQ(c->volume, 0.25f);
    EXPECT_FLOAT_EQ(c->pitch, 1.5f);
    EXPECT_TRUE(c->stream);
    // The event's sole entry refers back to the event itself. The pick has to give up with an
    // empty result instead of following the reference forever.
    EXPECT_FALSE(r.pick("loop", g));
    std::optional<SoundChoice> deep = r.pick("deep0", g);
    ASSERT_TRUE(deep);  // eight references deep still resolves
    EXPECT_EQ(deep->name, "bottom");
    EXPECT_FALSE(r.pick("empty", g));
    EXPECT_FALSE(r.pick("missing", g));
    // A reference that resolves to nothing makes the pick empty; no other entry is tried.
    std::mt19937 first = generatorDrawing(0, 2);
    // Both entries weigh 1, so the total is 2 and draw 0 lands on the reference to "nowhere". With
    // an unchosen generator the draw could be 1, which lands on "never" and would not test the
    // dead reference.
    EXPECT_FALSE(r.pick("dangling", first));
}

TEST(SoundRegistry, LoadMergesBaseFolderThenSourcesBottomToTop) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "sounds_load";
    std::filesystem::create_directories(root / "zuriredev");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before load reads it.
    std::ofstream(root / "zuriredev" / "sounds.json") << R"({"a":{"sounds":["base"]}})";
    auto bottom = std::make_shared<testing::MemorySource>();
    bottom->files["zuriredev:sounds.json"] = R"({"a":{"sounds":["bottom"]},"b":{"sounds":["b1"]}})";
    auto top = std::make_shared<testing::MemorySource>();
    top->files["zuriredev:sounds.json"] = R"({"b":{"replace":true,"sounds":["b2"]}})";
    // The sources are listed bottom first. The top one replaces "b", so b1 is gone from the
    // result, and it doesn't name "a", so the entries of the base folder and the bottom source
    // stay side by side.
    ResourceManager resources(root, {bottom, top});
    SoundRegistry r = SoundRegistry::load(resources);
    EXPECT_EQ(listOf(r, "a"), "base,bottom");
    EXPECT_EQ(listOf(r, "b"), "b2");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace drovik

// The last-seen message tracker, its checksums against python over random signature sets.
#include <gtest/gtest.h>

#include "client/net/last_seen.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

// 31 is odd, so the first byte differs for each of the 256 seeds and no two seeds give the same
// signature.
MessageSignature signature(uint8_t seed) {
    MessageSignature s;
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return s;
}

TEST(NetLastSeen, RepeatsAndTheRing) {
    LastSeenTracker tracker;
    const LastSeenUpdate empty = tracker.makeUpdate();
    EXPECT_EQ(empty.offset, 0);
    EXPECT_EQ(empty.acknowledged, 0u);
    EXPECT_TRUE(empty.signatures.empty());
    EXPECT_EQ(empty.checksum, 1);

    EXPECT_TRUE(tracker.add(signature(1)));
    // Only a repeat of the latest signature is refused. Signature 1 is accepted again once 2 has
    // come between, which makes three pending and not four.
    EXPECT_FALSE(tracker.add(signature(1)));
    EXPECT_TRUE(tracker.add(signature(2)));
    EXPECT_TRUE(tracker.add(signature(1)));
    EXPECT_EQ(tracker.takePending(), 3);
    // Taking the pending count resets it.
    EXPECT_EQ(tracker.takePending(), 0);

    LastSeenTracker ring;
    for (int i = 0; i < 25; ++i) ring.add(signature(static_cast<uint8_t>(i)));
    const LastSeenUpdate update = ring.makeUpdate();
    EXPECT_EQ(update.offset, 25);
    // The window holds 20 signatures, one low bit for each. Of the 25 added, 0 to 4 have dropped
    // out, so the oldest left is 5, while the offset still counts all 25.
    EXPECT_EQ(update.acknowledged, (1u << 20) - 1);
    ASSERT_EQ(update.signatures.size(), 20u);
    EXPECT_EQ(update.signatures.front(), signature(5));
    EXPECT_EQ(update.signatures.back(), signature(24));
    // Making an update takes the pending count too.
    EXPECT_EQ(ring.makeUpdate().offset, 0);

    LastSeenTracker many;
    for (int i = 0; i < 70; ++i) many.add(signature(static_cast<uint8_t>(i)));
    // The pending count is not bounded by the window of 20.
    EXPECT_EQ(many.takePending(), 70);
    EXPECT_EQ(many.takePending(), 0);
}

TEST(NetLastSeen, ChecksumsMatchPython) {
    const auto cases = testing::pythonFixtureList({"lastseen"});
    ASSERT_EQ(cases.size(), 4u);
    for (const auto& c : cases) {
        LastSeenTracker tracker;
        for (const std::string& hex : c.lists.at("signatures")) {
            const std::vector<uint8_t> bytes = testing::fromHex(hex);
            MessageSignature s{};
            std::copy(bytes.begin(), bytes.end(), s.begin());
            tracker.add(s);
        }
        const LastSeenUpdate update = tracker.makeUpdate();
        EXPECT_EQ(update.checksum, c.number("checksum"));
        // This holds only for fixtures with at most 20 signatures and no immediate repeats.
        EXPECT_EQ(update.signatures.size(), c.lists.at("signatures").size());
    }
}

}  // namespace
}  // namespace drovik::net

// The debug views' lines: the 932 chunk-border lines in their six groups, the chunk and section
// of negative and limit positions, arrows (shaft only when tiny, a vertical one's head along x)
// and the lines of a hitbox.
#include "client/session/debug_lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drovik {
namespace {

// Checks the line lists that addChunkBorders, addDebugArrow and addHitbox append to a DebugLines.
// The tests mostly find a line by its index, so the order in which the groups are appended is part
// of what they fix, and a line added in the middle shifts the indexes after it. The two helpers
// compare a colour in all four channels and tell whether a line runs upwards through the full
// height, y -64 to 320.
bool sameColour(const WorldRenderer::DebugLine& l, DebugColour c) { return l.r == c.r && l.g == c.g && l.b == c.b && l.a == c.a; }
bool vertical(const WorldRenderer::DebugLine& l) { return l.ax == l.bx && l.az == l.bz && l.ay == -64 && l.by == 320; }

TEST(DebugLines, ChunkBordersAre932LinesInSixGroups) {
    DebugLines l;
    addChunkBorders(l, 21, 70, -3);  // chunk x 16..32, z -16..0; section 64..80
    ASSERT_EQ(l.size(), 932u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(vertical(l[i]) && sameColour(l[i], kDebugHalfRed) && l[i].width == 4.0f) << i;
        constexpr int kOffsets[4] = {-16, 0, 16, 32};
        EXPECT_EQ(l[i].ax, 16 + kOffsets[i / 4]);
        EXPECT_EQ(l[i].az, -16 + kOffsets[i % 4]);
    }
    for (size_t i = 16; i < 44; ++i) {
        const int step = 2 + 2 * int((i - 16) / 4);
        EXPECT_TRUE(vertical(l[i]) && l[i].width == 1.0f) << i;
        EXPECT_TRUE(sameColour(l[i], step % 4 == 0 ? kDebugTeal : kDebugYellow)) << i;
    }
    EXPECT_EQ(l[16].ax, 18);  // (x0 + 2, z0), (x0 + 2, z1), (x0, z0 + 2), (x1, z0 + 2)
    EXPECT_EQ(l[17].az, 0);
    EXPECT_EQ(l[18].az, -14);
    EXPECT_EQ(l[19].ax, 32);
    for (size_t i = 44; i < 816; ++i) {
        // Four lines at each of (320 + 64) / 2 + 1 = 193 heights make the 772 lines of this group.
        const int y = -64 + 2 * int((i - 44) / 4);
        EXPECT_EQ(l[i].ay, y);
        EXPECT_EQ(l[i].by, y);
        EXPECT_TRUE(sameColour(l[i], y % 8 == 0 ? kDebugTeal : kDebugYellow) && l[i].width == 1.0f) << i;
    }
    EXPECT_EQ(l[815].ay, 320);
    for (size_t i = 816; i < 820; ++i) EXPECT_TRUE(vertical(l[i]) && sameColour(l[i], kDebugBorderBlue) && l[i].width == 4.0f);
    for (size_t i = 820; i < 832; ++i) {
        EXPECT_TRUE(sameColour(l[i], kDebugBorderBlue) && l[i].width == 1.0f && l[i].throughWalls) << i;
        EXPECT_GE(std::min(l[i].ay, l[i].by), 64);
        EXPECT_LE(std::max(l[i].ay, l[i].by), 80);
    }
    for (size_t i = 832; i < 932; ++i) {
        EXPECT_EQ(l[i].ay, -64 + 16 * int((i - 832) / 4));
        EXPECT_TRUE(sameColour(l[i], kDebugBorderBlue) && l[i].width == 4.0f && !l[i].throughWalls) << i;
    }
    // Counting over the whole list shows that only the section box sets throughWalls, which the
    // loops for the first groups do not look at.
    size_t through = 0;
    for (const auto& line : l) through += line.throughWalls;
    EXPECT_EQ(through, 12u);
}

TEST(DebugLines, TheChunkRoundsDownAndTheSectionBoxStaysWithinTheWorld) {
    struct Case {
        int x, y;
        double x0, sectionBottom;
    };
    // Division that truncates would fail here: -17 / 16 is -1, a chunk starting at -16, while the
    // one holding -17 starts at -32.
    for (const Case& c : {Case{-1, -64, -16, -64}, Case{-16, 319, -16, 304}, Case{-17, 0, -32, 0}, Case{15, -1, 0, -16}}) {
        DebugLines l;
        addChunkBorders(l, c.x, c.y, 0);
        EXPECT_EQ(l[816].ax, c.x0) << c.x;
        EXPECT_EQ(l[820].ay, c.sectionBottom) << c.y;
        EXPECT_EQ(l[824].ay, c.sectionBottom + 16) << c.y;
    }
}

TEST(DebugLines, ArrowsAndHitboxes) {
    DebugLines tiny;
    addDebugArrow(tiny, {1, 2, 3}, {1, 2, 3.00005}, kDebugBlue);
    EXPECT_EQ(tiny.size(), 1u);

    DebugLines up;
    addDebugArrow(up, {0, 0, 0}, {0, 2, 0}, kDebugBlue);
    ASSERT_EQ(up.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(up[i].ax, 0);
        EXPECT_EQ(up[i].ay, 2);
        EXPECT_NEAR(std::abs(up[i].bx), 0.125, 1e-12);  // head length 0.25, half of it sideways
        EXPECT_EQ(up[i].bz, 0);
        EXPECT_NEAR(up[i].by, 1.75, 1e-12);
        EXPECT_EQ(up[i].width, 2.0f);
    }
    EXPECT_EQ(up[1].bx, -up[2].bx);

    DebugLines still;
    addHitbox(still, 10, 64, -5, 0.6, 1.8, 1.62, debugLookVector(0, 0), {0, 0, 0});
    ASSERT_EQ(still.size(), 12u + 1 + 12 + 3);  // box, feet, eye box, look arrow; no motion
    // The box takes indexes 0 to 11, the feet 12, the eye box 13 to 24 and the arrow 25 to 27. The
    // box starts at 10 - 0.6 / 2 = 9.7.
    EXPECT_TRUE(sameColour(still[0], kDebugGreen));
    EXPECT_EQ(still[0].ax, 9.7);
    EXPECT_EQ(still[4].ay, 64 + 1.8);
    EXPECT_TRUE(sameColour(still[13], kDebugRed));
    EXPECT_NEAR(still[13].ay, 64 + 1.62 - 0.01, 1e-12);
    EXPECT_TRUE(sameColour(still[25], kDebugBlue));
    EXPECT_NEAR(still[25].bz, -5 + 2.0, 1e-12);  // yaw 0 looks +z
    DebugLines moving;
    addHitbox(moving, 0, 0, 0, 0.25, 0.25, 0.2125, std::nullopt, {0.1, 0, 0});
    ASSERT_EQ(moving.size(), 12u + 1 + 12 + 3);
    // With no look vector the motion arrow moves up to index 25, starting at half the height, 0.25
    // / 2.
    EXPECT_TRUE(sameColour(moving[25], kDebugYellow));
    EXPECT_EQ(moving[25].ay, 0.125);
    for (const auto& line : moving) EXPECT_FALSE(line.throughWalls);
}

}  // namespace
}  // namespace drovik

/*
 * Checks the colour scale that createColorScale builds: n gradient entries running from its third
 * colour argument through the second to the first, then the below colour, the above colour and two
 * entries of grey 0.2, so n + 4 entries in all. Every channel is compared for exact float
 * equality, so each expectation uses the same channel-times-factor product as the scale.
 */
#include "ViewProbe.h"

#include <gtest/gtest.h>

namespace {

struct Entry
{
    int index;
    float r, g, b;
};

class ViewColorScaleTest : public ::testing::Test
{
protected:
    ViewProbe view;
};

TEST_F(ViewColorScaleTest, DefaultColoursGiveTheExactFloats)
{
    const ColorScale s = view.createColorScale(Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::white, 256);
    ASSERT_EQ(s.size(), 260u);
    // With n = 256 the gradient turns at entry 128 and each step is integer-truncated: entry 64
    // has green 255 * 64 / 128 = 127 and blue 255 - 127 = 128, and entry 256 is the gray below
    // colour (160, 160, 164).
    const Entry table[] = {
        { 0, 0.0f, 0.0f, 1.0f },
        { 1, 0.0f, 0.003921569f, 0.99607849f },
        { 64, 0.0f, 0.49803925f, 0.50196081f },
        { 127, 0.0f, 253 * 0.003921569f, 2 * 0.003921569f },
        { 128, 0.0f, 1.0f, 0.0f },
        { 192, 127 * 0.003921569f, 128 * 0.003921569f, 0.0f },
        { 255, 0.99215692f, 0.0078431377f, 0.0f },
        { 256, 0.627451f, 0.627451f, 0.64313728f },
        { 257, 1.0f, 1.0f, 1.0f },
        { 258, 0.2f, 0.2f, 0.2f },
        { 259, 0.2f, 0.2f, 0.2f },
    };
    for (const Entry& e : table) {
        SCOPED_TRACE(e.index);
        // Bit-exact: each channel is v * 0.003921569f rounded once.
        EXPECT_EQ(s[e.index][0], e.r);
        EXPECT_EQ(s[e.index][1], e.g);
        EXPECT_EQ(s[e.index][2], e.b);
    }
    // Channel 1.0 itself is 255 * 0.003921569f, not a literal 1.
    EXPECT_EQ(s[0][2], 255 * 0.003921569f);
}

TEST_F(ViewColorScaleTest, FiveColoursReachTheEndColour)
{
    const QColor start(10, 20, 30);
    const QColor mid(200, 100, 0);
    const QColor end(0, 255, 77);
    // The colours are passed in end, mid, start order, so entry 0 must come out as start.
    const ColorScale s = view.createColorScale(end, mid, start, Qt::gray, Qt::white, 5);
    ASSERT_EQ(s.size(), 9u);
    const auto f = [](int v) { return v * 0.003921569f; };
    // h = 2: entries 0, 1 from start to mid; 2, 3, 4 from mid to end with divisor 2 (4 is the end).
    const int expected[5][3]
        = { { 10, 20, 30 }, { 105, 60, 15 }, { 200, 100, 0 }, { 100, 177, 38 }, { 0, 255, 77 } };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(s[i][c], f(expected[i][c]));
    }
    // Entries 5 and 6 are the below (gray, red 160) and above (white) colours; entries 7 and 8 are
    // the two fixed greys.
    EXPECT_EQ(s[5][0], f(160));
    EXPECT_EQ(s[6][1], f(255));
    EXPECT_EQ(s[7][0], 0.2f);
    EXPECT_EQ(s[8][2], 0.2f);
}

TEST_F(ViewColorScaleTest, DescendingChannelsTruncateTowardZero)
{
    // (0 - 255) * 1 / 128 is -1 with truncation (floor would give -2): entry 1 keeps 254.
    const ColorScale s = view.createColorScale(Qt::black, Qt::black, Qt::white, Qt::gray, Qt::white, 256);
    EXPECT_EQ(s[1][0], 254 * 0.003921569f);
    // Entry 127 is 255 + (0 - 255) * 127 / 128 = 255 - 253 = 2, again truncated.
    EXPECT_EQ(s[127][0], 2 * 0.003921569f);
}

TEST_F(ViewColorScaleTest, TooFewColoursGiveAnEmptyScale)
{
    // A count below two gives no gradient to build, and negative counts give an empty scale too.
    EXPECT_TRUE(view.createColorScale(Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::white, 1).empty());
    EXPECT_TRUE(view.createColorScale(Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::white, -5).empty());
}

} // namespace

// The open ground of the path grid: the largest stretch of cells with room
// for a unit's clearance, where a unit off it has no way to the rest of the
// map; and whether a rectangle taken as well (a building not yet there)
// would cut a place off it.
#include <gtest/gtest.h>

#include "world/space/OpenGround.h"
#include "world/space/PathGrid.h"

namespace {

// A map 60 x 60 units (181 x 181 cells) with a wall across it at x 60..62
// but for a gap of `gap` cells at y 100.. (the east of it is the larger
// side), and a closed box (cells 20..50 square, 3 thick) west of it.
class OpenGroundTest : public ::testing::Test {
protected:
    void Build(int gap) {
        grid.Init(-30, 30, 30, -30);
        grid.AddRect(60, 0, 63, 100, 1);
        grid.AddRect(60, 100 + gap, 63, grid.Height(), 1);
        grid.AddRect(20, 20, 51, 23, 1);
        grid.AddRect(20, 48, 51, 51, 1);
        grid.AddRect(20, 23, 23, 48, 1);
        grid.AddRect(48, 23, 51, 48, 1);
    }
    CPathGrid grid;
    COpenGround ground;
};

TEST_F(OpenGroundTest, TheRoomOfACellIsTheWidestFreeSquareAroundItOffTheEdge) {
    Build(30);
    EXPECT_EQ(ground.Room(grid, 61, 50), -1);  // in the wall
    EXPECT_EQ(ground.Room(grid, 56, 50), 3);   // 4 cells from it
    EXPECT_EQ(ground.Room(grid, 6, 150), 2);   // 2 + the edge's 4 from the map's edge
    // The free cells change: the room follows them.
    grid.AddRect(54, 48, 55, 53, 1);
    EXPECT_EQ(ground.Room(grid, 56, 50), 1);
}

// A cell is on the open ground when its stretch is the largest for the
// clearance: inside the box never; beyond the wall only while the gap is
// wide enough for the clearance's square (2r + 1 cells).
TEST_F(OpenGroundTest, APlaceIsOnTheOpenGroundWhereItsClearanceJoinsItToTheLargestStretch) {
    struct SCase {
        int gap, clearance, x, y;
        bool open;
    } const cases[] = {
        {30, 4, 150, 20, true},                         // east of the wall (the larger side)
        {30, 4, 30, 160, true},                         // west of it, through the gap
        {30, 4, 35, 35, false},                         // in the box
        {9, 4, 30, 160, true},                          // a gap of 9 holds a square of 9
        {8, 4, 30, 160, false},                         // one of 8 does not: the west is cut off
        {8, 4, 150, 20, true},  {8, 3, 30, 160, true},  // a narrower unit passes it
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "gap " << c.gap << ", clearance " << c.clearance << " at " << c.x << ", " << c.y);
        Build(c.gap);
        EXPECT_EQ(ground.Open(grid, c.clearance, c.x, c.y), c.open);
    }
}

// A unit standing where it has no room (against the wall) is asked about
// from the nearest cell with room, as its way would set out from there.
TEST_F(OpenGroundTest, AUnitWithoutRoomWhereItStandsIsAskedAboutWhereItsWaySetsOut) {
    Build(30);
    EXPECT_FALSE(ground.Open(grid, 4, 58, 50));
    EXPECT_TRUE(ground.OpenFrom(grid, 4, 58, 50));
    EXPECT_FALSE(ground.OpenFrom(grid, 4, 58, 50, nullptr, 0));
}

// A building put up in the gap (a rectangle taken) cuts the west off;
// beside the gap it does not, and what is cut off already stays so.
TEST_F(OpenGroundTest, ARectangleTakenInTheGapCutsThePlacesBeyondItOff) {
    Build(30);
    const SCellRect inGap{58, 98, 66, 132}, beside{120, 60, 130, 70};
    EXPECT_TRUE(ground.Open(grid, 4, 30, 160));
    EXPECT_FALSE(ground.Open(grid, 4, 30, 160, &inGap));
    EXPECT_TRUE(ground.Open(grid, 4, 150, 20, &inGap));
    EXPECT_TRUE(ground.Open(grid, 4, 30, 160, &beside));
    EXPECT_FALSE(ground.Open(grid, 4, 35, 35, &beside));
    // The grid itself is as it was.
    EXPECT_TRUE(ground.Open(grid, 4, 30, 160));
}

// Buildings put up and taken down one by one (walls that close pockets and
// open them again among them): the labels mended change by change give, at
// every cell, the answers of labelling the whole map again, for every
// clearance, and so does a rectangle taken as well.
TEST(OpenGroundMending, TheMendedLabelsAnswerAsTheWholeLabellingAfterEveryChange) {
    CPathGrid grid;
    grid.Init(-30, 30, 30, -30);
    COpenGround mended, whole;
    whole.SetWholeLabelling(true);
    uint32_t seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    // A ring of walls round the middle with four doors (the pockets close
    // and open as buildings stand in them), then buildings anywhere.
    std::vector<SCellRect> standing = {
        {40, 40, 141, 43}, {40, 138, 141, 141}, {40, 43, 43, 138}, {138, 43, 141, 138}};
    for (const SCellRect& r : standing) grid.AddRect(r.x0, r.y0, r.x1, r.y1, 1);
    grid.AddRect(85, 40, 96, 43, -1);
    grid.AddRect(85, 138, 96, 141, -1);
    const int clearances[] = {1, 3, 5};
    for (int step = 0; step < 120; ++step) {
        const bool down = standing.size() > 8 && next(3) == 0;
        if (down) {
            const size_t i = size_t(next(int(standing.size()) - 4)) + 4;
            const SCellRect r = standing[i];
            standing.erase(standing.begin() + std::ptrdiff_t(i));
            grid.AddRect(r.x0, r.y0, r.x1, r.y1, -1);
        } else {
            // In a door half the time: pockets close.
            const int side = 4 + next(14);
            SCellRect r;
            if (next(2)) {
                r.x0 = next(2) ? 82 + next(8) : next(170);
                r.y0 = next(2) ? 36 + next(8) : 132 + next(10);
            } else {
                r.x0 = next(175);
                r.y0 = next(175);
            }
            r.x1 = r.x0 + side;
            r.y1 = r.y0 + side;
            standing.push_back(r);
            grid.AddRect(r.x0, r.y0, r.x1, r.y1, 1);
        }
        for (const int c : clearances) {
            int differing = 0;
            for (int y = 0; y < grid.Height(); y += 2)
                for (int x = 0; x < grid.Width(); x += 2)
                    differing += mended.Open(grid, c, x, y) != whole.Open(grid, c, x, y);
            ASSERT_EQ(differing, 0) << "step " << step << ", clearance " << c;
            const int x = next(grid.Width()), y = next(grid.Height());
            EXPECT_EQ(mended.OpenFrom(grid, c, x, y), whole.OpenFrom(grid, c, x, y));
            const SCellRect taken{82 + next(8), 36 + next(8), 100, 50};
            EXPECT_EQ(mended.Open(grid, c, 150, 150, &taken), whole.Open(grid, c, 150, 150, &taken));
            EXPECT_EQ(mended.Open(grid, c, 90, 90, &taken), whole.Open(grid, c, 90, 90, &taken));
        }
    }
}

// Two stretches alike in size (a wall down the middle of the map, buildings
// put up on either side as in a mirror): the open ground is the one whose
// first cell row by row comes first, the west, mended as labelled whole,
// and the east once the west is the smaller.
TEST(OpenGroundMending, OfTwoStretchesAlikeTheFirstRowByRowIsTheOpenGround) {
    CPathGrid grid;
    grid.Init(-30, 30, 30, -30);
    grid.AddRect(88, 0, 93, grid.Height(), 1);
    COpenGround mended, whole;
    whole.SetWholeLabelling(true);
    ASSERT_TRUE(mended.Open(grid, 3, 40, 90));
    struct SStep {
        SCellRect rect;
        int delta;
        bool westOpen;
    } const steps[] = {
        {{20, 20, 30, 30}, 1, false},    // the west is the smaller
        {{151, 20, 161, 30}, 1, true},   // alike again
        {{20, 20, 30, 30}, -1, true},    // the west the larger
        {{151, 20, 161, 30}, -1, true},  // alike
    };
    for (const SStep& step : steps) {
        grid.AddRect(step.rect.x0, step.rect.y0, step.rect.x1, step.rect.y1, step.delta);
        SCOPED_TRACE(testing::Message()
                     << "rect at " << step.rect.x0 << ", " << step.rect.y0 << " " << step.delta);
        EXPECT_EQ(mended.Open(grid, 3, 40, 90), step.westOpen);
        EXPECT_EQ(mended.Open(grid, 3, 140, 90), !step.westOpen);
        EXPECT_EQ(whole.Open(grid, 3, 40, 90), step.westOpen);
        EXPECT_EQ(whole.Open(grid, 3, 140, 90), !step.westOpen);
    }
}

}  // namespace

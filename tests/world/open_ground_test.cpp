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

}  // namespace

// What a window test reads of the game, and the helpers that point into it:
// the nearest unit of a template (Test_NearestUnit) and a named box of a
// screen's layout (SScreenLayout::Find) point into the list the test holds,
// and refuse one a call returned, which is freed as the statement ends (the
// tests fill freed memory, and a unit read there never had its power nor a
// button its place).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/GameRun.h"
#include "tests/support/ScreenLayout.h"

namespace {

template <class List, class = void>
struct NearestTakes : std::false_type {};
template <class List>
struct NearestTakes<List, std::void_t<decltype(Test_NearestUnit(std::declval<List>(), "", 0.0f, 0.0f))>>
    : std::true_type {};

template <class Layout, class = void>
struct FindTakes : std::false_type {};
template <class Layout>
struct FindTakes<Layout, std::void_t<decltype(std::declval<Layout>().Find(std::string()))>> : std::true_type {
};

TEST(Readings, PointOnlyIntoWhatTheTestHolds) {
    static_assert(NearestTakes<const std::vector<SUnitSeen>&>::value, "a list the test holds");
    static_assert(!NearestTakes<std::vector<SUnitSeen>>::value, "a list a call returned");
    static_assert(FindTakes<const SScreenLayout&>::value, "a layout the test holds");
    static_assert(!FindTakes<SScreenLayout>::value, "a layout a call returned");

    // Of the units read, the nearest of the template (another's nearer
    // still), and the first box of the name.
    const std::vector<SUnitSeen> units = Test_UnitsIn(
        "\n--------------------\nGranite_PowerPlant\n--------------------\nPosition: 9, 0, 9\n"
        "Power: 1200.0\n\n--------------------\nGranite_PowerPlant\n--------------------\n"
        "Position: 2, 0, 1\nPower: 300.0\n\n--------------------\nCoral_PowerPlant\n"
        "--------------------\nPosition: 0, 0, 0\nPower: 1200.0\n");
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(Test_NearestUnit(units, "Granite_PowerPlant", 0.0f, 0.0f), &units[1]);
    EXPECT_EQ(Test_NearestUnit(units, "Granite_PowerPlant", 0.0f, 0.0f)->power, 300.0f);
    EXPECT_EQ(Test_NearestUnit(units, "Granite_Factory", 0.0f, 0.0f), nullptr);

    SScreenLayout layout;
    layout.boxes.resize(3);
    layout.boxes[0].name = "Title";
    layout.boxes[1].name = layout.boxes[2].name = "Continue";
    layout.boxes[1].x = 560;
    EXPECT_EQ(layout.Find("Continue"), &layout.boxes[1]);
    EXPECT_EQ(layout.Find("Back"), nullptr);
}

}  // namespace

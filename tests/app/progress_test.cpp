// The loading-progress stack and its redraw rule.
#include "app/start/Progress.h"

#include <gtest/gtest.h>

#include "app/Game.h"
#include "app/GameRoles.h"
#include "core/VFSTable.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"

namespace {
// Counts calls of the redraw hook; SetUp and RedrawsForSubSteps reset it so each check sees only
// the draws of its own calls.
int s_redraws = 0;
void CountRedraw(const SProgressEntry*) {
    ++s_redraws;
}

class ProgressTest : public ::testing::Test {
protected:
    // The interface is built from the game's own roles and progress drawing is switched on before
    // the counting hook goes in, so every redraw the stack asks for lands in s_redraws.
    void SetUp() override {
        game.SetInterface(new CInterface(game.Roles().Interface()));
        game.Variables().progressDrawing = 1;
        s_redraws = 0;
        P()->SetRedrawHook(&CountRedraw);
    }
    void TearDown() override {
        while (P()->Top()) Progress_Pop(P());
        delete game.Interface();
        game.SetInterface(nullptr);
    }
    // The count is cleared after the push, so only the sub-step draws are counted: SetText and n-1
    // Steps, n calls in all. With n = 10 each call moves the shown value by 0.1 and all 10 draw.
    int RedrawsForSubSteps(int n) {
        Progress_Push(P(), "Loading", 1);
        s_redraws = 0;
        Progress_SetText(P(), "Step", "status", n);
        for (int i = 1; i < n; ++i) Progress_Step(P(), "status");
        Progress_Pop(P());
        return s_redraws;
    }
    CProgressStack* P() { return game.Progress(); }
    // Each fixture has a game of its own, and with it its own progress stack.
    CGame game{nullptr, "No datafile", g_VFS};
};
}  // namespace

TEST_F(ProgressTest, RedrawsOnlyWhenTheProgressMovesEnough) {
    // 0.1 per sub-step: every one draws. 0.01: about every fourth.
    EXPECT_EQ(RedrawsForSubSteps(10), 10);
    // With n = 100 each call moves the value by 0.01, so only some draw; the expected count lies
    // between 20 and 34.
    int hundred = RedrawsForSubSteps(100);
    EXPECT_GE(hundred, 20);
    EXPECT_LE(hundred, 34);
}

TEST_F(ProgressTest, PushSetsTheProgressScreenAndPopClearsIt) {
    Progress_Push(P(), "Outer", 2);
    EXPECT_EQ(game.Interface()->ProgressScreen(), 1);
    Progress_Push(P(), "Inner", 0);  // 0 steps count as 1
    EXPECT_FLOAT_EQ(P()->Top()->totalSteps, 1.0f);
    EXPECT_STREQ(P()->Top()->below->title, "Outer");
    Progress_Pop(P());
    EXPECT_EQ(game.Interface()->ProgressScreen(), 1);
    Progress_Pop(P());
    EXPECT_EQ(P()->Top(), nullptr);
    EXPECT_EQ(game.Interface()->ProgressScreen(), 0);
    // An unbalanced pop is harmless.
    Progress_Pop(P());
    EXPECT_EQ(P()->Top(), nullptr);
}

TEST_F(ProgressTest, StepsAdvanceTheShownFraction) {
    Progress_Push(P(), "Map", 4);
    Progress_SetText(P(), "Objects", "a", 2);
    // With 4 steps and 2 sub-steps, 0.125 is half of one quarter; the Step below brings it to a
    // full quarter, 0.25.
    EXPECT_FLOAT_EQ(P()->Top()->Shown(), 0.125f);
    EXPECT_STREQ(game.Interface()->StatusLine(), "a");
    Progress_Step(P(), "b");
    EXPECT_FLOAT_EQ(P()->Top()->Shown(), 0.25f);
    int before = s_redraws;
    // A new step starts its sub-steps at 0 again, below the last drawn value:
    // its first sub-step always draws.
    Progress_SetText(P(), "Grid", "c", 1000);
    EXPECT_EQ(s_redraws, before + 1);
    EXPECT_FLOAT_EQ(P()->Top()->subStepValue, 0.0f);
    EXPECT_STREQ(P()->Top()->stepText, "Grid");
}

TEST_F(ProgressTest, EmptyStackAndLongTexts) {
    // With nothing pushed, Step and SetText leave the status line as it was and ask for no redraw.
    game.Interface()->SetStatusLine("kept");
    Progress_Step(P(), "changed");
    Progress_SetText(P(), "x", "changed", 3);
    EXPECT_STREQ(game.Interface()->StatusLine(), "kept");
    EXPECT_EQ(s_redraws, 0);

    // A 400-character title, and the same text as step text, are each cut to 255 characters; a
    // null status text is accepted.
    std::string title(400, 't');
    Progress_Push(P(), title.c_str(), 1);
    EXPECT_EQ(std::string(P()->Top()->title).size(), 255u);
    Progress_SetText(P(), title.c_str(), nullptr, 1);
    EXPECT_EQ(std::string(P()->Top()->stepText).size(), 255u);
}

// Each game loads on its own stack; without a stack every call does nothing.
TEST_F(ProgressTest, EachGameHasItsOwnStack) {
    CGame other{nullptr, "No datafile", g_VFS};
    Progress_Push(other.Progress(), "Other", 1);
    EXPECT_EQ(P()->Top(), nullptr);
    // A push on the other game's stack leaves this game's stack and progress screen untouched.
    EXPECT_EQ(game.Interface()->ProgressScreen(), 0);
    Progress_Push(P(), "Own", 1);
    EXPECT_STREQ(other.Progress()->Top()->title, "Other");
    EXPECT_EQ(other.Progress()->Top()->below, nullptr);
    // Every progress call on a null stack does nothing.
    Progress_Push(nullptr, "None", 1);
    Progress_SetText(nullptr, "x", "y", 2);
    Progress_Step(nullptr, "z");
    Progress_Pop(nullptr);
    EXPECT_STREQ(P()->Top()->title, "Own");
    EXPECT_STREQ(game.Interface()->StatusLine(), "");
}

// The world's content and the GUI report their loads through their roles,
// which put them on the game's own stack.
TEST_F(ProgressTest, TheWorldsAndTheGUIsLoadsGoOnTheGamesStack) {
    // The world's and the GUI's progress calls land on P(), so the GUI's push stacks over the
    // world's entry.
    IWorldConsole& world = *game.Roles().World(nullptr).console;
    IGUIGame& gui = *game.Roles().Interface().gui;
    world.ProgressPush("Units", 4);
    world.ProgressSetText("3D data", "", 2);
    ASSERT_NE(P()->Top(), nullptr);
    EXPECT_STREQ(P()->Top()->title, "Units");
    EXPECT_STREQ(P()->Top()->stepText, "3D data");
    world.ProgressStep("Tank");
    EXPECT_STREQ(game.Interface()->StatusLine(), "Tank");
    gui.ProgressPush("Interface", 2);
    gui.ProgressSetText("Objects", 3);
    gui.ProgressStep("Main menu");
    EXPECT_STREQ(P()->Top()->title, "Interface");
    EXPECT_STREQ(P()->Top()->stepText, "Objects");
    EXPECT_STREQ(game.Interface()->StatusLine(), "Main menu");
    ASSERT_NE(P()->Top()->below, nullptr);
    EXPECT_STREQ(P()->Top()->below->title, "Units");
    gui.ProgressPop();
    world.ProgressPop();
    EXPECT_EQ(P()->Top(), nullptr);
}

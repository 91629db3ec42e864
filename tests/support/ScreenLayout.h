// Where a running game's active screen shows its texts and pictures
// (dbg_ScreenLayout), read back, and what is wrong with it: two texts over
// each other, or something outside the window.
#pragma once

#include <string>
#include <vector>

#include "tests/support/Process.h"

struct SLayoutBox {
    bool text = false;
    std::string name, shown;  // the object's name, and a text's text
    int x = 0, y = 0, width = 0, height = 0;
};

struct SScreenLayout {
    int screen = -1, width = 0, height = 0;
    std::vector<SLayoutBox> boxes;
    // The first box of the object's name, or null: a pointer into the
    // layout, so only of a layout that outlives it (not of the one a call
    // returns, which is freed as the statement ends).
    const SLayoutBox* Find(const std::string& name) const&;
    const SLayoutBox* Find(const std::string& name) const&& = delete;
};

// The active screen as dbg_ScreenLayout prints it; screen -1 when the game
// gave no answer within the seconds.
SScreenLayout Test_ScreenLayout(CTestProcess& game, double seconds = 10.0);

// The lines dbg_ScreenTexts prints for the active screen ("Screen <id>",
// then a "Screen text" line for each text it shows, "Screen chat" for each
// chat line, "Screen message" for each row of the timed messages); "" when
// the game gave no answer within the seconds.
std::string Test_ScreenTexts(CTestProcess& game, double seconds = 10.0);

// Each fault, one line: two texts whose boxes overlap (by more than a pixel
// each way), a text or a picture that reaches outside the window. Pictures
// named in `outside` may reach beyond it (a bar drawn wider than any window).
std::vector<std::string> Test_LayoutFaults(const SScreenLayout& layout,
                                           const std::vector<std::string>& outside = {});

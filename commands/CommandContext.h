// What the game's console commands work on: the game object, which the
// program gives the command interpreter as its context. Every area reaches
// it through the record its handler is called with, or through the
// interpreter it registers on, never through a global, and prints, times
// and reports progress through the game it reached (Game_Printf(game, ...),
// the game's clock and progress stack). Settings
// of the game's parts are registered by their owners (their RegisterSettings
// and RegisterCommands), which the areas call; an area binds no other
// object's field.
#pragma once

#include <cstdint>
#include <vector>

#include "console/CommandInterpreter.h"
#include "console/ConsoleCommand.h"

class CGame;
class CSelection;

inline CGame* GameOf(CConsoleCommand* record) {
    return record ? static_cast<CGame*>(record->GetContext()) : nullptr;
}

inline CGame* GameOf(CCommandInterpreter* interpreter) {
    return interpreter ? static_cast<CGame*>(interpreter->GetContext()) : nullptr;
}

// The interface's selection, which the rows that act on the selected
// objects hand to the world (null without an interface: nothing is
// selected), and its ids (commands/PlayCommands.cpp).
CSelection* SelectionOf(CGame* game);
std::vector<int32_t> SelectedIds(CGame* game);

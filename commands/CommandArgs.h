// Reading the arguments of the game's commands, and saying what is wrong
// with them.
//
// A command that cannot do what it was asked says so in one console line
// that names the command: a wrong argument count, an argument of the wrong
// type, a value out of its range, a unit or group that does not exist. Two
// forms, as the areas have them:
//
//   Error in GroupSelected: To few arguments
//   ss_Move : Arguments must be floats
//
// The texts are the commands' own (their spelling kept).
#pragma once

#include <cstdint>

class CConsoleCommand;
struct SCommandArgs;

// The number of arguments (0 without a list).
int Args_Count(const SCommandArgs* args);
// Argument i read as an integer or a float, as the console reads a
// variable's value: the number its text begins with ("6x" is 6, "1.5" is
// the integer 1); false when it is missing or begins with no number (a
// float also when it is infinite).
bool Args_Int(const SCommandArgs* args, int i, int32_t& out);
bool Args_Float(const SCommandArgs* args, int i, float& out);

// "Error in <name>: <text>", through the command's error form.
void Args_Error(CConsoleCommand* record, const char* text);
// "<name> : <text>", in white (the map scripts' form).
void Args_ScriptError(CConsoleCommand* record, const char* text);
// The syntax that help shows for the row: its usage where it has one; for a
// row whose syntax text is its bare name, its description where that
// spells the arguments out ("AddMoveOrder [MAP_ID] [X] ..."); else its
// syntax.
const char* Args_Syntax(const CConsoleCommand* record);

// The screen's rows of the command set: the full-screen video commands
// (Anim_Play, Anim_Stop, Anim_Pause, Anim_Resume), the compiled fonts and
// the progress window; the map scripts' orders register beside them. The
// rows of the GUI screens and texts belong to the interface
// (ui/gui/GUICommands.cpp), which the game registers as soon as it exists.
#pragma once

class CCommandInterpreter;

void RegisterScreenCommands(CCommandInterpreter* interpreter);

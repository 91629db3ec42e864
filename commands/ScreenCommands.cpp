/*
 * Registers the console commands for full-screen video, the compiled-font file and the progress
 * window, and adds the world's interface options and the script-order commands beside them. The
 * game owns the current full-screen video: Anim_Play creates it, and every handler reaches it
 * through the game. StopVideo is the only place that deletes it. Each handler does nothing when it
 * gets a file or when no game is found.
 */
#include "commands/ScreenCommands.h"

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/start/Progress.h"
#include "commands/CommandContext.h"
#include "commands/ScriptOrderCommands.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/ConsoleCommand.h"
#include "e3d/Screen.h"
#include "e3d/Video.h"
#include "platform/sys/Path.h"
#include "world/World.h"

namespace {
CGame* Game(CConsoleCommand* record) {
    return GameOf(record);
}

// Deletes the video, then clears the game's pointer, so Anim_Pause and Anim_Resume find no video
// instead of a deleted one. Deleting a null pointer does nothing, so calling this with no video
// playing is harmless.
void StopVideo(CGame* game) {
    delete game->FullScreenVideo();
    game->SetFullScreenVideo(nullptr);
}

// The movie plays full screen over everything until it ends; the frames show
// it and then run the end-of-video binding.
void Cmd_AnimPlay(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = file ? nullptr : Game(record);
    if (!game) return;
    // Any playing video is stopped before the arguments are checked, so Anim_Play() with no name,
    // or with no screen, only stops playback.
    StopVideo(game);
    CE3DScreen* screen = Game_Screen(game);
    if (!args || args->count < 1 || !screen) return;
    CStrBuf name(args->Text(0));
    CE3DVideo* video = new CE3DVideo(screen);
    video->OpenFile(game->GetPath("Movies", name.GetText()), false, true);
    video->m_loop = 0;
    video->Play();
    game->SetFullScreenVideo(video);
}

void Cmd_AnimStop(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (CGame* game = file ? nullptr : Game(record)) StopVideo(game);
}

void Cmd_AnimPause(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = file ? nullptr : Game(record);
    if (game && game->FullScreenVideo()) game->FullScreenVideo()->Pause();
}

void Cmd_AnimResume(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = file ? nullptr : Game(record);
    if (game && game->FullScreenVideo()) game->FullScreenVideo()->Resume();
}
// Every loaded font into the compiled-fonts file of the character set.
void Cmd_SaveFonts(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = file ? nullptr : Game(record);
    CE3DScreen* screen = game ? Game_Screen(game) : nullptr;
    if (!screen) return;
    CStrBuf folder, path;
    // The folder is the compiled-fonts path with the character-set number appended. For example,
    // if that path is C and charSet is 1, the folder is C\1 and the file is C\1\Fonts.cof.
    folder.Format("%s\\%d", game->GetPath("CompiledFonts", ""), (int)game->Variables().charSet);
    // The parent folder is created first because the character-set folder is made inside it.
    Sys_CreateFolder(game->GetPath("CompiledFonts", ""));
    Sys_CreateFolder(folder.GetText());
    path.Format("%s\\Fonts.cof", folder.GetText());
    screen->SaveCompiledFonts(path.GetText());
}

void Cmd_ProgressHide(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = file ? nullptr : Game(record);
    // Pops the progress stack until Top reports nothing, so every nested progress entry is
    // removed, not just the top one.
    if (!game) return;
    while (game->Progress()->Top()) Progress_Pop(game->Progress());
}
}  // namespace

void RegisterScreenCommands(CCommandInterpreter* ip) {
    // The world's interface options (Interface.cfg): the control type and the
    // majority selection are the world's own.
    CGame* game = GameOf(ip);
    // The interface options are registered only when a world already exists at registration time;
    // otherwise they are skipped.
    if (CWorld* world = game ? game->World() : nullptr) world->RegisterInterfaceOptions(ip);
    const SCommandRow rows[] = {
        SCommandRow::Function("G_SaveFonts", Cmd_SaveFonts,
                              "Saves a compiled font file from all loaded fonts", "G_SaveFonts();"),
        SCommandRow::Function("Anim_Play", Cmd_AnimPlay,
                              "Plays the supplied bink animation stretched to the whole Tessarak window",
                              "Anim_Play();"),
        SCommandRow::Function("Anim_Stop", Cmd_AnimStop, "Stops the currently playing bink animation",
                              "Anim_Stop();"),
        SCommandRow::Function("Anim_Pause", Cmd_AnimPause, "Pauses the current playing bink animation",
                              "Anim_Pause();"),
        SCommandRow::Function("Anim_Resume", Cmd_AnimResume, "Resumes the current playing bink animation",
                              "Anim_Resume();"),
        SCommandRow::Function("ProgressHide", Cmd_ProgressHide, "Hides progress window", "ProgressHide();"),
    };
    CommandTable_Register(ip, rows);
    // The map scripts' orders stand among the screen's rows.
    RegisterScriptOrderCommands(ip);
}

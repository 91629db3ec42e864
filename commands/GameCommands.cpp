#include "commands/GameCommands.h"

#include "app/Game.h"
#include "app/GameConsole.h"
#include "commands/CommandContext.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "netgame/NetGame.h"
#include "world/World.h"

namespace {
// The game modes' numbers, read-only rows.
constexpr int32_t kGmSingle = 0, kGmSkirmish = 1, kGmMulti = 2;

CGame* Game(CConsoleCommand* record) {
    return GameOf(record);
}

void Cmd_Quit(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    if (file || !Game(record)) return;
    // The orderly way out: settings saved, subsystems deleted, exit code 0.
    GameOf(record)->FatalExit(0);
}

void Cmd_RemoveAllUnits(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = Game(record);
    if (!file && game && game->World() && record->StateAllows()) game->World()->ClearObjects();
}

void Cmd_Game(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = Game(record);
    if (file || !game) return;
    if (game->NetGame() && game->NetGame()->IsClientConnected() && !game->NetGame()->IsHosting()) {
        Game_PrintAndRender(game, "You cannot set game when connected to a server.");
        return;
    }
    const char* name = args ? args->Text(0) : nullptr;
    if (!name || !name[0]) return;
    CStrBuf copy(name);  // the start-up scripts reuse the argument list
    game->ExecStartup(copy.GetText());
}

void Cmd_StartGame(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = Game(record);
    if (file || !game || !game->NetGame() || !record->StateAllows()) return;
    CNetGame* net = game->NetGame();
    // A game that is starting or running (no interface screen shown) is
    // never started again from here.
    if (game->GuiWord() == 0) return;
    // A skirmish needs an opponent: the session has more than one player
    // besides the neutral one. A saved skirmish being continued brings its
    // own.
    if (game->Variables().gameType == 1 && net->SavedGames().HostedSavedGame().IsEmpty() &&
        net->CountPlayers() <= 1)
        return;
    // A game never starts on a map the host cannot read: every machine would
    // stand at its first frame. The host says so and its set-up stays.
    if (net->IsHosting() && !game->MapLoading().CanStartOnMap()) return;
    net->SavedGames().SendStartRequest();
}
}  // namespace

void RegisterGameCommands(CCommandInterpreter* ip) {
    CGame* game = GameOf(ip);
    if (!game) return;
    const SCommandRow rows[] = {
        SCommandRow::Function("Quit", Cmd_Quit, "Quits the game back to the operating system", "Quit();")
            .Usage("Quit();"),
        SCommandRow::Function("ExitGame", Cmd_Quit, "Quits the game back to the operating system",
                              "ExitGame();"),
        SCommandRow::Function("RemoveAllUnits", Cmd_RemoveAllUnits, "Removes all units from gamescene",
                              "RemoveAllUnits [FLOAT]")
            .Mask(9),
        SCommandRow::Int("GM_Single", const_cast<int32_t*>(&kGmSingle), 0, 3, "Constant", "GM_Single")
            .ReadOnly(),
        SCommandRow::Int("GM_Skirmish", const_cast<int32_t*>(&kGmSkirmish), 0, 3, "Constant", "GM_Skirmish")
            .ReadOnly(),
        SCommandRow::Int("GM_Multi", const_cast<int32_t*>(&kGmMulti), 0, 3, "Constant", "GM_Multi")
            .ReadOnly(),
        SCommandRow::Function("Game", Cmd_Game, "Sets the game directory. \"Tessarak\" is the default",
                              "Game(str GameDirectory)")
            .Mask(1),
        SCommandRow::Function("StartGame", Cmd_StartGame, "starts up the game", "StartGame();").Mask(1),
    };
    CommandTable_Register(ip, rows);
    game->RegisterVariables(ip, {"GameMode"});
}

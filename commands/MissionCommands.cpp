/*
 * Console commands for map objectives, campaign and mission choice, and saved games. Each handler
 * finds the game through its command record and returns early when a file is passed, when the game
 * or the needed part is missing, or when the argument count is wrong. Otherwise it forwards the
 * call to the world, the interface's screens or the map loading. The campaign name stored by
 * SetActiveCampaign is read back when StartCampaignMission and StartCampaignGame build their
 * script paths, so it must be set first. The three register functions add these rows to the
 * interpreter.
 */
#include "commands/MissionCommands.h"

#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameRoles.h"
#include "commands/CommandContext.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "netgame/NetGame.h"
#include "netgame/saved/SavedGame.h"
#include "ui/Interface.h"
#include "world/World.h"

namespace {

// A null argument block counts as zero arguments, so callers can compare counts without checking
// for null first.
int Count(SCommandArgs* args) {
    return args ? args->count : 0;
}

// The world whose objectives the map's scripts set (null: none yet).
CWorld* Objectives(CConsoleCommand* record) {
    // Null when the record has no game or the game has no world yet; handlers treat either case as
    // nothing to do.
    CGame* game = GameOf(record);
    return game ? game->World() : nullptr;
}

// A campaign's or a mission's name: one plain folder name.
bool PlainName(const char* name) {
    // Names that start with a dot are refused in addition to what SavedGame_IsPlainName refuses,
    // so a name such as ".." is rejected before it is joined into a folder path.
    return SavedGame_IsPlainName(name) && name[0] != '.';
}

// ---- the objectives (the map area)

void Cmd_SetConditions(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorld* objectives = Objectives(record);
    int32_t n = 0;
    // Exactly one argument is accepted, and it must parse as an integer; any other call is dropped
    // without a message.
    if (file || !objectives || Count(args) != 1) return;
    if (!args->arg[0].GetInt(n)) return;
    // GameOf(record) is non-null here because Objectives already returned a world through it.
    if (!objectives->SetObjectiveTable(n))
        GameOf(record)->Roles().Console().Printf("Map Error : %d objectives cannot be set.", (int)n);
}

void Cmd_Condition(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorld* objectives = Objectives(record);
    if (file || !objectives) return;
    // The argument texts are passed in order. With no arguments, an empty list still reaches
    // AddObjective.
    std::vector<const char*> texts;
    for (int i = 0; i < Count(args); ++i) texts.push_back(args->Text(i));
    objectives->AddObjective(texts);
}

void Cmd_ListConditions(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CWorld* objectives = Objectives(record);
    if (!file && objectives) objectives->PrintObjectives();
}

// ---- the campaign (the play area)

void Cmd_SetActiveCampaign(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    if (file || !game || !game->Interface() || Count(args) != 1) return;
    if (!PlainName(args->Text(0))) {
        Game_Printf(game, "SetActiveCampaign : '%s' is not a campaign's folder name", args->Text(0));
        return;
    }
    game->Interface()->Screens().SetCampaignName(args->Text(0));
}

// A script of the active campaign's mission, by its full path.
void RunMissionScript(CGame* game, const char* script) {
    CInterface* ui = game->Interface();
    // The path is Campaigns\campaign\mission\script. For example, campaign "Red" and mission "M1"
    // give ...\Red\M1\start.cfg. Both callers have already checked that the game and its interface
    // exist.
    CStrBuf campaigns(game->GetPath("Campaigns", "")), path;
    path.Format("%s\\%s\\%s\\%s", campaigns.GetText(), ui->Screens().CampaignName(),
                ui->Screens().MissionName(), script);
    game->Roles().Console().RunScriptFile(path.GetText());
}

// The mission becomes the active one, the session's map names its folder
// until the mission's scripts choose the map it plays, and its start.cfg
// runs (its briefing).
void Cmd_StartCampaignMission(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    if (file || !game || !game->Interface() || Count(args) != 1) return;
    if (!PlainName(args->Text(0))) {
        Game_Printf(game, "StartCampaignMission : '%s' is not a mission's folder name", args->Text(0));
        return;
    }
    CInterface* ui = game->Interface();
    // The session's map file is set only when a net game exists. It names the mission folder,
    // without a script name.
    if (CNetGame* net = game->NetGame()) {
        CStrBuf campaigns(game->GetPath("Campaigns", ""));
        net->Session().ServerInfo().m_mapFile.Format("%s\\%s\\%s", campaigns.GetText(),
                                                     ui->Screens().CampaignName(), args->Text(0));
    }
    // The mission name must be stored before RunMissionScript, which reads it back from the
    // screens to build the path.
    ui->Screens().SetMissionName(args->Text(0));
    RunMissionScript(game, "start.cfg");
}

void Cmd_StartCampaignGame(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = GameOf(record);
    // This command also requires the record's state check to pass. gameType is set to 0 before
    // startgame.cfg runs, so the script sees that value.
    if (file || !game || !game->Interface() || !record->StateAllows()) return;
    game->Variables().gameType = 0;
    RunMissionScript(game, "startgame.cfg");
}

// ---- saved games

void Cmd_SaveCurrentGame(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // A passed file makes game null, so nothing is saved.
    if (CGame* game = file ? nullptr : GameOf(record)) game->MapLoading().SaveCurrentGame();
}

void Cmd_LoadSavedGame(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    if (file || !game || Count(args) > 1) return;
    // More than one argument is ignored. With none, an empty name is passed on.
    game->MapLoading().LoadSavedGame(Count(args) == 1 ? args->Text(0) : "");
}

}  // namespace

void RegisterEndCommands(CCommandInterpreter* ip) {
    CGame* game = GameOf(ip);
    // The mission's end flags are the world's; the rows are bound to them
    // once the world exists.
    if (CWorld* world = game ? game->World() : nullptr) world->RegisterEndFlags(ip);
    // The SaveCurrentGame row is registered whether or not a world existed to bind the end flags.
    const SCommandRow rows[] = {
        SCommandRow::Function("SaveCurrentGame", Cmd_SaveCurrentGame, "Saves the current game to disc",
                              "SaveCurrentGame"),
    };
    CommandTable_Register(ip, rows);
}

void RegisterCampaignCommands(CCommandInterpreter* ip) {
    const SCommandRow rows[] = {
        SCommandRow::Function("SetActiveCampaign", Cmd_SetActiveCampaign,
                              "Sets the map name of the active campaign.", "SetActiveCampaign(char MapName)"),
        SCommandRow::Function("StartCampaignMission", Cmd_StartCampaignMission,
                              "Starts the specified map in the campaign set by SetActiveCampaign",
                              "StartCampaignMission(char MapName)"),
        SCommandRow::Function("StartCampaignGame", Cmd_StartCampaignGame,
                              "Executes startgame.cfg in the specfied campagin mission.", "StartCampaignGame")
            .Mask(1),
    };
    CommandTable_Register(ip, rows);
}

// LoadSavedGame and the three objective rows are registered together. The two m_ rows are marked
// as map-script commands.
void RegisterMissionCommands(CCommandInterpreter* ip) {
    const SCommandRow rows[] = {
        // Loading has no row of its own in the game's table: a script (the
        // load screen's, a player's) names the saved game the next start
        // continues here.
        SCommandRow::Function(
            "LoadSavedGame", Cmd_LoadSavedGame,
            "The next start continues the saved game of that name (in Save); no name: a new game",
            "LoadSavedGame(char Name)")
            .Mask(33),
        SCommandRow::Function("m_SetConditions", Cmd_SetConditions, "Set a number of conditions",
                              "m_SetConditions [Number]")
            .MapScript(),
        SCommandRow::Function("m_Condition", Cmd_Condition, "Description",
                              "m_Condition(...Dynamic arguments, see other documentation...);")
            .MapScript(),
        SCommandRow::Function("m_ListConditions", Cmd_ListConditions, "Description", "m_ListConditions")
            .Mask(4),
    };
    CommandTable_Register(ip, rows);
}

// The map editor's rows (commands/EditorCommands.h). They work where the
// game runs on this machine alone (their state mask, 8); what they change is
// the world's through its edit interface (world/WorldEdit.h): objects are
// made and taken away through the session, teams, layers and marks at once.
#include "commands/EditorCommands.h"

#include <chrono>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/loop/GameClock.h"
#include "commands/CommandContext.h"
#include "console/CommandHost.h"
#include "console/CommandInterpreter.h"
#include "core/Math.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/gui/GUIPanels.h"
#include "ui/mouse/MapEditorTools.h"
#include "world/World.h"
#include "world/WorldEdit.h"

namespace {
int Count(SCommandArgs* args) {
    return args ? args->count : 0;
}

CWorldEdit* Edit(CConsoleCommand* record) {
    CGame* game = GameOf(record);
    CWorld* world = game ? game->World() : nullptr;
    return world ? &world->Edit() : nullptr;
}

// The steps of M_MoveOffsetUp and M_MoveOffsetDown: the first argument when
// it is a number, else 5; false for a negative count (nothing moves).
bool OffsetSteps(SCommandArgs* args, int32_t* steps) {
    *steps = 5;
    int32_t n = 0;
    if (Count(args) >= 1 && args->arg[0].GetInt(n)) *steps = n;
    return *steps >= 0;
}

// Runs a script file through the game's console (the map folder's scripts
// by their names below "Maps").
void RunScript(CConsoleCommand* record, const char* name, bool inMaps) {
    CCommandInterpreter* ip = record->GetInterpreter();
    if (ICommandHost* host = ip->GetHost())
        host->RunScriptFile(ip, name, inMaps, false);
    else
        ip->ExecuteFile(name);
}
}  // namespace

void Cmd_M_ImportBinary(CConsoleCommand*, SCommandArgs*, CVFSFile*) {}

void Cmd_M_DeleteSelected(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    if (file || !edit || !record->StateAllows()) return;
    edit->DeleteMarked(SelectedIds(GameOf(record)));
}

void Cmd_M_MoveOffsetUp(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t steps = 0;
    if (file || !edit || !OffsetSteps(args, &steps) || !record->StateAllows()) return;
    edit->MoveOffset(-steps);
}

void Cmd_M_MoveOffsetDown(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t steps = 0;
    if (file || !edit || !OffsetSteps(args, &steps) || !record->StateAllows()) return;
    edit->MoveOffset(steps);
}

void Cmd_M_Unselect(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = GameOf(record);
    if (file || !game || !game->Interface()) return;
    game->Interface()->Mouse().DropEditorTemplate();
}

void Cmd_M_Merge(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    float distance = 0.0f;
    if (file || !edit || Count(args) != 1 || !args->arg[0].GetFloat(distance)) return;
    for (const std::string& name : edit->Merge(distance))
        Game_Printf(GameOf(record), "MergeResult : Object '%s' removed.", name.c_str());
    Game_Print(GameOf(record), "MergeFinished.");
}

void Cmd_M_SetTeam(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t team = 0;
    if (file || !edit || Count(args) != 1 || !args->arg[0].GetInt(team)) return;
    // The team is a byte: the value taken mod 256.
    edit->SetTeam(SelectedIds(GameOf(record)), team & 0xFF);
}

void Cmd_M_SetLayer(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t layer = 0;
    if (file || !edit || Count(args) != 1 || !args->arg[0].GetInt(layer)) return;
    // One of the 256 layers: the value taken mod 256.
    edit->SetLayer(SelectedIds(GameOf(record)), layer & 0xFF);
}

void Cmd_M_HideLayer(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t layer = 0;
    if (file || !edit || Count(args) != 1 || !args->arg[0].GetInt(layer)) return;
    edit->HideLayer(layer);
}

void Cmd_M_SetStartPositionByMouse(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    CWorldEdit* edit = Edit(record);
    CInterface* ui = game ? game->Interface() : nullptr;
    int32_t player = 0;
    if (file || !edit || !ui || Count(args) != 1 || !args->arg[0].GetInt(player)) return;
    // The ground point under the mouse (not the direction of the ray).
    float ground[3];
    if (player < 0 || player >= edit->StartPositionCount()) {
        Game_Print(game, "Player is out of definitions range.");
        return;
    }
    if (ui->Mouse().WorldPointUnderCursor(ground)) edit->SetStartPosition(player, ground[0], ground[2]);
}

void Cmd_M_RandomizeSpots(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t count = 0, seed = 0;
    const int n = Count(args);
    if (file || !edit || n < 1 || n > 2 || !args->arg[0].GetInt(count)) return;
    if (n == 2) {
        if (!args->arg[1].GetInt(seed)) return;
    } else {
        // Without a seed of its own: the machine's clock (the spots travel
        // as CREATEUNIT, so every machine has the same all the same).
        seed = static_cast<int32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFF);
    }
    if (count < 0 || count > 4096) {
        Game_Printf(GameOf(record), "Invalid number of spots: %d", (int)count);
        return;
    }
    edit->ScatterObjects(count, static_cast<uint32_t>(seed));
}

void Cmd_M_SetSpotConfig(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    if (file || !edit || Count(args) != 3) return;
    // The values before the first that is no number are taken.
    SMapSpotConfig spots = edit->SpotConfig();
    float* values[3] = {&spots.sizeMin, &spots.sizeMax, &spots.movement};
    for (int i = 0; i < 3; ++i) {
        float v = 0.0f;
        if (!args->arg[i].GetFloat(v)) break;
        *values[i] = v;
    }
    edit->SetSpotConfig(spots);
}

void Cmd_m_LAS(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    if (file || !edit || Count(args) < 1) return;
    // What the script makes is marked: the objects of ids from the counter on.
    const int32_t first = edit->NextObjectId();
    const std::string name = args->Text(0);
    RunScript(record, name.c_str(), true);
    const std::vector<int32_t> made = edit->MarkFrom(first);
    if (CSelection* selection = SelectionOf(GameOf(record))) selection->Set(made);
}

void Cmd_m_DAS(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    CGame* game = GameOf(record);
    CWorldEdit* edit = Edit(record);
    if (file || !edit || !record->StateAllows() || !game->Clock() || !game->Clock()->m_frozen) return;
    // The copies take the map ids after the highest: the ticks mark them as
    // they come, so that they can be moved at once.
    const int32_t highest = edit->HighestMapId();
    game->FrameLoop().SetHighlightRange(highest, highest + edit->DuplicateMarked(SelectedIds(game)));
}

void Cmd_m_Devmap(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CGame* game = GameOf(record);
    CWorldEdit* edit = Edit(record);
    if (file || !edit || Count(args) < 1) return;
    const std::string name = args->Text(0);
    if (!game->MapLoading().SetMapName(name.c_str())) return;
    edit->ClearMap();
    // The computer players' map: its folder holds their learning files. A
    // computer player starts on it, taking the game time as its start, when
    // the map's scripts add it or when the grid's reset below starts them
    // all.
    const CStrBuf folder(game->GetPath("Maps", name.c_str()));
    CAIManager* ai = game->AIManager();
    if (ai) ai->SetMap(name.c_str(), folder.GetText());
    RunScript(record, (name + "\\Init.vxm").c_str(), true);
    const int32_t left = Math_RoundToInt(game->MapLoading().MapWidth() * -0.5f),
                  right = Math_RoundToInt(game->MapLoading().MapWidth() * 0.5f);
    const int32_t top = Math_RoundToInt(game->MapLoading().MapDepth() * 0.5f),
                  bottom = Math_RoundToInt(game->MapLoading().MapDepth() * -0.5f);
    if (!edit->SetMapRect(left, top, right, bottom))
        Game_Printf(game, "m_Devmap: the map size %g x %g is refused", game->MapLoading().MapWidth(),
                    game->MapLoading().MapDepth());
    // The grid's reset starts every computer player on the map, as a map's
    // load does ("ai.cfg" runs).
    if (ai) ai->InitializeCommanders(name.c_str(), folder.GetText());
    for (const char* script : {"Resources.vxm", "Visual.vxm", "AI.vxm"})
        RunScript(record, (name + "\\" + script).c_str(), true);
    edit->DevmapReady();
}

void Cmd_m_NoBuildRestriction(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t flag = 0;
    if (file || !GameOf(record) || Count(args) != 2 || !args->arg[1].GetInt(flag)) return;
    if (edit) edit->SetNoBuildRestriction(args->Text(0), flag != 0);
    Cmd_m_BuildRestrictionChanged(record, args, file);
}

void Cmd_m_BuildRestrictionChanged(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CGame* game = GameOf(record);
    if (game && game->GuiWord() == 0 && game->Interface()) game->Interface()->Fields().m_SelectionChanged = 1;
}

void Cmd_dbg_MapEditor(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    CWorldEdit* edit = Edit(record);
    int32_t from = 0;
    if (file || !edit) return;
    if (Count(args) >= 1 && !args->arg[0].GetInt(from)) return;
    for (int32_t row = 0; row < 40; ++row)
        if (const CTessarakObjectTemplate* t = edit->PanelTemplate(row))
            Game_Printf(GameOf(record), "Map editor panel row %d: %s", (int)row, edit->TemplateName(t));
    if (CInterface* ui = GameOf(record)->Interface()) {
        // Where the panel stands, and the HUD's radar and bottom bar it
        // keeps clear of.
        const SMapEditorPanel panel = MapEditorTools_Panel(*ui);
        Game_Printf(GameOf(record), "Map editor panel at %d %d, %d rows", (int)panel.left, (int)panel.top,
                    (int)panel.rows);
        for (int id : {int(kPanelRadarPanel), int(kPanelMainBackground)})
            if (const CGUIObject* o = ui->Screens().Panel(id); o && o->m_Visible)
                Game_Printf(GameOf(record), "Map editor beside HUD panel %d at %d %d %d %d", id,
                            (int)o->m_ScreenX, (int)o->m_ScreenY, (int)o->m_Size[0], (int)o->m_Size[1]);
        int32_t x = 0, y = 0;
        ui->Mouse().Cursor(&x, &y);
        Game_Printf(GameOf(record), "Map editor mouse at %d %d, left button %s", (int)x, (int)y,
                    ui->Mouse().LeftButtonDown() ? "down" : "up");
    }
    Game_Printf(GameOf(record), "Map editor: highest map id %d, %d start positions",
                (int)edit->HighestMapId(), (int)edit->StartPositionCount());
    for (int32_t i = 0; i < edit->StartPositionCount(); ++i) {
        float x = 0.0f, z = 0.0f;
        edit->StartPosition(i, &x, &z);
        Game_Printf(GameOf(record), "Map start %d at %.3f %.3f", (int)i, x, z);
    }
    std::vector<SPlacedObject> objects;
    edit->PlacedObjects(objects);
    for (const SPlacedObject& o : objects) {
        if (o.mapId < from || o.id < 0 || !o.tmpl) continue;
        Game_Printf(GameOf(record),
                    "Map object %d %s layer %u team %d at %.3f %.3f %.3f heading %.4f scale %.4f%s",
                    (int)o.mapId, o.templateName, o.layer, (int)o.team, o.x, o.y, o.z, o.heading, o.scale,
                    o.marked ? " marked" : "");
    }
}

// The video area of the command set: the display settings that Video.cfg
// holds, the driver and resolution lists, the display restart, the
// character set and a few drawing switches. Start-up registers them right
// after the interpreter exists, so that Video.cfg can run before the display
// is set up.
#include <cstdio>
#include <cstring>

#include "app/Game.h"
#include "app/view/GameView.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "core/VFSFile.h"
#include "e3d/Engine.h"

namespace {

// The record's context is cast to CGame without a check; it may be null, so every caller tests the
// result before use.
CGame* Game(CConsoleCommand* record) {
    return static_cast<CGame*>(record->GetContext());
}
// Every Vid_ handler works on the first settings slot, Video(0), and returns at once when there is
// no game.
SVideoSettings* Slot(CConsoleCommand* record) {
    CGame* game = Game(record);
    return game ? &game->Video(0) : nullptr;
}

void Print(CConsoleCommand* record, const char* text) {
    record->GetInterpreter()->Print(text);
}

// Writes exactly strlen(text) bytes, so the terminating null never reaches Video.cfg.
void WriteLine(CVFSFile* file, const char* text) {
    file->Write(text, static_cast<uint32_t>(std::strlen(text)));
}

// Called after any stored value changes, so the game can update its restart flag; does nothing
// without a game.
void Restarted(CConsoleCommand* record) {
    if (CGame* game = Game(record)) game->UpdateVideoRestartFlag();
}

// A flag is false when it starts with 0 or a lower-case f.
bool Flag(const char* text) {
    // A null text counts as true, and so does anything else not starting with '0' or 'f'. For
    // example, "0" and "false" give false, while "1", "F" and "no" give true.
    return !(text && (text[0] == '0' || text[0] == 'f'));
}

// The shape every setting shares: write the line into Video.cfg, print the
// value without arguments, store it with exactly the right count.
void IntSetting(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file, int32_t* value,
                const char* printFormat) {
    // 320 bytes holds the command name plus the formatted value; snprintf truncates anything
    // longer rather than overflowing.
    char line[320];
    // A file means Video.cfg is being written, and the arguments are then ignored. Otherwise no
    // arguments prints the value, one argument stores it, and any other count does nothing.
    if (file) {
        // For example, a refresh rate of 60 is saved as "Vid_RefreshRate(60);\r\n", a call that
        // sets the value again when Video.cfg is run.
        std::snprintf(line, sizeof line, "%s(%d);\r\n", record->GetName(), *value);
        WriteLine(file, line);
    } else if (args->count == 0) {
        std::snprintf(line, sizeof line, printFormat, *value);
        Print(record, line);
    } else if (args->count == 1) {
        args->arg[0].GetInt(*value);
        // Runs after GetInt whatever the argument held, so the restart flag is updated on every
        // one-argument call.
        Restarted(record);
    }
}

void FlagSetting(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file, uint8_t* value) {
    char line[320];
    if (file) {
        // Saved as 1 or 0 so that Flag reads it back unchanged: 0 gives false and 1 gives true.
        std::snprintf(line, sizeof line, "%s(%d);\r\n", record->GetName(), *value ? 1 : 0);
        WriteLine(file, line);
    } else if (args->count == 0) {
        std::snprintf(line, sizeof line, "%s = %s", record->GetName(), *value ? "true" : "false");
        Print(record, line);
    } else if (args->count == 1) {
        *value = Flag(args->Text(0));
        Restarted(record);
    }
}

// Builds its lines in a CStrBuf instead of a fixed buffer, since the driver name's length is not
// bounded here.
void Cmd_Driver(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    SVideoSettings* s = Slot(record);
    if (!s) return;
    CStrBuf line;
    if (file) {
        // The driver name is saved inside double quotes, unlike the numeric settings.
        line.Format("%s(\"%s\");\r\n", record->GetName(), s->driverName.GetText());
        WriteLine(file, line.GetText());
    } else if (args->count == 0) {
        line.Format("Vid_Driver = %s", s->driverName.GetText());
        Print(record, line.GetText());
    } else if (args->count == 1) {
        s->driverName = args->Text(0);
        Restarted(record);
    }
}

void Cmd_Resolution(CConsoleCommand* record, SCommandArgs* args, CVFSFile* file) {
    SVideoSettings* s = Slot(record);
    if (!s) return;
    char line[320];
    if (file) {
        std::snprintf(line, sizeof line, "%s(%d,%d);\r\n", record->GetName(), s->width, s->height);
        WriteLine(file, line);
    } else if (args->count == 0) {
        std::snprintf(line, sizeof line, "Vid_Resolution = %d x %d", s->width, s->height);
        Print(record, line);
    } else if (args->count == 2) {
        args->arg[0].GetInt(s->width);
        args->arg[1].GetInt(s->height);
        Restarted(record);
    }
}

// These wrappers bind one field of the first slot to the shared flag or integer handling; the
// printFormat strings only change the console text.
void Cmd_Hardware(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) FlagSetting(r, a, f, &s->hardware);
}
void Cmd_Windowed(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) FlagSetting(r, a, f, &s->windowed);
}
void Cmd_RefreshRate(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) IntSetting(r, a, f, &s->refreshRate, "Vid_RefreshRate = %d");
}
void Cmd_BitDepth(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) IntSetting(r, a, f, &s->bitDepth, "Vid_BitDepth = %d");
}
void Cmd_TextureDetail(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) IntSetting(r, a, f, &s->textureDetail, "Vid_TextureDetail = %d ");
}
void Cmd_TextureQuality(CConsoleCommand* r, SCommandArgs* a, CVFSFile* f) {
    if (SVideoSettings* s = Slot(r)) IntSetting(r, a, f, &s->textureQuality, "Vid_TextureQuality = %d ");
}

// The display mode changes only when a game view exists, but the pending flag is cleared either
// way.
void ForceRestart(CGame* game) {
    if (!game) return;
    if (game->GameView()) game->GameView()->ChangeDisplayMode();
    game->SetVideoRestartPending(0);
}

void Cmd_ForceRestart(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    ForceRestart(Game(record));
}

// Restarts only when the game reports a pending restart; otherwise it only prints how to force
// one.
void Cmd_Restart(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CGame* game = Game(record);
    if (game && game->VideoRestartPending())
        ForceRestart(game);
    else
        Print(record, "Video does not need restarting. To force a restart use vid_ForceRestart();");
}

// Prints a header row, then one row per driver of the game view's engine. When modes is set, each
// driver's display modes follow under it.
void ListDrivers(CConsoleCommand* record, bool modes) {
    CGame* game = Game(record);
    // Without a game or view the engine stays null, and the loop below then prints no driver rows.
    CE3DEngine* engine = game && game->GameView() ? game->GameView()->m_engine : nullptr;
    CStrBuf line;
    Print(record, "");
    line.Format("%-10s%-30s%s", "Number", "Name", "Description");
    Print(record, line.GetText());
    for (int i = 0; engine && i < engine->m_driverCount; ++i) {
        const SDirectDrawDesc* d = engine->m_drivers[i];
        line.Format("%-10d%-30s%s", i, d->driverName, d->description);
        Print(record, line.GetText());
        for (int m = 0; modes && m < d->modeCount; ++m) {
            const DDSURFACEDESC2& mode = *d->modes[m];
            char size[32];
            // Width and height are joined into one text first so they share a single 13-wide
            // column, e.g. "800 x 600", followed by bit count and refresh rate.
            std::snprintf(size, sizeof size, "%d x %d", mode.dwWidth, mode.dwHeight);
            line.Format("%-13s: %-2d %-3d", size, mode.ddpfPixelFormat.dwRGBBitCount, mode.dwRefreshRate);
            Print(record, line.GetText());
        }
    }
    Print(record, "");
}

void Cmd_ListDrivers(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    ListDrivers(record, false);
}
void Cmd_ListResolutions(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    ListDrivers(record, true);
}

}  // namespace

void RegisterVideoCommands(CCommandInterpreter* ip) {
    CGame* game = static_cast<CGame*>(ip->GetContext());
    // Vid_Restart is registered in the last group, so finding it means an earlier call already
    // finished, and this call registers nothing twice.
    if (!game || ip->GetCommand("Vid_Restart")) return;
    // These variables are registered before any command row, ahead of the table below.
    game->RegisterVariables(
        ip, {"Vid_Charset", "Vid_BinkSoundTrack", "g_DontDrawConsole", "g_DrawProgressBars", "GUI_Disable"});
    // Every row here except Vid_ListResolutions is marked with Video.cfg, which ties it to that
    // config file.
    const SCommandRow rows[] = {
        SCommandRow::Function("Vid_Driver", Cmd_Driver, "Selects the driver for the selected monitor",
                              "Vid_Driver(int Monitor = 0, str DriverName);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_Resolution", Cmd_Resolution,
                              "Sets the resoultion for the selected monitor",
                              "Vid_Resolution(int Monitor = 0, int Width, int Height);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_ListResolutions", Cmd_ListResolutions,
                              "Lists the awailable resolutions for the selected nonitor",
                              "Vid_ListResolutions(int Monitor = 0);"),
        SCommandRow::Function("Vid_Hardware", Cmd_Hardware,
                              "Enables hardware 3D rasterazion on the selected monitor",
                              "Vid_Hardware(int Monitor = 0, bool Enable);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_RefreshRate", Cmd_RefreshRate,
                              "Selects the prefered refreshrate for the slected monitor",
                              "Vid_RefreshRate(int Monitor = 0, );")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_BitDepth", Cmd_BitDepth,
                              "Selects the prefered bitdepth for the selected monitor",
                              "Vid_BitDepth(int Monitor = 0, int BitDepth);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_Windowed", Cmd_Windowed, "Selects windowed mode for the selected monitor",
                              "Vid_Windowed(int Monitor = 0, bool Windowed);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_TextureDetail", Cmd_TextureDetail,
                              "Selects texture detail selected monitor",
                              "Vid_TextureDetail(int Monitor = 0, int Detail);")
            .Config("Video.cfg"),
        SCommandRow::Function("Vid_TextureQuality", Cmd_TextureQuality,
                              "Selects texture quality for the selected monitor",
                              "Vid_TextureQuality(int Monitor = 0, int Qualitu);")
            .Config("Video.cfg"),
    };
    // In the table's order: the first monitor's windowed flag between the
    // settings and the restart commands.
    const SCommandRow restarts[] = {
        SCommandRow::Function("Vid_ForceRestart", Cmd_ForceRestart, "Restares the video system",
                              "Vid_ForceRestart"),
        SCommandRow::Function("Vid_Restart", Cmd_Restart, "Restares the video system", "Vid_Restart"),
        SCommandRow::Function("Vid_ListDrivers", Cmd_ListDrivers, "Lists the available drivers",
                              "Vid_ListDrivers();"),
    };
    CommandTable_Register(ip, rows);
    game->RegisterVariables(ip, {"Vid_mon1_Windowed"});
    // Registered last, after the windowed variable, so that the check on Vid_Restart above
    // succeeds only once everything else exists.
    CommandTable_Register(ip, restarts);
}

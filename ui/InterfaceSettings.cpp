// The interface's settings: the console's fonts (Console.cfg).
#include "console/CommandTable.h"
#include "ui/Interface.h"

namespace {
// The radar's or the GUI's switch changed: both are drawn again.
void OnViewSwitch(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // Acts only when no file is passed, so values read while a config file loads trigger nothing.
    // Otherwise the row's context, set by .Context(this), is the interface, and the radar surfaces
    // and GUI screens are marked to be drawn again.
    if (CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext()))
        ui->RedrawRadarAndGUI();
}

// A font variable changed: that font is built again.
template <void (CInterface::*Rebuild)()>
void OnFontChange(CConsoleCommand* record, SCommandArgs*, CVFSFile* file) {
    // Same rule as OnViewSwitch: a change read from a file rebuilds nothing. Any other change
    // calls the member given as the template argument (RebuildConsoleFont or RebuildScreenFont) on
    // the interface held as the row's context.
    if (CInterface* ui = file ? nullptr : static_cast<CInterface*>(record->GetContext())) (ui->*Rebuild)();
}
}  // namespace

// Registers the seven console font variables, all saved in Console.cfg. The console rows rebuild
// the console font on change and the screen rows rebuild the screen font. The HUD then registers
// its own settings on the same interpreter.
void CInterface::RegisterSettings(CCommandInterpreter* ip) {
    const char* fontText = "Changes the font height in pixels of the console font";
    const char* screenText = "Changes the font height in pixels of the screen console font";
    // The Int rows bound heights and widths to -50..50, and the String rows are given a length of
    // 256.
    const SCommandRow rows[] = {
        SCommandRow::Int("Console_Font_Height", &m_ConsoleFontHeight, -50, 50, fontText,
                         "Console_Font_Height(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildConsoleFont>)
            .Context(this),
        SCommandRow::Int("Console_Font_Width", &m_ConsoleFontWidth, -50, 50, fontText,
                         "Console_Font_Width(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildConsoleFont>)
            .Context(this),
        SCommandRow::String("Console_Font_Name", &m_ConsoleFontName, 256, fontText,
                            "Console_Font_Name(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildConsoleFont>)
            .Context(this),
        SCommandRow::Int("Console_Screen_Font_Height", &m_ScreenFontHeight, -50, 50, screenText,
                         "Console_Screen_Font_Height(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildScreenFont>)
            .Context(this),
        SCommandRow::Int("Console_Screen_Font_Width", &m_ScreenFontWidth, -50, 50, screenText,
                         "Console_Screen_Font_Width(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildScreenFont>)
            .Context(this),
        SCommandRow::String("Console_Screen_Font_Name", &m_ScreenFontName, 256, screenText,
                            "Console_Screen_Font_Name(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildScreenFont>)
            .Context(this),
        SCommandRow::Bool("Console_Screen_Font_Bold", &m_ScreenFontBold, screenText,
                          "Console_Screen_Font_Name(int Height);")
            .Config("Console.cfg")
            .OnChange(OnFontChange<&CInterface::RebuildScreenFont>)
            .Context(this),
    };
    CommandTable_Register(ip, rows);
    m_hud.RegisterSettings(ip);
}

// This switch has no Config file and no change handler, so a change reaches only code that reads
// m_UseSeparate2DSurface later; its help text asks for a video restart.
void CInterface::RegisterCanvasSettings(CCommandInterpreter* ip) {
    const SCommandRow rows[] = {
        SCommandRow::Bool("vid_UseSeprate2DSurface", &m_UseSeparate2DSurface,
                          "Turning this on and restarting the video may provide better performance",
                          "vid_UseSeprate2DSurface")
            .Context(this),
    };
    CommandTable_Register(ip, rows);
}

// Clearing all three valid marks (composite, explored, objects) makes the radar draw each surface
// again; MarkChanged does the same for the GUI screens.
void CInterface::RedrawRadarAndGUI() {
    for (uint8_t& valid : m_fields.m_radarSurfaceValid) valid = 0;
    m_screens.MarkChanged();
}

// Registers under the names passed in. cg_DrawFullScreenRadar and cg_DrawGUI redraw through
// OnViewSwitch. cg_RadarScreenPortion (0 to 0.95, saved in Visual.cfg) and cg_DrawRadar have no
// change handler.
void CInterface::RegisterViewSettings(CCommandInterpreter* ip, std::initializer_list<const char*> names) {
    const SCommandRow rows[] = {
        SCommandRow::Float("cg_RadarScreenPortion", &m_fields.m_radarScreenPortion, 0.0f, 0.95f,
                           "Sets the portion of the radar in hardcore mode",
                           "cg_RadarScreenPortion(float Angle);")
            .Config("Visual.cfg"),
        SCommandRow::Bool("cg_DrawFullScreenRadar", &m_fields.m_DrawFullScreenRadar,
                          "Turns drawing of fullscreenradar on or off",
                          "cg_DrawFullScreenRadar(bool Enable);")
            .Mask(4)
            .OnChange(OnViewSwitch)
            .Context(this),
        SCommandRow::Bool("cg_DrawGUI", &m_DrawGUI, "Turns drawing of gui on or off",
                          "cg_DrawGUI(bool Enable);")
            .OnChange(OnViewSwitch)
            .Context(this),
        SCommandRow::Bool("cg_DrawRadar", &m_fields.m_DrawRadar, "Turns drawing of radar on or off",
                          "cg_DrawRadar(bool Enable);")
            .Mask(4),
    };
    CommandTable_RegisterNamed(ip, rows, names);
}

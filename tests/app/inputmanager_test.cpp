// The input manager against a stand-in game: key and mouse events from the
// window's event records to bound command lines, the per-context binding
// files, script files, the input commands and MIDI messages.
#include "app/input/InputManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "commands/ScriptFlow.h"
#include "console/CommandHost.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/Console.h"
#include "platform/display/Display.h"
#include "platform/sys/Path.h"
#include "tests/support/TempDir.h"

namespace {

// Shared by every test in the program, so each CFakeGame clears it when built; Cmd_Mark appends to
// it and the tests compare it with the lines their bindings should have run.
std::vector<std::string> g_marks;

// Records its arguments, joined by blanks.
void Cmd_Mark(CConsoleCommand*, SCommandArgs* args, CVFSFile*) {
    std::string text;
    // Joins the arguments with one blank between them and none in front, so Mark(q up) records "q
    // up" and Mark() records an empty string.
    for (int i = 0; i < args->count; ++i) text += (i ? " " : "") + std::string(args->Text(i));
    g_marks.push_back(text);
}

// Plays all three hosts the input manager, the command interpreter and the console ask for. Its
// public fields are the knobs a test turns (focus, pointer, switches, context facts), and the
// fields it fills (printed, mouseEvents, scroll) are what a test reads back.
class CFakeGame : public IInputHost, public ICommandHost, public IConsoleHost {
public:
    // The console is passed this host before Init, and its line sink appends each printed line to
    // printed, so a test can match console output text for text.
    CFakeGame() : console(this) {
        console.Init(CConsole::kScrollBackLines, 17, 8);
        console.SetLineSink([](void* user, const char* text, int, int, int,
                               bool) { static_cast<CFakeGame*>(user)->printed.push_back(text); },
                            this);
        // The interpreter belongs to the input manager, so script commands, the input commands and
        // Mark are all registered on it; without RegisterScriptCommands a script's flow commands
        // would not be found.
        input = std::make_unique<CInputManager>(nullptr, this, this);
        CCommandInterpreter* ip = input->Interpreter();
        RegisterScriptCommands(ip);
        input->RegisterCommands(ip);
        const SCommandRow rows[] = {SCommandRow::Function("Mark", Cmd_Mark, "test marker", "Mark(str);")};
        CommandTable_Register(ip, rows);
        g_marks.clear();
    }

    // IInputHost
    uint64_t Now() override { return now; }
    float FrameTime() override { return 0.02f; }
    bool HasFocus() override { return focus; }
    // The switches are returned by pointer, so a test that changes kbSwitch or mouseSwitch between
    // frames changes what the next ProcessInput sees.
    uint8_t* KeyboardSwitch() override { return &kbSwitch; }
    uint8_t* MouseSwitch() override { return &mouseSwitch; }
    uint8_t* InputDebugSwitch() override { return &debugSwitch; }
    void ScreenSize(int* w, int* h) override { *w = 640, *h = 480; }
    bool Windowed() override { return true; }
    // Reports the fields sysX, sysY and sysButtons as the window system's cursor and buttons; the
    // mouse test polls sysButtons through this once mouseSwitch is 0.
    bool SystemCursor(int* x, int* y, uint32_t* b) override {
        *x = sysX, *y = sysY, *b = sysButtons;
        return true;
    }
    void ShowSystemCursor(bool show) override { cursorShown = show; }
    void SetInterfaceCursor(int, int) override {}
    void UpdateCursorRay(float, float) override {}
    bool RenderFrames() override { return renderFrames; }
    bool InterfaceScreenActive() override { return false; }
    bool FullConsole() override { return false; }
    float ScrollSpeed() override { return 1.0f; }
    bool PointerInWindow() override { return pointerIn; }
    float ViewReach() override { return reach; }
    void ScrollView(float vx, float vz, float ax, float az) override {
        scroll[0] = vx, scroll[1] = vz, scroll[2] = ax, scroll[3] = az;
    }
    void ContextFacts(SInputContextFacts& f) override { f = facts; }
    CConsole* Console() override { return &console; }
    CStrBuf* SettingsEditString() override { return settingsEdit; }
    void MouseEvent(int code) override { mouseEvents.push_back(code); }
    bool MapEditMode() override { return false; }
    // Builds a backslash path under the temporary directory, such as its Windows root plus
    // "\Scripts\nope.cfg". The result is kept in the path member so the returned pointer stays
    // valid until the next call.
    const char* GetPath(const char* sub, const char* name) override {
        path = dir.Win() + "\\" + sub + "\\" + name;
        return path.c_str();
    }
    // ICommandHost
    uint32_t GetGameStateBits() override { return 0; }
    CConsole* GetConsole() override { return &console; }
    // IConsoleHost
    uint64_t ConsoleClockNow() override { return now; }
    // now starts equal to this frequency, so the console clock reads one second's worth of ticks.
    uint64_t ConsoleClockFrequency() override { return 1193182; }
    CCommandInterpreter* ConsoleInterpreter() override { return input->Interpreter(); }
    void ConsoleSendChat(const char*) override {}

    // Hands a key event straight to the devices, skipping the display queue; the tests that post
    // with Display_PostEvent go through Display_PumpEvents instead.
    void Key(int sdlScancode, bool down) {
        SDisplayEvent e;
        e.type = down ? EDisplayEvent::KeyDown : EDisplayEvent::KeyUp;
        e.scancode = sdlScancode;
        input->Devices().OnDisplayEvent(e);
    }
    void Mouse(EDisplayEvent type, int button = 0, int wheel = 0) {
        SDisplayEvent e;
        e.type = type;
        e.button = button;
        e.wheelY = wheel;
        input->Devices().OnDisplayEvent(e);
    }
    // The false argument is the interpreter's own flag, passed as it stands; the command text may
    // hold several commands separated by semicolons.
    void Run(const char* text) { input->Interpreter()->Execute(false, text); }

    // Declared before console and input, so it is built before them and destroyed after them.
    CTempDir dir;
    std::string path;
    uint64_t now = 1193182;
    bool focus = true;
    uint8_t kbSwitch = 1, mouseSwitch = 1, debugSwitch = 0;
    int sysX = 100, sysY = 100;
    uint32_t sysButtons = 0;
    bool cursorShown = true;
    bool renderFrames = false;
    float scroll[4] = {0, 0, 0, 0};
    bool pointerIn = true;
    float reach = 1.0f;
    SInputContextFacts facts;
    // Left null unless a test sets it, so the settings field can only be attached once a CStrBuf
    // is given here.
    CStrBuf* settingsEdit = nullptr;
    std::vector<std::string> printed;
    std::vector<int> mouseEvents;
    CConsole console;
    std::unique_ptr<CInputManager> input;
};

using Lines = std::vector<std::string>;
// Window scancodes for q, a and left Shift, as Key and Display_PostEvent take them; the binding
// tables use their own codes, such as 16 for q.
constexpr int kSdlQ = 20, kSdlA = 4, kSdlLShift = 225;

}  // namespace

// Each case sets only the facts it needs and leaves the rest at their defaults. Case 0 shows
// progressActive winning over a visible console, case 1 a visible mini console, case 3 a game
// state whose active interface names its own file.
TEST(InputContext, FileChoice) {
    struct {
        SInputContextFacts facts;
        const char* file;
    } cases[6];
    cases[0].facts.progressActive = true, cases[0].facts.consoleVisible = true,
    cases[0].file = "Commands_Progress.cfg";
    cases[1].facts.consoleVisible = true, cases[1].facts.miniConsole = true,
    cases[1].file = "Commands_MiniConsole.cfg";
    cases[2].facts.guiWord = 1, cases[2].facts.interfaceMode = 3, cases[2].file = "Commands_GUISetting.cfg";
    cases[3].facts.gameState = 2, cases[3].facts.activeGUI = 5, cases[3].facts.guiBindingFile = "Own.cfg",
    cases[3].file = "Own.cfg";
    cases[4].facts.gameState = 2, cases[4].facts.mapEdit = true, cases[4].file = "Commands_MapEdit.cfg";
    cases[5].facts.gameState = 1, cases[5].file = "Commands_Progress.cfg";
    // Input_ChooseContextFile is called on bare facts, with no CFakeGame or manager behind it.
    for (const auto& c : cases) EXPECT_STREQ(Input_ChooseContextFile(c.facts), c.file);
    SInputContextFacts video;
    video.videoPlaying = true;
    // A playing video gives no file at all, not a default one.
    EXPECT_EQ(Input_ChooseContextFile(video), nullptr);
    SInputContextFacts game;
    game.gameState = 2;
    EXPECT_STREQ(Input_ChooseContextFile(game), "Commands_Game.cfg");
}

// The console file calls input_LastFile with its own name and the interface file doesn't, which is
// the difference the test turns on.
TEST(InputContext, ContextFilesRunOnceAndReleaseHeldKeys) {
    CFakeGame g;
    g.dir.Write("Scripts/Commands_Console.cfg",
                "input_LastFile(\"Commands_Console.cfg\");\nMark(console);\nBind(q, \"Mark(q console);\");\n"
                "Bind(Up, none, q, \"Mark(q up console);\");\n");
    g.dir.Write("Scripts/Commands_GUI.cfg", "Mark(gui);\nBind(q, \"Mark(q gui);\");\n");
    g.facts.consoleVisible = true;
    // Called twice with the same facts, yet the console file's Mark runs once: the file it named
    // as last loaded is not run again.
    g.input->UpdateCommandContext();
    g.input->UpdateCommandContext();
    EXPECT_EQ(g_marks, Lines{"console"});
    // The console's command line is what the edit keys now work on.
    EXPECT_EQ(g.input->Edit().Attached(), &g.console.CommandLine());

    // A held key gets the old file's Up line, then the new file's Down line
    // once that file is in place; a file that never names itself runs again
    // every frame.
    g.input->Startup();
    // Startup and a first frame have to come before the key, so that the press of q is read as
    // Down and leaves q held across the switch.
    g.input->ProcessInput();
    g.Key(kSdlQ, true);
    g.input->ProcessInput();
    g_marks.clear();
    g.facts.consoleVisible = false;
    g.facts.guiWord = 1;
    g.input->UpdateCommandContext();
    EXPECT_EQ(g_marks, (Lines{"q up console", "gui"}));
    EXPECT_EQ(g.input->Edit().Attached(), nullptr);
    // Nothing changed in the facts, but the interface file runs again and the held q gets its Up
    // line once more; that line still reads the console file's text, since the interface file
    // binds no Up line.
    g.input->UpdateCommandContext();
    EXPECT_EQ(g_marks, (Lines{"q up console", "gui", "q up console", "gui"}));
}

// With no such file in the temporary directory, the path in the message is the one GetPath built
// from "Scripts" and the name.
TEST(InputContext, MissingScriptIsReported) {
    CFakeGame g;
    g.input->RunScriptFile("nope.cfg", false, false);
    // The message comes first and two lines of a single blank follow it.
    ASSERT_EQ(g.printed.size(), 3u);
    EXPECT_EQ(g.printed[0], "File '" + g.dir.Win() + "\\Scripts\\nope.cfg' not found");
    EXPECT_EQ(g.printed[1], " ");
    EXPECT_EQ(g.printed[2], " ");
}

TEST(InputManager, KeysFromWindowEventsRunBindings) {
    CFakeGame g;
    // The Down binding in the none group, an Up binding, and a Down binding in the shift group,
    // all for q.
    g.Run("Bind(q, \"Mark(q);\"); Bind(Up, none, q, \"Mark(q up);\"); Bind(shift, q, \"Mark(Q);\");");
    g.input->Startup();
    g.input->ProcessInput();
    // Startup and one frame are enough to hide the window's cursor through ShowSystemCursor.
    EXPECT_FALSE(g.cursorShown);
    g.Key(kSdlQ, true);
    g.Key(kSdlQ, false);
    g.Key(kSdlLShift, true);
    g.Key(kSdlQ, true);
    // Four events, one frame: q down and up give "q" and "q up", and the second q, pressed with
    // Shift held, runs the Shift group's line rather than the plain one.
    g.input->ProcessInput();
    EXPECT_EQ(g_marks, (Lines{"q", "q up", "Q"}));

    // Without the focus nothing is read, and the cursor comes back.
    g_marks.clear();
    // Losing focus is seen before the key is pressed, so the press of a in the next frame is not
    // read.
    g.focus = false;
    g.input->ProcessInput();
    g.Key(kSdlA, true);
    g.input->ProcessInput();
    EXPECT_TRUE(g.cursorShown);
    // The key pressed without focus reads as not held.
    EXPECT_EQ(g.input->Keys().Value(30), 0.0f);
}

// The keyboard's read and the mouse's buttons are kept apart: a failed keyboard read lets go of
// the keys but not of a held button.
TEST(InputManager, FailedKeyboardReadReleasesKeysButKeepsTheMouse) {
    CFakeGame g;
    g.Run("Bind(Up, none, q, \"Mark(q up);\"); Bind(Up, none, MOUSE_BUTTON1, \"Mark(button up);\");");
    g.input->Startup();
    g.input->ProcessInput();
    g.Key(kSdlQ, true);
    g.Mouse(EDisplayEvent::MouseButtonDown, kDisplayMouseLeft);
    g.input->ProcessInput();
    // 16 is q's code, as the Bind test reads it; both the key and the left button are held after
    // this frame.
    EXPECT_EQ(g.input->Keys().Value(16), 1.0f);
    EXPECT_EQ(g.input->Keys().Value(kKeyMouseButton1), 1.0f);
    g.input->Devices().AcquireKeyboard(false);  // the next state read fails
    g.input->ProcessInput();
    // Only q's Up line runs; the button's Up line stays unrun and its value stays at 1.
    EXPECT_EQ(g_marks, Lines{"q up"});
    EXPECT_EQ(g.input->Keys().Value(kKeyMouseButton1), 1.0f);
}

// Each binding in the script has its own Down or Up event, so a mark that is absent shows an event
// that was not raised.
TEST(InputManager, MouseButtonsAndWheel) {
    CFakeGame g;
    g.Run(
        "Bind(MOUSE_WHEELUP, \"Mark(wheel);\"); Bind(Up, none, MOUSE_WHEELUP, \"Mark(wheel up);\");"
        "Bind(MOUSE_BUTTON1, \"Mark(left);\"); Bind(Up, none, MOUSE_BUTTON1, \"Mark(left up);\");"
        "Bind(MOUSE_BUTTON2, \"Mark(right);\");");
    g.input->Startup();
    g.input->ProcessInput();
    // One wheel step up and a right button press come in the same frame.
    g.Mouse(EDisplayEvent::MouseWheel, 0, 1);
    g.Mouse(EDisplayEvent::MouseButtonDown, kDisplayMouseRight);
    g.input->ProcessInput();
    // The second frame adds nothing: the wheel's Up line is not run, and the right button has no
    // Up binding.
    g.input->ProcessInput();
    EXPECT_EQ(g_marks, (Lines{"wheel", "right"}));

    // With the mouse device off the window system's buttons are polled.
    g_marks.clear();
    // With mouseSwitch at 0, bit 1 of sysButtons is read as the left button; it is held for two
    // frames and let go in the third, giving one Down and one Up.
    g.mouseSwitch = 0;
    g.sysButtons = 1;
    g.input->ProcessInput();
    g.input->ProcessInput();
    g.sysButtons = 0;
    g.input->ProcessInput();
    EXPECT_EQ(g_marks, (Lines{"left", "left up"}));
}

// The keyboard's and the mouse's events of one frame are taken in the order
// they came: Shift let go just after the button (a Shift+drag's end) leaves
// the button's release in the Shift group, once; Shift pressed just after a
// press does not turn that press into a Shift one.
TEST(InputManager, KeysAndButtonsOfOneFrameKeepTheirOrder) {
    // Each of the four bindings names its group, so the mark says which group an event was matched
    // in.
    CFakeGame g;
    g.Run(
        "Bind(none, MOUSE_BUTTON1, \"Mark(left);\"); Bind(shift, MOUSE_BUTTON1, \"Mark(shift left);\");"
        "Bind(Up, none, MOUSE_BUTTON1, \"Mark(left up);\"); Bind(Up, shift, MOUSE_BUTTON1, \"Mark(shift left "
        "up);\");");
    g.input->Startup();
    g.input->ProcessInput();
    // Shift comes down before the button in the same frame, so the press is matched in the Shift
    // group.
    g.Key(kSdlLShift, true);
    g.Mouse(EDisplayEvent::MouseButtonDown, kDisplayMouseLeft);
    g.input->ProcessInput();
    EXPECT_EQ(g_marks, (Lines{"shift left"}));
    g_marks.clear();
    // The button comes up before Shift is let go, so its release still falls in the Shift group
    // and runs once.
    g.Mouse(EDisplayEvent::MouseButtonUp, kDisplayMouseLeft);
    g.Key(kSdlLShift, false);
    g.input->ProcessInput();
    EXPECT_EQ(g_marks, (Lines{"shift left up"}));

    g_marks.clear();
    g.Mouse(EDisplayEvent::MouseButtonDown, kDisplayMouseLeft);
    g.Key(kSdlLShift, true);
    g.input->ProcessInput();
    g.Mouse(EDisplayEvent::MouseButtonUp, kDisplayMouseLeft);
    g.Key(kSdlLShift, false);
    g.input->ProcessInput();
    // The press a plain one; Shift coming while it is held moves the held
    // button into the Shift group (its binding up, then down there).
    EXPECT_EQ(g_marks, (Lines{"left", "left up", "shift left", "shift left up"}));
}

// The group word can be left out, given alone, or combined in any order and case; each binding is
// read back by group, event and key code.
TEST(InputCommands, Bind) {
    CFakeGame g;
    CKeyBindings& k = g.input->Keys();
    g.Run("Bind(q, \"Mark(a);\");");
    EXPECT_EQ(k.Binding(BINDGROUP_NONE, KEYEVENT_DOWN, 16), "Mark(a);");
    g.Run("Bind(Up, control, q, \"x\");");
    EXPECT_EQ(k.Binding(BINDGROUP_CONTROL, KEYEVENT_UP, 16), "x");
    g.Run("Bind(DBLCLK, \"Alt+Shift+CONTROL\", q, \"y\");");
    EXPECT_EQ(k.Binding(BINDGROUP_CONTROL_SHIFT_ALT, KEYEVENT_DBLCLK, 16), "y");
    // With override combined with shift the binding lands in the Shift group; alone, as two lines
    // down, override is a group of its own.
    g.Run("Bind(down, \"override shift\", q, \"z\");");
    EXPECT_EQ(k.Binding(BINDGROUP_SHIFT, KEYEVENT_DOWN, 16), "z");
    g.Run("Bind(override, q, \"o\");");
    EXPECT_EQ(k.Binding(BINDGROUP_OVERRIDE, KEYEVENT_DOWN, 16), "o");

    g.printed.clear();
    // A number past the key range, key number 0 and an unknown key name are all rejected with the
    // same message; an unknown event word gets another.
    g.Run("Bind(#5000, \"x\");");
    g.Run("Bind(#0, \"x\");");
    g.Run("Bind(nokey, \"x\");");
    g.Run("Bind(Press, none, q, \"x\");");
    EXPECT_EQ(g.printed, (Lines{"Bind: Invalid key.", "Bind: Invalid key.", "Bind: Invalid key.",
                                "Bind: Bogus event specified"}));
    g.printed.clear();
    // A binding with no command text prints four lines of usage, the second listing the events.
    g.Run("Bind(q);");
    ASSERT_EQ(g.printed.size(), 4u);
    EXPECT_EQ(g.printed[1], "Event: Down (Default), Up, Change, Repeat or Continuous");

    // RemoveBonds clears the table, which ShowBindings then shows as five event headings with no
    // entries.
    g.Run("RemoveBonds();");
    EXPECT_EQ(k.Binding(BINDGROUP_NONE, KEYEVENT_DOWN, 16), "");
    g.printed.clear();
    g.Run("ShowBindings();");
    EXPECT_EQ(g.printed, (Lines{"Key Down", "Key Up", "Key Contineous", "Key Change", "Key Repeate"}));
    g.Run("Bind(shift, q, \"s\");");
    g.printed.clear();
    g.Run("ShowBindings();");
    // An entry's line is its group name padded to a fixed width, its key code in three digits,
    // then the command text.
    EXPECT_EQ(g.printed[1], "Shift              016: s");
}

// The first part uses the edit commands as a script calls them on a line attached by hand; the
// second checks the codes the mouse commands hand to the host's MouseEvent.
TEST(InputCommands, EditAndMouseCommands) {
    CFakeGame g;
    CStrBuf line;
    g.input->Edit().m_selectOnAttach = 0;
    g.input->EditAttach(&line);
    // h and i give "hi"; after MoveHome the ">" goes in front, giving ">hi"; after MoveEnd
    // EraseChar takes the character before the cursor, leaving ">h".
    g.Run(
        "Edit_AddChar(h); Edit_AddChar(i); Edit_MoveHome(); Edit_AddChar(\">\"); Edit_MoveEnd(); "
        "Edit_EraseChar();");
    EXPECT_STREQ(line.GetText(), ">h");
    // Edit_Insert(false) turns insert off, so x at the start replaces ">" and gives "xh".
    g.Run("Edit_Insert(false); Edit_MoveHome(); Edit_AddChar(x);");
    EXPECT_STREQ(line.GetText(), "xh");

    // Seven calls are made and six codes are expected, so one call sends none; the codes are
    // checked in call order.
    g.Run(
        "m_SetLB(true); m_SetLB(true); m_SetLB(false); m_SetLB(false); m_SetRB(1); m_SetRB(0); "
        "m_DoubleClick();");
    EXPECT_EQ(g.mouseEvents, (std::vector<int>{0, 5, 1, 2, 7, 6}));
    g.mouseEvents.clear();
    g.console.Show();
    // With the console shown, a double click sends no event to the host.
    g.Run("m_DoubleClick();");
    EXPECT_TRUE(g.mouseEvents.empty());
}

// The input manager's own editing operations act on the line attached to
// it, each step leaving the text, the cursor and the selection shown.
TEST(InputManager, ItsEditOperationsActOnTheAttachedLine) {
    // The line is attached with the whole-text selection turned off, so the cursor starts at the
    // end of "one two", which the first step takes back to 4.
    CFakeGame g;
    CInputManager& in = *g.input;
    CStrBuf line("one two");
    in.Edit().m_selectOnAttach = 0;
    in.EditAttach(&line);
    // Each step is stored as a closure and run in table order, so a step acts on the state the
    // step before it left.
    auto type = [&](char c) { return [&in, c] { in.EditInsertChar(c); }; };
    // Wraps a member function pointer of CInputManager, so each table row can name the edit
    // operation it runs.
    auto op = [&in](void (CInputManager::*f)()) { return [&in, f] { (in.*f)(); }; };
    const struct {
        std::function<void()> step;
        const char* text;
        int cursor, anchor;
    } steps[] = {
        {op(&CInputManager::EditWordLeft), "one two", 4, -1},
        {op(&CInputManager::EditSelectWordRight), "one two", 7, 4},
        {op(&CInputManager::EditDeleteSelection), "one ", 4, -1},
        {type('x'), "one x", 5, -1},
        {op(&CInputManager::EditHome), "one x", 0, -1},
        {op(&CInputManager::EditSelectRight), "one x", 1, 0},
        {op(&CInputManager::EditSelectEnd), "one x", 5, 0},
        {op(&CInputManager::EditSelectHome), "one x", 0, -1},  // back where it began: nothing selected
        {op(&CInputManager::EditSelectWordRight), "one x", 3, 0},
        {op(&CInputManager::EditBackspace), " x", 0, -1},
        {op(&CInputManager::EditEnd), " x", 2, -1},
        {op(&CInputManager::EditCursorLeft), " x", 1, -1},
        {op(&CInputManager::EditDelete), " ", 1, -1},
        {op(&CInputManager::EditSelectLeft), " ", 0, 1},
        {op(&CInputManager::EditCursorRight), " ", 1, -1},
        {type('a'), " a", 2, -1},
        {op(&CInputManager::EditSelectWordLeft), " a", 1, 2},
        {op(&CInputManager::EditWordRight), " a", 2, -1},
        {op(&CInputManager::EditDeleteWordLeft), " ", 1, -1},
        {op(&CInputManager::EditHome), " ", 0, -1},
        {op(&CInputManager::EditDeleteWordRight), "", 0, -1},
        {type('z'), "z", 1, -1},
    };
    // An anchor of -1 in the table stands for no selection, since Anchor is only compared when
    // HasSelection is true.
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        steps[i].step();
        EXPECT_STREQ(line.GetText(), steps[i].text) << "step " << i;
        EXPECT_EQ(in.Edit().Cursor(), steps[i].cursor) << "step " << i;
        EXPECT_EQ(in.Edit().HasSelection() ? in.Edit().Anchor() : -1, steps[i].anchor) << "step " << i;
    }
    // Another line: the last one is the newest of the history.
    CStrBuf next("next");
    // Attaching a new line keeps the history: the older entry is "z", the last text edited before
    // the switch, and going newer from it gives an empty line.
    in.EditAttach(&next);
    in.EditHistoryOlder();
    EXPECT_STREQ(next.GetText(), "z");
    in.EditHistoryNewer();
    EXPECT_STREQ(next.GetText(), "");
    // Detached, nothing is edited.
    in.EditDetach();
    in.EditInsertChar('q');
    in.EditCut();
    in.EditPaste();
    EXPECT_FALSE(in.EditCopy());
    EXPECT_STREQ(next.GetText(), "");
    EXPECT_EQ(in.Edit().Attached(), nullptr);
}

// A message is packed as status in the low byte, first data byte in bits 8 to 15 and second in
// bits 16 to 23, as Input_MidiMessage takes it.
TEST(InputMidi, MessagesAreCheckedAndMasked) {
    SMidiState m;
    Input_MidiMessage(m, 0x90 | (60 << 8) | (100 << 16));
    EXPECT_EQ(m.held[60], 1);
    // A note-on on channel 1 with velocity 0 releases note 60, as MIDI treats a zero-velocity
    // note-on as a note-off.
    Input_MidiMessage(m, 0x91 | (60 << 8));
    EXPECT_EQ(m.held[60], 0);
    // Note 61 goes down with velocity 1 and comes up with a note-off whose release velocity is 64.
    Input_MidiMessage(m, 0x90 | (61 << 8) | (1 << 16));
    Input_MidiMessage(m, 0x80 | (61 << 8) | (64 << 16));
    EXPECT_EQ(m.held[61], 0);
    Input_MidiMessage(m, 0xB0 | (7 << 8) | (0xff << 16));  // value masked to 127
    EXPECT_EQ(m.controller[7], 127);
    EXPECT_EQ(m.changed[7], 1);
    Input_MidiMessage(m, 0xB0 | (0 << 8) | (5 << 16));  // controller 0 is ignored
    EXPECT_EQ(m.changed[0], 0);
    // The note byte is masked to seven bits, so 0xff lands on note 127.
    Input_MidiMessage(m, 0x90 | (0xff << 8) | (1 << 16));  // note 255 is note 127
    EXPECT_EQ(m.held[127], 1);
    // Neither of these two calls changes note 5 or controller 5.
    Input_MidiMessage(m, 0x3C1 /* open notice, not a message */);
    Input_MidiMessage(m, 0xF0 | (5 << 8) | (5 << 16));
    EXPECT_EQ(m.held[5], 0);
    EXPECT_EQ(m.controller[5], 0);
}

// Needs TESSARAK_SOURCE set to the source tree; each file gets a fresh CFakeGame, so no binding
// carries over from one file to the next.
TEST(InputContent, KeyBindingFilesOfTheDemoContent) {
    const char* source = std::getenv("TESSARAK_SOURCE");
    ASSERT_NE(source, nullptr);
    const char* files[] = {"Commands_Progress.cfg", "Commands_Console.cfg",     "Commands_MiniConsole.cfg",
                           "Commands_Game.cfg",     "Commands_EmitterEdit.cfg", "Commands_MapEdit.cfg",
                           "Commands_GUI.cfg",      "Commands_GUISetting.cfg"};
    for (const char* name : files) {
        CFakeGame g;
        std::string path = std::string(source) + "/content/Tessarak/Content.box/Scripts/" + name;
        // The path is turned into a Windows path before it is handed over, so it has the same form
        // as the ones GetPath builds.
        g.input->RunScriptFile(Sys_ToWindowsPath(path.c_str()).c_str(), false, true);
        for (const std::string& line : g.printed) ADD_FAILURE() << name << ": " << line;
        // Each file has to name itself through input_LastFile, matched without regard to case.
        EXPECT_TRUE(g.input->Interpreter()->LastBindingsFile().EqualsNoCase(name)) << name;
        // Every context can open or close the console.
        EXPECT_NE(g.input->Keys().Binding(BINDGROUP_NONE, KEYEVENT_DOWN, 41), "") << name;
    }
    CFakeGame g;
    std::string path = std::string(source) + "/content/Tessarak/Content.box/Scripts/Commands_Console.cfg";
    g.input->RunScriptFile(Sys_ToWindowsPath(path.c_str()).c_str(), false, true);
    const CKeyBindings& k = g.input->Keys();
    // A few of the console file's edit keys are read back by group, event and key code to pin what
    // they run.
    EXPECT_EQ(k.Binding(BINDGROUP_NONE, KEYEVENT_DOWN, 28), "Console_ExecuteCommandLine();");
    EXPECT_EQ(k.Binding(BINDGROUP_NONE, KEYEVENT_REPEAT, 14), "Edit_EraseChar();");
    EXPECT_EQ(k.Binding(BINDGROUP_CONTROL, KEYEVENT_REPEAT, 203), "Edit_MoveWordLeft();");
    EXPECT_EQ(k.Binding(BINDGROUP_CONTROL_SHIFT, KEYEVENT_REPEAT, 205), "Edit_ExtendSelectionWordRight();");
    EXPECT_EQ(k.Binding(BINDGROUP_SHIFT, KEYEVENT_DOWN, 210), "Edit_PasteSelection();");
}

// The binding files of the demo content as a player uses them: keys pressed
// and text typed, not command text. Insert switches between inserting and
// overwriting wherever a line is edited.
TEST(InputContent, EditKeysOfTheDemoContentAsPressed) {
    // For each of the three files the content file is copied into the temporary directory, where
    // UpdateCommandContext looks for it.
    const char* source = std::getenv("TESSARAK_SOURCE");
    ASSERT_NE(source, nullptr);
    constexpr int kSdlInsert = 73, kSdlHome = 74, kSdlEnd = 77, kSdlBackspace = 42;
    for (int context = 0; context < 3; ++context) {
        const char* name = context == 0   ? "Commands_Console.cfg"
                           : context == 1 ? "Commands_MiniConsole.cfg"
                                          : "Commands_GUISetting.cfg";
        CFakeGame g;
        std::ifstream in(std::string(source) + "/content/Tessarak/Content.box/Scripts/" + name);
        g.dir.Write(std::string("Scripts/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
        CStrBuf settings;
        g.settingsEdit = &settings;
        // guiWord and interfaceMode are set in every context, but a visible console chooses its
        // own file first, so only the third context gets the GUISetting file and the settings
        // field.
        g.facts.consoleVisible = context < 2;
        g.facts.miniConsole = context == 1;
        g.facts.guiWord = 1;
        g.facts.interfaceMode = 3;
        g.input->Edit().m_selectOnAttach = 0;
        g.input->UpdateCommandContext();
        // The console's command line in the first two contexts, the settings field in the third.
        CStrBuf& line = context < 2 ? g.console.CommandLine() : settings;
        ASSERT_EQ(g.input->Edit().Attached(), &line) << name;
        g.input->Startup();
        // A frame pumps the window's queue and then processes input, as the game loop does.
        auto frame = [&] {
            Display_PumpEvents();
            g.input->ProcessInput();
        };
        auto press = [&](int scancode) {
            SDisplayEvent e;
            e.scancode = scancode;
            e.type = EDisplayEvent::KeyDown;
            Display_PostEvent(e);
            frame();
            e.type = EDisplayEvent::KeyUp;
            Display_PostEvent(e);
            frame();
        };
        auto type = [&](const char* text) {
            SDisplayEvent e;
            e.type = EDisplayEvent::TextInput;
            std::snprintf(e.text, sizeof e.text, "%s", text);
            Display_PostEvent(e);
            frame();
        };
        frame();
        // "abc" is typed; Home puts the cursor at 0 and Insert turns insert off, so X replaces a
        // and gives "Xbc".
        type("abc");
        press(kSdlHome);
        press(kSdlInsert);
        EXPECT_EQ(g.input->Edit().m_insert, 0) << name;
        type("X");
        EXPECT_STREQ(line.GetText(), "Xbc") << name;
        press(kSdlInsert);
        EXPECT_EQ(g.input->Edit().m_insert, 1) << name;
        type("Y");
        // Insert is back on, so Y goes in at 1 and gives "XYbc"; End and Backspace take the c off,
        // leaving "XYb".
        press(kSdlEnd);
        press(kSdlBackspace);
        EXPECT_STREQ(line.GetText(), "XYb") << name;
        for (const std::string& printed : g.printed) ADD_FAILURE() << name << ": " << printed;
    }
}

// A key the window delivers before a frame runs its binding in that same
// frame: one frame from the event to the command.
TEST(InputManager, KeyRunsItsBindingInTheFrameThatReceivesIt) {
    // Events go through Display_PostEvent and Display_PumpEvents here, not straight to the
    // devices.
    CFakeGame g;
    g.Run("Bind(RETURN, \"Mark(run);\");");
    g.input->Startup();
    // Posted events are pumped before ProcessInput, so an event posted before frame() runs its
    // binding in that frame.
    auto frame = [&] {
        Display_PumpEvents();
        g.input->ProcessInput();
    };
    frame();
    SDisplayEvent down;
    down.type = EDisplayEvent::KeyDown;
    down.scancode = 40;  // Return
    Display_PostEvent(down);
    frame();
    EXPECT_EQ(g_marks, Lines{"run"});

    // Typed text reaches the attached line at once, and the key that runs a
    // binding types nothing.
    CStrBuf line;
    g.input->Edit().m_selectOnAttach = 0;
    g.input->EditAttach(&line);
    // The a key has no binding, so its text is typed; Return has one, so the "\r" text that
    // follows it types nothing.
    SDisplayEvent a;
    a.type = EDisplayEvent::KeyDown;
    a.scancode = kSdlA;
    SDisplayEvent text;
    text.type = EDisplayEvent::TextInput;
    // The UTF-8 text "a" plus e acute is expected in the line as "a" followed by the single byte
    // 0xE9.
    std::snprintf(text.text, sizeof text.text, "%s", "a\xc3\xa9");  // a, e acute
    Display_PostEvent(a);
    Display_PostEvent(text);
    Display_PostEvent(down);
    std::snprintf(text.text, sizeof text.text, "%s", "\r");
    Display_PostEvent(text);
    frame();
    EXPECT_STREQ(line.GetText(), "a\xe9");
}

// The pointer sits on the left edge, halfway down the 640 by 480 screen that ScreenSize reports.
TEST(InputManager, EdgeScrolling) {
    CFakeGame g;
    g.renderFrames = true;
    g.input->Startup();
    g.sysX = 0, g.sysY = 240;
    g.reach = 30.0f;  // the view spans 30 map units
    // A hundred frames of 0.02 seconds are two seconds, enough for the speed to reach its limit:
    // 0.7 of the 30 units the view spans, which is 21, to the left.
    for (int i = 0; i < 100; ++i) g.input->ProcessInput();
    // Held to the scroll speed times the view's distance factor: seven
    // tenths of what the view spans a second.
    EXPECT_FLOAT_EQ(g.scroll[0], -21.0f);
    EXPECT_FLOAT_EQ(g.scroll[2], -0.7f);
    EXPECT_EQ(g.scroll[1], 0.0f);
    // Over to the other edge: the direction turns at once.
    g.sysX = 639;
    // Moving to the right edge turns the speed positive in a single frame, without slowing down
    // first.
    g.input->ProcessInput();
    EXPECT_GT(g.scroll[0], 0.0f);
    EXPECT_FLOAT_EQ(g.scroll[2], 0.7f);
    // A pointer that left the window (its last place on the edge) stops the
    // view at once.
    g.pointerIn = false;
    // Leaving the window drops both speeds to zero in the very next frame.
    g.input->ProcessInput();
    EXPECT_EQ(g.scroll[0], 0.0f);
    EXPECT_EQ(g.scroll[2], 0.0f);
    g.pointerIn = true;
    // Off the edge the speed dies down.
    g.sysX = 320;
    // Away from the edges, a hundred frames bring both speeds down to zero.
    for (int i = 0; i < 100; ++i) g.input->ProcessInput();
    EXPECT_EQ(g.scroll[0], 0.0f);
    EXPECT_EQ(g.scroll[2], 0.0f);
    // In a window the open console keeps the edges for the pointer.
    g.console.Show();
    g.sysY = 479;
    g.input->ProcessInput();
    EXPECT_EQ(g.scroll[1], 0.0f);
}

// With the keyboard device switched off the window's key messages fill the
// buffer: at most 255 a frame.
TEST(InputManager, WindowKeysWithoutTheKeyboardDevice) {
    // With kbSwitch at 0 the keys are read from the window's key messages rather than from the
    // keyboard device.
    CFakeGame g;
    g.kbSwitch = 0;
    g.Run("Bind(q, \"Mark(q);\"); Bind(Up, none, q, \"Mark(q up);\");");
    g.input->Startup();
    g.input->ProcessInput();
    SDisplayEvent e;
    e.scancode = kSdlQ;
    for (int i = 0; i < 200; ++i) {
        e.type = i % 2 ? EDisplayEvent::KeyUp : EDisplayEvent::KeyDown;
        Display_PostEvent(e);
    }
    // 200 alternating events give a hundred "q" and a hundred "q up", in the order they were
    // posted.
    Display_PumpEvents();
    g.input->ProcessInput();
    EXPECT_EQ(g_marks.size(), 200u);
    EXPECT_EQ(g_marks[0], "q");
    EXPECT_EQ(g_marks[1], "q up");
    g_marks.clear();
    for (int i = 0; i < 300; ++i) {
        e.type = i % 2 ? EDisplayEvent::KeyUp : EDisplayEvent::KeyDown;
        Display_PostEvent(e);
    }
    Display_PumpEvents();
    g.input->ProcessInput();
    // Of the 300 posted, 255 are taken in this frame.
    EXPECT_EQ(g_marks.size(), 255u);
}

// The field's first attach after start-up selects the whole text (what is
// typed replaces it); a later attach, to an edit box again, keeps it whole.
TEST(InputContext, OnlyTheFirstAttachSelectsTheWholeText) {
    // Each pass attaches the settings field and then detaches it by leaving interface mode 3.
    CFakeGame g;
    CStrBuf settings;
    settings.Assign("abc");
    g.settingsEdit = &settings;
    g.facts.guiWord = 1;
    g.facts.interfaceMode = 3;
    for (int attach = 0; attach < 2; ++attach) {
        g.input->UpdateCommandContext();
        ASSERT_EQ(g.input->Edit().Attached(), &settings) << attach;
        // Only the first attach after start-up selects the whole text; the second one leaves "abc"
        // unselected.
        EXPECT_EQ(g.input->Edit().HasSelection(), attach == 0) << attach;
        // Any other interface mode takes the field away from the edit keys.
        g.facts.interfaceMode = 0;
        g.input->UpdateCommandContext();
        ASSERT_NE(g.input->Edit().Attached(), &settings) << attach;
        g.facts.interfaceMode = 3;
    }
}

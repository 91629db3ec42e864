// The input area of the command set: the edit-field commands that the
// key-binding files bind, the mouse-button commands, the keyboard and mouse
// variables and the binding commands Bind, ShowBindings and RemoveBonds.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "app/Game.h"
#include "app/input/InputManager.h"
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "console/Console.h"

namespace {

// The manager a row works on: its rows are registered with it as their
// context.
CInputManager* Input(CConsoleCommand* record) {
    // The static cast relies on RegisterCommands setting every row's context to this manager; each
    // handler below returns early when the result is null.
    return static_cast<CInputManager*>(record->GetContext());
}

// Output goes through the row's own interpreter, so Bind's help text and the ShowBindings listing
// appear wherever that interpreter prints.
void Print(CConsoleCommand* record, const char* text) {
    record->GetInterpreter()->Print(text);
}

// Expands to a handler that ignores its arguments and calls the manager's Edit<Call> method; for
// example, EDIT_COMMAND(Cmd_MoveHome, Home) calls m->EditHome(). With no manager it does nothing.
#define EDIT_COMMAND(Name, Call)                                   \
    void Name(CConsoleCommand* record, SCommandArgs*, CVFSFile*) { \
        if (CInputManager* m = Input(record)) m->Edit##Call();     \
    }
// Handler names and edit methods do not always match (Cmd_EraseChar calls EditBackspace,
// Cmd_HistoryPrev calls EditHistoryOlder), so this list is what decides which method each
// registered row reaches.
EDIT_COMMAND(Cmd_EraseChar, Backspace)
EDIT_COMMAND(Cmd_DeleteChar, Delete)
EDIT_COMMAND(Cmd_EraseWord, DeleteWordLeft)
EDIT_COMMAND(Cmd_DeleteWord, DeleteWordRight)
EDIT_COMMAND(Cmd_MoveLeft, CursorLeft)
EDIT_COMMAND(Cmd_MoveRight, CursorRight)
EDIT_COMMAND(Cmd_MoveWordLeft, WordLeft)
EDIT_COMMAND(Cmd_MoveWordRight, WordRight)
EDIT_COMMAND(Cmd_MoveHome, Home)
EDIT_COMMAND(Cmd_MoveEnd, End)
EDIT_COMMAND(Cmd_SelectLeft, SelectLeft)
EDIT_COMMAND(Cmd_SelectRight, SelectRight)
EDIT_COMMAND(Cmd_SelectWordLeft, SelectWordLeft)
EDIT_COMMAND(Cmd_SelectWordRight, SelectWordRight)
EDIT_COMMAND(Cmd_SelectHome, SelectHome)
EDIT_COMMAND(Cmd_SelectEnd, SelectEnd)
EDIT_COMMAND(Cmd_Copy, Copy)
EDIT_COMMAND(Cmd_Paste, Paste)
EDIT_COMMAND(Cmd_Cut, Cut)
EDIT_COMMAND(Cmd_HistoryNext, HistoryNewer)
EDIT_COMMAND(Cmd_HistoryPrev, HistoryOlder)
#undef EDIT_COMMAND

void Cmd_AddChar(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    // Only the first byte of the first argument is inserted: for the argument "ab" only 'a' goes
    // in. A missing or empty argument inserts nothing.
    const char* text = args->Text(0);
    if (CInputManager* m = Input(record); m && text && *text) m->EditInsertChar(text[0]);
}

// Edit_Insert and Edit_DisplayControlCodes: show the cursor at once.
void Cmd_CursorRestart(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    // Runs as the change handler of the Edit_Insert and Edit_DisplayControlCodes rows; without a
    // console on the host nothing happens.
    if (CInputManager* m = Input(record))
        if (CConsole* console = m->Host()->Console()) console->ResetBlink();
}

// A bool argument is true when it starts with the digit 1, or is the word
// true: the constant true reaches a handler as its value "true", which the
// bindings write as m_SetLB(true).
bool ArgBool(SCommandArgs* args, bool* value) {
    // Returns false only when there is no first argument, so callers leave their state untouched
    // then. Any other text yields a value: "10" gives true because it starts with '1', while "0",
    // "yes" or "2" give false.
    const char* text = args->Text(0);
    if (!text) return false;
    *value = text[0] == '1' || strcasecmp(text, "true") == 0;
    return true;
}

bool FullConsoleOpen(CInputManager* m) {
    CConsole* console = m->Host()->Console();
    // True only while the full console shows; the mini console counts as closed, so mouse events
    // still reach the interface while it is visible.
    return console && console->IsVisible() && !console->m_MiniConsole;
}

// The left button's state is kept in m_leftButton, and interface events are sent only when that
// state changes.
void Cmd_SetLB(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    CInputManager* m = Input(record);
    bool down;
    if (!m || !ArgBool(args, &down)) return;
    if (down) {
        // A second down without an up in between, as from a repeating key, returns here and sends
        // nothing.
        if (m->m_leftButton) return;
        m->m_leftButton = 1;
        // The flag is set even when the full console is open, so CursorStepEvents still sees the
        // button as held once the console closes.
        if (!FullConsoleOpen(m)) {
            // A press sends event 0 and then event 5, always in that order.
            m->Host()->MouseEvent(0);
            m->Host()->MouseEvent(5);
        }
    } else {
        if (!m->m_leftButton) return;
        m->m_leftButton = 0;
        // The flag clears even when the full console is open, but event 1 is sent only when it is
        // not.
        if (!FullConsoleOpen(m)) m->Host()->MouseEvent(1);
    }
}

// A release only clears m_rightButton and sends no event. A press sends events 2 and 7, unless the
// full console is open or the host is in map edit mode; repeated presses are ignored as with the
// left button.
void Cmd_SetRB(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    CInputManager* m = Input(record);
    bool down;
    if (!m || !ArgBool(args, &down)) return;
    if (!down) {
        m->m_rightButton = 0;
        return;
    }
    if (m->m_rightButton) return;
    m->m_rightButton = 1;
    if (!FullConsoleOpen(m) && !m->Host()->MapEditMode()) {
        m->Host()->MouseEvent(2);
        m->Host()->MouseEvent(7);
    }
}

void Cmd_SetMB(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    CInputManager* m = Input(record);
    bool down;
    // Only the middle button's flag is recorded; no interface event is sent, and a missing
    // argument leaves the flag as it was.
    if (m && ArgBool(args, &down)) m->m_middleButton = down;
}

void Cmd_DoubleClick(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CInputManager* m = Input(record);
    // Event 6 is sent regardless of the button flags. MouseEvent delivers it at the interface's
    // own cursor position, not at m_PosX/m_PosY directly.
    if (m && !FullConsoleOpen(m)) m->Host()->MouseEvent(6);
}

void Cmd_RemoveBonds(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    // The whole reset is left to the manager's InitBindingTables, so every binding made with Bind
    // since then goes.
    if (CInputManager* m = Input(record)) m->InitBindingTables();
}

// Arguments are placed by their count. Two means key and line; three adds the modifier text before
// them; four or more also puts the event name first. For example, Bind <event> "Control Shift"
// <key> "<line>" gives n = 4, i walks 0 to 3, and the line lands in the Control+Shift group.
void Cmd_Bind(CConsoleCommand* record, SCommandArgs* args, CVFSFile*) {
    CInputManager* m = Input(record);
    if (!m) return;
    int n = args->count;
    if (n < 2) {
        Print(record, "Bind: To few arguments. Syntax: Bind ([Event]) (\"[prekey]\") [key] \"[Command]\"");
        Print(record, "Event: Down (Default), Up, Change, Repeat or Continuous");
        Print(record, "PreKey: Control | Shift | Alt");
        Print(record, "Command: Any valid command sequence");
        return;
    }
    // The event defaults to Down whenever fewer than four arguments are given.
    int i = 0, event = KEYEVENT_DOWN;
    if (n >= 4) {
        event = KeyEventFromName(args->Text(i++));
        // A negative result means the event name was not recognised, and nothing is bound.
        if (event < 0) {
            Print(record, "Bind: Bogus event specified");
            return;
        }
    }
    bool control = false, shift = false, alt = false, override = false;
    if (n >= 3) {
        std::string pre = args->Text(i++);
        for (char& c : pre) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Modifiers are found as substrings of the lowercased text. "Control|Shift",
        // "shift+control" and "CONTROLSHIFT" all set both flags; any separator works, and words
        // that are not modifier names are ignored.
        control = pre.find("control") != std::string::npos;
        alt = pre.find("alt") != std::string::npos;
        shift = pre.find("shift") != std::string::npos;
        override = pre.find("override") != std::string::npos;
    }
    int code = KeyCodeFromName(args->Text(i++));
    // With a missing line the binding is set to "". ShowBindings and KeyIsBound both treat an
    // empty line as no binding, so this clears the slot.
    const char* line = args->Text(i);
    // Code 0 is no key: nothing can be bound to it.
    if (code < 1 || code >= kKeyCodeCount) {
        // Codes at or above kKeyCodeCount fall outside the binding tables, so they are rejected
        // along with code 0.
        Print(record, "Bind: Invalid key.");
        return;
    }
    // Override is a group of its own, separate from the modifier combinations; KeyIsBound checks
    // it alongside the group of the modifiers that are held.
    m->Keys().SetBinding(BindGroupFromModifiers(control, shift, alt, override), event, code,
                         line ? line : "");
}

// Lists every non-empty binding: under each event's heading, by key code ascending, and within one
// code in kGroups order. For example, a Control binding on code 59 prints as "Control
// 059: <line>".
void Cmd_ShowBindings(CConsoleCommand* record, SCommandArgs*, CVFSFile*) {
    CInputManager* m = Input(record);
    if (!m) return;
    // There is one entry per event index. An event whose entry is null still has its bindings
    // listed, just with no heading line before them.
    static const char* const kHeadings[kKeyEventCount] = {"Key Down",   "Key Up",      "Key Contineous",
                                                          "Key Change", "Key Repeate", nullptr};
    // Each format pads the group name to the same width, so the %03d codes line up in one column.
    static const struct {
        int group;
        const char* format;
    } kGroups[] = {
        {BINDGROUP_NONE, "                   %03d: %s"},
        {BINDGROUP_CONTROL, "Control            %03d: %s"},
        {BINDGROUP_SHIFT, "Shift              %03d: %s"},
        {BINDGROUP_ALT, "Alt                %03d: %s"},
        {BINDGROUP_CONTROL_SHIFT, "Control Shift      %03d: %s"},
        {BINDGROUP_CONTROL_ALT, "Control Alt        %03d: %s"},
        {BINDGROUP_SHIFT_ALT, "Shitf Alt          %03d: %s"},
        {BINDGROUP_CONTROL_SHIFT_ALT, "Control Shift Alt  %03d: %s"},
        {BINDGROUP_OVERRIDE, "Override           %03d: %s"},
    };
    for (int event = 0; event < kKeyEventCount; ++event) {
        if (kHeadings[event]) Print(record, kHeadings[event]);
        // For each event the scan covers every code from 0, times all nine groups, even though
        // Bind never writes code 0.
        for (int code = 0; code < kKeyCodeCount; ++code)
            for (const auto& g : kGroups) {
                const std::string& line = m->Keys().Binding(g.group, event, code);
                if (line.empty()) continue;
                CStrBuf out;
                out.Format(g.format, code, line.c_str());
                Print(record, out.GetText());
            }
    }
}

}  // namespace

// The input area, on an interpreter of the game (its context): the rows of
// the game's input manager.
void RegisterInputCommands(CCommandInterpreter* ip) {
    // Called through the input area set up in the manager's constructor. It needs the
    // interpreter's context to be the game, and with no game or no input manager it registers
    // nothing.
    CGame* game = static_cast<CGame*>(ip->GetContext());
    if (CInputManager* m = game ? game->InputManager() : nullptr) m->RegisterCommands(ip);
}

// Pointer rows bind the manager's own fields (the edit flags, kb_ShowKeys, the cursor) and the
// host's switches, so these must stay valid for as long as the rows can run.
void CInputManager::RegisterCommands(CCommandInterpreter* ip) {
    // Every edit row, Edit_Insert and Edit_DisplayControlCodes included, shares this help text;
    // only the name, handler and syntax differ.
    static const char kEditText[] = "Adds a char to current editstring";
    auto edit = [](const char* name, CommandHandler h, const char* syntax) {
        return SCommandRow::Function(name, h, kEditText, syntax);
    };
    // m_PosX and m_PosY are given the range -65536 to 65536. The two device switches carry a
    // Config file name, Keyboard.cfg and Mouse.cfg; the other rows carry none.
    SCommandRow rows[] = {
        edit("Edit_AddChar", Cmd_AddChar, "Edit_AddChar(char character);"),
        edit("Edit_EraseChar", Cmd_EraseChar, "Edit_EraseChar(char character);"),
        edit("Edit_DeleteChar", Cmd_DeleteChar, "Edit_DeleteChar(char character);"),
        edit("Edit_EraseWord", Cmd_EraseWord, "Edit_EraseWord(char character);"),
        edit("Edit_DeleteWord", Cmd_DeleteWord, "Edit_DeleteWord(char character);"),
        edit("Edit_MoveLeft", Cmd_MoveLeft, "Edit_MoveLeft(char character);"),
        edit("Edit_MoveRight", Cmd_MoveRight, "Edit_MoveRight(char character);"),
        edit("Edit_MoveWordLeft", Cmd_MoveWordLeft, "Edit_MoveWordLeft(char character);"),
        edit("Edit_MoveWordRight", Cmd_MoveWordRight, "Edit_MoveWordRight(char character);"),
        edit("Edit_MoveHome", Cmd_MoveHome, "Edit_MoveHome(char character);"),
        edit("Edit_MoveEnd", Cmd_MoveEnd, "Edit_MoveEnd(char character);"),
        edit("Edit_ExtendSelectionLeft", Cmd_SelectLeft, "Edit_ExtendSelectionLeft(char character);"),
        edit("Edit_ExtendSelectionRight", Cmd_SelectRight, "Edit_ExtendSelectionRight(char character);"),
        edit("Edit_ExtendSelectionWordLeft", Cmd_SelectWordLeft,
             "Edit_ExtendSelectionWordLeft(char character);"),
        edit("Edit_ExtendSelectionWordRight", Cmd_SelectWordRight,
             "Edit_ExtendSelectionWordRight(char character);"),
        edit("Edit_ExtendSelectionHome", Cmd_SelectHome, "Edit_ExtendSelectionHome(char character);"),
        edit("Edit_ExtendSelectionEnd", Cmd_SelectEnd, "Edit_ExtendSelectionEnd(char character);"),
        edit("Edit_CopySelection", Cmd_Copy, "Edit_CopySelection(char character);"),
        edit("Edit_PasteSelection", Cmd_Paste, "Edit_PasteSelection(char character);"),
        edit("Edit_CutSelection", Cmd_Cut, "Edit_CutSelection(char character);"),
        SCommandRow::Bool("Edit_Insert", &m_edit.m_insert, kEditText, "Edit_Insert(char character);")
            .OnChange(Cmd_CursorRestart),
        SCommandRow::Bool("Edit_DisplayControlCodes", &m_edit.m_displayControlCodes, kEditText,
                          "Edit_DisplayControlCodes(char character);")
            .OnChange(Cmd_CursorRestart),
        edit("Edit_HistoryNext", Cmd_HistoryNext, "Edit_HistoryNext(char character);"),
        edit("Edit_HistoryPrev", Cmd_HistoryPrev, "Edit_HistoryPrev(char character);"),
        SCommandRow::Bool("kb_ShowKeys", &m_keys.m_showKeys,
                          "Tunrs showing of pressed keys in the console on or off",
                          "kb_ShowKeys(bool Enable);"),
        SCommandRow::Bool("InputDebug", m_host->InputDebugSwitch(),
                          "Shows input debug information in the console", "InputDebug(bool Enable);"),
        SCommandRow::Bool("kb_DirectInput", m_host->KeyboardSwitch(),
                          "Turns the use of direct input for keyboard on or off",
                          "kb_DirectInput(bool Enable);")
            .Config("Keyboard.cfg"),
        SCommandRow::Bool("m_DirectInput", m_host->MouseSwitch(),
                          "Turns the use of direct input for mouse on or off", "m_DirectInput(bool Enable);")
            .Config("Mouse.cfg"),
        SCommandRow::Function("m_SetLB", Cmd_SetLB, "Sets the state of the left mouse button",
                              "m_SetLB(bool ButtonDown);"),
        SCommandRow::Function("m_SetRB", Cmd_SetRB, "Sets the state of the right mouse button",
                              "m_SetRB(bool ButtonDown);"),
        SCommandRow::Function("m_SetMB", Cmd_SetMB, "Sets the state of the middle mouse button",
                              "m_SetMB(bool ButtonDown);"),
        SCommandRow::Function("m_DoubleClick", Cmd_DoubleClick,
                              "Performs a double click at the current position", "m_DoubleClick();"),
        SCommandRow::Float("m_PosX", &m_cursorX, -65536.0f, 65536.0f, "Sets the cursor position x value",
                           "m_PosX(float Pos);"),
        SCommandRow::Float("m_PosY", &m_cursorY, -65536.0f, 65536.0f, "Sets the cursor position y value",
                           "m_PosY(float Pos);"),
        SCommandRow::Function("RemoveBonds", Cmd_RemoveBonds, "Removes all keyboard bonds", "RemoveBonds();"),
        SCommandRow::Function(
            "Bind", Cmd_Bind,
            "Binds a command line the a key. Event: Down, Up, Change, Repeat or Continuous. "
            "PreKey: Control | Shift | Alt. Command: Any valid command sequence",
            "Bind(str Event = Down, str PreKey = None, str Key, str CommandLine);"),
        SCommandRow::Function("ShowBindings", Cmd_ShowBindings, "Shows the current bound keys",
                              "ShowBindings();"),
    };
    // Every row works on this manager (its handlers' context).
    for (SCommandRow& row : rows) row.context = this;
    // The rows are registered only after the loop, so no row reaches the table without its
    // context.
    CommandTable_Register(ip, rows);
}

/*
 * Shows a message box and returns the button id pressed. Every call first counts itself and
 * records its text under one mutex, and an answer queued by a test is returned before anything is
 * shown. With no display, or when SDL cannot show the box, the caption and text go to standard
 * error and the default answer is returned. Otherwise the low four bits of type choose the buttons
 * and the next four bits choose the icon of an SDL message box.
 */
#include "platform/sys/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// Guards g_answers, g_shown and g_lastText; every function here that touches them takes it first.
std::mutex g_boxLock;
std::deque<int> g_answers;
// Counts every call, including those answered from the queue or printed to standard error.
int g_shown = 0;
std::string g_lastText;

// A variable set to an empty string counts as unset.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

// The headless override wins over everything; a dummy or offscreen SDL driver wins over any X11 or
// Wayland display variable.
bool Sys_HasDisplay() {
    if (EnvSet("TESSARAK_HEADLESS_DIALOGS")) return false;
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"))
        if (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen")) return false;
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

int Sys_MessageBox(const char* text, const char* caption, uint32_t type, void* owner) {
    if (!text) text = "";
    if (!caption) caption = "";
    // For example MB_YESNO | MB_ICONWARNING is 0x34: buttons 0x4, icon bits 0x30, so a warning box
    // with Yes and No.
    uint32_t buttons = type & 0xF;
    int defaultAnswer = (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
    {
        std::lock_guard<std::mutex> lock(g_boxLock);
        ++g_shown;
        g_lastText = text;
        // A queued answer is returned as given, even if the box has no such button.
        if (!g_answers.empty()) {
            int answer = g_answers.front();
            g_answers.pop_front();
            return answer;
        }
    }
    if (!Sys_HasDisplay()) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return defaultAnswer;
    }
    SDL_MessageBoxButtonData list[3];
    int count = 0;
    auto add = [&](int id, const char* label, uint32_t flags) { list[count++] = {flags, id, label}; };
    switch (buttons) {
        case MB_OKCANCEL:
            add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MB_YESNO:
            add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MB_YESNOCANCEL:
            add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDNO, "No", 0);
            add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        // MB_OK and any unknown button code get a single OK that both Return and Escape choose.
        default:
            add(IDOK, "OK",
                SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon bits are compared whole, so MB_ICONINFORMATION and any other value keep the
    // information icon.
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data = {flags, static_cast<SDL_Window*>(owner), caption, text, count, list, nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return defaultAnswer;
    }
    // Closing the box without a button is the escape answer.
    if (pressed < 0) return buttons == MB_OK ? IDOK : (buttons == MB_YESNO ? IDNO : IDCANCEL);
    // The id SDL reports is the buttonid given to add, which is already one of the ID constants.
    return pressed;
}

void Sys_QueueMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_answers.push_back(answer);
}

void Sys_ClearMessageBoxAnswers() {
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_answers.clear();
}

int Sys_GetMessageBoxCount() {
    std::lock_guard<std::mutex> lock(g_boxLock);
    return g_shown;
}

std::string Sys_GetLastMessageBoxText() {
    std::lock_guard<std::mutex> lock(g_boxLock);
    return g_lastText;
}

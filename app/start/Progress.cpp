/*
 * Implements the progress stack's calls over a doubly linked list of entries whose top is the only
 * one that moves. Progress_Push links a new top and, when progress drawing is on, turns the
 * interface's progress screen on. Progress_SetText opens the next step of the top entry and takes
 * its first sub-step. Progress_Step advances and redraws only when the shown value changed enough.
 * Progress_Pop unlinks the top and turns the screen off once the stack is empty.
 */
#include "app/start/Progress.h"

#include <cstring>

#include "app/Game.h"
#include "ui/Interface.h"

// Frees every entry still pushed, top first, so a push without its pop does not leak.
CProgressStack::~CProgressStack() {
    while (SProgressEntry* e = m_top) {
        m_top = e->below;
        delete e;
    }
}

// Copies at most 255 characters and always terminates, since strncpy leaves no terminator when the
// source fills the buffer; a null text becomes empty.
static void CopyText(char (&dst)[256], const char* src) {
    if (!src) src = "";
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
}

static CInterface* Interface(CGame* game) {
    return game ? game->Interface() : nullptr;
}

void Progress_Push(CProgressStack* progress, const char* title, int steps) {
    if (!progress) return;
    CGame* game = progress->m_game;
    SProgressEntry* entry = new SProgressEntry;
    entry->top = &progress->m_top;
    entry->below = progress->m_top;
    if (progress->m_top) progress->m_top->above = entry;
    progress->m_top = entry;
    CopyText(entry->title, title);
    // Fewer than one step counts as one, so the divisions in Progress_SetText never divide by
    // zero; stepIndex starts at -1 so that the first SetText makes it 0.
    entry->totalSteps = (float)(steps < 1 ? 1 : steps);
    entry->overall = 0.0f;
    entry->stepIndex = -1.0f;
    CInterface* ui = Interface(game);
    if (game && game->Variables().progressDrawing && ui) {
        ui->SetProgressScreen(1);
        ui->Screens().SetLoadScreenImage();
    }
}

void Progress_SetText(CProgressStack* progress, const char* text, const char* status, int subSteps) {
    SProgressEntry* e = progress ? progress->m_top : nullptr;
    if (!e) return;
    if (subSteps < 1) subSteps = 1;
    e->subStepCount = 0;
    // Example with 4 steps and 2 sub-steps at the second SetText: stepIndex 1, overall 0.25,
    // inStepIncrement 0.125, subStepValue -0.5; the Progress_Step below brings subStepValue to 0
    // and inStep to 0.125, so Shown() is 0.375.
    e->stepIndex += 1.0f;
    CopyText(e->stepText, text);
    e->overall = e->stepIndex / e->totalSteps;
    e->inStep = 0.0f;
    e->inStepIncrement = (1.0f / e->totalSteps) / (float)subSteps;
    e->subStepIncrement = 1.0f / (float)subSteps;
    e->subStepValue = -(1.0f / (float)subSteps);
    Progress_Step(progress, status);
}

static void Redraw(CGame* game, ProgressRedrawHook hook, SProgressEntry* e) {
    if (hook) hook(e);
    CInterface* ui = Interface(game);
    if (!ui) return;
    ui->DrawProgressFrame();
    game->FrameLoop().Redraw();
}

void Progress_Step(CProgressStack* progress, const char* status) {
    SProgressEntry* e = progress ? progress->m_top : nullptr;
    if (!e) return;
    CGame* game = progress->m_game;
    e->subStepCount++;
    e->subStepValue += e->subStepIncrement;
    e->inStep += e->inStepIncrement;
    CInterface* ui = Interface(game);
    if (ui) ui->SetStatusLine(status ? status : "");
    if (!ui || !ui->ProgressScreen()) return;
    // A fresh entry has lastDrawn values of -100, so its first step always draws; a new step
    // resets subStepValue and gives a negative d2, which also redraws.
    float d1 = e->Shown() - e->lastDrawnOverall;
    float d2 = e->subStepValue - e->lastDrawnSubStep;
    if (!(d1 > 0.03f || d2 > 0.03f || d1 < 0.0f || d2 < 0.0f)) return;
    e->lastDrawnOverall = e->Shown();
    e->lastDrawnSubStep = e->subStepValue;
    Redraw(game, progress->m_redrawHook, e);
}

void Progress_Pop(CProgressStack* progress) {
    // An unbalanced pop is ignored rather than taking the stack apart.
    SProgressEntry* e = progress ? progress->m_top : nullptr;
    if (!e) return;
    CGame* game = progress->m_game;
    progress->m_top = e->below;
    if (progress->m_top) progress->m_top->above = nullptr;
    delete e;
    CInterface* ui = Interface(game);
    if (!progress->m_top && game && game->Variables().progressDrawing && ui) ui->SetProgressScreen(0);
}

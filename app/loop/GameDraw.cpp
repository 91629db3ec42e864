// Presenting a frame: the mouse cursor drawn and the back buffer shown.
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameServices.h"
#include "app/loop/GameFrameLoop.h"
#include "ui/Interface.h"

void CGameFrameLoop::Redraw() {
    CE3DSurface* surface = Game_BackSurface(&m_game);
    if (!surface) return;
    if (m_game.Interface()) m_game.Interface()->DrawMouseCursor(surface);
    Game_Present(&m_game);
}

void CGameFrameLoop::ShowMessageAndRedraw(const char* text) {
    Game_ClearScreen(&m_game);
    Game_Print(&m_game, text);
    if (m_game.Interface()) m_game.Interface()->DrawConsole(1);
    Redraw();
}

// Presenting a frame: the mouse cursor drawn and the back buffer shown.
#include "app/Game.h"
#include "app/GameConsole.h"
#include "app/GameServices.h"
#include "app/loop/GameFrameLoop.h"
#include "e3d/Surface.h"
#include "ui/Interface.h"

void CGameFrameLoop::Redraw() {
    CE3DSurface* surface = Game_BackSurface(&m_game);
    if (!surface) return;
    if (m_game.Interface()) m_game.Interface()->DrawMouseCursor(surface);
    Game_Present(&m_game);
}

void CGameFrameLoop::ShowMessageAndRedraw(const char* text) {
    Game_ClearScreen(&m_game);
    // The interface's own surface is laid over the back buffer as it is
    // shown: filled with its colour key it hides nothing.
    if (CInterface* ui = m_game.Interface()) {
        CE3DSurface* canvas = ui->Surface();
        if (canvas && canvas != Game_BackSurface(&m_game)) {
            canvas->ResetClip();
            canvas->Fill(canvas->Pack(CInterface::kCanvasKey[0], CInterface::kCanvasKey[1],
                                      CInterface::kCanvasKey[2]));
        }
    }
    Game_Print(&m_game, text);
    if (m_game.Interface()) m_game.Interface()->DrawConsole(1);
    Redraw();
}

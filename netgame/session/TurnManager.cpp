#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "netgame/NetGame.h"
#include "netgame/session/TurnManager.h"

void CTurnManager::TakeOrders() {
    m_orders.Clear();
    if (m_net) m_net->Session().ExecuteFrame(m_orders);
    ++m_turns;
}

void CTurnManager::RunOrdersOnlyTurn() {
    TakeOrders();
    if (!m_world) return;
    m_turn.frame = m_net ? m_net->CurrentFrame() : 0;
    m_turn.step = STurn::kOrdersOnly;
    m_world->Tick(m_turn, m_orders);
}

void CTurnManager::BeginTurn() {
    TakeOrders();
    if (m_world) m_world->ApplyOrders(m_orders);
    if (m_net) {
        m_net->RemoveMarkedPlayers();
        // A save asked for is written now, between two ticks: the world as
        // the last tick and this turn's orders left it, before the computer
        // players and the world step.
        m_net->SavedGames().WriteBetweenTurns();
    }
}

void CTurnManager::BeginStep(STurn::EStep step) {
    m_turn.frame = m_net ? m_net->CurrentFrame() : 0;
    m_turn.step = step;
    if (m_world) m_world->DeleteQueuedFrames(m_turn);
}

void CTurnManager::EndStep() {
    if (m_world) m_world->StepAfterDeletions(m_turn);
}

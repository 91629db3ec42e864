// The turn manager: what stands between the session and the world.
//
// The session gathers each lockstep frame's world orders (CNetGame::
// ExecuteFrame); the turn manager takes them from it at the start of a turn
// and hands them to the world with the turn (its frame and how far the
// world steps), so neither the session nor the game's loop wires the two
// itself. A turn of the interface frame takes the orders only (the start
// units of a loading game, say). A running game's turn is taken in three
// steps, so that the game can run its own work between them in a fixed
// order: BeginTurn (the frame's messages and the world's orders, then the
// players who left go), BeginStep (the frames queued for deletion go) and
// EndStep (every object steps). The computer players take their turn
// between the last two, and so never see what already left. A save asked
// for is written at the end of BeginTurn, once the frame's orders ran
// (CSavedGames::WriteBetweenTurns).
#pragma once

#include <cstdint>

#include "world/World.h"

class CNetGame;

class CTurnManager {
public:
    // The session whose frames give the orders and the world they go to;
    // either may be null (no world: the session's messages still run).
    void Connect(CNetGame* net, CWorld* world) {
        m_net = net;
        m_world = world;
    }

    // A turn of the interface frame: the frame's messages run and the world
    // takes their orders; nothing of the world steps.
    void RunOrdersOnlyTurn();

    // A running game's turn. BeginTurn: the frame's messages run, the world
    // takes their orders before anything else of the tick, then the players
    // who left go.
    void BeginTurn();
    // The turn's frame is the session's current one and the world steps as
    // step says; the frames queued for deletion go.
    void BeginStep(STurn::EStep step);
    // Every object steps (as BeginStep said) and the grid's cell map.
    void EndStep();

    // The last turn handed to the world, and its orders.
    const STurn& Turn() const { return m_turn; }
    const CTurnOrders& Orders() const { return m_orders; }
    // Turns taken since the game began (both kinds).
    uint64_t Turns() const { return m_turns; }

private:
    // The current frame's orders, taken from the session.
    void TakeOrders();

    CNetGame* m_net = nullptr;
    CWorld* m_world = nullptr;
    CTurnOrders m_orders;
    STurn m_turn;
    uint64_t m_turns = 0;
};

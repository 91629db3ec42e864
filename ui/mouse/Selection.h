// The local player's selection: the ids of the objects the player chose,
// ascending, each once. It is the interface's alone: the world keeps no
// trace of it in its objects, sync images or saved games. Each command that
// acts on the selection hands these ids to the world's door
// (CWorldCommands, CWorldQuery, CWorldEdit) and takes back what the command
// made of them; every change is handed to the world to be drawn (the units'
// rings and drawing records, CWorld::MarkSelection).
//
// The mouse orders part owns one (CMouseOrders::Selection).
#pragma once

#include <cstdint>
#include <vector>

class CWorld;

class CSelection {
public:
    // The world the ids name (null: none; the selection empties).
    void SetWorld(CWorld* world);

    // The ids, ascending. A selection taken before the world's scene was
    // last cleared names nothing of it, and is empty.
    const std::vector<int32_t>& Ids();
    bool Empty() { return Ids().empty(); }
    bool Has(int32_t id);

    // The selection becomes ids (sorted and made unique here) and is drawn.
    void Set(std::vector<int32_t> ids);
    void Clear() { Set({}); }
    // A unit left play: it leaves the selection; false when it was not in it.
    bool Remove(int32_t id);
    // Damage to a unit (power: its template's): a selected unit's damage is
    // summed, and true when the sum since the last true passed a tenth of
    // its power (the panels that show the selection are drawn again).
    bool Damaged(int32_t id, float amount, float power);

private:
    void Draw();
    int32_t IndexOf(int32_t id) const;

    CWorld* m_world = nullptr;
    std::vector<int32_t> m_ids;
    std::vector<float> m_damage;  // beside m_ids: the damage summed since the last refresh
    uint32_t m_generation = 0;    // the world scene's clearings when the ids were taken
};

/*
 * Keeps the selection's ids sorted and unique, with a damage sum held at the same index for each
 * id. Every public call first goes through Ids(), which empties both vectors when the world's
 * scene generation has moved since they were taken, so ids never outlive a scene clear. Each
 * change is passed to the world through Draw.
 */
#include "ui/mouse/Selection.h"

#include <algorithm>
#include <utility>

#include "world/World.h"
#include "world/WorldQuery.h"

void CSelection::SetWorld(CWorld* world) {
    // Setting the same world again keeps the current ids.
    if (world == m_world) return;
    m_world = world;
    m_ids.clear();
    m_damage.clear();
    m_generation = world ? world->Query().SceneGeneration() : 0;
}

const std::vector<int32_t>& CSelection::Ids() {
    if (m_world && m_world->Query().SceneGeneration() != m_generation) {
        m_ids.clear();
        m_damage.clear();
        m_generation = m_world->Query().SceneGeneration();
    }
    return m_ids;
}

bool CSelection::Has(int32_t id) {
    Ids();
    return IndexOf(id) >= 0;
}

int32_t CSelection::IndexOf(int32_t id) const {
    // Binary search, which relies on m_ids staying sorted.
    auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return at != m_ids.end() && *at == id ? static_cast<int32_t>(at - m_ids.begin()) : -1;
}

void CSelection::Set(std::vector<int32_t> ids) {
    Ids();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // For example, {5, -1, 5, 2} becomes {2, 5}.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return id < 0; }), ids.end());
    // A unit that stays keeps the damage summed for it.
    std::vector<float> damage(ids.size(), 0.0f);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int32_t was = IndexOf(ids[i]);
        if (was >= 0) damage[i] = m_damage[static_cast<size_t>(was)];
    }
    const bool changed = ids != m_ids;
    m_ids = std::move(ids);
    m_damage = std::move(damage);
    // The world is told only when the ids actually differ.
    if (changed) Draw();
}

bool CSelection::Remove(int32_t id) {
    Ids();
    const int32_t at = IndexOf(id);
    if (at < 0) return false;
    m_ids.erase(m_ids.begin() + at);
    m_damage.erase(m_damage.begin() + at);
    Draw();
    return true;
}

bool CSelection::Damaged(int32_t id, float amount, float power) {
    Ids();
    const int32_t at = IndexOf(id);
    if (at < 0) return false;
    float& sum = m_damage[static_cast<size_t>(at)];
    sum += amount;
    // With power 200 the threshold is 20. Hits of 8 and then 15 sum to 23, which returns true and
    // resets the sum. A NaN sum compares false and so returns false.
    if (!(sum > power * 0.1f)) return false;
    sum = 0.0f;
    return true;
}

void CSelection::Draw() {
    if (m_world) m_world->MarkSelection(m_ids);
}

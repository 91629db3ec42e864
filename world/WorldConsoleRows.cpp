#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
//
// The console's rows on the world (world/World.h): the settings the world's
// parts keep, the mission's objectives as the map's scripts set them, and
// the test rows that act on the world at once.
#include "console/CommandInterpreter.h"
#include "console/CommandTable.h"
#include "world/World.h"
#include "world/players/Objectives.h"
#include "world/scene/GameScene.h"
#include "world/space/PhysicsEngine.h"

void CWorld::RegisterPhysicsSettings(CCommandInterpreter* ip) {
    m_physics->RegisterSettings(ip);
}

void CWorld::RegisterInterfaceOptions(CCommandInterpreter* ip) {
    m_scene->RegisterInterfaceOptions(ip);
}

void CWorld::RegisterEndFlags(CCommandInterpreter* ip) {
    const SCommandRow flags[] = {
        SCommandRow::Bool("WinGame", m_scene->EndFlag(true), "The player wins the game", "WinGame").Mask(8),
        SCommandRow::Bool("LooseGame", m_scene->EndFlag(false), "The player losses the game", "LooseGame")
            .Mask(8),
    };
    CommandTable_Register(ip, flags);
}

bool CWorld::SetObjectiveTable(int32_t size) {
    return m_scene->Objectives().SetTable(size);
}

void CWorld::AddObjective(const std::vector<const char*>& args) {
    m_scene->Objectives().Condition(args);
}

void CWorld::PrintObjectives() const {
    m_scene->Objectives().PrintList();
}

void CWorld::ApplyPressureWave(float x, float z, float spreadingSpeed, float explosionMass, float damagePower,
                               float damageRadius) {
    m_physics->ApplyPressureWave(x, 0.0f, z, spreadingSpeed, explosionMass, damagePower, damageRadius);
}

/*
 * Creates game materials that join their content project's doubly linked material list at the
 * front when built and leave it when destroyed, keeping the project's material count in step. Load
 * clears any passes, reads the record header through a record reader, and stores the header fields
 * only once the whole header has read cleanly. It then reads three groups of passes (one, two and
 * three stages), each after a count that is checked against the bytes left in the file. Index
 * files the material in the owner's id-pair index, and the destructor takes it out again.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <utility>

#include "core/VFSFile.h"
#include "e3d/RecordReader.h"
#include "world/World.h"
#include "world/scene/GameScene.h"
#include "world/templates/GameMaterial.h"
#include "world/templates/Project.h"

// The base gets the owner's screen, or null when there is no owner; JoinProject runs in the body,
// after m_project is set.
CGameMaterial::CGameMaterial(CProjectList* owner, CProject* project)
    : CE3DMaterial(owner ? owner->m_screen : nullptr), m_project(project), m_owner(owner) {
    JoinProject();
}

CGameMaterial::CGameMaterial(CProjectList* owner, CProject* project, SForRecord)
    : CE3DMaterial(owner ? owner->m_screen : nullptr, SForRecord()), m_project(project), m_owner(owner) {
    JoinProject();
}

// The new material becomes the head: with list A, joining B gives B->next = A, A->prev = B, head
// B, and a count of 2. Its own prev stays null.
void CGameMaterial::JoinProject() {
    CProject* project = m_project;
    m_nodeType = kNodeTypeGameMaterial;
    if (project) {
        m_projectNext = project->m_materials;
        if (m_projectNext) m_projectNext->m_projectPrev = this;
        project->m_materials = this;
        ++project->m_materialCount;
    }
}

// A null prev marks the head, so the head moves on to next; a material that has no prev and is not
// the head leaves the head alone.
CGameMaterial::~CGameMaterial() {
    if (m_indexed && m_owner) m_owner->m_materialIndex.Remove(m_indexKey, this);
    if (m_project) {
        if (m_projectPrev)
            m_projectPrev->m_projectNext = m_projectNext;
        else if (m_project->m_materials == this)
            m_project->m_materials = m_projectNext;
        if (m_projectNext) m_projectNext->m_projectPrev = m_projectPrev;
        --m_project->m_materialCount;
    }
}

// The old key is removed first, so indexing again after the ids change leaves no entry under the
// old key; m_indexed tells the destructor to remove it.
void CGameMaterial::Index() {
    if (!m_owner) return;
    if (m_indexed) m_owner->m_materialIndex.Remove(m_indexKey, this);
    m_indexKey = CIdPairIndex::Key(m_projectId, m_materialId);
    m_owner->m_materialIndex.Add(m_indexKey, this);
    m_indexed = 1;
}

void CGameMaterial::MarkReplaced() {
    m_gameFlags |= kReplaced;
    m_flags = 1;  // the screen's look-ups pass over it
}

// Clearing first means a failed load never keeps passes from an earlier load.
bool CGameMaterial::Load(CVFSFile& file, int version) {
    ClearPasses();
    if (version < kContentFirstVersion) {
        // An older record is not read (the project's reader refuses its file).
        if (m_owner && m_owner->m_scene)
            m_owner->m_scene->World().Console().Print("Unsupported file format for Material");
        return false;
    }
    {
        CE3DRecordReader in(file);
        CStrBuf name;
        Content_ReadName(in, name);
        const uint16_t projectId = in.U16();
        const uint32_t materialId = in.U32();
        const uint32_t value = in.U32();
        const uint8_t twoSided = in.U8();
        const uint8_t lit = in.U8();
        const uint8_t flags = in.U8();
        in.Skip(1);
        // A short header returns here with the name and ids still as they were.
        if (!in.Ok()) return false;
        m_name = std::move(name);  // read at its size: taken over, not copied
        m_projectId = projectId;
        m_materialId = materialId;
        m_value = value;
        m_twoSided = twoSided;
        m_lit = lit;
        m_gameFlags = flags;
    }
    // A pass takes at least its render states (225 bytes from version 20 on,
    // 237 before): a count that the rest of the file cannot hold is damage.
    const uint32_t minPass = version >= 20 ? 225 : 237;
    for (int stages = 1; stages <= 3; ++stages) {
        uint32_t count = 0;
        if (!file.ReadU32(count)) return false;
        const uint32_t size = file.GetSize(), at = file.Tell();
        // The at > size test comes first, so size - at cannot wrap around.
        if (at > size || count > (size - at) / minPass) {
            ClearPasses();
            return false;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!AddPass(stages)->Load(file, version)) {
                ClearPasses();
                return false;
            }
    }
    return true;
}

/*
 * Links and memberships are intrusive doubly linked lists. A link is pushed at the head of its
 * target's referrer list, while a membership is appended to its group and pushed onto its object's
 * list. A pending id waits in m_id (kNoId when none). Transfer writes GetRecordId, and when
 * reading it clears the link and keeps the id, which Resolve turns into a target once every object
 * exists.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "core/StateArchive.h"
#include "world/objects/ObjectIdTable.h"
#include "world/objects/ObjectLink.h"
#include "world/objects/TessarakObject.h"

void CObjectLink::Set(CTessarakObject* object) {
    // Leaving the old target's referrer list first keeps a link in at most one list.
    if (m_target) Clear();
    if (!object) return;
    // A live target replaces any pending id.
    m_id = kNoId;
    m_target = object;
    m_prev = nullptr;
    m_next = object->m_referrers;
    if (m_next) m_next->m_prev = this;
    object->m_referrers = this;
}

void CObjectLink::Clear() {
    // A pending id is dropped even when there is no target.
    m_id = kNoId;
    if (!m_target) return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_target->m_referrers = m_next;
    if (m_next) m_next->m_prev = m_prev;
    m_next = m_prev = nullptr;
    m_target = nullptr;
}

void CObjectLink::Resolve(const CObjectIdTable& table) {
    // Only kNoId is skipped; -1 reaches Find, gets null and clears the link.
    if (m_id < -1) return;
    CTessarakObject* found = table.Find(m_id);
    if (found)
        Set(found);
    else
        Clear();
}

int32_t CObjectLink::GetRecordId() const {
    if (m_target) return m_target->m_objectId;
    // Both kNoId and a pending -1 are recorded as -1.
    return m_id >= 0 ? m_id : -1;
}

void CObjectLink::Transfer(CStateArchive& ar) {
    int32_t id = GetRecordId();
    ar.I32(id);
    if (ar.IsApplying()) {
        // Clear resets m_id, so the id read is stored after it.
        Clear();
        m_id = id;
    }
}

void ObjectList_DeleteAll(CObjectGroup& list) {
    while (list.m_head) delete list.m_head;
}

void CObjectGroup::DeleteAll() {
    ObjectList_DeleteAll(*this);
}

ObjectMembership::ObjectMembership(CTessarakObject* object, CObjectGroup* group) {
    // Joining first means m_group is set when Attach decides whether to raise the live count.
    Join(group);
    Attach(object);
}

void ObjectMembership::Join(CObjectGroup* group) {
    if (m_group) {
        if (m_groupPrev)
            m_groupPrev->m_groupNext = m_groupNext;
        else
            m_group->m_head = m_groupNext;
        if (m_groupNext)
            m_groupNext->m_groupPrev = m_groupPrev;
        else
            m_group->m_tail = m_groupPrev;
        // Only the member count drops here; m_liveCount stays as it was.
        --m_group->m_count;
        m_groupNext = m_groupPrev = nullptr;
    }
    m_group = group;
    if (!group) return;
    m_groupPrev = group->m_tail;
    if (group->m_tail)
        group->m_tail->m_groupNext = this;
    else
        group->m_head = this;
    group->m_tail = this;
    ++group->m_count;
}

void ObjectMembership::Attach(CTessarakObject* object) {
    if (m_object) {
        if (m_objectPrev)
            m_objectPrev->m_objectNext = m_objectNext;
        else
            m_object->m_memberships = m_objectNext;
        if (m_objectNext) m_objectNext->m_objectPrev = m_objectPrev;
        --m_object->m_membershipCount;
        m_objectNext = m_objectPrev = nullptr;
    }
    m_object = object;
    if (!object) return;
    m_objectNext = object->m_memberships;
    if (m_objectNext) m_objectNext->m_objectPrev = this;
    object->m_memberships = this;
    ++object->m_membershipCount;
    // The live count rises only when the object is attached while the record is in a group and the
    // object is unmarked.
    if (m_group && !object->IsMarked()) ++m_group->m_liveCount;
}

void ObjectList_SaveIds(const CObjectGroup& group, CStateArchive& ar) {
    // The count precedes the ids, and a member with no object writes -1.
    ar.WriteU32(static_cast<uint32_t>(group.m_count));
    for (ObjectMembership* m = group.m_head; m; m = m->GetNextInGroup())
        ar.WriteI32(m->GetObject() ? m->GetObject()->m_objectId : -1);
}

bool ObjectList_LoadIds(CStateArchive& ar, std::vector<uint32_t>& ids, uint32_t maxIds) {
    uint32_t count = 0;
    ar.Count(count, 4);
    if (!ar.Ok() || count > maxIds) {
        ar.Fail();
        return false;
    }
    ids.resize(count);
    for (uint32_t& id : ids) id = ar.ReadU32();
    return ar.Ok();
}

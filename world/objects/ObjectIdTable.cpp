/*
 * Each object with an id hangs in one of kBuckets intrusive chains chosen by the id's low bits and
 * linked through the object's own fields, so Find walks a single chain and Insert refuses an id
 * that another object holds. A separate ring and map remember the ids that left play lately, with
 * their owners.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include "world/objects/ObjectIdTable.h"
#include "world/objects/TessarakObject.h"

CObjectIdTable::CObjectIdTable() {
    for (CTessarakObject*& b : m_buckets) b = nullptr;
}

CObjectIdTable::~CObjectIdTable() {
    for (CTessarakObject*& b : m_buckets)
        while (b) Unhook(b);
}

CTessarakObject* CObjectIdTable::Find(int32_t id) const {
    if (id < 0) return nullptr;
    // kBuckets is a power of two, so masking picks the bucket: id 8195 lands in bucket 3, sharing
    // its chain with id 3.
    for (CTessarakObject* o = m_buckets[id & (kBuckets - 1)]; o; o = o->m_idNext)
        if (o->m_objectId == id) return o;
    return nullptr;
}

bool CObjectIdTable::Insert(CTessarakObject* object) {
    int32_t id = object->m_objectId;
    if (id < 0) return false;
    CTessarakObject* holder = Find(id);
    if (holder && holder != object) return false;
    // Unhooking first keeps an object that is inserted again from being linked twice.
    Unhook(object);
    CTessarakObject*& head = m_buckets[id & (kBuckets - 1)];
    // The stored bucket pointer lets the static Unhook reset the chain's head without the table.
    object->m_idBucket = &head;
    object->m_idPrev = nullptr;
    object->m_idNext = head;
    if (head) head->m_idPrev = object;
    head = object;
    return true;
}

void CObjectIdTable::Unhook(CTessarakObject* object) {
    if (!object->m_idBucket) return;
    if (object->m_idPrev)
        object->m_idPrev->m_idNext = object->m_idNext;
    else
        *object->m_idBucket = object->m_idNext;
    if (object->m_idNext) object->m_idNext->m_idPrev = object->m_idPrev;
    object->m_idBucket = nullptr;
    object->m_idNext = object->m_idPrev = nullptr;
}

void CObjectIdTable::NoteGone(int32_t id, int32_t ownerId) {
    if (id < 0) return;
    if (m_goneOrder.size() < kGoneKept) {
        m_goneOrder.push_back(id);
    } else {
        // Once the ring is full, the oldest slot at m_goneNext is reused: its id leaves the map
        // first. With 4096 kept, the 4097th id replaces slot 0 and m_goneNext becomes 1.
        m_goneOwners.erase(m_goneOrder[m_goneNext]);
        m_goneOrder[m_goneNext] = id;
        m_goneNext = (m_goneNext + 1) % kGoneKept;
    }
    m_goneOwners[id] = ownerId;
}

bool CObjectIdTable::FindGone(int32_t id, int32_t* ownerId) const {
    auto it = m_goneOwners.find(id);
    if (it == m_goneOwners.end()) return false;
    if (ownerId) *ownerId = it->second;
    return true;
}

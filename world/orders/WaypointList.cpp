/*
 * Every insertion goes through Make, which clamps x and z only when asked and a bounds grid is
 * set, and then LinkBefore, which splices the point in and keeps head, tail and count in step.
 * Clear frees the points one by one and is what the destructor relies on. The cursor is moved
 * either by First and Next or by index, and the index forms walk from the head.
 */
#include "core/Determinism.h"

#include "world/orders/WaypointList.h"

#include "world/space/WorldGrid.h"

CWaypointList::~CWaypointList() {
    Clear();
}

CWaypointPoint* CWaypointList::Make(float x, float y, float z, bool clamp) const {
    if (clamp && m_bounds) m_bounds->ClampToMap(x, z);
    CWaypointPoint* p = new CWaypointPoint;
    p->x = x;
    p->y = y;
    p->z = z;
    return p;
}

// With no `at` the new point follows the old tail. On an empty list, prev is null, so the point
// becomes both head and tail and the count becomes 1.
void CWaypointList::LinkBefore(CWaypointPoint* at, CWaypointPoint* p) {
    p->next = at;
    p->prev = at ? at->prev : m_tail;
    if (p->prev)
        p->prev->next = p;
    else
        m_head = p;
    if (at)
        at->prev = p;
    else
        m_tail = p;
    ++m_count;
}

void CWaypointList::PushFront(float x, float y, float z) {
    LinkBefore(m_head, Make(x, y, z, true));
}

void CWaypointList::PushFrontRaw(float x, float y, float z) {
    LinkBefore(m_head, Make(x, y, z, false));
}

void CWaypointList::PushFrontPoint(const float point[3]) {
    LinkBefore(m_head, Make(point[0], point[1], point[2], true));
}

void CWaypointList::Append(float x, float y, float z) {
    LinkBefore(nullptr, Make(x, y, z, true));
}

void CWaypointList::AppendRaw(float x, float y, float z) {
    LinkBefore(nullptr, Make(x, y, z, false));
}

CWaypointPoint* CWaypointList::InsertBefore(CWaypointPoint* point, float x, float y, float z) {
    CWaypointPoint* p = Make(x, y, z, true);
    LinkBefore(point, p);
    return p;
}

void CWaypointList::Clear() {
    CWaypointPoint* p = m_head;
    while (p) {
        CWaypointPoint* next = p->next;
        delete p;
        p = next;
    }
    m_head = m_tail = m_cursor = nullptr;
    m_count = 0;
}

CWaypointPoint* CWaypointList::First() {
    m_cursor = m_head;
    return m_cursor;
}

bool CWaypointList::Next() {
    // Advancing stops on the tail, so Next never makes the cursor null; it stays on the last
    // point.
    if (!m_cursor || m_cursor == m_tail) return false;
    m_cursor = m_cursor->next;
    return true;
}

void CWaypointList::Assign(const CWaypointList& other) {
    if (&other == this) return;
    Clear();
    // Append gives each copy flags 0, so sidestep marks are lost here but kept by AssignRaw.
    for (const CWaypointPoint* p = other.m_head; p; p = p->next) Append(p->x, p->y, p->z);
}

void CWaypointList::AssignRaw(const CWaypointList& other) {
    if (&other == this) return;
    Clear();
    for (const CWaypointPoint* p = other.m_head; p; p = p->next) {
        CWaypointPoint* q = Make(p->x, p->y, p->z, false);
        q->flags = p->flags;
        LinkBefore(nullptr, q);
    }
}

// A linear walk; -1 when there is no cursor or it is not in this list.
int32_t CWaypointList::CursorIndex() const {
    int32_t i = 0;
    for (const CWaypointPoint* p = m_head; p; p = p->next, ++i)
        if (p == m_cursor) return i;
    return -1;
}

void CWaypointList::SetCursorIndex(int32_t index) {
    m_cursor = nullptr;
    if (index < 0) return;
    CWaypointPoint* p = m_head;
    // An index past the end runs p to null: with 3 points, index 3 leaves no cursor.
    for (int32_t i = 0; p && i < index; ++i) p = p->next;
    m_cursor = p;
}

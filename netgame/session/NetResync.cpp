// Sync checks and resync.
//
// Once per logic tick on every machine: the server spot-checks a few units a
// frame (their sync CRCs go to the clients, which compare them with their
// own and report a difference), and when a resync is called for it sends
// the timing, the object-id counter, every player's sync record and every
// object's sync CRC (or state) in one frame. Every machine then rebuilds its
// world from what that frame carried: what differs is asked for and sent
// again, what the server does not have goes. No machine ticks until the
// server says the resync is over.
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>

#include "netgame/NetGame.h"
#include "netgame/session/NetSession.h"

void CNetGame::ResyncClients() {
    NWEFrame* rec = m_session.FrameTable()->Current();
    if (!rec) return;
    uint16_t frame = rec->GetMark();
    m_server.CheckFrame(rec, frame);
    m_server.StartFrameData();
    Resync(rec);
    // What is left in the sync queue and bound to no frame is delivered.
    m_session.SyncQueue().Flush();
    // What the frame still holds was for this frame only: it goes from every
    // queue (a frame run before all its messages came leaves the rest).
    m_session.DropFromQueues(rec);
    // The frame's message count as it is announced, for the reports of a
    // client that ran the frame short.
    if (m_session.Hosting()) m_server.NoteFrameCount(frame, rec->GetExpected());
    m_session.FrameTable()->Release(rec);
    m_session.FrameTable()->Process();
    m_session.SetFrameExecuted(0);
    // Clients that joined during this frame get frames from the next one
    // on; the one that asked for its player id meanwhile gets it now.
    if (m_session.Hosting()) m_server.AdmitWaitingClients();
}

void CNetGame::Resync(NWEFrame* rec) {
    uint32_t value = rec->GetValue();
    if (!(value & kFrameResync) || (value & kFrameSoftSyncDone)) {
        m_session.SetNotInSoftSync(1);
        m_session.ProcessFrameQueue(rec, &m_session.SyncQueue());
        return;
    }
    if (m_world) m_world->ClearMissionEnd();
    m_session.SetSyncRequests(0);
    m_session.SetSyncAnswers(0);
    m_session.SetResyncing(1);
    m_session.SetNotInSoftSync(0);
    PrintColor(255, 0, 0, true, "Resyncing Game. Gametime is %f, Frame %d", (double)Clock().GameSeconds(),
               (int)rec->GetMark());
    Flow().Lock();
    m_session.SyncedIds().clear();
    if (m_world) m_world->DeleteObjectsOutOfPlay();
    m_players.ClearSynced();
    m_session.ProcessFrameQueue(rec, &m_session.SyncQueue());
    for (int32_t id : m_players.Unsynced()) DeletePlayer(id);
    m_players.MarkAllSynced();
    if (m_world)
        for (int32_t id : m_world->DeleteObjectsOutOfPlay(&m_session.SyncedIds()))
            PrintColor(255, 0, 0, false, "Sync: Unit found that does not belong (%d)", (int)id);
    m_session.SetSyncState(1);
    m_server.BeginResyncStep();
    if (m_session.SyncRequests() == 0) m_session.Send(NS_NOTIFYTYPE_SYNC_GOTALLUNITS, nullptr, 0);
    Flow().Unlock();
}

// Raw sends: one message in a packet of its own to an explicit address,
// outside any conversation (the answers to senders that have no link yet).
// What the budgets hold back waits in order, and only so many wait: a flood
// of strangers' requests would otherwise keep a record of 1,500 bytes for
// each answer, for as long as the budgets take to send them all.
#include <memory>

#include "nwe/Engine.h"
#include "nwe/Peer.h"
#include "nwe/Socket.h"

using ScopedLock = CSysScopedLock<CSysCriticalSection>;

bool NWEPeer::SendRaw(const SNetAddress& to, uint16_t id, const void* data, uint32_t size) {
    NWEMessageType* type = PeekType(id);
    if (!type) {
        m_engine->Report("An attempt was made to send an unregistered message DataType: %d", id);
        return false;
    }
    std::unique_ptr<NWEMessage, void (*)(NWEMessage*)> m(MakeSent(id, type, data, size), NWE_FreeSentMessage);
    ScopedLock l(m_lock);
    // Those that wait go first.
    SendWaitingRaw();
    if (m_raw.size() >= kRawWaiting) {
        m_engine->CountRawDropped();
        m_engine->ReportLimited(NWEReportLimit::kRawDropped, "Raw messages dropped",
                                "Raw message %d to %s dropped: %u wait to be sent", id,
                                Net_FormatAddress(to).c_str(), static_cast<unsigned>(m_raw.size()));
        return false;
    }
    m->m_key = m_keyCounter;
    m_keyCounter = m_keyCounter >= kMaxMessageKey ? 1 : m_keyCounter + 1;
    SPacketRecord* r = m_engine->GetRecordPool().Acquire();
    r->Reset();
    r->raw = true;
    r->rawTo = to;
    if (PackInto(r, m.get()) != EPack::Done) {
        ReleaseRecord(r);
        m_engine->Report("Message %d of %u bytes does not fit one packet", id, size);
        return false;
    }
    bool failed = false;
    if (m_raw.empty() && m_socket->SendData(this, r, true, true, &to, &failed)) {
        ReleaseRecord(r);
        return true;
    }
    if (failed) {
        ReleaseRecord(r);
        return false;
    }
    m_raw.push_back(r);
    return true;
}

void NWEPeer::SendWaitingRaw() {
    while (!m_raw.empty()) {
        SPacketRecord* r = m_raw.front();
        bool failed = false;
        // A send the system refused (reported) is not tried again; one the
        // budgets hold back holds back the rest as well.
        if (!m_socket->SendData(this, r, true, true, &r->rawTo, &failed) && !failed) return;
        m_raw.pop_front();
        ReleaseRecord(r);
    }
}

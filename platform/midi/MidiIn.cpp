/*
 * Opens an ALSA sequencer client with one writable port, subscribes that port to the readable
 * ports of the other clients, and starts a thread that turns incoming note-on, note-off and
 * controller events into packed channel messages for the callback. Open calls Close first, so a
 * second Open replaces the first session. Open sets every member the thread reads before starting
 * it. Close stops and joins the thread before closing the sequencer it polls. The callback runs on
 * that reading thread, not on the caller's.
 */
#include "platform/midi/MidiIn.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/sys/Chatter.h"
#include "platform/sys/FloatMode.h"

namespace {
// Caps the number of successful subscriptions; reaching it ends both scanning loops.
constexpr int kMaxSources = 16;

// Status in bits 0-7, first data byte in 8-14, second in 16-22; e.g. note on, channel 2, note 60,
// velocity 100 gives 0x92 | 0x3C00 | 0x640000 = 0x643C92.
uint32_t Pack(int status, int d1, int d2) {
    return static_cast<uint32_t>(status & 0xff) | (static_cast<uint32_t>(d1 & 0x7f) << 8) |
           (static_cast<uint32_t>(d2 & 0x7f) << 16);
}
}  // namespace

int CMidiIn::Open(MidiInCallback callback, void* context) {
    Close();
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) return 0;
    snd_seq_t* seq = nullptr;
    Chatter_TakeAlsa();
    // Non-blocking, so that in Run snd_seq_event_input fails once the queue is drained instead of
    // blocking, and the loop gets back to poll and the stop flag.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return 0;
    snd_seq_set_client_name(seq, "Tessarak");
    int port = snd_seq_create_simple_port(seq, "Tessarak MIDI in",
                                          SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        snd_seq_close(seq);
        return 0;
    }
    int self = snd_seq_client_id(seq);

    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    // Client -1 makes the first query return the first client.
    snd_seq_client_info_set_client(cinfo, -1);
    int devices = 0;
    while (devices < kMaxSources && snd_seq_query_next_client(seq, cinfo) >= 0) {
        int client = snd_seq_client_info_get_client(cinfo);
        // Skips the system client and this client itself, so the port is never subscribed to its
        // own output.
        if (client == SND_SEQ_CLIENT_SYSTEM || client == self) continue;
        snd_seq_port_info_set_client(pinfo, client);
        snd_seq_port_info_set_port(pinfo, -1);
        while (devices < kMaxSources && snd_seq_query_next_port(seq, pinfo) >= 0) {
            unsigned caps = snd_seq_port_info_get_capability(pinfo);
            const unsigned want = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((caps & want) != want) continue;
            // Only connections that succeed are counted; a failing port is skipped.
            if (snd_seq_connect_from(seq, port, client, snd_seq_port_info_get_port(pinfo)) >= 0) ++devices;
        }
    }
    m_seq = seq;
    m_devices = devices;
    m_callback = callback;
    m_context = context;
    m_stop = false;
    m_thread = std::thread([this] {
        Sys_SetFloatMode();  // every thread computes under the one float mode
        Run();
    });
    // A zero return still leaves the sequencer open and the thread running until Close.
    return devices;
}

void CMidiIn::Run() {
    snd_seq_t* seq = static_cast<snd_seq_t*>(m_seq);
    int n = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(n > 0 ? n : 1);
    // n becomes the number of descriptors actually filled in, which poll then uses.
    n = snd_seq_poll_descriptors(seq, fds.data(), fds.size(), POLLIN);
    while (!m_stop) {
        // A short timeout so that Close never waits long for the thread.
        if (poll(fds.data(), n, 100) <= 0) continue;
        snd_seq_event_t* ev = nullptr;
        // Drains every queued event before polling again.
        while (!m_stop && snd_seq_event_input(seq, &ev) >= 0 && ev) {
            uint32_t msg = 0;
            switch (ev->type) {
                case SND_SEQ_EVENT_NOTEON:
                    msg = Pack(0x90 | (ev->data.note.channel & 0x0f), ev->data.note.note,
                               ev->data.note.velocity);
                    break;
                case SND_SEQ_EVENT_NOTEOFF:
                    msg = Pack(0x80 | (ev->data.note.channel & 0x0f), ev->data.note.note,
                               ev->data.note.velocity);
                    break;
                case SND_SEQ_EVENT_CONTROLLER:
                    msg = Pack(0xB0 | (ev->data.control.channel & 0x0f), ev->data.control.param,
                               ev->data.control.value);
                    break;
                default:
                    break;
            }
            // Every packed message has a status byte of at least 0x80, so a zero msg only ever
            // means an event type that is not handled; it is dropped.
            if (msg && m_callback) m_callback(msg, m_context);
        }
    }
}

void CMidiIn::Close() {
    // The thread sees the flag within one 100 ms poll timeout. Calling Close again, or before any
    // Open, does nothing harmful.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    if (m_seq) snd_seq_close(static_cast<snd_seq_t*>(m_seq));
    m_seq = nullptr;
    m_devices = 0;
}

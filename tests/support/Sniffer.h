// A relay of the test's own between one game client and its server on
// 127.0.0.1: it forwards every datagram both ways, reads each with the
// game's message table and notes its messages, and can send the client's
// first datagram to the server again (a late copy, a replay, or one forged
// with the client's address would come so).
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "netgame/session/NetMessages.h"
#include "nwe/Datagram.h"
#include "tests/nwe/NweTestKit.h"

// Forwards between one client and the server, and notes every message.
class CSniffer {
public:
    using Clock = std::chrono::steady_clock;
    struct SSeen {
        bool toServer;
        uint16_t id;
        double at;           // seconds since the relay started
        uint16_t first = 0;  // the payload's first 16 bits (a frame's number)
    };

    explicit CSniffer(uint16_t serverPort) : m_server{kNetLoopback, serverPort} {
        size_t n = 0;
        const SNetMessageRow* rows = NetMessage_Table(&n);
        for (size_t i = 0; i < n; ++i)
            m_types.Register(rows[i].name, rows[i].id, nullptr, nullptr, nullptr, nullptr, nullptr,
                             rows[i].cls, rows[i].priority, rows[i].delay, 0, rows[i].shortHeader);
        int err = 0;
        m_front = Net_UdpOpen(SNetAddress{kNetLoopback, 0}, &err);
        m_back = Net_UdpOpen(SNetAddress{kNetLoopback, 0}, &err);
        Net_UdpGetName(m_front, &m_address, &err);
        m_start = Clock::now();
        m_thread = std::thread([this] { Run(); });
    }
    ~CSniffer() {
        m_stop = true;
        m_thread.join();
        Net_UdpClose(m_front);
        Net_UdpClose(m_back);
    }
    SNetAddress Address() const { return m_address; }
    // Waits until a message of the id was seen going that way later than
    // `after` (seconds since the relay started); false after the time-out.
    bool WaitForMessage(bool toServer, uint16_t id, double after, double timeout) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_noted.wait_for(l, std::chrono::duration<double>(timeout), [&] {
            for (auto it = m_seen.rbegin(); it != m_seen.rend() && it->at > after; ++it)
                if (it->toServer == toServer && it->id == id) return true;
            return false;
        });
    }
    // Seconds since the relay started.
    double Now() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }
    // Sends the client's first datagram to the server again, from the
    // address the server knows the client by; false before there was one.
    bool ReplayFirst() {
        std::vector<uint8_t> first;
        {
            std::lock_guard<std::mutex> l(m_lock);
            first = m_first;
        }
        int err = 0;
        return !first.empty() &&
               Net_UdpSend(m_back, first.data(), first.size(), m_server, &err) == ENetIo::Ok;
    }
    std::vector<SSeen> Seen() {
        std::lock_guard<std::mutex> l(m_lock);
        return m_seen;
    }
    // Waits until what the relay has seen satisfies done; false when it did
    // not within the time-out (seconds).
    bool WaitUntil(const std::function<bool(const std::vector<SSeen>&)>& done, double timeout) {
        std::unique_lock<std::mutex> l(m_lock);
        return m_noted.wait_for(l, std::chrono::duration<double>(timeout), [&] { return done(m_seen); });
    }

private:
    void Run() {
        std::vector<uint8_t> buf(2048);
        while (!m_stop) {
            pollfd p[2] = {{m_front, POLLIN, 0}, {m_back, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            for (int side = 0; side < 2; ++side) {
                if (!(p[side].revents & POLLIN)) continue;
                size_t got = 0;
                SNetAddress from;
                int err = 0;
                int h = side == 0 ? m_front : m_back;
                while (Net_UdpReceive(h, buf.data(), buf.size(), &got, &from, &err) == ENetIo::Ok) {
                    if (side == 0) {
                        m_client = from;
                        std::lock_guard<std::mutex> l(m_lock);
                        if (m_first.empty())
                            m_first.assign(buf.begin(), buf.begin() + static_cast<long>(got));
                    }
                    Note(side == 0, buf.data(), got);
                    Net_UdpSend(side == 0 ? m_back : m_front, buf.data(), got,
                                side == 0 ? m_server : m_client, &err);
                }
            }
        }
    }
    void Note(bool toServer, const uint8_t* data, size_t size) {
        SDatagram d;
        if (NWE_ReadDatagram(data, size, 13, true, m_engine.GetSystemRegistry(), &m_types, &d) !=
            EDatagramError::None)
            return;
        double at = Now();
        {
            std::lock_guard<std::mutex> l(m_lock);
            for (const SWirePart& part : d.parts)
                if (part.start)
                    m_seen.push_back({toServer, part.id, at,
                                      part.data && part.length >= 2 ? NWE_Get16(part.data) : uint16_t(0)});
        }
        m_noted.notify_all();
    }

    CTestEngine m_engine;
    NWEMessageTypes m_types{&m_engine};
    SNetAddress m_server, m_client, m_address;
    int m_front = -1, m_back = -1;
    Clock::time_point m_start;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_noted;
    std::vector<SSeen> m_seen;
    std::vector<uint8_t> m_first;  // the client's first datagram to the server
    std::thread m_thread;
};

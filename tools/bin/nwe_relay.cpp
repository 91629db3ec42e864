// nwe_relay: an impairment relay between one client and a UDP server on this
// machine, for playing games through a bad network.
//
//   nwe_relay --server 127.0.0.1:P [--loss F] [--duplicate F] [--delay F]
//             [--delay-ms MIN:MAX] [--corrupt F] [--seed N] [--seconds S]
//             [--outage ON:OFF]
//       prints "RELAY 127.0.0.1:<port>": a client that sends there talks to
//       the server through the relay, which drops the share F of the
//       datagrams (--loss), sends F twice (--duplicate), holds F back for MIN
//       to MAX milliseconds so that others overtake them (--delay, 2:6 by
//       default) and flips one bit in F of them (--corrupt; only where the
//       datagram's CRC reaches, as UDP's checksum guards the rest), in both
//       directions, seeded. It runs for S seconds (until killed by default),
//       printing its counts every 10 s and at the end:
//       "COUNTS forwarded=N dropped=N duplicated=N delayed=N corrupted=N".
//       --outage cuts the link whole (both ways) for ON seconds after every
//       OFF seconds of the impaired link, from the signal SIGUSR1 on (the
//       first cut OFF seconds after it) until SIGUSR2 (no cut begins after
//       it; one under way runs its course); it prints "OUTAGE <n> begins"
//       and "OUTAGE <n> ends" as each cut starts and ends.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/lib/UdpRelay.h"

namespace {
std::atomic<bool> g_stop{false}, g_outages{false}, g_outagesEnd{false};
void OnSignal(int) {
    g_stop.store(true);
}
void OnOutages(int) {
    g_outages.store(true);
}
void OnOutagesEnd(int) {
    g_outagesEnd.store(true);
}

void PrintCounts(CUdpRelay& relay) {
    SRelayCounts c = relay.GetCounts();
    std::printf("COUNTS forwarded=%llu dropped=%llu duplicated=%llu delayed=%llu corrupted=%llu\n",
                (unsigned long long)c.forwarded, (unsigned long long)c.dropped,
                (unsigned long long)c.duplicated, (unsigned long long)c.delayed,
                (unsigned long long)c.corrupted);
    std::fflush(stdout);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: nwe_relay --server 127.0.0.1:PORT [--loss F] [--duplicate F] [--delay F]\n"
                 "                 [--delay-ms MIN:MAX] [--corrupt F] [--seed N] [--seconds S]\n"
                 "                 [--outage ON:OFF]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    SNetAddress server;
    bool haveServer = false;
    SRelayImpairment imp;
    uint32_t seed = 1;
    double seconds = 0.0, outageOn = 0.0, outageOff = 0.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--server") {
            haveServer = Net_ParseAddress(v, &server) && server.port != 0;
        } else if (a == "--loss") {
            imp.loss = std::atof(v);
        } else if (a == "--duplicate") {
            imp.duplicate = std::atof(v);
        } else if (a == "--delay") {
            imp.delay = std::atof(v);
        } else if (a == "--delay-ms") {
            if (std::sscanf(v, "%d:%d", &imp.delayMinMs, &imp.delayMaxMs) != 2 || imp.delayMinMs < 0 ||
                imp.delayMaxMs < imp.delayMinMs)
                return Usage();
        } else if (a == "--corrupt") {
            imp.corrupt = std::atof(v);
        } else if (a == "--seed") {
            seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (a == "--seconds") {
            seconds = std::atof(v);
        } else if (a == "--outage") {
            if (std::sscanf(v, "%lf:%lf", &outageOn, &outageOff) != 2 || outageOn <= 0 || outageOff <= 0)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (!haveServer) return Usage();
    CUdpRelay relay(server, seed);
    relay.SetImpairment(imp, imp);
    if (!relay.Start()) {
        std::fprintf(stderr, "nwe_relay: no socket\n");
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnOutages);
    std::signal(SIGUSR2, OnOutagesEnd);
    std::printf("RELAY %s\n", Net_FormatAddress(relay.GetAddress()).c_str());
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    auto report = start;
    // The outages' clock starts with the signal.
    bool started = false, cut = false;
    int outages = 0;
    auto phase = start;
    while (!g_stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(outageOn > 0 ? 10 : 100));
        auto now = std::chrono::steady_clock::now();
        if (seconds > 0 && std::chrono::duration<double>(now - start).count() >= seconds) break;
        if (outageOn > 0 && !started && g_outages.load()) {
            started = true;
            phase = now;
        }
        if (started && (cut || !g_outagesEnd.load()) &&
            std::chrono::duration<double>(now - phase).count() >= (cut ? outageOn : outageOff)) {
            cut = !cut;
            phase = now;
            relay.SetBlackout(cut);
            if (cut) ++outages;
            std::printf("OUTAGE %d %s\n", outages, cut ? "begins" : "ends");
            std::fflush(stdout);
        }
        if (now - report >= std::chrono::seconds(10)) {
            report = now;
            PrintCounts(relay);
        }
    }
    relay.Stop();
    PrintCounts(relay);
    return 0;
}

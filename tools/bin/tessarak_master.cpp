// tessarak_master: the master server games meet through. It lists the game
// servers that register with it (StartPublicServer) for the games that look
// for one (FindServers), and carries the chat of channels and users.
//
//   tessarak_master [--port P] [--bind A.B.C.D] [--timeout S] [--seconds S]
//                   [--max-servers N] [--max-users N] [--max-channels N]
//                   [--per-address N] [--max-pending N] [--heartbeat S] [--status S]
//                   [--verbose]
//
// --port: the UDP port (default 45422, the games' nw_ClientPort + 100; 0
// picks one); --bind: the address to listen on (default every address);
// --max-pending: CONNECTs answered whose games it has not heard from since
// that it keeps a record of (4,096; each lives 5 s);
// --timeout: seconds a silent game keeps its entry or its chat user
// (default 15); --seconds: stop after that long (default: run until
// SIGINT or SIGTERM); --heartbeat: how often the master tells every game it
// is there (default 3 s: the games' nw_MasterTimeout must be longer);
// --status: print the counts every S seconds ("SERVERS a USERS b CHANNELS c
// REFUSED d LINKS e UNANSWERED f AT t", t the seconds since the start): a
// thread of its own prints them on that beat, with the counts as the
// master's last turn left them, so a turn that takes long (thousands of
// links on a loaded machine) does not hold the lines back. It
// prints "LISTENING <address> <port>" once it listens, and exits 0 when
// stopped, 1 when the port cannot be bound.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/lib/MasterServer.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop.store(true);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: tessarak_master [--port P] [--bind A.B.C.D] [--timeout S] [--seconds S]\n"
                 "                       [--max-servers N] [--max-users N] [--max-channels N]\n"
                 "                       [--per-address N] [--max-pending N] [--heartbeat S] [--status S]\n"
                 "                       [--verbose]\n");
}
}  // namespace

int main(int argc, char** argv) {
    SMasterServerConfig config;
    double seconds = 0.0, status = 0.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        auto number = [&](double lo, double hi, double* out) {
            if (!hasValue) return false;
            char* end = nullptr;
            double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= lo && v <= hi)) return false;
            *out = v;
            return true;
        };
        double v = 0.0;
        if (a == "--verbose") {
            config.verbose = true;
        } else if (a == "--bind" && hasValue) {
            SNetAddress at;
            if (!Net_ParseAddress(argv[++i], &at) || at.port != 0) return Usage(), 2;
            config.bind.ip = at.ip;
        } else if (a == "--port" && number(0, 65535, &v)) {
            config.bind.port = static_cast<uint16_t>(v);
        } else if (a == "--timeout" && number(1, 3600, &v)) {
            config.linkTimeout = static_cast<float>(v);
        } else if (a == "--heartbeat" && number(0.05, 60, &v)) {
            config.heartbeat = static_cast<float>(v);
        } else if (a == "--seconds" && number(0, 1e9, &v)) {
            seconds = v;
        } else if (a == "--status" && number(0, 1e9, &v)) {
            status = v;
        } else if (a == "--max-servers" && number(1, 1 << 20, &v)) {
            config.maxServers = static_cast<int>(v);
        } else if (a == "--max-users" && number(1, 1 << 20, &v)) {
            config.maxUsers = static_cast<int>(v);
        } else if (a == "--max-channels" && number(1, 65536, &v)) {
            config.maxChannels = static_cast<int>(v);
        } else if (a == "--max-pending" && number(1, 1 << 20, &v)) {
            config.maxPendingLinks = static_cast<int>(v);
        } else if (a == "--per-address" && number(1, 1 << 20, &v)) {
            config.linksPerAddress = static_cast<int>(v);
        } else {
            Usage();
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    CMasterServer master(config);
    if (!master.Open()) {
        std::fprintf(stderr, "tessarak_master: cannot listen on %s\n",
                     Net_FormatAddress(config.bind).c_str());
        return 1;
    }
    SNetAddress at = master.Address();
    std::string host = Net_FormatAddress(at);
    std::printf("LISTENING %s %d\n", host.substr(0, host.rfind(':')).c_str(), (int)at.port);
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // The counts after each turn, for the status thread.
    std::atomic<size_t> servers{0}, users{0}, channels{0}, links{0}, unanswered{0};
    std::atomic<unsigned long long> refused{0};
    std::thread statusThread;
    if (status > 0.0)
        statusThread = std::thread([&] {
            const auto period =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(status));
            for (auto next = start; !g_stop.load();) {
                std::printf(
                    "SERVERS %zu USERS %zu CHANNELS %zu REFUSED %llu LINKS %zu UNANSWERED %zu AT %.3f\n",
                    servers.load(), users.load(), channels.load(), refused.load(), links.load(),
                    unanswered.load(), std::chrono::duration<double>(Clock::now() - start).count());
                std::fflush(stdout);
                // On the beat from the start: a late line does not move the next one.
                next += period;
                const auto now = Clock::now();
                if (next < now) next += period * ((now - next) / period + 1);
                while (!g_stop.load() && Clock::now() < next)
                    std::this_thread::sleep_for(
                        std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(50)));
            }
        });
    while (!g_stop.load()) {
        master.Step(20);
        servers.store(master.ServerCount());
        users.store(master.UserCount());
        channels.store(master.ChannelCount());
        links.store(master.LinkCount());
        unanswered.store(master.PendingCount());
        refused.store(master.RefusedCount());
        if (seconds > 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= seconds) break;
    }
    g_stop.store(true);
    if (statusThread.joinable()) statusThread.join();
    return 0;
}

/*
 * Starts a host and a client game program, each in its own installation, and joins them over UDP.
 * The private JoinTwoMachines runs every step in a fixed order: it picks a free port, writes the
 * client's start-up script, starts the host into a skirmish, runs the beforeHosting step, turns
 * the host into a server on that port, starts the client and waits until it lists itself, runs
 * beforeJoining, and then connects it through Test_ConnectClienty. The three public entry points
 * differ only in which of its parameters they fill. A failed step returns false at once and puts
 * the reason in why, usually with the programs' output.
 */
#include "tests/support/TwoMachines.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/GameRun.h"

namespace {

// A UDP port free on this machine now.
uint16_t FreePort() {
    // Binding to port 0 lets the system pick an unused port, which getsockname reads back. The
    // socket is closed before returning, so the server can bind that port itself. The result is 0
    // when socket, bind or getsockname fails.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Whether the program still runs, or how it ended.
std::string Ended(CTestProcess& game) {
    // WaitForExit(0) does not wait, and a negative result is read as "still running".
    const int code = game.WaitForExit(0);
    return code < 0 ? "still running" : "ended with " + std::to_string(code);
}

}  // namespace

namespace {

bool JoinTwoMachines(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                     CTestProcess& client, std::string& why,
                     const std::vector<std::pair<std::string, std::string>>& hostEnv,
                     const std::function<bool(CTestProcess&, std::string&)>& beforeHosting,
                     const std::function<bool(CTestProcess&, std::string&)>& beforeJoining,
                     const std::function<std::string(uint16_t)>& via = {}) {
    const uint16_t serverPort = FreePort();
    const std::string port = std::to_string(serverPort);
    // The start-up script names the client "Clienty", and the later waits search its output for
    // that name.
    clientDir.Write(
        "Tessarak/Scripts/Autoexec.cfg",
        "ge_MainSleep(1); ge_MaxFPS(25);\nnw_ClientPort(0);\nName(\"Clienty\");\ndbg_SyncCrc(5);\n");
    if (!Test_WriteSkirmishStart(hostDir)) return why = "no start-up script for the host", false;
    if (!Test_StartGame(host, hostDir, hostEnv)) return why = "the host did not start", false;
    // An empty result within 30 seconds is taken to mean that the skirmish never started.
    if (Test_UnitsOnceRunning(host, 30.0).empty())
        return why = "no skirmish on the host\n" + host.Output(), false;
    // This runs while the host still plays alone, before any server exists.
    if (beforeHosting && !beforeHosting(host, why)) return false;
    host.Write(
        "StartLocalServer(); ge_MainSleep(1); ge_MaxFPS(25); Name(\"Hosty\"); GameMode(GM_Multi); "
        "StartServer(" +
        port + "); Map(\"Skerry\"); dbg_SyncCrc(5);\n");
    // The host's output must show that the server is up on the chosen port before the client is
    // started.
    if (!host.WaitForOutput("Server started on port " + port, 60))
        return why = "the server did not start\n" + host.Output(), false;
    if (!Test_StartGame(client, clientDir)) return why = "the client did not start", false;
    // The client's name has gone through its own game before it joins.
    for (int i = 0; i < 600 && client.Output().find("Clienty") == std::string::npos; ++i) {
        client.Write("ListPlayers();\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop may end on its count, so the name is checked once more here.
    if (client.Output().find("Clienty") == std::string::npos)
        return why = "the client never listed itself (" + Ended(client) + ")\n" + client.Output(), false;
    if (beforeJoining && !beforeJoining(client, why)) return false;
    return Test_ConnectClienty(host, client, via ? via(serverPort) : "127.0.0.1:" + port, why);
}

}  // namespace

bool Test_ConnectClienty(CTestProcess& host, CTestProcess& client, const std::string& address,
                         std::string& why) {
    client.Write("Connect(\"" + address + "\");\n");
    // Both sides must report the entry. Each wait allows 60 seconds, so this can take up to 120
    // seconds in all.
    if (!host.WaitForOutput("Clienty entered the game", 60) ||
        !client.WaitForOutput("Clienty entered the game", 60))
        return why = "the client did not join (host " + Ended(host) + ", client " + Ended(client) + ")\n" +
                     host.Output() + client.Output(),
               false;
    return true;
}

bool Test_JoinTwoMachines(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                          CTestProcess& client, std::string& why,
                          const std::vector<std::pair<std::string, std::string>>& hostEnv,
                          const std::string& hostAlone) {
    return JoinTwoMachines(hostDir, clientDir, host, client, why, hostEnv,
                           [&](CTestProcess& game, std::string&) {
                               // The hostAlone commands go to the host as one line. The step never
                               // fails, and no beforeJoining step is given.
                               if (!hostAlone.empty()) game.Write(hostAlone + "\n");
                               return true;
                           },
                           {});
}

bool Test_JoinTwoMachinesAfter(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                               CTestProcess& client, std::string& why,
                               const std::function<bool(CTestProcess&, std::string&)>& beforeHosting,
                               const std::function<bool(CTestProcess&, std::string&)>& beforeJoining) {
    return JoinTwoMachines(hostDir, clientDir, host, client, why, {}, beforeHosting, beforeJoining);
}

bool Test_JoinTwoMachinesThrough(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                                 CTestProcess& client, std::string& why,
                                 const std::function<std::string(uint16_t)>& via) {
    return JoinTwoMachines(hostDir, clientDir, host, client, why, {}, {}, {}, via);
}

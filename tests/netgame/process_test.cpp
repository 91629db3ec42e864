// Two game programs on 127.0.0.1: one hosts (StartServer), the other joins
// (Connect) through a relay of the test's own that reads every datagram with
// the game's message table. The join goes in the order of its requests and
// answers, both games say "Clienty entered the game", the frames' counts come
// every tick (each frame's once, none skipped) with PLAYERS and PING about
// once a second, and Disconnect leaves cleanly on both sides. The games take
// their commands on standard input.
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "netgame/session/NetMessages.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Sniffer.h"
#include "tests/support/TempDir.h"

namespace {
uint16_t FreePort() {
    CRawEndpoint probe;
    return probe.Address().port;
}

bool StartGame(CTestProcess& game, const CTempDir& dir) {
    return Test_StartGame(game, dir);
}

// Where the first message of each (direction, id) of the list was seen.
size_t FirstAt(const std::vector<CSniffer::SSeen>& seen, bool toServer, uint16_t id) {
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].toServer == toServer && seen[i].id == id) return i;
    return seen.size();
}

int CountBetween(const std::vector<CSniffer::SSeen>& seen, bool toServer, uint16_t id, double from,
                 double to) {
    int n = 0;
    for (const CSniffer::SSeen& s : seen)
        n += s.toServer == toServer && s.id == id && s.at >= from && s.at < to;
    return n;
}

// The frames the server's counts (FRAME_INFO) named from the time on (a
// resent count names its frame again).
std::set<uint16_t> FramesCounted(const std::vector<CSniffer::SSeen>& seen, double from) {
    std::set<uint16_t> frames;
    for (const CSniffer::SSeen& s : seen)
        if (!s.toServer && s.id == NS_NOTIFYTYPE_FRAME_INFO && s.at >= from) frames.insert(s.first);
    return frames;
}

// The first frame counted from the time on, 0 when none yet.
uint16_t FirstFrameCounted(const std::vector<CSniffer::SSeen>& seen, double from) {
    for (const CSniffer::SSeen& s : seen)
        if (!s.toServer && s.id == NS_NOTIFYTYPE_FRAME_INFO && s.at >= from) return s.first;
    return 0;
}
}  // namespace

TEST(NetProcesses, TwoGamesJoinPlayAndLeave) {
    CTempDir serverDir, clientDir;
    if (!Test_CopyInstallation(serverDir) || !Test_CopyInstallation(clientDir))
        FAIL() << "the game program is not built";
    uint16_t port = FreePort();
    // Interface frames at 25 a second are enough for 15 ticks: the two games
    // leave the machine's cores to the rest.
    serverDir.Write(
        "Tessarak/Scripts/Autoexec.cfg",
        "ge_MainSleep(1); ge_MaxFPS(25);\nName(\"Hosty\");\nStartServer(" + std::to_string(port) + ");\n");
    clientDir.Write("Tessarak/Scripts/Autoexec.cfg",
                    "ge_MainSleep(1); ge_MaxFPS(25);\nnw_ClientPort(0);\nName(\"Clienty\");\n");
    CSniffer relay(port);
    CTestProcess server, client;
    ASSERT_TRUE(StartGame(server, serverDir));
    ASSERT_TRUE(server.WaitForOutput("Server started on port " + std::to_string(port), 60))
        << server.Output();
    ASSERT_TRUE(StartGame(client, clientDir));
    // The client's own name has gone through its local game first.
    ASSERT_TRUE(client.WaitForOutput("Benchmark speed", 60)) << client.Output();
    for (int i = 0; i < 100 && client.Output().find("Clienty") == std::string::npos; ++i) {
        client.Write("ListPlayers();\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    client.Write("Connect(\"" + Net_FormatAddress(relay.Address()) + "\");\n");
    ASSERT_TRUE(server.WaitForOutput("Clienty entered the game", 30)) << server.Output();
    ASSERT_TRUE(client.WaitForOutput("Clienty entered the game", 30)) << client.Output();
    EXPECT_NE(server.Output().find("Adding client to list on frame"), std::string::npos);

    // The join, request by answer, in its order.
    std::vector<CSniffer::SSeen> seen = relay.Seen();
    const struct {
        bool toServer;
        uint16_t id;
    } order[] = {
        {true, NS_NOTIFYTYPE_CONNECT},           {false, NS_NOTIFYTYPE_CONNECT},
        {true, NS_NOTIFYTYPE_CONNECTVALIDATE},   {false, NS_NOTIFYTYPE_CONNECTVALIDATE},
        {true, NS_NOTIFYTYPE_QUERY_GAMEDIR},     {false, NS_NOTIFYTYPE_GAMEDIR},
        {true, NS_NOTIFYTYPE_PING_AND_GET_TIME}, {false, NS_NOTIFYTYPE_PING_AND_GET_TIME},
        {true, NS_NOTIFYTYPE_ASSIGNPLAYERID},    {false, NS_NOTIFYTYPE_ASSIGNPLAYERID},
        {true, NS_NOTIFYTYPE_QUERY_PLAYERS},     {false, NS_NOTIFYTYPE_QUERY_PLAYERS},
        {true, NS_NOTIFYTYPE_PLAYER_REGISTER},   {true, NS_NOTIFYTYPE_CHANCHEMODECONNECTED},
        {false, NS_NOTIFYTYPE_SERVERINFO_MAP},
    };
    size_t last = 0;
    for (const auto& step : order) {
        size_t at = FirstAt(seen, step.toServer, step.id);
        ASSERT_LT(at, seen.size()) << step.id << (step.toServer ? " to the server" : " to the client");
        EXPECT_GE(at, last) << step.id << (step.toServer ? " to the server" : " to the client");
        last = at;
    }
    EXPECT_LT(FirstAt(seen, false, NS_NOTIFYTYPE_SETGAMESPEED),
              FirstAt(seen, false, NS_NOTIFYTYPE_CONNECTVALIDATE));

    // Three seconds of the lobby's game time: the frames' counts every tick,
    // 45 frames in a row each counted, and PLAYERS and PING about once a
    // second, at least twice each meanwhile. Waited for as the relay sees
    // them: a loaded machine runs the lobby slower, not otherwise. Never more
    // often than once a second: the games' clocks allow no more, however
    // loaded the machine (a second of the relay's own lateness allowed).
    const double from = seen.back().at + 0.5;
    const int kFrames = 45;
    auto frameAt = [](uint16_t first, int k) { return static_cast<uint16_t>((first - 1 + k) % 8191 + 1); };
    double to = 0.0;
    ASSERT_TRUE(relay.WaitUntil(
        [&](const std::vector<CSniffer::SSeen>& all) {
            const uint16_t first = FirstFrameCounted(all, from);
            if (first == 0 || !FramesCounted(all, from).count(frameAt(first, kFrames - 1))) return false;
            to = all.back().at;
            return CountBetween(all, false, NS_NOTIFYTYPE_PLAYERS, from, to + 1e-9) >= 2 &&
                   CountBetween(all, true, NS_NOTIFYTYPE_PING, from, to + 1e-9) >= 2;
        },
        180.0))
        << "45 frames counted, and PLAYERS and PING twice each";
    seen = relay.Seen();
    const uint16_t first = FirstFrameCounted(seen, from);
    const std::set<uint16_t> counted = FramesCounted(seen, from);
    for (int k = 0; k < kFrames; ++k)
        EXPECT_TRUE(counted.count(frameAt(first, k))) << "frame " << frameAt(first, k);
    for (auto s : {std::make_pair(false, (uint16_t)NS_NOTIFYTYPE_PLAYERS),
                   std::make_pair(true, (uint16_t)NS_NOTIFYTYPE_PING)}) {
        const int n = CountBetween(seen, s.first, s.second, from, to + 1e-9);
        EXPECT_LE(n, static_cast<int>(to - from) + 2) << s.second << " in " << to - from << " s";
    }

    client.Write("Disconnect();\n");
    EXPECT_TRUE(server.WaitForOutput("disconnected", 20)) << server.Output();
    // Both go on, each in its own game, and quit in order.
    client.Write("ListPlayers();\nQuit();\n");
    server.Write("Quit();\n");
    EXPECT_EQ(client.Wait(30), 0) << client.Output();
    EXPECT_EQ(server.Wait(30), 0) << server.Output();
    EXPECT_EQ(client.Output().find("Connection to server was lost"), std::string::npos);
}

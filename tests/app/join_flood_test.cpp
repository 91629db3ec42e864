// A player joins a hosted lobby while forged CONNECTs flood it: two game
// programs of the installation over UDP on 127.0.0.1, the host's lobby as
// the multiplayer screen's "Host a game" opens it, and the tool nwe_hostile
// sending CONNECTs of the protocol's version from 2,000 ports that never
// answer (as senders with forged source addresses). Each strange CONNECT
// makes a half-open link at the host; the real client's must stay until it
// confirms, however many strangers come after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netgame/session/NetMessages.h"
#include "tests/support/GameRun.h"
#include "tests/support/Installation.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kLost[] = {"Connection to server was lost", "Cannot connect"};

// The number the host's PrintStats gives for the datagrams it read ("In" of
// its "Packets|" line), every one counted as it comes, the strangers' too;
// -1 without an answer.
long PacketsIn(CTestProcess& host) {
    const size_t from = host.OutputSize();
    host.Write("PrintStats();\n");
    if (!host.WaitForLine("Packets| Out:", 20, true, from)) return -1;
    const std::string out = host.OutputFrom(from);
    const size_t in = out.find(" In: ", out.find("Packets| Out:"));
    return in == std::string::npos ? -1 : std::atol(out.c_str() + in + 5);
}

// Whether the game's output from the offset on holds the text.
bool SaidSince(CTestProcess& game, size_t from, const std::string& text) {
    return game.OutputFrom(from).find(text) != std::string::npos;
}

// The CONNECT payload of this protocol in the tool's hex: the version
// (four bytes, least significant first) and an empty password.
std::string ConnectPayloadHex() {
    char hex[16];
    const uint32_t v = kNetProtocolVersion;
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x00", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                  v >> 24);
    return hex;
}

// The frames whose sync CRC both games printed, and how many of them differ.
long CommonFrames(CTestProcess& a, CTestProcess& b, long* differ = nullptr) {
    std::map<int, std::string> crcsA = Test_SyncCrcs(a.Output()), crcsB = Test_SyncCrcs(b.Output());
    long common = 0;
    if (differ) *differ = 0;
    for (const auto& f : crcsA) {
        auto other = crcsB.find(f.first);
        if (other == crcsB.end()) continue;
        ++common;
        if (differ && other->second != f.second) ++*differ;
    }
    return common;
}

}  // namespace

// The host's lobby, and three times a fresh second program that connects
// once the host has read half a second of a flood of 2,000 forged CONNECTs
// at 1,000 a second (the CONNECT goes while the strangers keep coming, far
// more than 64 after it): each joins, the host's player list and its own
// show both, and neither says the link was lost ("A message has just been
// lost in the void 92" was the host's word for the client's messages once
// its link had given way to the strangers). The last one stays, the host
// starts the game, and both worlds step on in step.
TEST(PlayJoinFlood, APlayerJoinsAHostedLobbyWhileForgedConnectsArrive) {
    CTempDir hostDir;
    CTestProcess host;
    if (!Test_CopyInstallation(hostDir)) FAIL() << "the game program is not built";
    const char* build = std::getenv("TESSARAK_BUILD");
    const std::string hostile = std::string(build ? build : ".") + "/install/System/nwe_hostile";
    hostDir.Write("Tessarak/Scripts/Autoexec.cfg",
                  "ge_MainSleep(1); ge_MaxFPS(25);\nName(\"Hosty\");\ndbg_SyncCrc(5);\n"
                  "GameMode(GM_Multi);\nStartServer(0);\ng_SetLobbyOptionsReadOnly(false);\n"
                  "G_SetActiveGUI(600);\nMap(\"Skerry\");\n");
    ASSERT_TRUE(Test_StartGame(host, hostDir));
    ASSERT_TRUE(host.WaitForLine("Server started on port ", 60, true)) << host.Output();
    const std::string started = host.Output();
    const int port = std::atoi(started.c_str() + started.find("Server started on port ") + 23);
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);

    const int kTries = 3;
    int met = 0, missed = 0;
    std::unique_ptr<CTempDir> joinerDir;
    std::unique_ptr<CTestProcess> joiner;
    std::string name;
    while (met < kTries) {
        // A try whose CONNECT went only once the flood had ended shows
        // nothing, and another is made (a few at most).
        ASSERT_LE(missed, 3) << "the CONNECTs kept coming after the flood";
        name = "Joiner" + std::to_string(met + missed + 1);
        SCOPED_TRACE(name);
        joinerDir.reset(new CTempDir);
        joiner.reset(new CTestProcess);
        ASSERT_TRUE(Test_CopyInstallation(*joinerDir));
        joinerDir->Write(
            "Tessarak/Scripts/Autoexec.cfg",
            "ge_MainSleep(1); ge_MaxFPS(25);\nnw_ClientPort(0);\nName(\"" + name + "\");\ndbg_SyncCrc(5);\n");
        ASSERT_TRUE(Test_StartGame(*joiner, *joinerDir));
        // Its name has gone through its own game before it connects.
        for (int i = 0; i < 300 && !joiner->HasLine(name, true); ++i) {
            joiner->Write("ListPlayers();\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(joiner->HasLine(name, true)) << joiner->Output();

        const size_t hostFrom = host.OutputSize();
        const long before = PacketsIn(host);
        ASSERT_GE(before, 0) << host.Output();
        CTestProcess flood;
        SProcessOptions options;
        options.program = hostile;
        options.args = {"--remote", address, "--strangers", "2000:1000", "--ports",
                        "2000",     "--id",  "81",          "--payload", ConnectPayloadHex()};
        ASSERT_TRUE(flood.Start(options));
        // Half a second of the flood, as the host counted it.
        long in = before;
        while (in >= 0 && in < before + 500 && !flood.HasLine("SENT", true) && flood.WaitForExit(0.05) == -1)
            in = PacketsIn(host);
        ASSERT_GE(in, before + 500) << "the flood did not reach the host\n"
                                    << flood.Output() << host.Output();
        const size_t joinerFrom = joiner->OutputSize();
        joiner->Write("Connect(\"" + address + "\");\n");
        ASSERT_TRUE(joiner->WaitForLine("Connecting to " + address, 30, true, joinerFrom))
            << joiner->Output();
        const bool during = !flood.HasLine("SENT", true);
        // The join ends one way or the other.
        const std::string entered = name + " entered the game";
        for (int i = 0; i < 900; ++i) {
            bool ended = SaidSince(*joiner, joinerFrom, entered) && SaidSince(host, hostFrom, entered);
            for (const char* lost : kLost) ended = ended || SaidSince(*joiner, joinerFrom, lost);
            if (ended) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(flood.Wait(60), 0) << flood.Output();
        for (const char* lost : kLost) {
            EXPECT_FALSE(SaidSince(*joiner, joinerFrom, lost)) << joiner->OutputFrom(joinerFrom);
        }
        EXPECT_FALSE(SaidSince(host, hostFrom, "lost in the void")) << host.OutputFrom(hostFrom);
        ASSERT_TRUE(SaidSince(*joiner, joinerFrom, entered) && SaidSince(host, hostFrom, entered))
            << "the host's lines:\n"
            << host.OutputFrom(hostFrom) << "\nthe joiner's:\n"
            << joiner->OutputFrom(joinerFrom);
        // Both lobbies list both players.
        for (CTestProcess* game : {&host, joiner.get()}) {
            const size_t from = game->OutputSize();
            game->Write("ListPlayers(); echo(\"players listed\");\n");
            ASSERT_TRUE(game->WaitForLine("players listed", 20, false, from)) << game->Output();
            const std::string listed = game->OutputFrom(from);
            EXPECT_NE(listed.find("Hosty"), std::string::npos) << listed;
            EXPECT_NE(listed.find(name), std::string::npos) << listed;
        }
        if (!during) {
            std::printf("%s connected only after the flood: another try\n", name.c_str());
            ++missed;
        } else {
            ++met;
        }
        if (met == kTries) break;
        // It leaves, and the host sees it go.
        const size_t leaving = host.OutputSize();
        joiner->Write("Quit();\n");
        EXPECT_EQ(joiner->Wait(30), 0) << joiner->Output();
        ASSERT_TRUE(host.WaitForLine(" disconnected", 30, true, leaving)) << host.OutputFrom(leaving);
    }

    // The last joiner plays: the host starts the game, and the worlds agree
    // frame by frame for fifty frames (a sync CRC every fifth).
    ASSERT_TRUE(Test_StartWhenEveryoneHoldsTheMap(host)) << host.Output();
    ASSERT_FALSE(Test_UnitsOnceRunning(*joiner, 30.0).empty()) << joiner->Output();
    long differ = 0;
    EXPECT_TRUE(Test_WaitForGrowth([&] { return CommonFrames(host, *joiner); }, 10))
        << host.Output() << joiner->Output();
    EXPECT_GE(CommonFrames(host, *joiner, &differ), 10);
    EXPECT_EQ(differ, 0);
    for (CTestProcess* game : {joiner.get(), &host}) {
        game->Write("Quit();\n");
        EXPECT_EQ(game->Wait(30), 0) << game->Output();
    }
}

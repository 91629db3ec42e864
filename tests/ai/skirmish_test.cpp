// A computer player playing the demo map Skerry headless, through the
// world's door and the network game as the game runs them: against a side
// that does nothing, and in a network game over UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/AIGroup.h"
#include "tests/ai/AIGame.h"
#include "tests/support/SessionPlayers.h"
#include "world/orders/UnitOrder.h"

namespace {

// 15 ticks a game second.
constexpr int kTicksPerMinute = 15 * 60;

// Skerry, the host's own player of the Granite race against computer player
// 2 of the Coral race (seed 7) at the difficulty, started until its
// headquarters stands; the computer player, or null (with the failure
// reported) when it cannot start.
CComputerPlayer* StartAgainstCoral(CAISession& s, CAIMachine*& host, bool debug, int difficulty = 0,
                                   bool fullStart = false) {
    host = s.AddAI("host", "Skerry", 48);
    EXPECT_TRUE(host->ok) << "the installation is not built";
    if (!host->ok) return nullptr;
    host->SetRace(LocalPlayerOf(host->net), "Granite");
    host->fullStart = fullStart;
    if (!s.JoinAll()) return nullptr;
    host->ai->m_seed = 7;
    host->ai->m_debug = debug ? 1 : 0;
    host->ai->m_fileIndex = difficulty;
    CComputerPlayer* cp = host->ai->AddCommander(2, "Coral");
    if (!cp || !s.StartGame() || !s.RunUntil([&] { return host->UnitsOf(2, "Coral_Headquarters") == 1; }))
        return nullptr;
    return cp;
}

// A host and a client on Skerry over UDP, both players of the Granite race,
// joined in one session.
void JoinHostAndClient(CAISession& s, CAIMachine** host, CAIMachine** client) {
    *host = s.AddAI("host", "Skerry", 48);
    *client = s.AddAI("client", "Skerry", 48);
    ASSERT_TRUE((*host)->ok && (*client)->ok) << "the installation is not built";
    (*host)->SetRace(LocalPlayerOf((*host)->net), "Granite");
    (*client)->SetRace(LocalPlayerOf((*client)->net), "Granite");
    ASSERT_TRUE(s.JoinAll());
}

}  // namespace

// On Skerry a computer player (of the easiest level) against a side that
// does nothing, from the game's whole start: it builds harvesters and sends
// them out, builds a factory and fighting units, groups
// them and destroys the other side's headquarters (with them or a warp
// nuke), all within twenty minutes of game time.
TEST(Skirmish, AComputerPlayerBuildsABaseAndDestroysAnIdleSide) {
    CAISession s;
    CAIMachine* host = nullptr;
    CComputerPlayer* cp = StartAgainstCoral(s, host, true, 0, true);
    ASSERT_NE(cp, nullptr);
    const int32_t human = LocalPlayerOf(host->net)->m_id;
    ASSERT_EQ(host->UnitsOf(human, "Granite_Headquarters"), 1);

    bool harvesting = false, factory = false, grouped = false, fighters = false, nukes = false;
    int minutes = 0;
    for (; minutes < 20 && host->UnitsOf(human, "Granite_Headquarters") > 0; ++minutes) {
        ASSERT_TRUE(s.RunTicks(kTicksPerMinute));
        for (CUnit* u = host->scene->m_units; u; u = u->m_unitNext)
            if (u->m_owner && u->m_owner->m_id == 2 && u->m_runningOrder &&
                u->m_runningOrder->m_type == CUnitOrder::kHarvest)
                harvesting = true;
        factory = factory || host->UnitsOf(2, "Coral_Factory") > 0;
        fighters = fighters || host->UnitsOf(2, "Coral_HeavyTank") + host->UnitsOf(2, "Coral_Artillery") > 0;
        nukes = nukes || host->UnitsOf(2, "Coral_WarpNuke") > 0;
        for (const auto& g : cp->Groups()) grouped = grouped || g->m_members.size() >= 2;
    }
    // Its harvesters went out and brought resources home.
    EXPECT_TRUE(harvesting);
    EXPECT_GT(PlayerOf(host->net, 2)->m_harvested, 0.0f);
    // A factory, the fighting units only a factory makes, groups of them.
    EXPECT_TRUE(factory);
    EXPECT_TRUE(fighters);
    EXPECT_TRUE(grouped);
    EXPECT_EQ(host->UnitsOf(human, "Granite_Headquarters"), 0) << "after " << minutes << " minutes";
    // What it decided, on the console with AI_Debug.
    EXPECT_NE(host->FindLine("Computer 2: Building Coral_Factory..."), "");
    // The headquarters fell to the groups it sent at the idle side; at this
    // level it makes no warp nuke.
    EXPECT_NE(host->FindLine("Computer 2: Sending group to attack Granite_"), "");
    EXPECT_FALSE(nukes);
    std::printf("Skerry: the idle side's headquarters fell within %d minutes of game time\n", minutes);
}

// A network game over UDP with one computer player on the host: its orders
// travel as any player's, and host and client keep the same sync CRC for
// 3,000 ticks.
TEST(Skirmish, AComputerPlayerOnTheHostKeepsHostAndClientInStep) {
    CAISession s;
    CAIMachine* host = nullptr;
    CAIMachine* client = nullptr;
    ASSERT_NO_FATAL_FAILURE(JoinHostAndClient(s, &host, &client));
    // Two start positions: the host's player and the computer player's; the
    // client's player watches.
    host->sidesOut.insert(LocalPlayerOf(client->net)->m_id);
    host->ai->m_seed = 99;
    ASSERT_NE(host->ai->AddCommander(5, "Coral"), nullptr);
    // The client learns the computer player through the session; its own
    // manager runs nobody.
    ASSERT_TRUE(s.RunUntil([&] { return PlayerOf(client->net, 5) != nullptr; }));
    EXPECT_TRUE(PlayerOf(client->net, 5)->m_computer);
    EXPECT_FALSE(PlayerOf(client->net, 5)->m_computerHere);
    EXPECT_EQ(client->ai->AddCommander(6, "Coral"), nullptr);
    ASSERT_TRUE(s.StartGame());
    // The frames of the running game.
    host->ticks.clear();
    client->ticks.clear();
    const int from = client->tickCount;
    ASSERT_TRUE(s.RunUntilStalled([&] { return client->tickCount >= from + 3010; }, 30.0, 3600.0));
    int compared = 0, differ = 0;
    for (const auto& t : client->ticks) {
        auto h = host->ticks.find(t.first);
        if (h == host->ticks.end()) continue;
        ++compared;
        if (h->second.worldCrc != t.second.worldCrc) {
            if (differ < 10) std::printf("frame %d differs\n", (int)t.first);
            ++differ;
        }
    }
    EXPECT_GE(compared, 3000);
    EXPECT_EQ(differ, 0);
    // The computer player played: it built and its units went out.
    EXPECT_GT(client->UnitsOf(5), 3);
    EXPECT_EQ(client->UnitsOf(5), host->UnitsOf(5));
    EXPECT_EQ(client->ai->Count(), 0u);
}

// Two players never wear one colour beside a computer player, whichever way
// a player takes it on the host's server over UDP: the next colour of the
// server's list (what the lobby's colour square asks for), a player who
// joins wearing it, and a colour named (Color). The computer player gives it
// up for a colour nobody wears; every machine's lobby rows show the two
// apart, and so do the players of the game started afterwards.
TEST(Skirmish, AComputerPlayerGivesUpTheColourAPlayerTakes) {
    CAISession s;
    CAIMachine* host = s.AddAI("host", "Skerry", 48);
    CAIMachine* client = s.AddAI("client", "Skerry", 48);
    ASSERT_TRUE(host->ok && client->ok) << "the installation is not built";
    for (CAIMachine* m : {host, client}) m->SetRace(LocalPlayerOf(m->net), "Granite");
    // The server's colour list begins as the shipped one: red, blue, yellow,
    // green.
    const float red[3] = {220, 40, 30}, blue[3] = {40, 90, 230}, yellow[3] = {240, 200, 40};
    host->net->Lobby().ClearServerColours();
    for (const float* c : {red, blue, yellow}) host->net->Lobby().AddServerColour(c[0], c[1], c[2]);
    host->net->Lobby().AddServerColour(40, 180, 70);
    host->net->Lobby().SetWantedColour(red[0], red[1], red[2]);
    ASSERT_TRUE(host->net->StartServer(0, true));
    auto near = [](const float* a, const float* b) {
        return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 60.0f;
    };
    ASSERT_TRUE(s.RunUntil([&] { return near(LocalPlayerOf(host->net)->m_colour, red); }));
    host->ai->m_seed = 7;
    ASSERT_NE(host->ai->AddCommander(5, "Coral"), nullptr);
    const int32_t me = LocalPlayerOf(host->net)->m_id;
    // The lobby's row of a player on a machine, its colour; null when the
    // machine lists no such player.
    auto rowColour = [](CAIMachine* m, int32_t id, float* out) {
        std::vector<SPlayerRow> rows;
        m->net->Lobby().PlayerRows(rows);
        for (const SPlayerRow& r : rows)
            if (r.id == id) {
                for (int i = 0; i < 3; ++i) out[i] = r.colour[i];
                return true;
            }
        return false;
    };
    // Waits until every machine's lobby lists the wearer in the colour and
    // the computer player apart from it.
    auto apartEverywhere = [&](const std::vector<CAIMachine*>& machines, int32_t wearer,
                               const float* colour) {
        return s.RunUntil([&] {
            for (CAIMachine* m : machines) {
                float w[3], c[3];
                if (!rowColour(m, wearer, w) || !rowColour(m, 5, c) || !near(w, colour) || near(c, w))
                    return false;
            }
            return true;
        });
    };
    float computer[3];
    ASSERT_TRUE(rowColour(host, 5, computer));
    ASSERT_TRUE(near(computer, blue)) << computer[0] << " " << computer[1] << " " << computer[2];

    // The host's colour square: the next colour of the list is the blue the
    // computer player wears.
    host->net->Lobby().RequestNextColour();
    EXPECT_TRUE(apartEverywhere({host}, me, blue)) << "the next colour";

    // A player joins wearing the colour the computer player wears now.
    ASSERT_TRUE(rowColour(host, 5, computer));
    client->net->Lobby().SetWantedColour(computer[0], computer[1], computer[2]);
    SNetAddress a;
    host->net->Session().GameSocket()->GetSocketName(&a);
    client->net->Connect(("127.0.0.1:" + std::to_string(a.port)).c_str());
    ASSERT_TRUE(s.RunUntil([&] { return client->net->IsJoined() && client->net->CountPlayers() == 3; }));
    const int32_t other = LocalPlayerOf(client->net)->m_id;
    const float joined[3] = {computer[0], computer[1], computer[2]};
    EXPECT_TRUE(apartEverywhere({host, client}, other, joined)) << "a player who joins";

    // That player names the colour the computer player wears now.
    ASSERT_TRUE(rowColour(client, 5, computer));
    const float named[3] = {computer[0], computer[1], computer[2]};
    client->net->Lobby().SetWantedColour(named[0], named[1], named[2]);
    EXPECT_TRUE(apartEverywhere({host, client}, other, named)) << "a colour named";

    // The game's players: three colours apart on both machines.
    host->sidesOut.insert(other);
    ASSERT_TRUE(s.StartGame());
    for (CAIMachine* m : {host, client}) {
        CPlayer* a1 = PlayerOf(m->net, me);
        CPlayer* a2 = PlayerOf(m->net, other);
        CPlayer* c = PlayerOf(m->net, 5);
        ASSERT_TRUE(a1 && a2 && c);
        EXPECT_FALSE(near(c->m_colour, a1->m_colour)) << m->m_name;
        EXPECT_FALSE(near(c->m_colour, a2->m_colour)) << m->m_name;
        EXPECT_TRUE(near(a2->m_colour, named)) << m->m_name;
    }
}

// The cheat's energy help in a full game: while the computer player's units
// take more energy than its plants give, its production is raised by its
// "cheating" share of the deficit (the share reaches the world in the
// player's record); the help goes when the deficit does, and when AI_Active
// switches the computer players off. (The medium level cheats; the easiest
// does not.)
TEST(Skirmish, AComputerPlayersEnergyHelpLastsAsLongAsItsDeficit) {
    CAISession s;
    CAIMachine* host = nullptr;
    CComputerPlayer* cp = StartAgainstCoral(s, host, false, 1);
    ASSERT_NE(cp, nullptr);
    CPlayer* p = PlayerOf(host->net, 2);
    ASSERT_NE(p, nullptr);
    const float factor = std::min(1.0f, cp->IntParameter(CComputerPlayer::kCheating) * 0.01f);
    ASSERT_GT(factor, 0.0f);
    // Rows of eight from (-30, z) toward the south.
    auto request = [&](const char* name, int count, float z) {
        for (int i = 0; i < count; ++i)
            host->RequestUnit(host->scene->FindTemplate(name), -30.0f + 9.0f * static_cast<float>(i % 8),
                              z - 11.0f * static_cast<float>(i / 8), p->m_ownerId);
    };
    // Factories that take 10 each: a deficit of 40 at least.
    request("Coral_Factory", 8, 30.0f);
    ASSERT_TRUE(s.RunUntil([&] { return host->UnitsOf(2, "Coral_Factory") >= 8; }));
    ASSERT_TRUE(s.RunTicks(90));
    const float produced = p->m_energyProduced - p->m_energyHelp;
    ASSERT_GT(p->m_energyConsumed, produced + 30.0f);
    EXPECT_NEAR(p->m_energyHelp, (p->m_energyConsumed - produced) * factor, 0.5f);
    EXPECT_GT(p->m_energyRatio, factor + (1.0f - factor) * produced / p->m_energyConsumed - 0.05f);
    // Plants close the deficit: the help goes.
    request("Coral_PowerPlant", 6, -40.0f);
    ASSERT_TRUE(s.RunUntil([&] { return host->UnitsOf(2, "Coral_PowerPlant") >= 6; }));
    ASSERT_TRUE(s.RunTicks(30));
    ASSERT_LT(p->m_energyConsumed, p->m_energyProduced - p->m_energyHelp);
    EXPECT_LT(p->m_energyHelp, 0.11f);
    // A deficit again, then the computer players are switched off: the help
    // does not outlive them.
    request("Coral_Factory", 16, 8.0f);
    ASSERT_TRUE(s.RunUntil([&] { return host->UnitsOf(2, "Coral_Factory") >= 24; }));
    ASSERT_TRUE(s.RunTicks(30));
    ASSERT_GT(p->m_energyHelp, 1.0f);
    host->ai->m_active = 0;
    host->ai->OnActiveChanged();  // as AI_Active(0) does
    ASSERT_TRUE(s.RunTicks(30));
    EXPECT_EQ(p->m_energyHelp, 0.0f);
}

// The cheat in a network game over UDP: the host sends the computer
// player's share (the hardest level's 100) in its record, the first time
// while the map loads, and every machine takes it in the frame it travels in
// and gives back alike in the world's own tick. While it builds, spending beyond its income, its stock never
// falls on either machine (but to its storage's limit, as the start's stock does at the first step); the
// share changes (another value, the computer players switched off and on) reach both machines in the same
// frame; and host and client keep the same sync CRC over thousands of frames, with no resync.
TEST(Skirmish, AComputerPlayersCheatPaysAlikeOnHostAndClient) {
    CAISession s;
    CAIMachine* host = nullptr;
    CAIMachine* client = nullptr;
    ASSERT_NO_FATAL_FAILURE(JoinHostAndClient(s, &host, &client));
    host->sidesOut.insert(LocalPlayerOf(client->net)->m_id);
    host->ai->m_seed = 5;
    host->ai->m_fileIndex = 2;
    // The map's load switches the computer players on, as the game's ai.cfg
    // does: the first share goes from inside the frame that loads the map.
    host->shippedAiScript = true;
    CComputerPlayer* cp = host->ai->AddCommander(5, "Coral");
    ASSERT_NE(cp, nullptr);

    // What each machine's player 5 holds as each frame's world step begins
    // (its messages taken): the share it steps with, and what the step
    // before left.
    struct SSeen {
        std::map<uint16_t, int> share;  // by frame
        float last = -1.0f;
        int lastShare = 0;
        int beyondIncome = 0;  // steps at share 100 that spent more than came in
        int falls = 0;         // steps at share 100 after which the stock was lower, below its storage
    };
    SSeen seen[2];
    auto look = [](CAIMachine* m, SSeen& v) {
        CPlayer* p = PlayerOf(m->net, 5);
        if (!p || !m->Running()) return;
        if (v.last >= 0.0f && v.lastShare == 100) {
            if (p->m_spendRate > p->m_gainRate) ++v.beyondIncome;
            // (a stock cut to its storage's limit is no spending)
            if (p->m_resources < v.last - 0.01f && p->m_resources < p->m_storage - 0.01f) ++v.falls;
        }
        v.share[m->net->CurrentFrame()] = p->m_attributeWord;
        v.last = p->m_resources;
        v.lastShare = p->m_attributeWord;
    };
    auto hostTick = host->beforeTurn;
    host->beforeTurn = [&] {
        look(host, seen[0]);
        hostTick();
    };
    client->beforeTurn = [&] { look(client, seen[1]); };

    ASSERT_TRUE(s.StartGame());
    ASSERT_EQ(cp->IntParameter(CComputerPlayer::kCheating), 100);
    const uint16_t from = client->net->CurrentFrame();
    ASSERT_TRUE(s.RunTicks(3000));
    // Another share, then the computer players off (share 0) and on again.
    cp->Parameter(CComputerPlayer::kCheating).value = 40.0f;
    ASSERT_TRUE(s.RunTicks(500));
    for (int active : {0, 1}) {
        host->ai->m_active = active;
        host->ai->OnActiveChanged();  // as AI_Active does
        ASSERT_TRUE(s.RunTicks(300));
    }

    // The share went to every machine, and each took each value in the same
    // frame.
    std::set<int> shares;
    int framesSeen = 0, differ = 0, firstDiffering = -1;
    for (const auto& f : seen[1].share) {
        auto h = seen[0].share.find(f.first);
        if (h == seen[0].share.end()) continue;
        ++framesSeen;
        shares.insert(f.second);
        if (h->second != f.second && differ++ == 0) firstDiffering = f.first;
    }
    EXPECT_GE(framesSeen, 4000);
    EXPECT_EQ(differ, 0) << "from frame " << firstDiffering;
    EXPECT_EQ(shares, (std::set<int>{0, 40, 100}));
    // The cheat paid on both: it spent beyond its income, and got it back.
    for (const SSeen& v : seen) {
        EXPECT_GT(v.beyondIncome, 100);
        EXPECT_EQ(v.falls, 0);
    }
    EXPECT_GE(Net_CompareWorlds(host, client, from), 4000);
    for (CAIMachine* m : {host, client}) EXPECT_EQ(m->CountLines("Resyncing Game"), 0);
}

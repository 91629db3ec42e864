// The tanks of every factory obey the player, wherever a newcomer put the
// README's buildings where the build cursor offered them, in the game
// program, in a window, with real X events (xdotool): Skerry against the
// easiest computer player, started from the main menu; the headquarters'
// constructor puts up two power plants and a second factory, each at the
// first of the places a newcomer tries on the headquarters' side away from
// the crystals the harvester works at (in an order the seed draws: one
// layout for each seed) that the cursor offers; both factories, the start's
// and the player's own, make two heavy tanks; each tank, clicked, is
// right-clicked onto open ground beside it where the cursor offers a move,
// and drives there (a factory the computer's attacks destroy meanwhile is
// put up again where the cursor offers it). The harvester, its field by the base empty, goes on to
// crystals elsewhere by itself; once it works in the island's middle,
// right-clicked onto the middle's crystals where the cursor offers a harvest
// (crystals no unit of the player sees now offer only a move), and onto open
// ground, it goes there. (Units made at the start's factory
// stood for good where the buildings walled its exit in, and right clicks
// moved none of them.) The console stops the game while the player aims,
// as a player may stop it, and speeds it while the player waits
// (srv_GameSpeed), and reads for the log: on a busy computer the tools that
// move the mouse and read the game take no game time from the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/SkirmishPlayer.h"

using namespace skirmish;

namespace {

class FactoryOrders : public ::testing::TestWithParam<uint32_t> {
protected:
    // The game stopped while the player aims, eight times faster while it
    // waits.
    FactoryOrders() {
        p.aimCommand = "srv_GameSpeed(0);";
        p.waitCommand = "srv_GameSpeed(8);";
    }
    void Fast(bool fast) { fast ? p.Wait() : p.Aim(); }
    // Game seconds go by, fast.
    void Pass(double seconds) {
        Fast(true);
        CSkirmishPlayer::SGameWait wait(p);
        while (wait.Elapsed() < seconds && !wait.Stopped()) Test_RunAndDraw(p.game, "");
        Fast(false);
    }
    // The units of the template out in play: not in a factory still being
    // made (one the camera has not looked at yet is not drawn, so the view's
    // "shown" does not tell).
    std::vector<SUnitSeen> All(const char* name) {
        const std::vector<SUnitSeen> every = Test_EveryUnit(p.game);
        std::vector<SUnitSeen> out;
        for (const SUnitSeen& u : every) {
            bool inside = false;
            for (const SUnitSeen& f : every)
                inside = inside || (f.name == "Granite_Factory" && std::hypot(u.x - f.x, u.z - f.z) < 5.0f);
            if (u.name == name && !inside) out.push_back(u);
        }
        return out;
    }
    // The one unit selected now (its place), or none.
    bool Selected(const char* name, SUnitSeen* out) {
        const std::vector<SUnitSeen> s = Test_SelectedUnits(p.game);
        if (s.size() != 1 || s[0].name != name) return false;
        *out = s[0];
        return true;
    }
    // The selected unit right-clicked onto open ground about `far` from
    // where it stands, toward (towardX, towardZ) first, then round, where
    // no other unit stands and the cursor offers the move (none within 6 of
    // a point tried before); it drives there within 20 s of game time (it
    // stands within 3 of the point, or moved more than half the way). What
    // happened, "" when it went, "lost" when it was destroyed on the way
    // (the computer's attacks come to the base's edge).
    std::string SentOnceAndGoes(const char* name, float far, std::vector<SPlace>& tried, float towardX,
                                float towardZ) {
        SUnitSeen from;
        if (!Selected(name, &from)) return "not selected";
        const float toward = std::atan2(towardZ - from.z, towardX - from.x);
        // Open ground: no other unit stands within 4 of the point (a tank
        // sent onto another stops beside it, short of the point).
        const std::vector<SUnitSeen> every = Test_EveryUnit(p.game);
        std::vector<SPlace> places;
        for (int k = 0; k < 8; ++k) {
            const float a = toward + float((k + 1) / 2) * ((k & 1) ? 0.785398f : -0.785398f);
            const SPlace at{from.x + far * std::cos(a), from.z + far * std::sin(a)};
            bool taken = false;
            for (const SUnitSeen& u : every)
                taken =
                    taken || (std::hypot(u.x - from.x, u.z - from.z) > 0.5f && Distance(u.x, u.z, at) < 4.0f);
            for (const SPlace& t : tried) taken = taken || Distance(t.x, t.z, at) < 6.0f;
            if (!taken) places.push_back(at);
        }
        SPlace to;
        if (!p.RightClickGround(places, &to)) return "no move offered about it";
        tried.push_back(to);
        Fast(true);
        CSkirmishPlayer::SGameWait wait(p);
        SUnitSeen now = from;
        const size_t out = All(name).size();
        while (wait.Elapsed() < 20.0 && !wait.Stopped()) {
            Test_RunAndDraw(p.game, "");
            if (!Selected(name, &now)) {
                if (All(name).size() < out) {
                    Fast(false);
                    std::printf("  %s from %.1f, %.1f lost on its way\n", name, from.x, from.z);
                    return "lost";
                }
                break;
            }
            if (std::hypot(now.x - to.x, now.z - to.z) < 3.0f) break;
        }
        Fast(false);
        const float moved = std::hypot(now.x - from.x, now.z - from.z);
        char line[200];
        std::snprintf(line, sizeof line, "from %.1f, %.1f sent to %.1f, %.1f: at %.1f, %.1f after %.0f s",
                      from.x, from.z, to.x, to.z, now.x, now.z, wait.Elapsed());
        std::printf("  %s %s\n", name, line);
        return std::hypot(now.x - to.x, now.z - to.z) < 3.0f || moved > far * 0.5f ? "" : line;
    }
    // The same, sent again elsewhere when it did not go: the way to open
    // ground may be shut by units that do not move off it (by the middle's
    // crystals a computer's harvester at work beside a computer's building
    // left no gap, and the harvester sent there stood behind them; the way
    // search does not go round units). A unit that obeys neither time fails.
    std::string SentAndGoes(const char* name, float far, float towardX = 0.0f, float towardZ = 0.0f) {
        std::vector<SPlace> tried;
        const std::string first = SentOnceAndGoes(name, far, tried, towardX, towardZ);
        if (first.empty() || first == "lost" || tried.empty()) return first;
        const std::string second = SentOnceAndGoes(name, far, tried, towardX, towardZ);
        return second.empty() || second == "lost" ? second : first + "; then " + second;
    }

    CSkirmishPlayer p;
};

TEST_P(FactoryOrders, TheTanksOfEveryFactoryObeyWhereverTheCursorOfferedTheBase) {
    if (!Test_OnPath("Xvfb") || !Test_OnPath("xdotool") || !Test_OnPath("import"))
        GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    const uint32_t seed = GetParam();
    ASSERT_EQ(p.Start(), "");
    CTestProcess& game = p.game;
    Fast(false);
    const SUnitSeen* home = Test_NearestUnit(p.start, "Granite_Headquarters", 0.0f, 0.0f);
    const SUnitSeen* startFactory = Test_NearestUnit(p.start, "Granite_Factory", 0.0f, 0.0f);
    ASSERT_TRUE(home && startFactory);
    const SUnitSeen hq = *home, factory0 = *startFactory;

    // A constructor out of the headquarters, when the player has none.
    auto constructor = [&]() -> ::testing::AssertionResult {
        const std::vector<SUnitSeen> units = Test_EveryUnit(game);
        if (Test_NearestUnit(units, "Granite_Constructor", hq.x, hq.z)) return ::testing::AssertionSuccess();
        if (!p.SelectOne("Granite_Headquarters", hq.x, hq.z))
            return ::testing::AssertionFailure() << "the headquarters not selected";
        const std::vector<int> icon = p.Icon("Constructor (");
        if (icon.empty()) return ::testing::AssertionFailure() << "no constructor offered";
        if (!p.ClickUntilPaid(icon)) return ::testing::AssertionFailure() << "the constructor not paid for";
        Fast(true);
        const bool out = p.ComesOut("Granite_Constructor", hq.x, hq.z, 120.0);
        Fast(false);
        return out ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "no constructor came out";
    };
    // A building put up at the first of the places left that the cursor
    // offers, and whole once its health bar is full.
    std::vector<SPlace> places;
    std::string log;
    auto raise = [&](const char* name, SPlace* site) -> ::testing::AssertionResult {
        const bool factory = std::string(name) == "Granite_Factory";
        const ::testing::AssertionResult builder = constructor();
        if (!builder) return builder;
        if (!p.PutUp(name, factory ? "Factory (" : "Power Plant (", hq.x, hq.z, places, site, &log))
            return ::testing::AssertionFailure() << name << " offered nowhere\n" << log;
        std::printf("seed %u: %s at %.1f, %.1f\n", GetParam(), name, site->x, site->z);
        Fast(true);
        CSkirmishPlayer::SGameWait wait(p);
        bool whole = false;
        while (!whole && wait.Elapsed() < 240.0 && !wait.Stopped()) {
            Test_RunAndDraw(game, "");
            const std::vector<SUnitSeen> units = Test_EveryUnit(game);
            const SUnitSeen* at = Test_NearestUnit(units, name, site->x, site->z);
            whole = Test_Near(at, site->x, site->z, 5.0f) && at->power >= (factory ? 2000.0f : 1200.0f);
        }
        Fast(false);
        if (!whole)
            return ::testing::AssertionFailure() << name << " did not rise at " << site->x << ", " << site->z;
        return ::testing::AssertionSuccess();
    };

    // The constructor, then the buildings where the cursor offers them.
    ASSERT_TRUE(constructor()) << game.Output();
    const std::vector<SUnitSeen> atStart = Test_EveryUnit(game);
    const SUnitSeen* harvester = Test_NearestUnit(atStart, "Granite_Harvester", hq.x, hq.z);
    ASSERT_TRUE(harvester);
    places = BasePlaces(seed, hq.x, hq.z, harvester->x, harvester->z);
    SPlace own, site;
    ASSERT_TRUE(raise("Granite_PowerPlant", &site));
    ASSERT_TRUE(raise("Granite_PowerPlant", &site));
    ASSERT_TRUE(raise("Granite_Factory", &own));

    // Two heavy tanks at each factory: its icon clicked twice, and again
    // for those it does not have out after two minutes of game time (a click
    // the interface missed, or a tank lost: the computer's first attacks
    // come to the base's edge toward the island's middle, and a factory
    // there has its tanks shot as they come out of its door), six rounds
    // at most. A factory the attacks destroy the player puts up again where
    // the cursor offers it (the player is slower on a busy computer, and the
    // attacks then find the base less guarded).
    SPlace factories[2] = {{factory0.x, factory0.z}, own};
    auto madeBy = [&](const std::vector<SUnitSeen>& tanks, int which) {
        int n = 0;
        for (const SUnitSeen& t : tanks) {
            const float d0 = Distance(t.x, t.z, factories[0]), d1 = Distance(t.x, t.z, factories[1]);
            n += (which == 0 ? d0 < d1 : d1 <= d0) ? 1 : 0;
        }
        return n;
    };
    for (int round = 0; round < 6; ++round) {
        for (int which = 0; which < 2; ++which) {
            SPlace& f = factories[which];
            const std::vector<SUnitSeen> units = Test_EveryUnit(game);
            if (Test_Near(Test_NearestUnit(units, "Granite_Factory", f.x, f.z), f.x, f.z, 5.0f)) continue;
            std::printf("seed %u, round %d: %s factory at %.1f, %.1f destroyed\n", seed, round,
                        which == 0 ? "the start's" : "the own", f.x, f.z);
            ASSERT_TRUE(raise("Granite_Factory", &f)) << game.Output();
        }
        const std::vector<SUnitSeen> now = All("Granite_HeavyTank");
        bool clicked = false;
        for (int which = 0; which < 2; ++which) {
            const int wanted = 2 - madeBy(now, which);
            if (wanted <= 0) continue;
            const SPlace& f = factories[which];
            ASSERT_TRUE(p.SelectOne("Granite_Factory", f.x, f.z)) << game.Output();
            const std::vector<int> icon = p.Icon("Heavy Tank (");
            ASSERT_FALSE(icon.empty());
            for (int i = 0; i < wanted; ++i) p.hand->Press(icon[0], icon[1]);
            clicked = true;
        }
        if (!clicked) break;
        Fast(true);
        CSkirmishPlayer::SGameWait making(p);
        while (making.Elapsed() < 120.0 && !making.Stopped()) {
            const std::vector<SUnitSeen> out = All("Granite_HeavyTank");
            if (madeBy(out, 0) >= 2 && madeBy(out, 1) >= 2) break;
            Test_RunAndDraw(game, "");
        }
        Pass(5.0);  // the last out of its door
        const std::vector<SUnitSeen> out = All("Granite_HeavyTank");
        std::printf(
            "seed %u, round %d: %d tanks out of the start's factory, %d of the own, after %.0f s; %s\n", seed,
            round, madeBy(out, 0), madeBy(out, 1), making.Elapsed(), p.Resources().c_str());
    }
    const std::vector<SUnitSeen> tanks = All("Granite_HeavyTank");
    std::string made;
    for (const SUnitSeen& t : Test_EveryUnit(game))
        if (t.name == "Granite_HeavyTank")
            made += "  at " + std::to_string(t.x) + ", " + std::to_string(t.z) + "\n";
    ASSERT_TRUE(madeBy(tanks, 0) >= 2 && madeBy(tanks, 1) >= 2) << made << "resources " << p.Resources();

    // Each clicked and right-clicked onto open ground beside it.
    // A tank the computer's attack destroys on its way proves nothing
    // either way; one of each factory at least is seen to go.
    std::string stood;
    int fromStart = 0, fromOwn = 0, wentStart = 0, wentOwn = 0;
    for (const SUnitSeen& t : tanks) {
        const bool start = Distance(t.x, t.z, factories[0]) < Distance(t.x, t.z, factories[1]);
        (start ? fromStart : fromOwn) += 1;
        std::string failed = "not selected";
        for (int tries = 0; tries < 3 && failed == "not selected"; ++tries)
            if (p.SelectOne("Granite_HeavyTank", t.x, t.z)) failed = SentAndGoes("Granite_HeavyTank", 10.0f);
        if (failed.empty()) (start ? wentStart : wentOwn) += 1;
        if (!failed.empty() && failed != "lost")
            stood += std::string(start ? "the start's" : "the own") + " factory's tank " + failed + "\n";
    }
    EXPECT_GE(fromStart, 2);
    EXPECT_GE(fromOwn, 2);
    EXPECT_EQ(stood, "") << "seed " << seed;
    EXPECT_GE(wentStart, 1) << "seed " << seed << ": no tank of the start's factory seen to go";
    EXPECT_GE(wentOwn, 1) << "seed " << seed << ": no tank of the own factory seen to go";

    // The harvester once its field by the base is empty (what it brought
    // home stood still for a minute, or reached the field's 4,000): it goes
    // on to crystals elsewhere, and what it brings home grows again.
    if (seed != 1) return;
    // The harvester destroyed (the computer's units come by the middle):
    // what is left to see proves nothing either way, as a tank above; the
    // test ends there, skipped. Gone: a read of the map that answered (it
    // holds the headquarters) has no harvester of the player's in it.
    auto harvesterGone = [&] {
        const std::vector<SUnitSeen> every = Test_EveryUnit(game);
        return Test_NearestUnit(every, "Granite_Headquarters", hq.x, hq.z) &&
               !Test_NearestUnit(every, "Granite_Harvester", hq.x, hq.z);
    };
    auto EndDestroyed = [&](const char* where) {
        game.Write("Quit();\n");
        EXPECT_EQ(game.Wait(30), 0);
        GTEST_SKIP() << "seed 1: the harvester was destroyed " << where << "; what followed is not seen";
    };
    Fast(true);
    double harvested = p.Harvested(), since = p.GameTime();
    CSkirmishPlayer::SGameWait emptying(p);
    while (emptying.Elapsed() < 600.0 && !emptying.Stopped()) {
        Test_RunAndDraw(game, "");
        const double h = p.Harvested(), now = p.GameTime();
        if (h > harvested) harvested = h, since = now;
        if (harvested >= 4000.0 || now - since > 60.0) break;
    }
    const double emptied = harvested;
    CSkirmishPlayer::SGameWait going(p);
    while (p.Harvested() <= emptied + 100.0 && going.Elapsed() < 180.0 && !going.Stopped())
        Test_RunAndDraw(game, "");
    const std::vector<SUnitSeen> afterField = Test_EveryUnit(game);
    const SUnitSeen* still = Test_NearestUnit(afterField, "Granite_Harvester", hq.x, hq.z);
    if (!still && p.Harvested() <= emptied + 100.0 && harvesterGone()) {
        EndDestroyed("on its way to the crystals elsewhere");
        return;
    }
    EXPECT_GT(p.Harvested(), emptied + 100.0)
        << "the harvester brought nothing home after its field: "
        << (still ? "at " + std::to_string(still->x) + ", " + std::to_string(still->z) + " holding " +
                        std::to_string(still->load)
                  : std::string("destroyed"));
    // The middle's two fields, where the harvester works now: while it is
    // by them (the player sees them through it), it is sent to the first
    // whose crystals the cursor offers a harvest on (one may be mined out),
    // as often as it comes by, for five minutes of game time at most.
    const SPlace fields[2] = {{4.0f, -5.0f}, {0.0f, 0.0f}};
    // The player's harvester (there is one) where it is now.
    auto harvesterNow = [&](SUnitSeen* out) {
        const std::vector<SUnitSeen> every = Test_EveryUnit(game);
        const SUnitSeen* u = Test_NearestUnit(every, "Granite_Harvester", hq.x, hq.z);
        if (u) *out = *u;
        return u != nullptr;
    };
    SUnitSeen h;
    auto atMiddle = [&] {
        return harvesterNow(&h) &&
               (Distance(h.x, h.z, fields[0]) < 10.0f || Distance(h.x, h.z, fields[1]) < 10.0f);
    };
    const SPlace* sent = nullptr;
    CSkirmishPlayer::SGameWait trips(p);
    while (!sent && trips.Elapsed() < 300.0 && !trips.Stopped()) {
        while (!atMiddle() && trips.Elapsed() < 300.0 && !trips.Stopped()) Test_RunAndDraw(game, "");
        Fast(false);
        for (const SPlace& f : fields)
            if (!sent && atMiddle() && p.SendHarvester(hq.x, hq.z, f.x, f.z)) sent = &f;
        if (!sent) Pass(10.0);  // on its way out of sight
        Fast(true);
    }
    Fast(false);
    if (!sent && harvesterGone()) {
        EndDestroyed("by the middle's crystals");
        return;
    }
    ASSERT_TRUE(sent) << "no harvest offered at the middle's crystals while the harvester was there";
    // Sent there it goes there and works there: what it holds grows by the
    // crystals, or what it brings home grows (it may carry a load home
    // first; the middle's fields, worked by the computer's harvesters too,
    // may run out); sent onto open ground, it drives there.
    Fast(true);
    const double before = p.Harvested();
    float nearest = 1e9f, loadThere = -1.0f;
    bool mined = false;
    CSkirmishPlayer::SGameWait working(p);
    while ((nearest >= 14.0f || (!mined && p.Harvested() < before + 100.0)) && working.Elapsed() < 90.0 &&
           !working.Stopped()) {
        Test_RunAndDraw(game, "");
        if (!harvesterNow(&h)) continue;
        const float d = Distance(h.x, h.z, *sent);
        nearest = std::min(nearest, d);
        if (d >= 14.0f) continue;
        mined = mined || (loadThere >= 0.0f && h.load > loadThere + 1.0f);
        loadThere = loadThere < 0.0f ? h.load : std::min(loadThere, h.load);
    }
    Fast(false);
    if (!mined && p.Harvested() < before + 100.0 && harvesterGone()) {
        EndDestroyed("by the middle's crystals");
        return;
    }
    EXPECT_LT(nearest, 14.0f) << "never at the middle's crystals";
    EXPECT_TRUE(mined || p.Harvested() >= before + 100.0)
        << "neither mined at the middle's crystals nor brought anything home: " << p.Harvested() << " from "
        << before;
    ASSERT_TRUE(harvesterNow(&h));
    ASSERT_TRUE(p.SelectOne("Granite_Harvester", h.x, h.z));
    // Sent home-ward first, out of the crowd of the computer's harvesters
    // at work round the middle's crystals. Destroyed on its way (the
    // computer's units come by the middle), it proves nothing either way,
    // as a tank above.
    const std::string went = SentAndGoes("Granite_Harvester", 10.0f, hq.x, hq.z);
    EXPECT_TRUE(went.empty() || went == "lost") << went;
    game.Write("Quit();\n");
    EXPECT_EQ(game.Wait(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FactoryOrders, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return "Seed" + std::to_string(i.param);
                         });

}  // namespace

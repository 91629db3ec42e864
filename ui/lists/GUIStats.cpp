// The statistics lists of the game's end screen (and of a game in
// progress): one row per player (colour, name, race, team, ping or what it
// built, resources, the value it destroyed, score, result) and one per team
// (name, built, resources, destroyed, score). The best score's row pulses.
// While the game runs only the names, teams, pings and resources show; once
// it is won or lost the rest does.
//
// What a player built, gathered and destroyed are its two score counters and
// its score value, which the world counts in every machine's tick (units
// and buildings finished, loads of resources delivered, the value of enemy
// units destroyed); the score is made of them (the player row's score).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e3d/Surface.h"
#include "netgame/NetGame.h"
#include "ui/GUIRoles.h"
#include "ui/Interface.h"
#include "ui/gui/GUIObject.h"
#include "ui/lists/GUIListRows.h"
#include "ui/lists/LobbyLists.h"
#include "world/WorldView.h"

namespace {

using GUIRows::Child;
using GUIRows::Rows;
using GUIRows::SetLine;

constexpr uint32_t kDim = 0x8000;
enum : int32_t {
    kSysLidStatsPing = 298,
    kSysLidStatsConstructed = 299,
    kSysLidStatsNone = 300,
    kSysLidStatsUnknown = 301
};

std::string Number(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", (int)v);
    return text;
}

void SetVisible(CGUIObject* o, bool visible) {
    if (o) o->m_Visible = visible ? 1 : 0;
}

// The best row pulses; the others are drawn dim.
void Highlight(CGUIObject* row, size_t from, size_t to, bool best) {
    for (size_t i = from; i <= to; ++i)
        if (CGUIObject* c = Child(row, i)) {
            c->m_Pulsing = best ? 1 : 0;
            if (!best) c->m_Color1 = c->m_Color2 = kDim;
        }
}

bool Finished(CInterface* ui) {
    return ui->GUIGame().MissionWon() || ui->GUIGame().MissionLost();
}

}  // namespace

void CLobbyLists::FillPlayerStats(CGUIObject* list, CE3DSurface* canvas) {
    CNetGame* net = m_ui.NetGame();
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!net || !rows) return;
    const bool finished = Finished(&m_ui);
    // The column titles: the fourth is the ping while the game runs and what
    // was built at its end; the score's only at the end.
    SetLine(m_ui.Screens().Panel(kPanelStatPlayerConstructed),
            m_ui.Screens().GetSystemText(finished ? kSysLidStatsConstructed : kSysLidStatsPing));
    SetVisible(m_ui.Screens().Panel(kPanelStatPlayerScore), finished);
    std::vector<SPlayerRow> players;
    net->Lobby().PlayerRows(players);
    // The best: the first, or a later one with a higher score.
    size_t best = 0;
    int32_t bestScore = 0;
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].score > bestScore) {
            best = i;
            bestScore = players[i].score;
        }
    const int32_t shown = int32_t(rows->size()), count = int32_t(players.size());
    m_scroll[kPlayerStats] = std::max(0, std::min(m_scroll[kPlayerStats], count - shown));
    const bool network = m_ui.GUIGame().GameType() == 2;
    const bool watching = m_ui.GUIGame().Watching();
    const bool won = m_ui.GUIGame().MissionWon(), lost = m_ui.GUIGame().MissionLost();
    // Who still stands: a player with units left that the world has not
    // judged out (its wrecks and shots are no units: they outlive it for
    // seconds), not one whose race only watches, nor the local player
    // watching, nor the local player that lost. Once the game is over and
    // those left are one side (one player, or players of one team) that side
    // won, whoever it is: the computer that beat the player reads its
    // victory as the player reads a defeat.
    auto stands = [&](const SPlayerRow& p) {
        return p.objects > 0 && !p.outOfGame && !p.raceWatches && !(p.local && (watching || lost));
    };
    bool oneSideStands = false;
    if (finished) {
        const SPlayerRow* first = nullptr;
        oneSideStands = true;
        for (const SPlayerRow& p : players) {
            if (!stands(p)) continue;
            if (!first)
                first = &p;
            else if (!(first->inTeam && p.inTeam && first->teamId == p.teamId))
                oneSideStands = false;
        }
        oneSideStands = oneSideStands && first;
    }
    for (int32_t r = 0; r < shown; ++r) {
        CGUIObject* row = (*rows)[size_t(r)];
        const int32_t at = m_scroll[kPlayerStats] + r;
        if (at >= count) {
            row->m_ChildrenHidden = 1;
            continue;
        }
        const SPlayerRow& p = players[size_t(at)];
        ShowPanel(row);
        // The player's colour in the swatch column.
        if (CGUIObject* swatch = Child(row, 0); swatch && canvas && swatch->m_Size[0] > 0 && canvas->Lock()) {
            canvas->DrawFilledRect(
                swatch->m_ScreenX + 4, swatch->m_ScreenY + 2, swatch->m_ScreenX + swatch->m_Size[0] - 1,
                swatch->m_ScreenY + swatch->m_Size[1] - 3, uint8_t(std::lround(p.colour[0])),
                uint8_t(std::lround(p.colour[1])), uint8_t(std::lround(p.colour[2])));
            canvas->Unlock();
        }
        Highlight(row, 1, 8, size_t(at) == best);
        SetLine(Child(row, 1), p.name);
        // The race played: a player on the unit file's default race plays
        // the race its start unit belongs to.
        std::string race = p.hasRace ? p.playedRace : m_ui.Screens().GetSystemText(kSysLidStatsUnknown);
        if (p.local && watching) race = "Watching";
        SetLine(Child(row, 2), race);
        SetLine(Child(row, 3), p.inTeam ? p.team : m_ui.Screens().GetSystemText(kSysLidStatsNone));
        if (finished) {
            SetLine(Child(row, 4), Number(p.scoreCounters[0]));
        } else if (network) {
            char ping[32];
            std::snprintf(ping, sizeof ping, "%.2f", p.latency * 1000.0f);
            SetLine(Child(row, 4), ping);
        } else {
            SetLine(Child(row, 4), "-");
        }
        SetLine(Child(row, 5), Number(p.scoreCounters[1]));
        SetLine(Child(row, 6), finished ? Number(int32_t(std::lround(p.scoreValue))) : "");
        SetLine(Child(row, 7), finished ? Number(p.score) : "");
        std::string result;
        if ((p.local && won) || (oneSideStands && stands(p)))
            result = m_ui.Screens().GetSystemText(kSysLidVictory);
        else if (((p.objects == 0 || p.outOfGame) && !p.raceWatches && !(p.local && watching)) ||
                 (p.local && lost && !won && !watching))
            result = m_ui.Screens().GetSystemText(kSysLidDefeat);
        SetLine(Child(row, 8), result);
    }
}

void CLobbyLists::FillTeamStats(CGUIObject* list) {
    CNetGame* net = m_ui.NetGame();
    std::vector<CGUIObject*>* rows = Rows(list);
    if (!net || !rows) return;
    const bool finished = Finished(&m_ui);
    SetVisible(m_ui.Screens().Panel(kPanelStatTeamConstructed), finished);
    SetVisible(m_ui.Screens().Panel(kPanelStatTeamScore), finished);
    // The teams in the order they were made, then each player without a
    // team as a side of its own (a skirmish's players have none).
    struct SSide {
        std::string name;
        int32_t constructed, resources, destroyed, score;
    };
    std::vector<SSide> sides;
    std::vector<STeamRow> teams;
    net->Lobby().TeamRows(teams);
    for (const STeamRow& t : teams)
        sides.push_back(
            {t.name, t.scoreCounters[0], t.scoreCounters[1], int32_t(std::lround(t.scoreValue)), t.score});
    std::vector<SPlayerRow> players;
    net->Lobby().PlayerRows(players);
    for (const SPlayerRow& p : players)
        if (!p.inTeam)
            sides.push_back({p.name, p.scoreCounters[0], p.scoreCounters[1],
                             int32_t(std::lround(p.scoreValue)), p.score});
    size_t best = 0;
    int32_t bestScore = 0;
    for (size_t i = 0; i < sides.size(); ++i)
        if (sides[i].score > bestScore) {
            best = i;
            bestScore = sides[i].score;
        }
    const int32_t shown = int32_t(rows->size()), count = int32_t(sides.size());
    m_scroll[kTeamStats] = std::max(0, std::min(m_scroll[kTeamStats], count - shown));
    for (int32_t r = 0; r < shown; ++r) {
        CGUIObject* row = (*rows)[size_t(r)];
        const int32_t at = m_scroll[kTeamStats] + r;
        if (at >= count) {
            row->m_ChildrenHidden = 1;
            continue;
        }
        const SSide& t = sides[size_t(at)];
        ShowPanel(row);
        Highlight(row, 0, 4, size_t(at) == best);
        SetLine(Child(row, 0), t.name);
        SetLine(Child(row, 1), finished ? Number(t.constructed) : "");
        SetLine(Child(row, 2), Number(t.resources));
        SetLine(Child(row, 3), finished ? Number(t.destroyed) : "");
        SetLine(Child(row, 4), finished ? Number(t.score) : "");
    }
}

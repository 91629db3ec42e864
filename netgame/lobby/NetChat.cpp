/*
 * Sends the lobby's chat lines to their targets and keeps a local history of received lines.
 * ChatAsLocal looks up the local player and passes its name and colour to RouteChat. RouteChat
 * tries, in order, everyone, a group, one player and a user of the master's chat channel. It
 * writes the message into the session's shared send buffer. NoteChatLine appends to a bounded
 * history.
 */
#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <cctype>
#include <cmath>
#include <string>

#include "netgame/NetGame.h"
#include "netgame/lobby/Lobby.h"
#include "netgame/lobby/MasterClient.h"
#include "world/WireText.h"

bool CNetLobby::ChatAsLocal(const char* text, const char* target) {
    SSessionPlayer local;
    if (!m_net.Players().Get(m_net.Players().LocalId(), &local)) return false;
    // Colour components are rounded to the nearest int; the body later narrows them to bytes.
    RouteChat(target, local.name.c_str(), text, (int)std::lround(local.colour[0]),
              (int)std::lround(local.colour[1]), (int)std::lround(local.colour[2]));
    return true;
}

void CNetLobby::RouteChat(const char* target, const char* name, const char* text, int r, int g, int b) {
    std::string t = target ? target : "";
    // An empty target, or one starting with '*', goes to everybody.
    if (t.empty() || t[0] == '*') return m_net.SendChat(name, text, r, g, b);
    CStrBuf word(t[0] == '/' ? t.c_str() + 1 : t.c_str());
    const CWorldPlayers& players = m_net.Players();
    const int32_t local = players.LocalId();
    CStateArchive& send = m_net.Session().SendBuffer();
    // The body every routed line carries: sender, text, colour.
    auto body = [&] {
        WireText_Write(send, name, CWorldPlayers::kMaxNameLength);
        WireText_Write(send, text, kNetMaxChat);
        send.WriteU8(static_cast<uint8_t>(r));
        send.WriteU8(static_cast<uint8_t>(g));
        send.WriteU8(static_cast<uint8_t>(b));
    };
    // "/allies" and "/team" (without the slash too, unless a player has that name).
    bool slash = t[0] == '/';
    for (int team = 0; team < 2; ++team) {
        const char* group = team ? "team" : "allies";
        // Without a slash, a player actually named team or allies takes precedence, and the word
        // falls through to the personal lookup.
        if (!word.EqualsNoCase(group) || (!slash && players.Has(players.FindByName(t.c_str())))) continue;
        // The group is identified by the sender, so if the local id is not a player, nothing is
        // sent.
        if (!players.Has(local)) return;
        send.Reset();
        send.WriteI32(local);
        body();
        m_net.Session().SendBuilt(team ? NS_NOTIFYTYPE_MESSAGE_TEAM : NS_NOTIFYTYPE_MESSAGE_ALLIES,
                                  SendSlot(local));
        return;
    }
    // A player by id (all digits: "3vil" is a name) or by name.
    bool digits = true;
    for (char c : t) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    // At most nine digits keeps stoi inside the int32 range; longer digit strings are looked up as
    // names.
    const int32_t to = digits && t.size() < 10 ? std::stoi(t) : players.FindByName(t.c_str());
    if (players.Has(to) && !players.IsNeutral(to)) {
        send.Reset();
        send.WriteI32(to);
        body();
        m_net.Session().SendBuilt(NS_NOTIFYTYPE_MESSAGE_PERSONAL,
                                  players.Has(local) ? SendSlot(local) : nullptr);
        return;
    }
    // A user of the master's channel: the line goes to that user alone.
    CMasterClient* master = m_net.Session().Master();
    const CChatUser* user = master && master->IsChatUp() ? master->FindUser(t.c_str()) : nullptr;
    // If Say fails, the line falls through to the not-found message.
    if (user && master->Say(text, static_cast<uint32_t>(user->id))) return;
    m_net.Printf("Player %s not found", t.c_str());
}

void CNetLobby::NoteChatLine(const char* text, int r, int g, int b) {
    SChatLine line;
    line.text = text ? text : "";
    line.rgb[0] = static_cast<uint8_t>(r);
    line.rgb[1] = static_cast<uint8_t>(g);
    line.rgb[2] = static_cast<uint8_t>(b);
    // The history keeps the newest kChatLines entries, while m_chatCount keeps counting every line
    // ever added.
    m_chatLines.push_back(line);
    while (m_chatLines.size() > kChatLines) m_chatLines.pop_front();
    ++m_chatCount;
}

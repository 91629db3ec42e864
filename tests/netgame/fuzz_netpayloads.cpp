// Fuzz target of the game protocol's payloads: any bytes handed to any
// handler of the message table, in a running game of two machines
// (NetFuzzGame.h: the input's form, the game and the connections), made
// once and kept for the inputs that follow. No machine takes a step after
// an input: a step of both (the network service, the frames, the world's
// tick and its CRC) cost seven times what a whole input now does, and a new
// game after a goodbye as much as twenty-four steps; fuzz_netsession, which
// takes a step after every input, fuzzes what only a step reaches. So that
// each input meets the running game:
// - A goodbye or a game-state word an input changed is put back: a link
//   marked to go (DISCONNECT at the server, SERVERQUIT at the client), its
//   join state or its drop time; a machine's interface and game-state words,
//   its pause and its loading flag (STARTGAME at the client). They would
//   take effect at the next frame; with them put back it never sees them.
// - What waits for a frame is bounded: once 64 contacts wait to go or the
//   links hold 256 kB of messages to send or confirm, both machines take a
//   step (the messages go out and their answers run, the contacts go).
// - A game that came apart anyway (in such a step) is played again.
#include "tests/netgame/NetFuzzGame.h"

namespace {

std::unique_ptr<SNetFuzzGame> g_game;

// Contacts made since the machines' last step.
int g_contacts = 0;
constexpr int kMaxContacts = 64;
constexpr uint64_t kMaxHeldBytes = 256 * 1024;

// What an input may change that ends the running game at the next frame,
// kept before the input and put back after it. The links stay taken
// (shared) meanwhile.
class CGameMarks {
public:
    explicit CGameMarks(SNetFuzzGame& g) : m_game(g), m_links(g.TakeLinks()) {
        for (CGameSocket* c : m_links)
            m_states.push_back({c->IsTimedOut(), c->m_joinState, c->m_dropDue, c->m_leftCleanly});
        for (int i = 0; i < 2; ++i) {
            CNetMachine* m = Machine(i);
            m_words[i] = {m->guiWord, m->gameState, m->paused, m->loading};
        }
    }
    ~CGameMarks() { CSession::ReleaseAll(m_links); }
    void PutBack() {
        for (size_t i = 0; i < m_links.size(); ++i) {
            m_links[i]->SetTimedOut(m_states[i].timedOut);
            m_links[i]->m_joinState = m_states[i].joinState;
            m_links[i]->m_dropDue = m_states[i].dropDue;
            m_links[i]->m_leftCleanly = m_states[i].leftCleanly;
        }
        for (int i = 0; i < 2; ++i) {
            CNetMachine* m = Machine(i);
            m->SetGuiWord(m_words[i].guiWord);
            m->SetGameState(m_words[i].gameState);
            m->SetPaused(m_words[i].paused);
            m->SetGameLoading(m_words[i].loading);
        }
    }
    // Bytes the links hold to send or to see confirmed.
    uint64_t HeldBytes() const {
        uint64_t held = 0;
        for (CGameSocket* c : m_links) held += c->GetHeldBytes();
        return held;
    }

private:
    CNetMachine* Machine(int i) const { return i ? m_game.client : m_game.host; }
    struct SLink {
        bool timedOut;
        int32_t joinState;
        int64_t dropDue;
        uint8_t leftCleanly;
    };
    struct SWords {
        int32_t guiWord, gameState;
        bool paused, loading;
    };
    SNetFuzzGame& m_game;
    std::vector<CGameSocket*> m_links;
    std::vector<SLink> m_states;
    SWords m_words[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SNetFuzzInput in;
    SNetFuzzGame* g = NetFuzz_Game(g_game, data, size, &in);
    if (!g) return 0;
    bool step;
    {
        CGameMarks marks(*g);
        g_contacts += NetFuzz_Deliver(*g, in, data, size) ? 1 : 0;
        marks.PutBack();
        step = g_contacts >= kMaxContacts || marks.HeldBytes() >= kMaxHeldBytes;
    }
    if (step) {
        g->s.StepAll();
        g_contacts = 0;
    }
    g->ClearRecords();
    return 0;
}

// Fuzz target: the saved-game reader, with the demo units loaded; the input
// is the file. A file that is refused must leave the world as it was; one
// that passes its checks must be taken whole.
//
// With SAVEDGAME_FUZZ_SEED=<file> the target writes a saved game of its own
// small world (three units, a few objectives, a computer player that has
// looked at them) there, the seed of its corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/netgame/SavedSkirmish.h"
#include "tests/support/SessionPlayers.h"

namespace {

struct SSession {
    SSession() {
        machine = new CSkirmishMachine("fuzz", "/nonexistent-fuzz-folder");
        session.m_machines.emplace_back(machine);
        std::string error;
        if (!machine->LoadDemoUnits(error, 8)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        machine->net->StartServer(0, true);
    }
    // A small world of its own: three units, the skirmish's objectives and a
    // computer player that stepped over them.
    std::vector<uint8_t> Seed() {
        CWorld& world = *machine->m_world;
        CPlayer* local = LocalPlayerOf(machine->net);
        machine->ai->InitializeCommanders("Fuzz", "");
        CComputerPlayer* computer = machine->ai->AddCommander(2, "Coral");
        for (const char* name : {"Granite_Headquarters", "Granite_LightTank", "Coral_LightTank"})
            world.CreateUnit(machine->scene->FindTemplate(name), 2.0f, -3.0f, local, world.Ids().NewId());
        if (computer)
            world.CreateUnit(machine->scene->FindTemplate("Coral_Headquarters"), -2.0f, 3.0f,
                             PlayerOf(machine->net, 2), world.Ids().NewId());
        for (int i = 0; i < 12; ++i) machine->ai->Tick();
        machine->SetObjectives();
        std::vector<uint8_t> bytes;
        machine->net->SavedGames().SaveGame(bytes);
        return bytes;
    }
    CNetSession session;
    CSkirmishMachine* machine;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSession* s = new SSession;
    static bool seeded = [] {
        if (const char* seed = std::getenv("SAVEDGAME_FUZZ_SEED")) {
            const std::vector<uint8_t> bytes = s->Seed();
            std::ofstream(seed, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        return true;
    }();
    (void)seeded;
    if (size < 1) return 0;
    CNetGame& net = *s->machine->net;
    // Each file is read against the same session: the players a file made go.
    std::vector<CPlayer*> made;
    for (CPlayer* p : PlayersOf(net).m_players)
        if (p != PlayersOf(net).m_local && p != PlayersOf(net).m_neutral) made.push_back(p);
    for (CPlayer* p : made) net.DeletePlayer(p->m_id);
    s->machine->scene->Clear();
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t before = s->machine->m_world->StateHash();
    const int players = net.CountPlayers();
    CSavedGameFile file;
    std::string error;
    if (!net.SavedGames().ParseSavedGame(bytes, file, error)) {
        Check(s->machine->m_world->StateHash() == before && net.CountPlayers() == players && !error.empty());
        return 0;
    }
    if (!net.SavedGames().CheckSavedGame(file, error)) {
        Check(s->machine->m_world->StateHash() == before && net.CountPlayers() == players && !error.empty());
        return 0;
    }
    Check(net.SavedGames().LoadSavedGame(file, error));
    return 0;
}

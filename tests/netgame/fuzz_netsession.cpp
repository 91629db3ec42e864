// Fuzz target of the game protocol's payloads in a game that runs on: any
// bytes handed to any handler of the message table (NetFuzzGame.h: the
// input's form, the game and the connections), then both machines take a
// step (the host first), so that what the handler queued or sent runs too:
// the network service, the frames and their messages, the world's tick, the
// checks and the resyncs (a client's answer to the host runs in the next
// input's step). When the game comes apart (a payload may legitimately end
// it: a goodbye), the same two machines start a new one for the next input.
// fuzz_netpayloads hands the same inputs to the same handlers without the
// step, many times as fast; this target keeps what only the step reaches.
#include "tests/netgame/NetFuzzGame.h"

namespace {
std::unique_ptr<SNetFuzzGame> g_game;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SNetFuzzInput in;
    SNetFuzzGame* g = NetFuzz_Game(g_game, data, size, &in);
    if (!g) return 0;
    NetFuzz_Deliver(*g, in, data, size);
    g->s.StepAll();
    g->ClearRecords();
    return 0;
}

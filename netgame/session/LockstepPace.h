// What keeps a lockstep game going when a machine falls behind, apart from
// the links and the clocks it serves, so that it can be weighed on its own.
//
// A client runs behind its server by its lead (the frames it keeps in hand
// against the network's jitter). One that holds more complete frames than
// that has fallen behind: it runs the frames it holds at its own pace until
// it is level again, whatever the game's speed (which the server lowers for
// it, down to all but stopping the game, and which would otherwise hold the
// client back as much as the others).
//
// The host watches every client: one whose pace alone would set the game
// below half the speed asked for holds the game back. It is named on every
// machine after 10 s, and every 10 s after that; one that has held the game
// back for 60 s and still runs behind is dropped, and the others go on.
#pragma once

#include <cstdint>

// The frames a client runs at once to be level with its server: those it
// holds complete (`held`, from its current frame on) past its lead (seconds)
// at the tick rate, when they come to more than a quarter of a second of
// the game; 0 in step.
int Lockstep_CatchUpFrames(int held, float lead, float rate);

// One client's hold on the game, as the host keeps it.
struct SPaceHold {
    float heldFor = 0.0f;  // real seconds the client has held the game back
    float namedAt = 0.0f;  // heldFor when it was last named (0: not yet)
};

enum class EPaceVerdict { kNone, kName, kDrop };

constexpr float kPaceNameAfter = 10.0f;
constexpr float kPaceNameEvery = 10.0f;
constexpr float kPaceDropAfter = 60.0f;

// A frame of the host: `seconds` of real time went by; `holding` the
// client's pace held the game below half speed all that time, `behind` it
// runs behind the host. A hold ends as soon as the client no longer holds.
EPaceVerdict PaceHold_Step(SPaceHold& hold, bool holding, bool behind, float seconds);

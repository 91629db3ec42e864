#include "core/Determinism.h"
// The lockstep guard comes first in every simulation source.
#include <algorithm>
#include <cmath>

#include "netgame/session/LockstepPace.h"

namespace {
// More than this (seconds of the game) past its lead, a client runs its
// frames at once: less than the half second past which the host counts it
// as waited for.
constexpr float kCatchUpAfter = 0.25f;
}  // namespace

int Lockstep_CatchUpFrames(int held, float lead, float rate) {
    if (!(rate > 0.0f) || held <= 0) return 0;
    const int kept = static_cast<int>(std::ceil(std::max(lead, 0.0f) * rate));
    const int extra = held - kept;
    return extra > 0 && static_cast<float>(extra) / rate > kCatchUpAfter ? extra : 0;
}

EPaceVerdict PaceHold_Step(SPaceHold& hold, bool holding, bool behind, float seconds) {
    if (!holding) {
        hold = SPaceHold();
        return EPaceVerdict::kNone;
    }
    hold.heldFor += seconds > 0.0f ? seconds : 0.0f;
    if (hold.heldFor >= kPaceDropAfter && behind) return EPaceVerdict::kDrop;
    const float due = hold.namedAt > 0.0f ? hold.namedAt + kPaceNameEvery : kPaceNameAfter;
    if (hold.heldFor < due) return EPaceVerdict::kNone;
    hold.namedAt = hold.heldFor;
    return EPaceVerdict::kName;
}

// The computer players' block of a saved game: one record per player of the
// game that a computer plays (netgame/saved/ComputerRecord.h has its
// layout), written and read by CAIManager::SaveState and LoadState in the
// order of the network game's players. A block is read twice: first checked
// whole (every player one a computer plays, every record fitting the map and
// the time the game resumes with) with nothing changed, then applied.
//
// A computer player keeps more than its record (its groups, its generator,
// its parameters' rolled values, its build knowledge, the values it has
// folded into its grid): all of it starts again from the record and the
// world, as the map's start starts it (CComputerPlayer::LoadState). The
// machine that saves does the same for its own computer players once the
// block is written, so the game that goes on and every game loaded from the
// file play alike.
#pragma once

#include "netgame/saved/ComputerRecord.h"

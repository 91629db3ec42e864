// What names this machine's hardware, for results measured on it and kept
// between runs: a kept result is good while the signature stays the same.
#pragma once

#include <string>

// The processor's model name, the number of processors and the memory in
// MiB, as one line ("Intel(R) Xeon(R) ... / 8 / 15934"). The parts the
// system does not tell are left empty or 0.
std::string Sys_MachineSignature();

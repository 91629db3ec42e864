// Two game programs joined over UDP on 127.0.0.1, each in its own
// installation: the host plays a skirmish from its start-up script first
// and goes back to the lobby to host the small demo map, the other joins it
// (named "Hosty" and "Clienty"), both printing their sync CRC every fifth
// frame.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// Starts both and joins them; false with what went wrong in why. The host's
// and the client's environments add to Test_StartGame's; the commands of
// hostAlone run on the host while it still plays alone.
bool Test_JoinTwoMachines(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                          CTestProcess& client, std::string& why,
                          const std::vector<std::pair<std::string, std::string>>& hostEnv = {},
                          const std::string& hostAlone = "");

// The same, with what the host does while it still plays alone given as a
// step that waits for what it needs (false with why when it failed), and
// what the client does before it joins as another such step.
// The same, the client joining through the address `via` gives for the
// server's port (a relay of the test's own), not the server's own.
bool Test_JoinTwoMachinesThrough(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                                 CTestProcess& client, std::string& why,
                                 const std::function<std::string(uint16_t serverPort)>& via);

bool Test_JoinTwoMachinesAfter(const CTempDir& hostDir, const CTempDir& clientDir, CTestProcess& host,
                               CTestProcess& client, std::string& why,
                               const std::function<bool(CTestProcess&, std::string&)>& beforeHosting,
                               const std::function<bool(CTestProcess&, std::string&)>& beforeJoining = {});

// The client ("Clienty") connects to the address (host:port); true once
// both say it entered the game, else false with what went wrong in why.
bool Test_ConnectClienty(CTestProcess& host, CTestProcess& client, const std::string& address,
                         std::string& why);

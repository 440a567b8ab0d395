#pragma once
// When the link to the simulator is opened and closed.
#include <cstdint>

namespace tolvane {

// 1 while the program regards the simulator as connected.
extern std::int32_t simConnected;
// 1 while a link opened by openSimLink is up.
extern std::int32_t linkOpen;
// Calls of ensureSimConnection made while no link was up.
extern std::int32_t connectAttempts;

// True while the simulator is connected; from the 41st call without a link on, each call tries
// to open one.
bool ensureSimConnection();
bool openSimLink(int& result);
void closeSimLink();

// Tests only: the flags and the count as at program start (closing any open link).
void resetSimConnectionForTests();

}  // namespace tolvane

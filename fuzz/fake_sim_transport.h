#pragma once
// A simulator transport in the fuzzer's own memory, in place of the platform's: a module that
// answers the block from an offset table, driven by the input, which also decides how each send
// ends and what the peer scribbles over the block before it replies.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace fakesim {

// The stand-in's defaults: a module version it accepts, the check pattern with simulator 7, and
// both switch bytes on.
void resetTable();
// The input that steers every following send.
void useInput(fuzzsupport::Input* input);
// Which window classes exist: bit 0 "UIPCMAIN", bit 1 "FS98MAIN".
void setWindows(std::uint8_t classes);
std::uint32_t sends();

}  // namespace fakesim

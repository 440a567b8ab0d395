#pragma once
// A simulator transport in the benchmark's own memory, in place of the platform's: the stand-in's
// module answers every block at once from its offset table, or (serve off) the double only
// replies, so a benchmark can time the client alone.
#include <cstdint>

namespace simdouble {

// The stand-in's start values: a module version the program accepts, both switch bytes on.
void reset();
// Whether the double walks the block (fills reads, applies writes) before it replies.
void setServing(bool serve);
// Whether the simulator's window exists (off: the program keeps looking for it).
void setWindow(bool present);
// Blocks handed over so far.
std::uint32_t exchanges();

}  // namespace simdouble

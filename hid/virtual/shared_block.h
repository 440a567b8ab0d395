#pragma once
// A named block of memory shared between processes: a POSIX shared-memory object on Linux, a
// mapping of a file in the temporary folder on Windows. It lasts until removed, so state set by
// one short-lived process is there for the next. One small backend file per system.
#include <cstddef>
#include <string>

namespace tolvane::vhid {

struct SharedBlock {
    void* address = nullptr;
    std::size_t size = 0;
    bool created = false;  // this call made the block, so it is all zero and ours to fill
    void* handle = nullptr;  // Windows: the mapping handle, kept open while mapped
};

// Opens the block of that name, creating it (zero-filled, `size` bytes) when absent unless
// existingOnly is set. On failure returns false with `error` set to "operation: text", or to
// the empty text when existingOnly found no block.
bool openSharedBlock(const std::string& name, std::size_t size, SharedBlock& block, std::string& error,
                     bool existingOnly = false);
void closeSharedBlock(SharedBlock& block);
// Removes the name so that the next open creates a fresh block; users that have it mapped keep
// their mapping.
void removeSharedBlock(const std::string& name);

}  // namespace tolvane::vhid

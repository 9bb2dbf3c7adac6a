#pragma once

#include <chrono>
#include <vector>

// A walk over a block of memory about the size of what one refresh of the
// full grids reads and writes, with no Qt in it. Timed back to back and after
// the thread has been idle, it shows what the machine itself charges for the
// caches it loses in between: a paced run pays that at every exchange.
class MemoryWalk
{
public:
    explicit MemoryWalk(std::size_t bytes = std::size_t(1) << 20);

    // Thread CPU seconds of each walk, the thread idle in the event loop for
    // idleBefore before each.
    std::vector<double> measure(int count, std::chrono::milliseconds idleBefore);

private:
    unsigned walk();

    std::vector<unsigned> m_block;
};

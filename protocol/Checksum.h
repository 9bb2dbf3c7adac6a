#pragma once

#include <cstdint>
#include <span>

// Low 8 bits of the plain sum of bytes[first..last] (inclusive); no seed, no complement.
// An empty range (last < first) sums to 0.
std::uint8_t ByteSumChecksum(std::span<const std::uint8_t> bytes, int first, int last);

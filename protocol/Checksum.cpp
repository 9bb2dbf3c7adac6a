#include "Checksum.h"

#include <cstdint>

std::uint8_t ByteSumChecksum(std::span<const std::uint8_t> bytes, int first, int last)
{
    std::int32_t sum = 0;
    for (int i = first; i <= last; ++i)
        sum += bytes[static_cast<std::size_t>(i)];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

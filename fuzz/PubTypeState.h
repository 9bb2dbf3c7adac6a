#pragma once

#include "PubType.h"

#include <cstdint>
#include <random>
#include <vector>

// The four shared buffers as one value, so a harness can say "nothing changed".
struct PubTypeState
{
    PubType::InitBlock initMessage{};
    PubType::InitBlock initReply{};
    std::vector<std::uint8_t> exchangeOutput;
    std::vector<std::uint8_t> exchangeInput;

    bool operator==(const PubTypeState&) const = default;

    static PubTypeState current()
    {
        return {PubType::InitMessage, PubType::InitReply, PubType::ExchangeOutput, PubType::ExchangeInput};
    }
};

// Fills the shared buffers with a state drawn from `seed`: any bytes, exchange
// buffers of any length from 0 to 255 and not necessarily the lengths the
// message names, as after a run of refused confirms or a half-used window.
inline void ScramblePubType(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (auto& b : PubType::InitMessage)
        b = static_cast<std::uint8_t>(anyByte(random));
    for (auto& b : PubType::InitReply)
        b = static_cast<std::uint8_t>(anyByte(random));
    for (auto* buffer : {&PubType::ExchangeOutput, &PubType::ExchangeInput}) {
        buffer->resize(static_cast<std::size_t>(anyByte(random)));
        for (auto& b : *buffer)
            b = static_cast<std::uint8_t>(anyByte(random));
    }
}

// The checksum as the bridge computes it, written out again so a harness does not
// trust the code it checks.
template<typename Bytes>
std::uint8_t ReferenceSum(const Bytes& bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum % 256);
}

#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The buffers the windows share: the initialisation message and its reply, and
// the send and reply frames of a data exchange. Windows pass data to each other
// only through these.
namespace PubType {

inline constexpr int InitBlockLength = 49;
using InitBlock = std::array<std::uint8_t, InitBlockLength>;

// Positions in the initialisation message.
enum InitField : int {
    StationNo = 0,
    IdentHigh = 1,
    IdentLow = 2,
    CFG_LEN = 3,
    CfgData = 4,  // 20 configuration bytes, 4 to 23
    SD_in_len = 24,
    SD_out_len = 25,
    User_Prm_Dada_len = 26,
    InitChecksum = 48
};

inline InitBlock InitMessage{};
inline InitBlock InitReply{};
inline std::vector<std::uint8_t> ExchangeOutput;
inline std::vector<std::uint8_t> ExchangeInput;

// n and m of the exchange frames, read afresh from InitMessage.
int SendFrameLength();
int ReplyFrameLength();

// Back to the state at process start (all zero, exchange buffers empty).
void Reset();

} // namespace PubType

/*
 * Reads frame lengths from the shared initialisation message and clears the shared buffers.
 */
#include "PubType.h"

namespace PubType {

int SendFrameLength()
{
    return InitMessage[SD_in_len];
}

int ReplyFrameLength()
{
    return InitMessage[SD_out_len];
}

void Reset()
{
    InitMessage.fill(0);
    InitReply.fill(0);
    ExchangeOutput.clear();
    ExchangeInput.clear();
}

} // namespace PubType

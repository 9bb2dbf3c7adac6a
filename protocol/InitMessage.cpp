#include "InitMessage.h"

#include "Checksum.h"
#include "ExchangeFrames.h"
#include "HexByte.h"
#include "PubType.h"

using namespace PubType;

std::uint8_t SealInitMessage()
{
    InitMessage[InitChecksum] = ByteSumChecksum(InitMessage, 0, InitChecksum - 1);
    return InitMessage[InitChecksum];
}

InitReplyVerdict CheckInitReply()
{
    return CheckInitReply(InitReply);
}

InitReplyVerdict CheckInitReply(const InitBlock& reply)
{
    if (ByteSumChecksum(reply, 0, InitChecksum - 1) != reply[InitChecksum])
        return InitReplyVerdict::ReplyChecksumError;
    if (reply[3] == 0xAA && reply[2] == 0x00)
        return InitReplyVerdict::ReplyAccepted;
    return InitReplyVerdict::ReplyRejected;
}

const QStringList& DefaultInitTexts()
{
    static const QStringList texts = [] {
        QStringList t{"13", "06", "FA", "06", "1F", "2F", "1F", "2F", "1F", "2F"};
        while (t.size() < SD_in_len)
            t << "0";
        t << "32" << "32";
        while (t.size() < InitChecksum)
            t << "0";
        return t;
    }();
    return texts;
}

ConfirmOutcome ConfirmInitMessage(const QStringList& fieldTexts)
{
    InitBlock parsed{};
    for (int i = 0; i < InitChecksum; ++i) {
        const auto byte = ParseHexByte(i < fieldTexts.size() ? QStringView(fieldTexts[i]) : QStringView());
        if (!byte)
            return ConfirmOutcome::fieldOutOfRange(i);
        parsed[static_cast<std::size_t>(i)] = *byte;
    }
    if (parsed[SD_in_len] == 0 || parsed[SD_out_len] == 0)
        return ConfirmOutcome::zeroLength();

    std::copy(parsed.begin(), parsed.begin() + InitChecksum, InitMessage.begin());
    const std::uint8_t checksum = SealInitMessage();
    SizeExchangeBuffers();
    return ConfirmOutcome::success(checksum);
}

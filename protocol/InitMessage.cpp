#include "InitMessage.h"

#include "Checksum.h"
#include "ExchangeFrames.h"
#include "HexByte.h"
#include "PubType.h"

#include <algorithm>
#include <optional>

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

namespace {

// Fields 0..47 as the confirm reads them; the index of the first field that does not fit a byte otherwise.
std::optional<InitBlock> ParseInitFields(const QStringList& fieldTexts, int* badField)
{
    InitBlock parsed{};
    for (int i = 0; i < InitChecksum; ++i) {
        const auto byte = ParseHexByte(i < fieldTexts.size() ? QStringView(fieldTexts[i]) : QStringView());
        if (!byte) {
            if (badField)
                *badField = i;
            return std::nullopt;
        }
        parsed[static_cast<std::size_t>(i)] = *byte;
    }
    return parsed;
}

} // namespace

ConfirmOutcome ConfirmInitMessage(const QStringList& fieldTexts)
{
    int badField = -1;
    const std::optional<InitBlock> parsed = ParseInitFields(fieldTexts, &badField);
    if (!parsed)
        return ConfirmOutcome::fieldOutOfRange(badField);
    if ((*parsed)[SD_in_len] == 0 || (*parsed)[SD_out_len] == 0)
        return ConfirmOutcome::zeroLength();

    std::copy(parsed->begin(), parsed->begin() + InitChecksum, InitMessage.begin());
    const std::uint8_t checksum = SealInitMessage();
    SizeExchangeBuffers();
    return ConfirmOutcome::success(checksum);
}

bool FieldsMatchInitMessage(const QStringList& fieldTexts)
{
    const std::optional<InitBlock> parsed = ParseInitFields(fieldTexts, nullptr);
    return parsed && std::equal(parsed->begin(), parsed->begin() + InitChecksum, InitMessage.begin());
}

bool InitMessageConfirmed()
{
    // A confirm never stores a zero length, and nothing else writes the message.
    return InitMessage[SD_in_len] != 0 && InitMessage[SD_out_len] != 0;
}

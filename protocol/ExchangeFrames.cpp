#include "ExchangeFrames.h"

#include "Checksum.h"
#include "HexByte.h"
#include "PubType.h"

#include <algorithm>

using namespace PubType;

bool SizeExchangeBuffers()
{
    const int n = SendFrameLength();
    const int m = ReplyFrameLength();
    if (n == 0 || m == 0)
        return false;
    ExchangeInput.assign(static_cast<std::size_t>(m), 0);
    ExchangeOutput.assign(static_cast<std::size_t>(n), 0);
    return true;
}

ConfirmOutcome BuildSendFrame(const QStringList& sendFieldTexts)
{
    const int n = SendFrameLength();
    if (n == 0)
        return ConfirmOutcome::zeroLength();

    std::vector<std::uint8_t> frame(static_cast<std::size_t>(n), 0);
    for (int i = 0; i <= n - 2; ++i) {
        const auto byte = ParseHexByte(i < sendFieldTexts.size() ? QStringView(sendFieldTexts[i]) : QStringView());
        if (!byte)
            return ConfirmOutcome::fieldOutOfRange(i);
        frame[static_cast<std::size_t>(i)] = *byte;
    }
    frame.back() = ByteSumChecksum(frame, 0, n - 2);
    ExchangeOutput = std::move(frame);
    return ConfirmOutcome::success(ExchangeOutput.back());
}

QStringList DefaultSendTexts(int n)
{
    QStringList texts;
    for (int i = 0; i <= n - 2; ++i)
        texts << FormatHexByte(static_cast<std::uint8_t>(i));
    return texts;
}

void AdvanceTestPattern(std::int32_t count)
{
    AdvanceTestPattern(ExchangeOutput, count);
}

void AdvanceTestPattern(std::span<std::uint8_t> frame, std::int32_t count)
{
    const int n = static_cast<int>(frame.size());
    if (n == 0)
        return;
    if (n == 1) {
        frame[0] = 0;  // a lone checksum byte sums nothing
        return;
    }

    int byte1 = frame[1];
    if (count % 50 == 0)
        byte1 += 1;
    if (byte1 > 254)
        byte1 = 0;
    frame[1] = static_cast<std::uint8_t>(byte1);

    for (int i = 2; i <= n - 2; ++i) {
        const int v = frame[static_cast<std::size_t>(i - 1)] + 1;
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v > 254 ? 0 : v);
    }
    frame[static_cast<std::size_t>(n - 1)] = ByteSumChecksum(frame, 0, n - 2);
}

void StoreReply(std::span<const std::uint8_t> reply)
{
    const std::size_t count = std::min(reply.size(), ExchangeInput.size());
    std::copy_n(reply.begin(), count, ExchangeInput.begin());
}

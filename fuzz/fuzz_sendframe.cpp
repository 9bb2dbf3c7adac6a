// The exchange window's confirm is all or nothing: from any previous state and
// any send field texts, either the frame is exactly the readings of fields
// 0..n-2 followed by their checksum, or nothing in the shared buffers moved.
// The frame length n comes straight from the input, so every length is reached.

#include "FuzzInput.h"
#include "PubTypeState.h"

#include "ExchangeFrames.h"
#include "HexByte.h"

using namespace PubType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    ScramblePubType(input.word());
    InitMessage[SD_in_len] = input.byte();
    const QStringList fields = input.restAsFieldTexts();
    const PubTypeState before = PubTypeState::current();
    const int n = InitMessage[SD_in_len];

    const ConfirmOutcome outcome = BuildSendFrame(fields);

    std::vector<std::optional<std::uint8_t>> readings;
    int firstUnreadable = -1;
    for (int i = 0; i <= n - 2; ++i) {
        readings.push_back(ParseHexByte(i < fields.size() ? QStringView(fields[i]) : QStringView()));
        if (!readings.back() && firstUnreadable < 0)
            firstUnreadable = i;
    }

    if (!outcome.ok()) {
        FUZZ_CHECK(PubTypeState::current() == before);
        FUZZ_CHECK(!ConfirmNotice(outcome).isEmpty());
        if (n == 0) {
            FUZZ_CHECK(outcome.error == ConfirmOutcome::Error::ZeroLength);
        } else {
            FUZZ_CHECK(outcome.error == ConfirmOutcome::Error::FieldOutOfRange);
            FUZZ_CHECK(outcome.fieldIndex == firstUnreadable);
        }
        return 0;
    }

    FUZZ_CHECK(n > 0 && firstUnreadable < 0);
    FUZZ_CHECK(ExchangeOutput.size() == std::size_t(n));
    for (int i = 0; i <= n - 2; ++i)
        FUZZ_CHECK(ExchangeOutput[std::size_t(i)] == *readings[std::size_t(i)]);
    FUZZ_CHECK(ExchangeOutput.back() == ReferenceSum(ExchangeOutput, std::size_t(n - 1)));
    FUZZ_CHECK(outcome.checksum == ExchangeOutput.back());
    FUZZ_CHECK(InitMessage == before.initMessage);
    FUZZ_CHECK(InitReply == before.initReply);
    FUZZ_CHECK(ExchangeInput == before.exchangeInput);
    return 0;
}

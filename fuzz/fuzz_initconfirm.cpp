// The initialisation editor's confirm is all or nothing: from any previous state
// of the shared buffers and any field texts, either every byte of the message is
// its field's reading, sealed and with the exchange buffers sized, or nothing in
// the shared buffers moved and the refusal names the right reason.

#include "FuzzInput.h"
#include "PubTypeState.h"

#include "HexByte.h"
#include "InitMessage.h"

using namespace PubType;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    ScramblePubType(input.word());
    const QStringList fields = input.restAsFieldTexts();
    const PubTypeState before = PubTypeState::current();

    const ConfirmOutcome outcome = ConfirmInitMessage(fields);

    std::optional<std::uint8_t> readings[InitChecksum];
    int firstUnreadable = -1;
    for (int i = 0; i < InitChecksum; ++i) {
        readings[i] = ParseHexByte(i < fields.size() ? QStringView(fields[i]) : QStringView());
        if (!readings[i] && firstUnreadable < 0)
            firstUnreadable = i;
    }

    if (!outcome.ok()) {
        FUZZ_CHECK(PubTypeState::current() == before);
        FUZZ_CHECK(!ConfirmNotice(outcome).isEmpty());
        if (firstUnreadable >= 0) {
            FUZZ_CHECK(outcome.error == ConfirmOutcome::Error::FieldOutOfRange);
            FUZZ_CHECK(outcome.fieldIndex == firstUnreadable);
        } else {
            FUZZ_CHECK(outcome.error == ConfirmOutcome::Error::ZeroLength);
            FUZZ_CHECK(*readings[SD_in_len] == 0 || *readings[SD_out_len] == 0);
        }
        return 0;
    }

    FUZZ_CHECK(firstUnreadable < 0);
    FUZZ_CHECK(ConfirmNotice(outcome).isEmpty());
    for (int i = 0; i < InitChecksum; ++i)
        FUZZ_CHECK(InitMessage[std::size_t(i)] == *readings[i]);
    FUZZ_CHECK(InitMessage[InitChecksum] == ReferenceSum(InitMessage, InitChecksum));
    FUZZ_CHECK(outcome.checksum == InitMessage[InitChecksum]);
    FUZZ_CHECK(InitReply == before.initReply);

    const std::size_t n = *readings[SD_in_len];
    const std::size_t m = *readings[SD_out_len];
    FUZZ_CHECK(n > 0 && m > 0);
    FUZZ_CHECK(ExchangeOutput == std::vector<std::uint8_t>(n, 0));
    FUZZ_CHECK(ExchangeInput == std::vector<std::uint8_t>(m, 0));
    return 0;
}

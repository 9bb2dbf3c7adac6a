// The verdict on any 49 bytes from the wire agrees with the rule read straight
// off the reply layout, and judging changes nothing.

#include "FuzzInput.h"
#include "PubTypeState.h"

#include "InitMessage.h"

using namespace PubType;

namespace {

InitReplyVerdict referenceVerdict(const InitBlock& reply)
{
    if (ReferenceSum(reply, 48) != reply[48])
        return InitReplyVerdict::ReplyChecksumError;
    return reply[2] == 0x00 && reply[3] == 0xAA ? InitReplyVerdict::ReplyAccepted
                                                 : InitReplyVerdict::ReplyRejected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    ScramblePubType(input.word());
    for (auto& b : InitReply)
        b = input.byte();
    // A random byte 48 is right once in 256; half the inputs get a right one, so
    // the status bytes are judged as often as the checksum.
    if (input.byte() & 1)
        InitReply[48] = ReferenceSum(InitReply, 48);
    const PubTypeState before = PubTypeState::current();

    FUZZ_CHECK(CheckInitReply() == referenceVerdict(InitReply));
    FUZZ_CHECK(PubTypeState::current() == before);
    const InitBlock seen = InitReply;
    FUZZ_CHECK(CheckInitReply(seen) == referenceVerdict(seen));
    FUZZ_CHECK(PubTypeState::current() == before);
    return 0;
}

// Whatever a tapped line carries, in whatever reads and at whatever times, the
// decoder tells every byte once, in its direction and order, keeps its memory
// bounded and its items in step with its figures.

#include "FuzzInput.h"

#include "TapDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    TapDecoder::Options options;
    static constexpr qint32 rates[] = {9600, 19200, 38400, 57600, 115200};
    options.baudRate = rates[input.byte() % 5];
    const std::uint8_t lengths = input.byte();
    if (lengths & 1) {
        options.sendLength = 1 + input.byte() % 8;
        options.replyLength = 1 + input.byte() % 8;
        options.lengthSource = TapDecoder::LengthSource::Profile;
    }
    TapDecoder decoder(options);

    QByteArray sent[2];
    QByteArray told[2];
    qint64 items = 0;
    qint64 nowUs = 1'000'000;
    const auto takeAll = [&] {
        for (const TapDecoder::Item& item : decoder.take()) {
            told[int(item.side)] += item.bytes;
            FUZZ_CHECK(item.bytes.size() <= TapDecoder::MaxMessageBytes);
            FUZZ_CHECK(item.kind != TapDecoder::Kind::TimedOut || item.bytes.isEmpty());
            FUZZ_CHECK(item.responseUs >= -1 && item.firstByteUs >= -1);
            ++items;
        }
    };
    while (!input.atEnd()) {
        const std::uint8_t control = input.byte();
        // Steps of up to ~2 s, so time-outs and silences come and go.
        nowUs += qint64(input.byte()) << (control >> 5);
        if (control & 0x10) {
            decoder.advance(nowUs);
        } else {
            const auto side = (control & 1) ? TapDecoder::Side::Bridge : TapDecoder::Side::Host;
            QByteArray bytes(1 + (control >> 1 & 7) * (1 + input.byte() % 16), '\0');
            for (char& b : bytes)
                b = char(input.byte());
            sent[int(side)] += bytes;
            decoder.feed(side, bytes, nowUs);
        }
        takeAll();
    }
    decoder.finish(nowUs + 10'000'000);
    takeAll();
    FUZZ_CHECK(told[0] == sent[0]);
    FUZZ_CHECK(told[1] == sent[1]);
    qint64 counted = 0;
    for (const qint64 count : decoder.figures().items)
        counted += count;
    FUZZ_CHECK(counted == items);
    // Long after the end, nothing is left to wait for.
    FUZZ_CHECK(decoder.nextDeadlineUs() == -1);
    return 0;
}

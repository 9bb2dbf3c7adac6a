/*
 * Checks that TapDecoder turns timed reads from the host and bridge sides into numbered, paired
 * items (initialisations, frames, replies, timeouts, strays and the rest), with their faults,
 * lengths and timing figures. Helpers build blocks whose last byte is their byte sum, wrap them as
 * reads timed in milliseconds, and render each item as a short text, so a whole run compares as
 * one string list. run() drives a decoder as a capture would: it advances the clock to each read
 * before feeding it. After the last read it advances five seconds and finishes, so every gap and
 * reply limit has expired before the items are taken. The other tests call feed, advance, finish,
 * take, nextDeadlineUs and figures directly to check timing, deadlines and memory bounds.
 */
#include "Checksum.h"
#include "PubType.h"
#include "TapDecoder.h"

#include <QRandomGenerator>
#include <QTest>

#include <span>

using Side = TapDecoder::Side;
using Kind = TapDecoder::Kind;
using Fault = TapDecoder::Fault;

namespace {

// Microseconds per millisecond: scripts are written in milliseconds, while the decoder and
// Step::atUs count microseconds.
constexpr qint64 Ms = 1000;

// One read: `bytes` from `side`, arriving at `atMs`.
struct Step
{
    Side side = Side::Host;
    QByteArray bytes;
    // host() and bridge() convert from milliseconds, while a Step written out in full gives
    // microseconds directly, as the 1'000'900 of the late-answer row does.
    qint64 atUs = 0;
};
using Script = QList<Step>;

// Views the array's bytes as unsigned without copying, so the view is usable only while the array
// lives unchanged.
std::span<const std::uint8_t> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Takes the block by value and overwrites its last byte with the sum of bytes 0 to size - 2, so
// the block must not be empty.
QByteArray sealed(QByteArray block)
{
    // For frame(4) with fill 0x11, bytes 0 to 2 sum to 0x33, so the block becomes 11 11 11 33;
    // char() keeps only the low byte of a larger sum.
    block[block.size() - 1] = char(ByteSumChecksum(span(block), 0, int(block.size()) - 2));
    return block;
}

// Builds a host initialisation block of InitBlockLength zero bytes with 0x13 first, the send and
// reply lengths at their PubType offsets and a correct sum last; each length must fit in one byte,
// since char() keeps only its low eight bits.
QByteArray initMessage(int sendLength, int replyLength)
{
    QByteArray block(PubType::InitBlockLength, '\0');
    block[0] = 0x13;
    block[PubType::SD_in_len] = char(sendLength);
    block[PubType::SD_out_len] = char(replyLength);
    return sealed(block);
}

// Builds a bridge answer to an initialisation with only bytes 2 and 3 set before sealing; in the
// rows below, 0x00 in byte 2 is accepted and 0x01 rejected. With rightChecksum false the checksum
// byte is raised by one afterwards, so it no longer matches the sum.
QByteArray initReply(quint8 byte2, quint8 byte3, bool rightChecksum = true)
{
    QByteArray block(PubType::InitBlockLength, '\0');
    block[2] = char(byte2);
    block[3] = char(byte3);
    block = sealed(block);
    if (!rightChecksum)
        block[PubType::InitChecksum] = char(block[PubType::InitChecksum] + 1);
    return block;
}

// All bytes are fill except the sum in the last, so frame(4, 0x22) ends in 0x66.
QByteArray frame(int length, quint8 fill = 0x11)
{
    return sealed(QByteArray(length, char(fill)));
}

// A host read at atMs milliseconds, stored in microseconds.
Step host(qint64 atMs, const QByteArray& bytes)
{
    return {Side::Host, bytes, atMs * Ms};
}

// The bridge side's counterpart of host().
Step bridge(qint64 atMs, const QByteArray& bytes)
{
    return {Side::Bridge, bytes, atMs * Ms};
}

// Gives the label shown inside describe()'s brackets; the return after the switch covers a value
// outside the enumerators.
QString lengthSourceName(TapDecoder::LengthSource source)
{
    switch (source) {
    case TapDecoder::LengthSource::None:
        return QStringLiteral("none");
    case TapDecoder::LengthSource::Initialisation:
        return QStringLiteral("initialisation");
    case TapDecoder::LengthSource::Profile:
        return QStringLiteral("profile");
    case TapDecoder::LengthSource::User:
        return QStringLiteral("user");
    case TapDecoder::LengthSource::Observed:
        return QStringLiteral("observed");
    }
    return {};
}

// "frame#2", "init-reply#1 accepted", "timeout#3 not-awaited", "stray late", ...
QString describe(const TapDecoder::Item& item)
{
    // Joins the kind name, the sequence when above zero, an initialisation reply's verdict, the
    // fault and, when the item carries lengths, their source with the send/reply counts. Both
    // tables are indexed by enum value, so their order must follow the Kind and Fault enumerators;
    // faults[0] is never printed, because Fault::None is skipped.
    static const char* const kinds[] = {"init", "frame", "host-other", "init-reply", "reply",
                                        "short-reply", "surplus", "stray", "timeout"};
    static const char* const faults[] = {"", "short-frame", "long-frame", "init-checksum-wrong", "unknown-length",
                                         "checksum-wrong", "not-awaited", "late", "cut"};
    QString text = QString::fromLatin1(kinds[int(item.kind)]);
    if (item.sequence > 0)
        text += QStringLiteral("#%1").arg(item.sequence);
    // Any verdict other than accepted or rejected reads as checksum-wrong.
    if (item.kind == Kind::InitReply) {
        text += item.verdict == InitReplyVerdict::ReplyAccepted ? QStringLiteral(" accepted")
            : item.verdict == InitReplyVerdict::ReplyRejected   ? QStringLiteral(" rejected")
                                                                : QStringLiteral(" checksum-wrong");
    }
    if (item.fault != Fault::None)
        text += QLatin1Char(' ') + QString::fromLatin1(faults[int(item.fault)]);
    // In the expected lists the bracket appears once, on the first item that has lengths, e.g.
    // "init#1 [initialisation 4/3]" followed by a plain "frame#1".
    if (item.lengthsFrom != TapDecoder::LengthSource::None) {
        text += QStringLiteral(" [%1 %2/%3]")
                    .arg(lengthSourceName(item.lengthsFrom))
                    .arg(item.sendLength)
                    .arg(item.replyLength);
    }
    return text;
}

// Advancing before each feed lets every deadline due before that read fire first, in order, such
// as a gap ending a message or a reply limit running out. The final advance and finish, 5000 ms
// after the last read, close whatever is still open, so take() gets every item.
std::vector<TapDecoder::Item> run(const Script& script, TapDecoder::Options options = TapDecoder::Options())
{
    TapDecoder decoder(options);
    qint64 lastUs = 0;
    for (const Step& step : script) {
        decoder.advance(step.atUs);
        decoder.feed(step.side, step.bytes, step.atUs);
        lastUs = step.atUs;
    }
    decoder.advance(lastUs + 5000 * Ms);
    decoder.finish(lastUs + 5000 * Ms);
    return decoder.take();
}

QStringList describeAll(const std::vector<TapDecoder::Item>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << describe(item);
    return out;
}

} // namespace

// QTest::addColumn needs these types registered with the meta-type system.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(TapDecoder::Options)

class TapDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void namesAndPairs_data();
    void namesAndPairs();
    void everyByteOnce();
    void splitsBySilenceAndTurns();
    void defaultGap_data();
    void defaultGap();
    void timesOfAnExchange();
    void advanceEndsWithoutFurtherBytes();
    void lengthsNeverLearntAreBounded();
};

// Each row gives a script, decoder options and the expected descriptions. plain leaves every
// option at its default, so lengths must come from an initialisation or be learnt from traffic.
// The brace-initialised Options give 115200 baud and 4/3 lengths from the named source, as the
// "[profile 4/3]" and "[user 4/3]" texts show.
void TapDecoderTest::namesAndPairs_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<TapDecoder::Options>("options");
    QTest::addColumn<QStringList>("expected");
    const TapDecoder::Options plain;

    // An initialisation declaring 4 host and 3 bridge bytes is accepted, then two exchanges
    // follow; each reply takes the sequence number of the frame before it.
    QTest::newRow("initialised run") << Script{host(0, initMessage(4, 3)), bridge(10, initReply(0x00, 0xAA)),
                                               host(20, frame(4)), bridge(25, frame(3)), host(40, frame(4, 0x22)),
                                               bridge(45, frame(3))}
                                     << plain
                                     << QStringList{"init#1 [initialisation 4/3]", "init-reply#1 accepted",
                                                    "frame#1", "reply#1", "frame#2", "reply#2"};
    // init#2 carries the same 4/3, so it shows no bracket; its reply is sealed and then altered,
    // and is reported as checksum-wrong rather than rejected.
    QTest::newRow("rejected, then a checksum wrong")
        << Script{host(0, initMessage(4, 3)), bridge(10, initReply(0x01, 0xAA)), host(20, initMessage(4, 3)),
                  bridge(30, initReply(0x00, 0xAA, false))}
        << plain
        << QStringList{"init#1 [initialisation 4/3]", "init-reply#1 rejected", "init#2",
                       "init-reply#2 checksum-wrong"};
    // Nothing answers frame#1 before the next frame two seconds later, so timeout#1 falls between
    // them, carrying its frame's number.
    QTest::newRow("no answer within the limit")
        << Script{host(0, initMessage(4, 3)), bridge(10, initReply(0x00, 0xAA)), host(20, frame(4)),
                  host(2020, frame(4)), bridge(2025, frame(3))}
        << plain
        << QStringList{"init#1 [initialisation 4/3]", "init-reply#1 accepted", "frame#1", "timeout#1", "frame#2",
                       "reply#2"};
    // The host sends again after 100 ms while its frame is still awaited; the abandoned wait is
    // told as timeout#1 not-awaited, before frame#2.
    QTest::newRow("host does not wait")
        << Script{host(0, frame(4)), host(100, frame(4)), bridge(105, frame(3))}
        << TapDecoder::Options{115200, -1, 4, 3, TapDecoder::LengthSource::Profile, -1}
        << QStringList{"frame#1 [profile 4/3]", "timeout#1 not-awaited", "frame#2", "reply#2"};
    // Two bridge bytes at 1 000 900 us and one at 1 001 500 us, 600 us apart, make up one late
    // stray after timeout#1 late.
    QTest::newRow("answer ends past the limit")
        << Script{host(0, frame(4)), {Side::Bridge, QByteArray(2, 'x'), 1'000'900},
                  {Side::Bridge, QByteArray(1, 'y'), 1'001'500},
                  host(1100, frame(4)), bridge(1105, frame(3))}
        << TapDecoder::Options{115200, -1, 4, 3, TapDecoder::LengthSource::User, -1}
        << QStringList{"frame#1 [user 4/3]", "timeout#1 late", "stray late", "frame#2", "reply#2"};
    // A whole reply 1.5 s after its frame comes past the limit: first a plain timeout, then a late
    // stray.
    QTest::newRow("answer after the limit")
        << Script{host(0, frame(4)), bridge(1500, frame(3))}
        << TapDecoder::Options{115200, -1, 4, 3, TapDecoder::LengthSource::User, -1}
        << QStringList{"frame#1 [user 4/3]", "timeout#1", "stray late"};
    // Two bytes where three are due give short-reply#1; five bytes give reply#2 from the first
    // three and surplus#2 from the remaining two.
    QTest::newRow("short and long answers")
        << Script{host(0, initMessage(4, 3)), bridge(10, initReply(0x00, 0xAA)), host(20, frame(4)),
                  bridge(25, QByteArray(2, 'x')), host(40, frame(4)), bridge(45, QByteArray(5, 'x'))}
        << plain
        << QStringList{"init#1 [initialisation 4/3]", "init-reply#1 accepted", "frame#1", "short-reply#1",
                       "frame#2", "reply#2", "surplus#2"};
    // Seven 0xFF bytes are longer than the 4-byte frame, and nine bridge bytes answer nothing. The
    // garbage takes no sequence number, so the next good frame is frame#1; the two zero bytes
    // later make a short host block.
    QTest::newRow("garbage both ways, then in step again")
        << Script{host(0, initMessage(4, 3)), bridge(10, initReply(0x00, 0xAA)), host(20, QByteArray(7, '\xFF')),
                  bridge(30, QByteArray(9, '\xEE')), host(40, frame(4)), bridge(45, frame(3)),
                  host(60, QByteArray(2, '\0')), host(80, frame(4)), bridge(85, frame(3))}
        << plain
        << QStringList{"init#1 [initialisation 4/3]", "init-reply#1 accepted", "host-other long-frame", "stray",
                       "frame#1", "reply#1", "host-other short-frame", "frame#2", "reply#2"};
    // Changing byte 0 after sealing breaks the sum of a block of initialisation length. It is told
    // as a host block with init-checksum-wrong, carrying the profile lengths, and the reply to it
    // as a stray.
    QTest::newRow("a 49-byte host block with a wrong checksum")
        << Script{host(0, initMessage(4, 3).replace(0, 1, "\x14")), bridge(10, initReply(0x00, 0xAA))}
        << TapDecoder::Options{115200, -1, 4, 3, TapDecoder::LengthSource::Profile, -1}
        << QStringList{"host-other init-checksum-wrong [profile 4/3]", "stray"};
    // 01 + 02 + 03 is 06, not the 00 in the last byte; the frame still takes its number and pairs
    // with reply#1.
    QTest::newRow("frame with a wrong checksum")
        << Script{host(0, QByteArray("\x01\x02\x03\x00", 4)), bridge(5, frame(3))}
        << TapDecoder::Options{115200, -1, 4, 3, TapDecoder::LengthSource::User, -1}
        << QStringList{"frame#1 checksum-wrong [user 4/3]", "reply#1"};
    // The first read is a reply with no frame before it, so it is a stray. Frames and replies then
    // keep to 5 and 3 bytes, and the held pairs are told with the learnt lengths from frame#1 on.
    QTest::newRow("joined mid-run: lengths learnt")
        << Script{bridge(0, frame(3)), host(20, frame(5)), bridge(25, frame(3)), host(40, frame(5)),
                  bridge(45, frame(3)), host(60, frame(5)), bridge(65, frame(3)), host(80, frame(5)),
                  bridge(85, frame(3))}
        << plain
        << QStringList{"stray", "frame#1 [observed 5/3]", "reply#1", "frame#2", "reply#2", "frame#3", "reply#3",
                       "frame#4", "reply#4"};
    // The first pair arrives before any lengths are known and is told as unknown-length with a
    // stray. The initialisation then supplies 4/3, and numbering starts from it.
    QTest::newRow("joined mid-run: an initialisation comes before the lengths are learnt")
        << Script{host(0, frame(5)), bridge(5, frame(3)), host(20, initMessage(4, 3)),
                  bridge(30, initReply(0x00, 0xAA)), host(40, frame(4)), bridge(45, frame(3))}
        << plain
        << QStringList{"host-other unknown-length", "stray", "init#1 [initialisation 4/3]", "init-reply#1 accepted",
                       "frame#1", "reply#1"};
    // Replies of 3, 4 and 3 bytes to 5-byte frames never settle the lengths, so every frame stays
    // unknown-length and every reply is a stray.
    QTest::newRow("answers that do not agree are not learnt")
        << Script{host(0, frame(5)), bridge(5, frame(3)), host(20, frame(5)), bridge(25, frame(4)),
                  host(40, frame(5)), bridge(45, frame(3))}
        << plain
        << QStringList{"host-other unknown-length", "stray", "host-other unknown-length", "stray",
                       "host-other unknown-length", "stray"};
}

void TapDecoderTest::namesAndPairs()
{
    QFETCH(Script, script);
    QFETCH(TapDecoder::Options, options);
    QFETCH(QStringList, expected);
    // Compares whole lists, so an extra, missing or reordered item fails as surely as a misnamed
    // one.
    QCOMPARE(describeAll(run(script, options)), expected);
}

// Whatever comes, every byte is told once, in its direction and order.
void TapDecoderTest::everyByteOnce()
{
    // The fixed seed makes the same 3000 reads each run. Each read is 1 to 199 random bytes, or
    // one time in 20 a valid initialisation or reply, from a random side, after 0 to 2999 us of
    // silence.
    QRandomGenerator random(25);
    Script script;
    // Indexed by int(side), so Host and Bridge must convert to 0 and 1.
    QByteArray sent[2];
    qint64 atUs = 0;
    for (int i = 0; i < 3000; ++i) {
        const Side side = random.bounded(2) ? Side::Host : Side::Bridge;
        QByteArray bytes(random.bounded(1, 200), '\0');
        for (char& b : bytes)
            b = char(random.bounded(256));
        if (random.bounded(20) == 0)
            bytes = side == Side::Host ? initMessage(random.bounded(1, 6), random.bounded(1, 6))
                                       : initReply(0, 0xAA);
        atUs += random.bounded(3000);
        sent[int(side)] += bytes;
        script << Step{side, bytes, atUs};
    }
    const auto items = run(script);
    QByteArray told[2];
    for (const auto& item : items) {
        told[int(item.side)] += item.bytes;
        // Timeouts carry no bytes and so add nothing to the per-side totals; no item, including
        // the cut parts of a long run, may exceed MaxMessageBytes.
        if (item.kind == Kind::TimedOut)
            QVERIFY(item.bytes.isEmpty());
        QVERIFY(item.bytes.size() <= TapDecoder::MaxMessageBytes);
    }
    QCOMPARE(told[int(Side::Host)], sent[int(Side::Host)]);
    QCOMPARE(told[int(Side::Bridge)], sent[int(Side::Bridge)]);
}

void TapDecoderTest::splitsBySilenceAndTurns()
{
    // 4-byte frames and 3-byte replies at 115200 baud, given by the user.
    const TapDecoder::Options lengths{115200, -1, 4, 3, TapDecoder::LengthSource::User, -1};
    // A frame in three reads close together is one frame; its answer in two.
    const QByteArray f = frame(4);
    // The slices hold byte 0, bytes 1 to 2 and byte 3, 300 us apart; the reply starts 1400 us
    // after the last slice.
    QCOMPARE(describeAll(run({{Side::Host, f.first(1), 0}, {Side::Host, f.sliced(1, 2), 300},
                              {Side::Host, f.sliced(3), 600}, {Side::Bridge, QByteArray(2, 'r'), 2000},
                              {Side::Bridge, QByteArray(1, 'r'), 2300}},
                             lengths)),
             (QStringList{"frame#1 [user 4/3]", "reply#1"}));
    // The same bytes with a silence of more than the gap: two host blocks.
    QCOMPARE(describeAll(run({{Side::Host, f.first(2), 0}, {Side::Host, f.sliced(2), 2000}}, lengths)),
             (QStringList{"host-other short-frame [user 4/3]", "host-other short-frame"}));
    // An answer at once (a pseudo-terminal has no line time) still follows its frame.
    QCOMPARE(describeAll(run({{Side::Host, f, 1000}, {Side::Bridge, frame(3), 1001}, {Side::Host, f, 1002},
                              {Side::Bridge, frame(3), 1003}},
                             lengths)),
             (QStringList{"frame#1 [user 4/3]", "reply#1", "frame#2", "reply#2"}));
    // A settable gap: 5 ms keeps a pause of 2 ms inside one message.
    TapDecoder::Options wide = lengths;
    // Replaces only the gap; lengths and baud stay as in lengths. With 5 ms the 2000 us pause no
    // longer splits the frame, and the unanswered frame ends in a timeout.
    wide.gapUs = 5 * Ms;
    QCOMPARE(describeAll(run({{Side::Host, f.first(2), 0}, {Side::Host, f.sliced(2), 2000}}, wide)),
             (QStringList{"frame#1 [user 4/3]", "timeout#1"}));
}

void TapDecoderTest::defaultGap_data()
{
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<qint64>("gapUs");
    // 3.5 characters of 11 bits at 9600 baud last 38.5 / 9600 s, about 4010.4 us, expected as
    // 4011; at 19200 baud they last about 2005.2 us, expected as 2006.
    QTest::newRow("9600: 3.5 characters") << 9600 << qint64(4011);
    QTest::newRow("19200: 3.5 characters") << 19200 << qint64(2006);
    // At 115200 baud the same count gives about 334 us, below MinDefaultGapUs, so the floor
    // applies; an unknown rate of 0 also falls back to the floor.
    QTest::newRow("115200: the floor") << 115200 << TapDecoder::MinDefaultGapUs;
    QTest::newRow("unknown: the floor") << 0 << TapDecoder::MinDefaultGapUs;
}

void TapDecoderTest::defaultGap()
{
    QFETCH(qint32, baudRate);
    QFETCH(qint64, gapUs);
    // Checks the static rule, and checks that a decoder given only a baud rate takes its gap from
    // it.
    QCOMPARE(TapDecoder::defaultGapUs(baudRate), gapUs);
    TapDecoder::Options options;
    options.baudRate = baudRate;
    QCOMPARE(TapDecoder(options).gapUs(), gapUs);
}

void TapDecoderTest::timesOfAnExchange()
{
    // 9600 baud: 5 bytes take 5729 us on the line, 3 bytes 3438 us.
    TapDecoder::Options options{9600, -1, 5, 3, TapDecoder::LengthSource::User, -1};
    // No advance is called here; the change of side and finish alone end every message.
    TapDecoder decoder(options);
    decoder.feed(Side::Host, frame(5), 10'000);
    decoder.feed(Side::Bridge, frame(3), 20'000);
    decoder.feed(Side::Host, frame(5), 60'000);
    decoder.feed(Side::Bridge, frame(3), 75'000);
    decoder.finish(100'000);
    const auto items = decoder.take();
    QCOMPARE(describeAll(items), (QStringList{"frame#1 [user 5/3]", "reply#1", "frame#2", "reply#2"}));
    // 20 000 - 10 000: the response counts from the frame's read to the reply's read.
    QCOMPARE(items[1].responseUs, 10'000);
    // The first byte came the line time of the two before the last earlier.
    QCOMPARE(items[1].firstByteUs, 10'000 - 2292);
    // 60 000 - 10 000 between the reads of the two frames; two frames make only one cycle.
    QCOMPARE(items[2].cycleUs, 50'000);
    QCOMPARE(items[3].responseUs, 15'000);
    const TapDecoder::Figures& f = decoder.figures();
    QCOMPARE(f.response.count, 2);
    QCOMPARE(f.response.maxUs, 15'000);
    // (10 000 + 15 000) / 2.
    QCOMPARE(f.response.meanUs(), 12'500.0);
    QCOMPARE(f.cycle.count, 1);
    // Two frames of 5 bytes each, and two replies of 3.
    QCOMPARE(f.bytes[int(Side::Host)], 10);
    QCOMPARE(f.bytes[int(Side::Bridge)], 6);
    QCOMPARE(f.faults(), 0);
    // From the reply's last byte to the next frame's first.
    QCOMPARE(f.longestSilenceUs, 60'000 - 4584 - 20'000);
}

// A live capture ends messages and waits on the clock alone.
void TapDecoderTest::advanceEndsWithoutFurtherBytes()
{
    // The frame is held until its gap ends, because more bytes could still belong to it; at 115200
    // baud the gap is the floor.
    TapDecoder decoder({115200, -1, 4, 3, TapDecoder::LengthSource::User, -1});
    decoder.feed(Side::Host, frame(4), 1000);
    QVERIFY(decoder.take().empty());
    QCOMPARE(decoder.nextDeadlineUs(), 1000 + TapDecoder::MinDefaultGapUs);
    decoder.advance(decoder.nextDeadlineUs());
    QCOMPARE(describeAll(decoder.take()), QStringList{"frame#1 [user 4/3]"});
    // The reply limit counts from the frame's read at 1000 us, for a 3-byte reply at 115200 baud.
    const qint64 limit = 1000 + TapDecoder::replyLimitUs(3, 115200);
    // The deadline is one past the limit: advancing to the limit itself tells nothing, and the
    // timeout comes at limit + 1 but carries the limit as its time.
    QCOMPARE(decoder.nextDeadlineUs(), limit + 1);
    decoder.advance(limit);
    QVERIFY(decoder.take().empty());
    decoder.advance(limit + 1);
    const auto items = decoder.take();
    QCOMPARE(describeAll(items), QStringList{"timeout#1"});
    QCOMPARE(items[0].timeUs, limit);
    // -1 means nothing is waiting on the clock.
    QCOMPARE(decoder.nextDeadlineUs(), -1);
}

// A host that never stops talking, with no lengths to go by: nothing grows.
void TapDecoderTest::lengthsNeverLearntAreBounded()
{
    // Default options give no lengths, and the host and bridge reads cycle through 1 to 7 and 1 to
    // 5 bytes, so lengths never settle and messages are held; reads are 3 ms apart.
    TapDecoder decoder;
    qint64 atUs = 0;
    qint64 told = 0;
    for (int i = 0; i < 2000; ++i) {
        decoder.feed(Side::Host, QByteArray(1 + i % 7, 'h'), atUs += 3000);
        decoder.feed(Side::Bridge, QByteArray(1 + i % 5, 'b'), atUs += 3000);
        // told sums the items taken so far, so 2 * i - told tracks what is still held.
        told += qint64(decoder.take().size());
        // What is held waits for lengths, never more than the cap (and the pair in hand).
        QVERIFY2(2 * i - told <= TapDecoder::MaxHeldMessages + 2, qPrintable(QString::number(i)));
    }
    // One long burst (the line time of its bytes after a silence) is cut into parts of the cap.
    const QByteArray burst(3 * TapDecoder::MaxMessageBytes + 5, 'z');
    // Two seconds of silence end whatever was held before the burst arrives in one read.
    atUs += 2'000'000;
    decoder.feed(Side::Bridge, burst, atUs);
    decoder.finish(atUs + 5000);
    const auto items = decoder.take();
    // Held items may come out first, so only the last four are checked.
    QCOMPARE(int(items.size()) >= 4, true);
    for (std::size_t i = items.size() - 4; i < items.size(); ++i) {
        QCOMPARE(items[i].fault, Fault::Cut);
        // Three full parts of MaxMessageBytes, then a last part of the 5 bytes left over.
        QCOMPARE(items[i].bytes.size(), i + 1 < items.size() ? TapDecoder::MaxMessageBytes : 5);
    }
}

QTEST_GUILESS_MAIN(TapDecoderTest)
#include "tst_tapdecoder.moc"

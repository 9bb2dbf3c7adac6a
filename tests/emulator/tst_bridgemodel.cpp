/*
 * Checks BridgeModel, the bridge's rules without a serial line. Byte chunks go in with a timestamp
 * through feed and idle gaps through lineIdle, and each call returns the messages recognised, each
 * with a kind, whether it is answered, its reply, garbage, delay and faults. An init of 49 bytes
 * carries the frame length n at offset 24 and the reply length m at 25, and ends in a one-byte
 * sum. Once an init is accepted, the model takes frames of n bytes: n - 1 data bytes plus their
 * sum. Setup picks the reply pattern and injected faults and applies from the next message taken;
 * counts track messages, replies and faults.
 */
#include "BridgeModel.h"

#include <QTest>

#include <cstdint>

// The bridge's rules without a line: what the host's bytes make, and what is answered.
namespace {

using Kind = BridgeModel::MessageKind;
using Fault = BridgeModel::FaultKind;

// One millisecond in the model's clock units: offline for 500 ms from 1000*Ms ends at 1500*Ms, so
// the clock counts microseconds.
constexpr qint64 Ms = 1000;

// Own arithmetic, not the tool's checksum code: a mistake there must not hide here.
std::uint8_t sumOf(const QByteArray& bytes, int first, int last)
{
    // Sum of bytes first..last inclusive, cut to 8 bits: 01 + 02 + 03 gives 06, and 80 + 90 = 110
    // gives 10 (hex).
    int sum = 0;
    for (int i = first; i <= last; ++i)
        sum += std::uint8_t(bytes[i]);
    return std::uint8_t(sum);
}

QByteArray initMessage(int n, int m, bool goodChecksum = true)
{
    // Bytes 0..47 are covered by the sum and byte 48 holds it; bytes 0..2 are fixed, 24 and 25
    // take n and m, and the rest stay zero.
    QByteArray message(49, '\0');
    message[0] = char(0x13);
    message[1] = char(0x06);
    message[2] = char(0xFA);
    message[24] = char(n);
    message[25] = char(m);
    // A bad sum is the good one plus 1, wrapped to 8 bits, so it always differs.
    message[48] = char(sumOf(message, 0, 47) + (goodChecksum ? 0 : 1));
    return message;
}

QByteArray initReply(std::uint8_t status, bool spoiled = false)
{
    QByteArray reply(49, '\0');
    reply[0] = char(0x13);
    reply[1] = char(0x06);
    reply[3] = char(status);
    reply[48] = char(sumOf(reply, 0, 47) + (spoiled ? 1 : 0));
    return reply;
}

QByteArray frame(const QByteArray& data)
{
    // Appends the sum of all data bytes: frame(01 02 03) is 01 02 03 06, the 4-byte frame used
    // with n = 4.
    return data + char(sumOf(data, 0, int(data.size()) - 1));
}

QList<Kind> kindsOf(const QList<BridgeModel::Message>& messages)
{
    QList<Kind> kinds;
    for (const auto& message : messages)
        kinds << message.kind;
    return kinds;
}

// A model past an accepted initialisation for frames of n bytes and replies of m.
BridgeModel exchanging(int n, int m, const BridgeModel::Setup& setup = {})
{
    BridgeModel model;
    model.setSetup(setup);
    model.feed(initMessage(n, m), 0);
    // Drops the init from the counts, so callers see only their own messages counted.
    model.resetCounts();
    return model;
}

} // namespace

// Lets these types be used as QTest data columns.
Q_DECLARE_METATYPE(QList<BridgeModel::MessageKind>)
Q_DECLARE_METATYPE(QList<BridgeModel::FaultKind>)
Q_DECLARE_METATYPE(BridgeModel::Faults)

class TestBridgeModel : public QObject
{
    Q_OBJECT

private slots:
    void badInput_data();
    void badInput();
    void replyData_data();
    void replyData();
    void faults_data();
    void faults();
    void silentForTheNextMessages();
    void offlineForAWhile();
    void changeTakesEffectAtTheNextMessage();
    void setupChangedAsAMessageIsTakenAppliesToItsReply();
};

// Each row: chunks fed one after the other ("|" between chunks, "~" the line going idle).
void TestBridgeModel::badInput_data()
{
    QTest::addColumn<int>("n");  // 0: before any init; else after an accepted init for n and m = 3
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<Kind>>("kinds");
    QTest::addColumn<QList<int>>("replyLengths");  // -1: unanswered
    QTest::addColumn<bool>("exchangeAfter");

    // A chunk equal to "~" makes badInput call lineIdle instead of feeding it.
    const QByteArray idle = "~";
    const QByteArray good = frame(QByteArray::fromHex("010203"));
    // 12 of an init's 49 bytes, then idle: reported as Partial and not answered.
    QTest::newRow("partial init, idle") << 0 << QList<QByteArray>{QByteArray(12, 0x13), idle}
                                        << QList<Kind>{Kind::Partial} << QList<int>{-1} << false;
    QTest::newRow("49 bytes, wrong checksum: rejected")
        << 0 << QList<QByteArray>{initMessage(4, 3, false)} << QList<Kind>{Kind::InitChecksumWrong}
        << QList<int>{49} << false;
    // Before any init, any 49 bytes are judged as an init, so garbage counts as a wrong checksum
    // and is still answered with 49 bytes.
    QTest::newRow("49 garbage bytes: an init with a wrong checksum")
        << 0 << QList<QByteArray>{QByteArray(49, char(0xA5))} << QList<Kind>{Kind::InitChecksumWrong}
        << QList<int>{49} << false;
    QTest::newRow("init in two chunks") << 0
                                        << QList<QByteArray>{initMessage(4, 3).left(20), initMessage(4, 3).mid(20)}
                                        << QList<Kind>{Kind::InitAccepted} << QList<int>{49} << true;
    // The two bytes past the 49 come out as garbage with the idle, unanswered.
    QTest::newRow("init, surplus with it, idle: garbage")
        << 0 << QList<QByteArray>{initMessage(4, 3) + "xy", idle}
        << QList<Kind>{Kind::InitAccepted, Kind::Garbage} << QList<int>{49, -1} << true;
    // The sum of 01 02 03 is 06, not 00, yet the frame is answered with m = 3 bytes.
    QTest::newRow("frame with a wrong checksum: answered")
        << 4 << QList<QByteArray>{QByteArray::fromHex("01020300")} << QList<Kind>{Kind::FrameChecksumWrong}
        << QList<int>{3} << true;
    QTest::newRow("short frame, idle: partial")
        << 4 << QList<QByteArray>{good.left(3), idle} << QList<Kind>{Kind::Partial} << QList<int>{-1} << true;
    // 01 02 03 then 01 02 03 06: the first 4 bytes, 01 02 03 01, make a frame with a wrong sum,
    // and the 3 left over become garbage at the idle.
    QTest::newRow("short frame, then a whole one: out of step")
        << 4 << QList<QByteArray>{good.left(3), good, idle}
        << QList<Kind>{Kind::FrameChecksumWrong, Kind::Garbage} << QList<int>{3, -1} << true;
    // A whole frame is answered; the extra "zz" becomes garbage at the idle.
    QTest::newRow("long frame: answered, the rest garbage")
        << 4 << QList<QByteArray>{good + "zz", idle} << QList<Kind>{Kind::Frame, Kind::Garbage}
        << QList<int>{3, -1} << true;
    QTest::newRow("two frames in one chunk") << 4 << QList<QByteArray>{good + good}
                                             << QList<Kind>{Kind::Frame, Kind::Frame} << QList<int>{3, 3} << true;
    // Frames here are 60 bytes, more than an init's 49, so these bytes cannot make a frame; with
    // the idle they are accepted as a new init.
    QTest::newRow("init again during exchange (frames longer), idle")
        << 60 << QList<QByteArray>{initMessage(5, 2), idle} << QList<Kind>{Kind::InitAccepted}
        << QList<int>{49} << true;
    // During exchange, 49 bytes with a bad sum are not taken as an init: only Partial and
    // unanswered.
    QTest::newRow("49 bytes, bad init checksum, during exchange: partial")
        << 60 << QList<QByteArray>{initMessage(5, 2, false), idle} << QList<Kind>{Kind::Partial} << QList<int>{-1}
        << true;
    // n = 0 at offset 24: the init is accepted and answered, but exchange mode does not start.
    QTest::newRow("no lengths: accepted, no exchange")
        << 0 << QList<QByteArray>{initMessage(0, 3)} << QList<Kind>{Kind::InitAccepted} << QList<int>{49}
        << false;
}

void TestBridgeModel::badInput()
{
    QFETCH(int, n);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<Kind>, kinds);
    QFETCH(QList<int>, replyLengths);
    QFETCH(bool, exchangeAfter);

    // n = 0 gives a fresh model before any init; otherwise one already exchanging with m = 3.
    BridgeModel model = n > 0 ? exchanging(n, 3) : BridgeModel();
    QList<BridgeModel::Message> messages;
    qint64 now = 0;
    for (const QByteArray& chunk : chunks) {
        // Each chunk or idle comes 10 ms after the last.
        now += 10 * Ms;
        messages += chunk == "~" ? model.lineIdle(now) : model.feed(chunk, now);
    }
    QCOMPARE(kindsOf(messages), kinds);
    for (int i = 0; i < messages.size(); ++i) {
        // -1 stands for unanswered, so a reply length is compared only for answered messages.
        QCOMPARE(messages[i].answered ? int(messages[i].reply.size()) : -1, replyLengths[i]);
        QVERIFY(!messages[i].note().isEmpty());
    }
    QCOMPARE(model.exchangeMode(), exchangeAfter);
    // Everything fed has been reported; nothing is left half-taken.
    QVERIFY(!model.hasPending());
    // The init made by exchanging was dropped from the counts, so they equal the messages seen
    // here.
    QCOMPARE(model.counts().messages, qint64(messages.size()));
}

void TestBridgeModel::replyData_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<QByteArray>("secondReply");

    using M = BridgeModel::ReplyMode;
    // Counting: byte i of reply k is k + i, so 00 01 02, then 01 02 03.
    QTest::newRow("counting") << int(M::Counting) << QByteArray() << 4 << 3 << QByteArray::fromHex("000102")
                              << QByteArray::fromHex("010203");
    // m = 255 makes the replies too long to list, so empty expected columns send replyData to the
    // formula check.
    QTest::newRow("counting wraps past FF") << int(M::Counting) << QByteArray() << 2 << 255 << QByteArray()
                                            << QByteArray();
    // Typed data longer than m is cut to its first m bytes.
    QTest::newRow("typed, longer than the reply: cut")
        << int(M::Typed) << QByteArray::fromHex("A1A2A3A4A5") << 4 << 3 << QByteArray::fromHex("A1A2A3")
        << QByteArray::fromHex("A1A2A3");
    QTest::newRow("typed, shorter: filled with 00") << int(M::Typed) << QByteArray::fromHex("A1") << 4 << 3
                                                    << QByteArray::fromHex("A10000") << QByteArray::fromHex("A10000");
    // Loopback answers with the frame's data bytes 11 22 33, without its sum byte.
    QTest::newRow("loopback, equal: data bytes, no checksum")
        << int(M::Loopback) << QByteArray() << 4 << 3 << QByteArray::fromHex("112233")
        << QByteArray::fromHex("445566");
    QTest::newRow("loopback, reply longer: filled with 00")
        << int(M::Loopback) << QByteArray() << 4 << 5 << QByteArray::fromHex("1122330000")
        << QByteArray::fromHex("4455660000");
    QTest::newRow("loopback, reply shorter: cut") << int(M::Loopback) << QByteArray() << 4 << 2
                                                  << QByteArray::fromHex("1122") << QByteArray::fromHex("4455");
}

void TestBridgeModel::replyData()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, typed);
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(QByteArray, firstReply);
    QFETCH(QByteArray, secondReply);

    BridgeModel::Setup setup;
    setup.mode = BridgeModel::ReplyMode(mode);
    setup.typedData = typed;
    BridgeModel model = exchanging(n, m, setup);
    // The first n - 1 bytes of 11 22 33 as data: n = 2 gives data 11 and frame 11 11.
    const QByteArray first = frame(QByteArray::fromHex("112233").left(n - 1));
    const QByteArray second = frame(QByteArray::fromHex("445566").left(n - 1));
    // Both frames in one chunk yield two replies from a single feed.
    const auto replies = model.feed(first + second, 0);
    QCOMPARE(replies.size(), 2);
    if (firstReply.isEmpty()) {  // the long counting row: byte i of reply k is (k + i) mod 256
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < m; ++i)
                QCOMPARE(std::uint8_t(replies[k].reply[i]), std::uint8_t((k + i) % 256));
        return;
    }
    QCOMPARE(replies[0].reply.toHex(' '), firstReply.toHex(' '));
    QCOMPARE(replies[1].reply.toHex(' '), secondReply.toHex(' '));
}

void TestBridgeModel::faults_data()
{
    QTest::addColumn<BridgeModel::Faults>("faults");
    QTest::addColumn<bool>("initMessage");  // the message is an init (else a frame, n = 4, m = 3)
    QTest::addColumn<QByteArray>("reply");  // empty: unanswered
    QTest::addColumn<int>("garbage");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QList<Fault>>("counted");

    // Builds a Faults value from a default one, changed by the given lambda.
    auto with = [](auto change) {
        BridgeModel::Faults faults;
        change(faults);
        return faults;
    };
    const QByteArray counting = QByteArray::fromHex("000102");
    QTest::newRow("none") << BridgeModel::Faults() << false << counting << 0 << 0 << QList<Fault>{};
    // rejectInit answers the init with initReply(0x55); the next row shows frames are untouched.
    QTest::newRow("reject") << with([](auto& f) { f.rejectInit = true; }) << true << initReply(0x55) << 0 << 0
                            << QList<Fault>{Fault::Reject};
    QTest::newRow("reject leaves frames alone") << with([](auto& f) { f.rejectInit = true; }) << false << counting
                                                << 0 << 0 << QList<Fault>{};
    // The expected reply is initReply(0xAA) with its sum one too high.
    QTest::newRow("spoil checksum") << with([](auto& f) { f.spoilChecksum = true; }) << true
                                    << initReply(0xAA, true) << 0 << 0 << QList<Fault>{Fault::SpoilChecksum};
    QTest::newRow("spoil checksum: frames carry none") << with([](auto& f) { f.spoilChecksum = true; }) << false
                                                       << counting << 0 << 0 << QList<Fault>{};
    QTest::newRow("silent") << with([](auto& f) { f.silent = true; }) << false << QByteArray() << 0 << 0
                            << QList<Fault>{Fault::Silent};
    QTest::newRow("delay") << with([](auto& f) { f.delayMs = 40; }) << false << counting << 0 << 40
                           << QList<Fault>{Fault::Delay};
    // shortBy = 2 cuts the 3-byte counting reply to one byte.
    QTest::newRow("short") << with([](auto& f) { f.shortBy = 2; }) << false << counting.left(1) << 0 << 0
                           << QList<Fault>{Fault::Short};
    // Shortening by more than the 49-byte reply leaves it empty, yet it still counts as answered.
    QTest::newRow("short by more than the reply") << with([](auto& f) { f.shortBy = 60; }) << true << QByteArray()
                                                  << 0 << 0 << QList<Fault>{Fault::Short};
    QTest::newRow("surplus") << with([](auto& f) { f.surplusBytes = 2; }) << false
                             << counting + QByteArray::fromHex("EEEE") << 0 << 0 << QList<Fault>{Fault::Surplus};
    // Garbage bytes travel in message.garbage, apart from the reply, which stays intact.
    QTest::newRow("garbage") << with([](auto& f) { f.garbageBytes = 5; }) << false << counting << 5 << 0
                             << QList<Fault>{Fault::Garbage};
    // 00 01 02 shortened by 1 gives 00 01, one surplus EE follows, with a 3 ms delay; the faults
    // are listed in that order.
    QTest::newRow("several at once") << with([](auto& f) {
        f.shortBy = 1;
        f.surplusBytes = 1;
        f.delayMs = 3;
    }) << false << QByteArray::fromHex("0001EE")
                                     << 0 << 3 << QList<Fault>{Fault::Short, Fault::Surplus, Fault::Delay};
}

void TestBridgeModel::faults()
{
    QFETCH(BridgeModel::Faults, faults);
    QFETCH(bool, initMessage);
    QFETCH(QByteArray, reply);
    QFETCH(int, garbage);
    QFETCH(int, delayMs);
    QFETCH(QList<Fault>, counted);

    BridgeModel::Setup setup;
    setup.faults = faults;
    BridgeModel model;
    // Frame rows reach exchange mode under the default setup, so the faults do not touch the init.
    if (!initMessage)
        model = exchanging(4, 3);
    model.setSetup(setup);
    const auto messages = model.feed(initMessage ? ::initMessage(4, 3) : frame(QByteArray::fromHex("010203")), 0);
    QCOMPARE(messages.size(), 1);
    const BridgeModel::Message& message = messages[0];
    // Only silent leaves the message unanswered; every other fault still answers.
    const bool answered = !faults.silent;
    QCOMPARE(message.answered, answered);
    QCOMPARE(message.reply.toHex(' '), reply.toHex(' '));
    QCOMPARE(message.garbage.size(), garbage);
    QCOMPARE(message.delayMs, delayMs);
    QCOMPARE(message.faults, counted);
    // Each fault counter must equal how often that kind appears in the message's list.
    for (int kind = 0; kind < BridgeModel::FaultKindCount; ++kind)
        QCOMPARE(model.counts().faults[kind], qint64(counted.count(Fault(kind))));
    // Counted only once it went out (the line's business), never when made.
    QCOMPARE(model.counts().replies, 0);
}

void TestBridgeModel::silentForTheNextMessages()
{
    BridgeModel::Setup setup;
    // silentNext = 2: the next two messages go unanswered and the counter runs down to 0.
    setup.faults.silentNext = 2;
    BridgeModel model;
    model.setSetup(setup);
    QList<bool> answered;
    // Identical inits at 0, 1 and 2 ms.
    for (int i = 0; i < 3; ++i)
        answered << model.feed(initMessage(4, 3), i * Ms).value(0).answered;
    QCOMPARE(answered, (QList<bool>{false, false, true}));
    // Unheard messages are not acted on: the third one let the host in.
    QVERIFY(model.exchangeMode());
    QCOMPARE(model.counts().faults[int(Fault::Silent)], 2);
    QCOMPARE(model.setup().faults.silentNext, 0);
}

void TestBridgeModel::offlineForAWhile()
{
    BridgeModel model = exchanging(4, 3);
    BridgeModel::Setup setup;
    setup.faults.offlineMs = 500;
    model.setSetup(setup);
    const QByteArray good = frame(QByteArray::fromHex("010203"));
    QVERIFY(model.feed(good, 0).value(0).answered);
    // Arms the offline period; it stays pending until the next message starts it.
    model.goOffline();
    QVERIFY(model.offlinePending());
    // From the next message: 1000 ms, 1499 ms away; 1500 ms back.
    QList<bool> answered;
    for (const qint64 at : {1000 * Ms, 1499 * Ms, 1500 * Ms, 1600 * Ms})
        answered << model.feed(good, at).value(0).answered;
    QCOMPARE(answered, (QList<bool>{false, false, true, true}));
    // Only the two messages in the offline period count as Offline faults.
    QCOMPARE(model.counts().faults[int(Fault::Offline)], 2);
    QVERIFY(!model.offlinePending());
    // The counting pattern went on only for the frames heard: 0, then 1 and 2.
    QCOMPARE(model.feed(good, 1700 * Ms).value(0).reply.left(1).toHex(), QByteArray("03"));
}

void TestBridgeModel::changeTakesEffectAtTheNextMessage()
{
    BridgeModel model = exchanging(4, 3);
    const QByteArray good = frame(QByteArray::fromHex("010203"));
    // One whole frame plus the first 2 bytes of the next, before the setup changes.
    const auto before = model.feed(good + good.left(2), 0);
    BridgeModel::Setup setup;
    setup.mode = BridgeModel::ReplyMode::Typed;
    setup.typedData = QByteArray::fromHex("CAFE");
    setup.faults.surplusBytes = 1;
    model.setSetup(setup);
    // The frame begun before the change is taken after it, so it gets the new setup.
    const auto after = model.feed(good.mid(2), Ms);
    QCOMPARE(before.value(0).reply.toHex(), QByteArray("000102"));
    // Typed CA FE filled with 00 to m = 3, then one surplus EE: cafe00ee.
    QCOMPARE(after.value(0).reply.toHex(), QByteArray("cafe00ee"));
}

void TestBridgeModel::setupChangedAsAMessageIsTakenAppliesToItsReply()
{
    BridgeModel model = exchanging(4, 3);
    QList<BridgeModel::MessageKind> told;
    // Called as each message is taken, before its reply is made, so a setup set here applies to
    // that message's reply.
    model.setTakenHook([&](BridgeModel::MessageKind kind, const QByteArray& received) {
        told << kind;
        QCOMPARE(received.size(), 4);
        // Only the second frame's reply gets two surplus bytes.
        BridgeModel::Setup setup;
        // Only the second message, the spoiled frame, gets two surplus bytes; the third is back to
        // none.
        setup.faults.surplusBytes = told.size() == 2 ? 2 : 0;
        model.setSetup(setup);
    });
    const QByteArray good = frame(QByteArray::fromHex("010203"));
    QByteArray spoiled = good;
    // Raises the sum byte by one, giving a wrong checksum.
    spoiled[3] = char(spoiled[3] + 1);
    const auto replies = model.feed(good + spoiled + good, 0);
    QCOMPARE(told, (QList{BridgeModel::MessageKind::Frame, BridgeModel::MessageKind::FrameChecksumWrong,
                          BridgeModel::MessageKind::Frame}));
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies[0].reply.toHex(), QByteArray("000102"));
    // Counting goes on through the frame with the wrong sum: 01 02 03 plus EE EE, then 02 03 04.
    QCOMPARE(replies[1].reply.toHex(), QByteArray("010203eeee"));
    QCOMPARE(replies[2].reply.toHex(), QByteArray("020304"));
}

// The model needs no widgets, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestBridgeModel)
#include "tst_bridgemodel.moc"

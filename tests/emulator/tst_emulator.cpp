/*
 * Runs the emulator on a pseudo-terminal and talks to it through MSComm on port 1, playing the
 * host. Each test drives init messages and checksummed frames through ReplyTransaction, then
 * checks the outcomes, the reply bytes, the emulator's status counters, its wire events, its
 * statistics and its log file. init() builds a fresh emulator and an open port for every test.
 * cleanup() destroys the port before the emulator. Faults and reply modes are set with setSetup
 * between messages, and each change is seen from the next message on.
 */
#include "BridgeEmulator.h"
#include "LinkStatistics.h"
#include "MSComm.h"
#include "PortMap.h"
#include "ReplyTransaction.h"
#include "RunTransaction.h"
#include "SharedLinkStatistics.h"
#include "WireEvent.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>

// The emulator on a pseudo-terminal, the tool's own serial side (MSComm and
// its reply transactions) on the other end, as a host's firmware would be.
namespace {

using Outcome = ReplyTransaction::Outcome;
using Purpose = WireEvent::Purpose;

// Own arithmetic, not the tool's checksum code.
std::uint8_t sumOf(const QByteArray& bytes, int first, int last)
{
    // Sums bytes first to last, both ends included, in an int and truncates to 8 bits, so the
    // result is the sum modulo 256: bytes 0x80 and 0x90 give 0x110, returned as 0x10.
    int sum = 0;
    for (int i = first; i <= last; ++i)
        sum += std::uint8_t(bytes[i]);
    return std::uint8_t(sum);
}

// A 49-byte message: three fixed leading bytes, n at index 24 and m at index 25, and at index 48
// the sum of bytes 0..47. The tests pass the frame length (N = 6) and the reply length (M = 5) as
// n and m, and a value above 255 would wrap in the char conversion.
QByteArray initMessage(int n, int m)
{
    QByteArray message(49, '\0');
    message[0] = char(0x13);
    message[1] = char(0x06);
    message[2] = char(0xFA);
    message[24] = char(n);
    message[25] = char(m);
    message[48] = char(sumOf(message, 0, 47));
    return message;
}

// The reply the host expects to an init: status at index 3 and the sum of bytes 0..47 at index 48.
// spoiled adds one to that sum, so the checksum is off by exactly one (0xFF wraps to 0x00 in the
// char conversion).
QByteArray initReply(std::uint8_t status, bool spoiled = false)
{
    QByteArray reply(49, '\0');
    reply[0] = char(0x13);
    reply[1] = char(0x06);
    reply[3] = char(status);
    reply[48] = char(sumOf(reply, 0, 47) + (spoiled ? 1 : 0));
    return reply;
}

// Appends the 8-bit sum of every data byte. Five bytes of 0x01 give checksum 0x05 and a 6-byte
// frame, which is N. Empty data gives last = -1, so the loop does not run and the checksum is 0.
QByteArray frameOf(const QByteArray& data)
{
    return data + char(sumOf(data, 0, int(data.size()) - 1));
}

// Bytes k, k+1, … modulo 256. counting(1, 5) is 01 02 03 04 05, and counting(254, 3) is FE FF 00.
// The tests expect counting(k, M) as the reply to the k-th frame, counted from 0, in the default
// mode.
QByteArray counting(int k, int m)
{
    QByteArray reply(m, '\0');
    for (int i = 0; i < m; ++i)
        reply[i] = char((k + i) % 256);
    return reply;
}

// N is the frame length including its checksum byte, and M is the reply length the init message
// asks for. initialise() writes both into bytes 24 and 25.
constexpr int N = 6;
constexpr int M = 5;

} // namespace

// Lets Faults be stored in a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(BridgeModel::Faults)

class TestEmulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultFlow();
    void faultsAsTheHostSeesThem_data();
    void faultsAsTheHostSeesThem();
    void changeMidRunTakesEffectAtTheNextMessage();
    void loopbackIsExact();
    void badInputIsNamed();
    void logFileInTheMonitorsFormat();
    void deviceThatCannotOpen();
    void replyDroppedWithTheLineIsNotCounted();

private:
    // Each call builds a new transaction on the shared m_comm and runs it to its end.
    // Surplus::Keep leaves any bytes after the reply in the port's input buffer, which the surplus
    // and garbage rows read back.
    ReplyTransaction::Result send(const QByteArray& bytes, int replyLength, Purpose purpose, qint64 sequence = 0)
    {
        ReplyTransaction transaction(*m_comm);
        return runTransaction(transaction, {bytes, replyLength, purpose, sequence, ReplyTransaction::Surplus::Keep});
    }
    // Sends the init with sequence 1. It succeeds only when the outcome is Ready and the whole
    // 49-byte reply, checksum included, equals initReply(0xAA).
    bool initialise(int n = N, int m = M)
    {
        const ReplyTransaction::Result result = send(initMessage(n, m), 49, Purpose::InitMessage, 1);
        return result.outcome == Outcome::Ready && result.reply == initReply(0xAA);
    }

    // Declared before m_comm, but cleanup() resets both explicitly, port first.
    std::unique_ptr<BridgeEmulator> m_emulator;
    std::unique_ptr<MSComm> m_comm;
};

// If the pseudo-terminal cannot be opened, QVERIFY2 ends the test with the emulator's error text.
// Otherwise port 1 of the map is pointed at the emulator's device path before MSComm opens it.
void TestEmulator::init()
{
    m_emulator = std::make_unique<BridgeEmulator>();
    QVERIFY2(m_emulator->openPseudoTerminal(), qPrintable(m_emulator->errorString()));
    PortMap map;
    map.setDevice(1, m_emulator->devicePath());
    m_comm = std::make_unique<MSComm>(map);
    QVERIFY(m_comm->SetPortOpen(true));
}

// Closes the host's port before the emulator's pseudo-terminal goes away.
void TestEmulator::cleanup()
{
    m_comm.reset();
    m_emulator.reset();
}

// Three frames whose data bytes are all k. Each reply must be counting(k, M), so the pattern moves
// on by one per frame: 00…04, 01…05, 02…06.
void TestEmulator::defaultFlow()
{
    QSignalSpy events(m_emulator.get(), &BridgeEmulator::wireEvent);
    QVERIFY(initialise());
    for (int k = 0; k < 3; ++k) {
        const ReplyTransaction::Result result
            = send(frameOf(QByteArray(N - 1, char(k))), M, Purpose::ExchangeFrame, k + 1);
        QCOMPARE(result.outcome, Outcome::Ready);
        QCOMPARE(result.reply.toHex(' '), counting(k, M).toHex(' '));
    }

    // QTRY because the emulator's counters can lag the host's receipt of the reply. Four replies
    // are the init's plus three frames'.
    QTRY_COMPARE(m_emulator->status().counts.replies, 4);
    const BridgeEmulator::Status status = m_emulator->status();
    QCOMPARE(status.counts.inits, 1);
    QCOMPARE(status.counts.frames, 3);
    QCOMPARE(status.counts.messages, 4);
    QVERIFY(status.exchange);
    QCOMPARE(status.lastInit, initMessage(N, M));
    QCOMPARE(status.lastInitKind, BridgeModel::MessageKind::InitAccepted);
    // lastFrame holds the frame with k = 2, and frameBefore the one with k = 1.
    QCOMPARE(status.lastFrame, frameOf(QByteArray(N - 1, char(2))));
    QCOMPARE(status.frameBefore, frameOf(QByteArray(N - 1, char(1))));

    // As the host sees the line: its message Written, the emulator's answer a Reply.
    QTRY_COMPARE(events.size(), 9);
    // Nine events: one PortOpened, then a Written and a Reply for each of the four messages, 1 + 4
    // × 2.
    QList<std::pair<WireEvent::Kind, Purpose>> seen;
    for (const auto& arguments : events) {
        const auto event = arguments.at(0).value<WireEvent>();
        seen.append({event.kind, event.purpose});
        if (event.kind == WireEvent::Kind::Reply)
            QVERIFY(event.responseUs >= 0);
    }
    using K = WireEvent::Kind;
    QCOMPARE(seen.first(), std::make_pair(K::PortOpened, Purpose::None));
    QCOMPARE(seen.mid(1, 2), (QList<std::pair<K, Purpose>>{{K::Written, Purpose::InitMessage}, {K::Reply, Purpose::InitMessage}}));
    // The last event is the third frame's reply.
    QCOMPARE(seen.last(), std::make_pair(K::Reply, Purpose::ExchangeFrame));

    // answered counts the three frames. The init is counted apart, in initsSent and initsAccepted.
    const LinkStatistics::Snapshot figures = m_emulator->statistics()->snapshot();
    QCOMPARE(figures.initsSent, 1);
    QCOMPARE(figures.initsAccepted, 1);
    QCOMPARE(figures.answered, 3);
}

// Each row sets one fault and says what the host should see for its first message and, unless
// second is -1, for the same message sent again.
void TestEmulator::faultsAsTheHostSeesThem_data()
{
    QTest::addColumn<BridgeModel::Faults>("faults");
    QTest::addColumn<bool>("offline");       // goOffline() before the first message
    QTest::addColumn<bool>("initMessage");   // else a frame after an accepted init
    QTest::addColumn<int>("outcome");        // of the first message
    QTest::addColumn<QByteArray>("reply");   // its reply (Ready) or the part that came (TimedOut)
    QTest::addColumn<int>("thenWaiting");    // bytes that wait after it
    QTest::addColumn<int>("atLeastMs");      // it took at least this long
    QTest::addColumn<int>("second");         // outcome of the same message again; -1: not tried

    // Builds a default Faults and lets the lambda change one field of it.
    auto with = [](auto change) {
        BridgeModel::Faults faults;
        change(faults);
        return faults;
    };
    const int ready = int(Outcome::Ready);
    const int timedOut = int(Outcome::TimedOut);
    // A rejected init is still a full reply, so both sends are Ready.
    QTest::newRow("reject") << with([](auto& f) { f.rejectInit = true; }) << false << true << ready
                            << initReply(0x55) << 0 << 0 << ready;
    QTest::newRow("spoiled checksum") << with([](auto& f) { f.spoilChecksum = true; }) << false << true << ready
                                      << initReply(0xAA, true) << 0 << 0 << -1;
    // silent stays in force, so the second send also times out. silentNext = 1 silences one
    // message only, so the second send is Ready.
    QTest::newRow("silent") << with([](auto& f) { f.silent = true; }) << false << false << timedOut << QByteArray()
                            << 0 << 0 << timedOut;
    QTest::newRow("silent for the next message") << with([](auto& f) { f.silentNext = 1; }) << false << false
                                                 << timedOut << QByteArray() << 0 << 0 << ready;
    // atLeastMs of 300 is checked against the host's clock, which starts before the message is
    // written.
    QTest::newRow("delay") << with([](auto& f) { f.delayMs = 300; }) << false << false << ready << counting(0, M)
                           << 0 << 300 << ready;
    // Two bytes short: the transaction times out with partialBytes equal to M - 2 = 3.
    QTest::newRow("short") << with([](auto& f) { f.shortBy = 2; }) << false << false << timedOut
                           << counting(0, M).left(M - 2) << 0 << 0 << timedOut;
    QTest::newRow("surplus") << with([](auto& f) { f.surplusBytes = 2; }) << false << false << ready
                             << counting(0, M) << 2 << 0 << -1;
    // The empty reply column means the reply bytes are not compared. Three bytes remain in the
    // input buffer afterwards.
    QTest::newRow("garbage before the reply") << with([](auto& f) { f.garbageBytes = 3; }) << false << false
                                              << ready << QByteArray() << 3 << 0 << -1;
    // offline is applied through goOffline() after setSetup. The second send must be answered once
    // the line is back.
    QTest::newRow("offline 300 ms, then back") << with([](auto& f) { f.offlineMs = 300; }) << true << false
                                               << timedOut << QByteArray() << 0 << 0 << ready;
}

// Frame rows first get an accepted init; init rows send the init itself as the first message.
// setSetup replaces the whole setup, so only the row's fault is in force.
void TestEmulator::faultsAsTheHostSeesThem()
{
    QFETCH(BridgeModel::Faults, faults);
    QFETCH(bool, offline);
    QFETCH(bool, initMessage);
    QFETCH(int, outcome);
    QFETCH(QByteArray, reply);
    QFETCH(int, thenWaiting);
    QFETCH(int, atLeastMs);
    QFETCH(int, second);

    if (!initMessage)
        QVERIFY(initialise());
    BridgeModel::Setup setup;
    setup.faults = faults;
    m_emulator->setSetup(setup);
    if (offline)
        m_emulator->goOffline();

    // The :: prefix is needed because the fetched bool initMessage hides the helper function of
    // the same name.
    const QByteArray message = initMessage ? ::initMessage(N, M) : frameOf(QByteArray(N - 1, char(0x42)));
    const int replyLength = initMessage ? 49 : M;
    const Purpose purpose = initMessage ? Purpose::InitMessage : Purpose::ExchangeFrame;
    QElapsedTimer clock;
    clock.start();
    const ReplyTransaction::Result first = send(message, replyLength, purpose, 1);
    QCOMPARE(int(first.outcome), outcome);
    // Time is checked only for Ready outcomes. For a timeout, partialBytes must equal the length
    // of the row's reply column (0 for silent and offline, 3 for short).
    if (outcome == int(Outcome::Ready)) {
        QVERIFY(clock.elapsed() >= atLeastMs);
        if (!reply.isEmpty())
            QCOMPARE(first.reply.toHex(' '), reply.toHex(' '));
    } else {
        QCOMPARE(first.partialBytes, int(reply.size()));
    }
    if (thenWaiting > 0) {
        // Garbage first: the host takes noise as the start of its reply, and the rest follows.
        QTRY_COMPARE(m_comm->InBufferCount(), thenWaiting);
        // With 3 garbage bytes before a 5-byte reply, the host takes 3 garbage bytes plus reply
        // bytes 00 01 as its 5 bytes. That leaves the last 3 of counting(0, 5), 02 03 04, waiting.
        // With surplus, the two waiting bytes must be 0xEE.
        if (faults.garbageBytes > 0)
            QCOMPARE(m_comm->Input()->toHex(' '), counting(0, M).right(thenWaiting).toHex(' '));
        else
            QCOMPARE(m_comm->Input()->toHex(' '), QByteArray(thenWaiting, char(0xEE)).toHex(' '));
    }
    // Counted where it was applied.
    const auto faultsCounted = [this] {
        // Sums the counters of every fault kind; each row must leave at least one counted.
        const auto counts = m_emulator->status().counts.faults;
        return std::accumulate(counts.begin(), counts.end(), qint64(0));
    };
    QTRY_VERIFY(faultsCounted() >= 1);
    // A reply that went out is counted, also one that left late from the timer.
    if (outcome == int(Outcome::Ready))
        QTRY_COMPARE(m_emulator->status().counts.replies, initMessage ? 1 : 2);
    // Sends the same message again with sequence 2 and compares only its outcome.
    if (second >= 0)
        QCOMPARE(int(send(message, replyLength, purpose, 2).outcome), second);
}

void TestEmulator::changeMidRunTakesEffectAtTheNextMessage()
{
    QVERIFY(initialise());
    const QByteArray frame = frameOf(QByteArray::fromHex("0102030405"));
    // The first frame after the init gets counting(0, M).
    QCOMPARE(send(frame, M, Purpose::ExchangeFrame, 1).reply, counting(0, M));

    BridgeModel::Setup setup;
    // Typed mode answers with typedData for as long as that mode is set.
    setup.mode = BridgeModel::ReplyMode::Typed;
    setup.typedData = QByteArray::fromHex("A0A1A2A3A4");
    m_emulator->setSetup(setup);
    QCOMPARE(send(frame, M, Purpose::ExchangeFrame, 2).reply.toHex(' '), setup.typedData.toHex(' '));

    // The fault is added while Typed stays set, so 4 of the 5 typed bytes arrive and the host
    // times out.
    setup.faults.shortBy = 1;
    m_emulator->setSetup(setup);
    const ReplyTransaction::Result cut = send(frame, M, Purpose::ExchangeFrame, 3);
    QCOMPARE(cut.outcome, Outcome::TimedOut);
    QCOMPARE(cut.partialBytes, M - 1);

    // The setup goes back to defaults with Counting mode, so only the frame count decides the
    // reply: the fourth frame gives counting(3, M) = 03 04 05 06 07.
    setup.faults = {};
    setup.mode = BridgeModel::ReplyMode::Counting;
    m_emulator->setSetup(setup);
    // The pattern went on counting under the other modes: this is the fourth frame.
    QCOMPARE(send(frame, M, Purpose::ExchangeFrame, 4).reply, counting(3, M));
    // Only the one short reply was counted under FaultKind::Short.
    QCOMPARE(m_emulator->status().counts.faults[int(BridgeModel::FaultKind::Short)], 1);
}

void TestEmulator::loopbackIsExact()
{
    // Data length Length - 1 = 59, plus the checksum, makes a 60-byte frame, with a 60-byte reply
    // to match.
    constexpr int Length = 60;  // frames longer than an init message, replies of the same length
    QVERIFY(initialise(Length, Length));
    BridgeModel::Setup setup;
    setup.mode = BridgeModel::ReplyMode::Loopback;
    m_emulator->setSetup(setup);
    // A fixed seed makes the 20 frames the same on every run.
    std::mt19937 random(26);
    for (int k = 0; k < 20; ++k) {
        QByteArray data(Length - 1, '\0');
        for (char& byte : data)
            byte = char(random());
        const ReplyTransaction::Result result = send(frameOf(data), Length, Purpose::ExchangeFrame, k + 1);
        QCOMPARE(result.outcome, Outcome::Ready);
        // Data bytes back in place; the checksum byte is not process data, its place is 00.
        QCOMPARE(result.reply.toHex(' '), (data + '\0').toHex(' '));
    }
}

// Writes 12 bytes straight to the port, with no transaction: fewer than either a frame or an init.
void TestEmulator::badInputIsNamed()
{
    QSignalSpy events(m_emulator.get(), &BridgeEmulator::wireEvent);
    QVERIFY(m_comm->Output(QByteArray(12, char(0x13))));
    // The bytes count as one message, but nothing is answered, so the host's input buffer stays
    // empty.
    QTRY_COMPARE(m_emulator->status().counts.messages, 1);
    QCOMPARE(m_comm->InBufferCount(), 0);
    // The emulator's news comes in its own time: the port's opening may come first.
    const auto lastEvent = [&] { return events.isEmpty() ? WireEvent() : events.last().at(0).value<WireEvent>(); };
    QTRY_COMPARE(lastEvent().kind, WireEvent::Kind::Written);
    const WireEvent event = lastEvent();
    QCOMPARE(event.purpose, Purpose::None);
    QCOMPARE(event.bytes.size(), 12);
    // The note must carry the emulator's fixed text for an incomplete message.
    QVERIFY2(event.note.contains(QStringLiteral("残缺")), qPrintable(event.note));
}

void TestEmulator::logFileInTheMonitorsFormat()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("emulator.csv"));
    // The log starts before initialise(), so the init and its reply are in it.
    QVERIFY(m_emulator->startLog(path));
    QVERIFY(initialise());
    QCOMPARE(send(frameOf(QByteArray(N - 1, '\1')), M, Purpose::ExchangeFrame, 1).outcome, Outcome::Ready);
    // stopLog() is expected to return an empty string when stopping succeeded.
    QCOMPARE(m_emulator->stopLog(), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The first line is the CSV header; each of the four direction/kind pairs must appear on some
    // row.
    QVERIFY(lines.first().startsWith("time,elapsed_us,direction,kind"));
    const QByteArray all = lines.join('\n');
    for (const char* kind : {",TX,init,", ",RX,init-reply,", ",TX,frame,", ",RX,reply,"})
        QVERIFY2(all.contains(kind), kind);
}

// Uses its own emulator, not the fixture's. Opening a path that does not exist must fail, name the
// given port label in errorString, and leave the emulator closed.
void TestEmulator::deviceThatCannotOpen()
{
    BridgeEmulator emulator;
    QVERIFY(!emulator.open(QStringLiteral("/nonexistent/tty"), QStringLiteral("端口 2（/nonexistent/tty）"), 115200));
    QVERIFY2(emulator.errorString().startsWith(QStringLiteral("无法打开端口 2")), qPrintable(emulator.errorString()));
    QVERIFY(!emulator.isOpen());
}

// A frame's reply is delayed by 300 ms and the emulator is closed before it leaves. After 400 ms
// the delay timer has run out, but no reply went out.
void TestEmulator::replyDroppedWithTheLineIsNotCounted()
{
    QSignalSpy events(m_emulator.get(), &BridgeEmulator::wireEvent);
    const auto isReply = [](const QList<QVariant>& arguments) {
        return arguments.at(0).value<WireEvent>().kind == WireEvent::Kind::Reply;
    };
    QVERIFY(initialise());
    // The host can have the reply before the emulator's news of it is in: wait
    // for the news itself, or it would pass for the frame's reply below.
    QTRY_VERIFY(std::any_of(events.cbegin(), events.cend(), isReply));
    QTRY_COMPARE(m_emulator->status().counts.replies, 1);
    BridgeModel::Setup setup;
    setup.faults.delayMs = 300;
    m_emulator->setSetup(setup);
    events.clear();
    // Written raw with Output, so the host does not wait for the reply.
    QVERIFY(m_comm->Output(frameOf(QByteArray(N - 1, '\1'))));
    // Waits until the emulator has taken the frame in, so the close comes while the delayed reply
    // is pending.
    QTRY_COMPARE(m_emulator->status().counts.frames, 1);
    m_emulator->close();
    QTest::qWait(400);
    const BridgeEmulator::Status status = m_emulator->status();
    // Only the init's reply is counted, and no Reply event or answered count came from the dropped
    // one.
    QCOMPARE(status.counts.replies, 1);
    QCOMPARE(status.counts.faults[int(BridgeModel::FaultKind::Delay)], 1);  // it was applied all the same
    QVERIFY(std::none_of(events.cbegin(), events.cend(), isReply));
    QCOMPARE(m_emulator->statistics()->snapshot().answered, 0);
}

QTEST_GUILESS_MAIN(TestEmulator)
#include "tst_emulator.moc"

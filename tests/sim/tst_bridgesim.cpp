#include "BridgeSimulator.h"
#include "Version.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int InitLength = 49;
constexpr int ArrivalLimitMs = 5000; // generous: only ever reached when something is broken

std::uint8_t sumOf(const QByteArray& bytes, int first, int last)
{
    int sum = 0;
    for (int i = first; i <= last; ++i)
        sum += static_cast<std::uint8_t>(bytes[i]);
    return std::uint8_t(sum);
}

QByteArray initMessage(
    std::uint8_t station, std::uint8_t inLength, std::uint8_t outLength, bool goodChecksum = true)
{
    QByteArray message(InitLength, '\0');
    message[0] = char(station);
    message[1] = char(0x06);
    message[2] = char(0xFA);
    message[3] = char(0x06);
    message[4] = char(0x1F);
    message[5] = char(0x2F);
    message[24] = char(inLength);
    message[25] = char(outLength);
    message[48] = char(sumOf(message, 0, 47) + (goodChecksum ? 0 : 1));
    return message;
}

QByteArray sendFrame(int length, std::uint8_t seed)
{
    QByteArray frame(length, '\0');
    for (int i = 0; i < length - 1; ++i)
        frame[i] = char(seed + i * 7);
    frame[length - 1] = char(sumOf(frame, 0, length - 2));
    return frame;
}

// What the bridge answers to the k-th frame after an acceptance.
QByteArray processData(int k, int length)
{
    QByteArray reply(length, '\0');
    for (int i = 0; i < length; ++i)
        reply[i] = char((k + i) % 256);
    return reply;
}

QByteArray initReplyFor(const QByteArray& message, std::uint8_t status)
{
    QByteArray reply(InitLength, '\0');
    reply[0] = message[0];
    reply[1] = message[1];
    reply[3] = char(status);
    reply[48] = char(sumOf(reply, 0, 47));
    return reply;
}

// The tool's end of the line, driven with plain POSIX calls so that the simulator is tested on its
// own, without the tool's serial layer in between.
class ToolEnd : public QObject
{
    Q_OBJECT

public:
    explicit ToolEnd(const QString& path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ToolEnd::readAvailable);
        m_clock.start();
    }
    ~ToolEnd() override
    {
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isOpen() const { return m_fd >= 0; }
    bool hungUp() const { return m_hungUp; }
    QByteArray received() const { return m_received; }
    void clear() { m_received.clear(); }
    // Monotonic nanoseconds, on the clock of elapsedNs().
    qint64 lastArrivalNs() const { return m_lastArrivalNs; }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }

    bool write(const QByteArray& bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Lets the event loop (and so the simulator) run until `count` bytes have arrived in all.
    bool waitForBytes(int count, int limitMs = ArrivalLimitMs)
    {
        if (m_received.size() < count && !m_hungUp) {
            QEventLoop loop;
            QTimer::singleShot(limitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            connect(this, &ToolEnd::arrived, &loop, [&] {
                if (m_received.size() >= count || m_hungUp)
                    loop.quit();
            });
            loop.exec();
        }
        return m_received.size() >= count;
    }

    bool waitForHangUp(int limitMs = ArrivalLimitMs)
    {
        waitForBytes(std::numeric_limits<int>::max(), limitMs);
        return m_hungUp;
    }

signals:
    void arrived();

private:
    void readAvailable()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                m_received.append(buffer, int(got));
                m_lastArrivalNs = m_clock.nsecsElapsed();
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            m_hungUp = true; // end of file or EIO: the other side is gone
            m_notifier->setEnabled(false);
            break;
        }
        emit arrived();
    }

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_received;
    QElapsedTimer m_clock;
    qint64 m_lastArrivalNs = 0;
    bool m_hungUp = false;
};

} // namespace

class TestBridgeSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initReply_data();
    void initReply();
    void binaryBytesPassUnchanged();
    void framesAnsweredWithChangingData_data();
    void framesAnsweredWithChangingData();
    void frameSplitAcrossTwoWrites();
    void replyShapeOptions_data();
    void replyShapeOptions();
    void silentBridgeAnswersOnceOptionCleared();
    void replyTiming_data();
    void replyTiming();
    void partialDroppedAfterIdle_data();
    void partialDroppedAfterIdle();
    void reinitialisationDuringExchange();
    void toolClosesAndReopensItsEnd();
    void hangUpSeenByTool();
    void simulatorOnExistingDevice();
    void randomFaultsRepeatForASeed_data();
    void randomFaultsRepeatForASeed();
    void randomFaultsDoWhatTheySay();

    void programServesPseudoTerminal();
    void programRandomFaultsWithLink();
    void programCommandLine_data();
    void programCommandLine();
    void programVersion();

private:
    // Sends an init message that gets accepted and consumes its reply.
    bool initialise(std::uint8_t inLength, std::uint8_t outLength, std::uint8_t station = 0x13);

    std::unique_ptr<BridgeSimulator> m_simulator;
    std::unique_ptr<ToolEnd> m_tool;
};

void TestBridgeSimulator::init()
{
    m_simulator = std::make_unique<BridgeSimulator>();
    QVERIFY2(m_simulator->openPseudoTerminal(), qPrintable(m_simulator->errorString()));
    QVERIFY(m_simulator->isOpen());
    QVERIFY(m_simulator->devicePath().startsWith(QLatin1String("/dev/pts/")));
    m_tool = std::make_unique<ToolEnd>(m_simulator->devicePath());
    QVERIFY(m_tool->isOpen());
}

void TestBridgeSimulator::cleanup()
{
    m_tool.reset();
    m_simulator.reset();
}

bool TestBridgeSimulator::initialise(std::uint8_t inLength, std::uint8_t outLength, std::uint8_t station)
{
    const QByteArray message = initMessage(station, inLength, outLength);
    if (!m_tool->write(message) || !m_tool->waitForBytes(InitLength))
        return false;
    const bool accepted = m_tool->received() == initReplyFor(message, 0xAA);
    m_tool->clear();
    return accepted && m_simulator->exchangeMode();
}

void TestBridgeSimulator::initReply_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("reject");
    QTest::addColumn<bool>("badChecksum");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("exchangeMode");

    QTest::newRow("good message accepted") << initMessage(0x13, 0x32, 0x32) << false << false << 0xAA << true;
    QTest::newRow("station and ident echoed") << initMessage(0x7E, 4, 4) << false << false << 0xAA << true;
    QTest::newRow("bad message checksum rejected")
        << initMessage(0x13, 0x32, 0x32, false) << false << false << 0x55 << false;
    QTest::newRow("reject option") << initMessage(0x13, 0x32, 0x32) << true << false << 0x55 << false;
    QTest::newRow("bad reply checksum option")
        << initMessage(0x13, 0x32, 0x32) << false << true << 0xAA << true;
    QTest::newRow("bad reply checksum on a rejection")
        << initMessage(0x13, 0x32, 0x32) << true << true << 0x55 << false;
    QTest::newRow("no send length: accepted, no exchange")
        << initMessage(0x13, 0, 4) << false << false << 0xAA << false;
    QTest::newRow("no reply length: accepted, no exchange")
        << initMessage(0x13, 4, 0) << false << false << 0xAA << false;
}

void TestBridgeSimulator::initReply()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, reject);
    QFETCH(bool, badChecksum);
    QFETCH(int, status);
    QFETCH(bool, exchangeMode);

    SimOptions options;
    options.reject = reject;
    options.badChecksum = badChecksum;
    m_simulator->setOptions(options);
    QSignalSpy received(m_simulator.get(), &BridgeSimulator::initMessageReceived);

    QVERIFY(m_tool->write(message));
    QVERIFY(m_tool->waitForBytes(InitLength));

    QByteArray expected = initReplyFor(message, std::uint8_t(status));
    if (badChecksum)
        expected[48] = char(expected[48] + 1);
    QCOMPARE(m_tool->received().toHex(' '), expected.toHex(' '));
    QCOMPARE(m_simulator->exchangeMode(), exchangeMode);
    QCOMPARE(m_simulator->initMessagesReceived(), QList<QByteArray> { message });
    QCOMPARE(m_simulator->repliesSent(), QList<QByteArray> { expected });
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(1).toBool(), sumOf(message, 0, 47) == std::uint8_t(message[48]));
}

void TestBridgeSimulator::binaryBytesPassUnchanged()
{
    // Bytes a cooked terminal would translate or swallow (CR, LF, XON, XOFF, DEL).
    const QByteArray stray = QByteArray::fromHex("000d0a11137fff0d");
    m_simulator->sendRaw(stray);
    QVERIFY(m_tool->waitForBytes(stray.size()));
    QCOMPARE(m_tool->received().toHex(' '), stray.toHex(' '));
}

void TestBridgeSimulator::framesAnsweredWithChangingData_data()
{
    QTest::addColumn<int>("inLength");
    QTest::addColumn<int>("outLength");
    QTest::addColumn<int>("frames");

    QTest::newRow("default lengths, one frame") << 0x32 << 0x32 << 1;
    QTest::newRow("three frames in one write") << 5 << 4 << 3;
    QTest::newRow("one-byte frames") << 1 << 1 << 4;
    QTest::newRow("reply byte wraps past FF") << 2 << 255 << 3;
}

void TestBridgeSimulator::framesAnsweredWithChangingData()
{
    QFETCH(int, inLength);
    QFETCH(int, outLength);
    QFETCH(int, frames);
    QVERIFY(initialise(std::uint8_t(inLength), std::uint8_t(outLength)));

    QByteArray written;
    QByteArray expected;
    QList<QByteArray> framesWritten;
    for (int k = 0; k < frames; ++k) {
        framesWritten.append(sendFrame(inLength, std::uint8_t(0x40 + k)));
        written += framesWritten.last();
        expected += processData(k, outLength);
    }
    QVERIFY(m_tool->write(written));
    QVERIFY(m_tool->waitForBytes(expected.size()));

    QCOMPARE(m_tool->received().toHex(' '), expected.toHex(' '));
    QCOMPARE(m_simulator->framesReceived(), framesWritten);
    QVERIFY(m_simulator->exchangeMode());
}

void TestBridgeSimulator::frameSplitAcrossTwoWrites()
{
    QVERIFY(initialise(50, 6));
    QSignalSpy frames(m_simulator.get(), &BridgeSimulator::frameReceived);
    const QByteArray frame = sendFrame(50, 0x10);

    QVERIFY(m_tool->write(frame.left(20)));
    QVERIFY(!m_tool->waitForBytes(1, 30));
    QCOMPARE(frames.size(), 0);

    QVERIFY(m_tool->write(frame.mid(20)));
    QVERIFY(m_tool->waitForBytes(6));
    QCOMPARE(m_tool->received().toHex(' '), processData(0, 6).toHex(' '));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray(), frame);
}

void TestBridgeSimulator::replyShapeOptions_data()
{
    QTest::addColumn<int>("surplus");
    QTest::addColumn<int>("shortBy");

    QTest::newRow("surplus bytes") << 3 << 0;
    QTest::newRow("short reply") << 0 << 2;
    QTest::newRow("short and surplus") << 2 << 5;
}

void TestBridgeSimulator::replyShapeOptions()
{
    QFETCH(int, surplus);
    QFETCH(int, shortBy);
    const int outLength = 8;
    SimOptions options;
    options.surplusBytes = surplus;
    options.shortBy = shortBy;
    m_simulator->setOptions(options);

    const QByteArray message = initMessage(0x13, 6, std::uint8_t(outLength));
    const QByteArray surplusBytes(surplus, char(0xEE));
    const QByteArray expectedInitReply = initReplyFor(message, 0xAA).chopped(shortBy) + surplusBytes;
    const QByteArray expectedFrameReply = processData(0, outLength).chopped(shortBy) + surplusBytes;

    QVERIFY(m_tool->write(message));
    QVERIFY(m_tool->waitForBytes(expectedInitReply.size()));
    QVERIFY(m_simulator->exchangeMode());
    QVERIFY(m_tool->write(sendFrame(6, 1)));
    QVERIFY(m_tool->waitForBytes(expectedInitReply.size() + expectedFrameReply.size()));

    QCOMPARE(m_tool->received().toHex(' '), (expectedInitReply + expectedFrameReply).toHex(' '));
    QCOMPARE(m_simulator->repliesSent(), (QList<QByteArray> { expectedInitReply, expectedFrameReply }));
}

void TestBridgeSimulator::silentBridgeAnswersOnceOptionCleared()
{
    SimOptions options;
    options.silent = true;
    m_simulator->setOptions(options);
    QSignalSpy received(m_simulator.get(), &BridgeSimulator::initMessageReceived);
    const QByteArray message = initMessage(0x13, 4, 4);

    QVERIFY(m_tool->write(message));
    QVERIFY(received.wait(ArrivalLimitMs));
    QVERIFY(!m_tool->waitForBytes(1, 300));
    QVERIFY(!m_simulator->exchangeMode());
    QVERIFY(m_simulator->repliesSent().isEmpty());

    // Options take effect at once, as when the user powers the bridge up during a run.
    m_simulator->setOptions({});
    QVERIFY(m_tool->write(message));
    QVERIFY(m_tool->waitForBytes(InitLength));
    QCOMPARE(m_tool->received(), initReplyFor(message, 0xAA));
    QCOMPARE(m_simulator->initMessagesReceived(), (QList<QByteArray> { message, message }));
}

void TestBridgeSimulator::replyTiming_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("inLength"); // 0: time the init reply
    QTest::addColumn<int>("outLength");
    QTest::addColumn<qint64>("minimumNs");

    const auto lineTimeNs = [](int bytes, int baud) { return qint64(bytes) * 11 * 1'000'000'000 / baud; };
    QTest::newRow("reply delay") << 150 << 0 << 0 << 0 << qint64(150'000'000);
    QTest::newRow("init paced at 9600 baud") << 0 << 9600 << 0 << 0 << lineTimeNs(2 * InitLength, 9600);
    QTest::newRow("frame paced at 9600 baud") << 0 << 9600 << 50 << 40 << lineTimeNs(50 + 40, 9600);
    QTest::newRow("frame paced at 115200 baud") << 0 << 115200 << 200 << 200 << lineTimeNs(400, 115200);
    QTest::newRow("delay and pace add up") << 30 << 19200 << 20 << 20 << 30'000'000 + lineTimeNs(40, 19200);
}

void TestBridgeSimulator::replyTiming()
{
    QFETCH(int, delayMs);
    QFETCH(int, baud);
    QFETCH(int, inLength);
    QFETCH(int, outLength);
    QFETCH(qint64, minimumNs);

    QByteArray message = initMessage(0x13, 4, 4);
    int replyLength = InitLength;
    if (inLength > 0) {
        QVERIFY(initialise(std::uint8_t(inLength), std::uint8_t(outLength)));
        message = sendFrame(inLength, 0x22);
        replyLength = outLength;
    }
    SimOptions options;
    options.replyDelayMs = delayMs;
    options.paceBaud = baud;
    m_simulator->setOptions(options);

    const qint64 start = m_tool->elapsedNs();
    QVERIFY(m_tool->write(message));
    QVERIFY(m_tool->waitForBytes(replyLength));
    const qint64 took = m_tool->lastArrivalNs() - start;

    QVERIFY2(took >= minimumNs, qPrintable(QStringLiteral("%1 ns < %2 ns").arg(took).arg(minimumNs)));
    QVERIFY2(took < minimumNs + 2'000'000'000, qPrintable(QStringLiteral("%1 ns").arg(took)));
}

void TestBridgeSimulator::partialDroppedAfterIdle_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<QByteArray>("partial");

    QTest::newRow("init mode, 12 bytes") << false << QByteArray(12, char(0x13));
    QTest::newRow("exchange mode, 4 bytes") << true << QByteArray::fromHex("01020304");
    QTest::newRow("exchange mode, 49 bytes with a bad init checksum")
        << true << initMessage(0x13, 6, 3, false);
}

void TestBridgeSimulator::partialDroppedAfterIdle()
{
    QFETCH(bool, exchange);
    QFETCH(QByteArray, partial);
    if (exchange)
        QVERIFY(initialise(60, 3));
    QSignalSpy dropped(m_simulator.get(), &BridgeSimulator::partialDropped);

    const qint64 start = m_tool->elapsedNs();
    QVERIFY(m_tool->write(partial));
    QVERIFY(dropped.wait(ArrivalLimitMs));
    // A slow writer must get its 200 ms before its bytes are thrown away.
    QVERIFY(m_tool->elapsedNs() - start >= 195'000'000);
    QCOMPARE(dropped.at(0).at(0).toByteArray(), partial);
    QCOMPARE(m_tool->received(), QByteArray());

    // Whole messages after the drop are read from their first byte.
    if (exchange) {
        QVERIFY(m_tool->write(sendFrame(60, 0x05)));
        QVERIFY(m_tool->waitForBytes(3));
        QCOMPARE(m_tool->received().toHex(' '), processData(0, 3).toHex(' '));
        QCOMPARE(m_simulator->framesReceived().size(), 1);
    } else {
        QVERIFY(initialise(6, 3, 0x21));
    }
}

void TestBridgeSimulator::reinitialisationDuringExchange()
{
    QVERIFY(initialise(0x32, 3));
    QVERIFY(m_tool->write(sendFrame(0x32, 0)));
    QVERIFY(m_tool->waitForBytes(3));
    QVERIFY(m_tool->write(sendFrame(0x32, 1)));
    QVERIFY(m_tool->waitForBytes(6));
    m_tool->clear();

    // The user goes back to the init window and sends new lengths: 49 bytes, then silence.
    QSignalSpy initMessages(m_simulator.get(), &BridgeSimulator::initMessageReceived);
    QVERIFY(initialise(5, 2, 0x21));
    QCOMPARE(initMessages.size(), 1);
    QVERIFY(m_simulator->exchangeMode());

    // New lengths, and the reply count starts again.
    QVERIFY(m_tool->write(sendFrame(5, 9)));
    QVERIFY(m_tool->waitForBytes(2));
    QCOMPARE(m_tool->received().toHex(' '), processData(0, 2).toHex(' '));
}

void TestBridgeSimulator::toolClosesAndReopensItsEnd()
{
    QSignalSpy errors(m_simulator.get(), &BridgeSimulator::deviceError);
    QVERIFY(initialise(4, 2));
    m_tool.reset();

    // Without the simulator's own hold on the pty, the master would now see EIO and hang-ups.
    QTest::qWait(50);
    QVERIFY(m_simulator->isOpen());
    m_tool = std::make_unique<ToolEnd>(m_simulator->devicePath());
    QVERIFY(m_tool->isOpen());
    QVERIFY(m_tool->write(sendFrame(4, 3)));
    QVERIFY(m_tool->waitForBytes(2));
    QCOMPARE(m_tool->received().toHex(' '), processData(0, 2).toHex(' '));
    QCOMPARE(errors.size(), 0);
}

void TestBridgeSimulator::hangUpSeenByTool()
{
    QVERIFY(initialise(4, 2));
    m_simulator->hangUp();
    QVERIFY(!m_simulator->isOpen());
    QVERIFY(m_tool->waitForHangUp());

    // Nothing to write to any more: must be harmless.
    m_simulator->sendRaw("x");
    QVERIFY(!m_simulator->isOpen());
}

void TestBridgeSimulator::simulatorOnExistingDevice()
{
    // A pty pair of our own stands in for a real serial port; the tool's end is the master here.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slavePath = QString::fromLocal8Bit(::ptsname(master));

    BridgeSimulator simulator;
    QVERIFY2(simulator.openDevice(slavePath), qPrintable(simulator.errorString()));
    QCOMPARE(simulator.devicePath(), slavePath);
    QSignalSpy replies(&simulator, &BridgeSimulator::replySent);

    const QByteArray message = initMessage(0x13, 4, 4);
    QCOMPARE(::write(master, message.constData(), size_t(message.size())), ssize_t(message.size()));
    QVERIFY(replies.wait(ArrivalLimitMs));

    QByteArray reply(InitLength, '\0');
    QCOMPARE(::read(master, reply.data(), size_t(reply.size())), ssize_t(InitLength));
    QCOMPARE(reply.toHex(' '), initReplyFor(message, 0xAA).toHex(' '));
}

void TestBridgeSimulator::randomFaultsRepeatForASeed_data()
{
    QTest::addColumn<quint64>("secondSeed");
    QTest::addColumn<bool>("same");

    QTest::newRow("same seed, same faults") << quint64(7) << true;
    QTest::newRow("other seed, other faults") << quint64(8) << false;
}

// The same seed and the same traffic must give the same faults: a soak that
// failed is only worth something if it can be run again.
void TestBridgeSimulator::randomFaultsRepeatForASeed()
{
    QFETCH(quint64, secondSeed);
    QFETCH(bool, same);

    auto faultsFor = [](quint64 seed) {
        BridgeSimulator simulator;
        if (!simulator.openPseudoTerminal())
            return QStringList { QStringLiteral("cannot open") };
        SimOptions options;
        options.randomFaults = true;
        options.faultSeed = seed;
        options.faultPercent = 30;
        simulator.setOptions(options);
        ToolEnd tool(simulator.devicePath());
        QSignalSpy replies(&simulator, &BridgeSimulator::replySent);
        // Re-sent until accepted: each try draws its own fault.
        for (int attempt = 0; attempt < 20 && !simulator.exchangeMode() && simulator.isOpen(); ++attempt) {
            tool.write(initMessage(0x13, 2, 4));
            QSignalSpy received(&simulator, &BridgeSimulator::initMessageReceived);
            received.wait(ArrivalLimitMs);
        }
        // A batch of frames in one write is taken apart in one go, so every
        // fault is drawn before any timer could run (up to a vanish, which ends it).
        QByteArray frames;
        for (int k = 0; k < 40; ++k)
            frames += sendFrame(2, std::uint8_t(k));
        QSignalSpy vanished(&simulator, &BridgeSimulator::deviceVanished);
        QSignalSpy framesSeen(&simulator, &BridgeSimulator::frameReceived);
        tool.write(frames);
        if (!QTest::qWaitFor([&] { return framesSeen.count() == 40 || vanished.count() > 0; }, ArrivalLimitMs))
            return QStringList { QStringLiteral("frames not taken") };
        return simulator.faultsInjected();
    };

    const QStringList first = faultsFor(7);
    QVERIFY2(first.size() >= 3, qPrintable(first.join(u' ')));
    const QStringList second = faultsFor(secondSeed);
    if (same)
        QCOMPARE(second, first);
    else
        QVERIFY(second != first);
}

// Every kind of fault, as the tool's end of the line sees it, one message or
// frame at a time (over the stable link, so a vanished device can be found again).
void TestBridgeSimulator::randomFaultsDoWhatTheySay()
{
    constexpr int LateMs = 150;
    constexpr int QuietMs = LateMs + 150;  // nothing more comes after a reply within this
    constexpr int InLength = 4;
    constexpr int OutLength = 6;

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("bridge"));
    m_tool.reset();
    m_simulator->setStableLink(link);
    QCOMPARE(QFile::symLinkTarget(link), m_simulator->devicePath());

    SimOptions options;
    options.randomFaults = true;
    options.faultSeed = 3;
    options.faultPercent = 100;
    options.lateReplyMs = LateMs;
    options.vanishedMs = 50;
    m_simulator->setOptions(options);
    QSignalSpy faults(m_simulator.get(), &BridgeSimulator::faultInjected);
    QSignalSpy returned(m_simulator.get(), &BridgeSimulator::deviceReturned);

    auto tool = std::make_unique<ToolEnd>(link);
    QVERIFY(tool->isOpen());
    QSet<QString> seen;
    int frameNumber = 0;  // k of the next frame reply
    for (int step = 0; step < 150 && seen.size() < 9; ++step) {
        const bool init = !m_simulator->exchangeMode();
        const QByteArray message = init ? initMessage(0x13, InLength, OutLength) : sendFrame(InLength, 1);
        const QByteArray expected = init ? initReplyFor(message, 0xAA) : processData(frameNumber, OutLength);
        tool->clear();
        const int faultsBefore = int(faults.count());
        const qint64 sentNs = tool->elapsedNs();
        QVERIFY(tool->write(message));
        QTRY_VERIFY_WITH_TIMEOUT(faults.count() > faultsBefore, ArrivalLimitMs);
        const QString fault = faults.last().at(0).toString();
        seen.insert(fault);
        const QString what = QStringLiteral("step %1: %2, got %3").arg(step).arg(fault,
            QString::fromLatin1(tool->received().toHex(' ')));

        if (fault == QLatin1String("vanish")) {
            QVERIFY2(tool->waitForHangUp(), qPrintable(what));
            QVERIFY(!QFile::exists(link));
            QVERIFY(returned.wait(ArrivalLimitMs));
            QCOMPARE(QFile::symLinkTarget(link), m_simulator->devicePath());
            tool = std::make_unique<ToolEnd>(link);
            QVERIFY(tool->isOpen());
            QVERIFY(!m_simulator->exchangeMode());  // came back as from power-up
            frameNumber = 0;
            continue;
        }
        if (!init && fault != QLatin1String("vanish"))
            ++frameNumber;  // the bridge moves on whether or not its reply gets through

        if (fault == QLatin1String("silence") || fault == QLatin1String("short")) {
            QVERIFY2(!tool->waitForBytes(expected.size(), QuietMs), qPrintable(what));
            QVERIFY2(expected.startsWith(tool->received()), qPrintable(what));
            if (fault == QLatin1String("silence"))
                QVERIFY2(tool->received().isEmpty(), qPrintable(what));
            continue;
        }
        QVERIFY2(tool->waitForBytes(expected.size()), qPrintable(what));
        const qint64 tookMs = (tool->lastArrivalNs() - sentNs) / 1'000'000;
        const QByteArray got = tool->received();
        if (fault == QLatin1String("late") || fault == QLatin1String("slow")) {
            QCOMPARE(got, expected);
            QVERIFY2(fault == QLatin1String("late") ? tookMs >= LateMs : tookMs < LateMs, qPrintable(what));
        } else if (fault == QLatin1String("surplus")) {
            QVERIFY2(got.startsWith(expected) && got.size() > expected.size() && got.size() <= expected.size() + 8,
                qPrintable(what));
        } else if (fault == QLatin1String("garbage")) {
            QVERIFY2(got.endsWith(expected) && got.size() > expected.size() && got.size() <= expected.size() + 16,
                qPrintable(what));
        } else if (fault == QLatin1String("reject") || fault == QLatin1String("bad-checksum")) {
            QVERIFY(init);
            QByteArray reply = initReplyFor(message, fault == QLatin1String("reject") ? 0x55 : 0xAA);
            if (fault == QLatin1String("bad-checksum"))
                reply[48] = char(reply[48] + 1);
            QCOMPARE(got.toHex(' '), reply.toHex(' '));
            QCOMPARE(m_simulator->exchangeMode(), fault == QLatin1String("bad-checksum"));
        } else {
            QFAIL(qPrintable(QStringLiteral("unexpected fault ") + what));
        }
    }
    QCOMPARE(seen.size(), 9);
}

// The program form: faults on, a link kept to the pseudo-terminal it serves.
void TestBridgeSimulator::programRandomFaultsWithLink()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("bridge"));
    QProcess program;
    program.start(QStringLiteral(BRIDGE_SIM_PATH),
        { "--random-faults", "99", "--fault-percent=100", "--late", "10", "--link", link });
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), ArrivalLimitMs);
    const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
    QCOMPARE(QFile::symLinkTarget(link), path);

    ToolEnd tool(link);
    QVERIFY(tool.isOpen());
    QVERIFY(tool.write(initMessage(0x13, 6, 3)));
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += program.readAllStandardError()).contains("fault "), ArrivalLimitMs);
    QVERIFY2(log.contains("random faults: seed 99, 100% of replies"), log.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(ArrivalLimitMs));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(link));
}

void TestBridgeSimulator::programServesPseudoTerminal()
{
    QProcess program;
    program.start(QStringLiteral(BRIDGE_SIM_PATH), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), ArrivalLimitMs);
    const QString path = QString::fromLocal8Bit(program.readLine()).trimmed();
    QVERIFY2(path.startsWith(QLatin1String("/dev/pts/")), qPrintable(path));
    QVERIFY(QFile::exists(path));

    ToolEnd tool(path);
    QVERIFY(tool.isOpen());
    const QByteArray message = initMessage(0x13, 6, 3);
    QVERIFY(tool.write(message));
    QVERIFY(tool.waitForBytes(InitLength));
    QCOMPARE(tool.received(), initReplyFor(message, 0xAA));
    tool.clear();
    QVERIFY(tool.write(sendFrame(6, 1)));
    QVERIFY(tool.waitForBytes(3));

    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += program.readAllStandardError()).contains("tx reply 3"), ArrivalLimitMs);
    QVERIFY2(log.contains("rx init 49 checksum good\ntx init-reply 49 accepted\nrx frame 6 checksum good\n"),
        log.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(ArrivalLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(tool.waitForHangUp());
}

void TestBridgeSimulator::programCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("usageOnStdout");

    QTest::newRow("help") << QStringList { "--help" } << 0 << true;
    QTest::newRow("unknown option") << QStringList { "--bogus" } << 2 << false;
    QTest::newRow("stray argument") << QStringList { "extra" } << 2 << false;
    QTest::newRow("missing value") << QStringList { "--delay" } << 2 << false;
    QTest::newRow("value not a number") << QStringList { "--surplus", "many" } << 2 << false;
    QTest::newRow("negative value") << QStringList { "--short", "-1" } << 2 << false;
    QTest::newRow("zero baud") << QStringList { "--baud=0" } << 2 << false;
    QTest::newRow("value on a flag") << QStringList { "--silent=1" } << 2 << false;
    QTest::newRow("value on version") << QStringList { "--version=1" } << 2 << false;
    QTest::newRow("missing device") << QStringList { "--device", "/nonexistent/tty" } << 1 << false;
    QTest::newRow("fault seed not a number") << QStringList { "--random-faults", "abc" } << 2 << false;
    QTest::newRow("fault seed missing") << QStringList { "--random-faults" } << 2 << false;
    QTest::newRow("fault percent over 100") << QStringList { "--fault-percent", "101" } << 2 << false;
    QTest::newRow("empty link") << QStringList { "--link=" } << 2 << false;
}

void TestBridgeSimulator::programCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, usageOnStdout);

    QProcess program;
    program.start(QStringLiteral(BRIDGE_SIM_PATH), arguments);
    QVERIFY(program.waitForFinished(ArrivalLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    if (usageOnStdout) {
        QVERIFY(out.contains("Usage: bridge-sim"));
    } else {
        QCOMPARE(out, QByteArray());
        QVERIFY(!err.isEmpty());
        QCOMPARE(err.contains("Usage: bridge-sim"), exitCode == 2);
    }
}

void TestBridgeSimulator::programVersion()
{
    QProcess program;
    program.start(QStringLiteral(BRIDGE_SIM_PATH), { QStringLiteral("--version") });
    QVERIFY(program.waitForFinished(ArrivalLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("bridge-sim ") + Lorvik::Version + '\n');
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(TestBridgeSimulator)

#include "tst_bridgesim.moc"

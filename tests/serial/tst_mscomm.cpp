/*
 * Tests MSComm, a serial-port component addressed by port number through a PortMap, mostly against
 * a real pseudo-terminal whose slave path is mapped to port 1 and whose master side plays the far
 * device. Helpers open the component in binary mode, poll its input buffer while turning the event
 * loop, read the master side slowly to keep the system's buffers full, and stand in a recording
 * latency control for the driver's low-latency flag. The slots cover settings parsing and
 * read-back, opening and its failures, calls refused while closed or open, hang-ups, giving the
 * latency flag back, writes taken in parts, destruction mid-wait and the reply time limit. Each
 * test builds its own pseudo-terminal and component, so no state passes between tests.
 */
#include "LinkStatistics.h"
#include "MSComm.h"
#include "ReplyTransaction.h"
#include "WireRecord.h"
#include "PseudoTerminal.h"
#include "SerialLatencyControl.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using namespace std::chrono_literals;

namespace {

// What a test waits for: `count` bytes in the component's buffer, the port
// gone, or `limit` passing (the tool itself never waits).
enum class WaitResult { Ready, TimedOut, PortLost };
// Polls rather than blocks, checking port, then count, then clock: a lost port is reported even
// when bytes are buffered or time remains, and the count is checked once more before the limit
// counts as reached. Each 5 ms pause turns the event loop, so queued events, the component's
// included, run during the wait.
WaitResult waitForInput(MSComm& comm, int count, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (!comm.PortOpen())
            return WaitResult::PortLost;
        if (comm.InBufferCount() >= count)
            return WaitResult::Ready;
        if (clock.elapsed() >= limit.count())
            return WaitResult::TimedOut;
        QTest::qWait(5);
    }
}


// Bytes a text-mode line would mangle: NUL, CR, LF, XON, XOFF, DEL, 0xFF, 0x80, ESC.
const QByteArray BinaryBytes = QByteArray::fromHex("000d0a11137fff801b");

PortMap mapPortOneTo(const QString& device)
{
    // Maps only port 1, the component's start port, to the given device.
    PortMap map;
    map.setDevice(1, device);
    return map;
}

std::unique_ptr<MSComm> openCommOn(const PseudoTerminal& pty)
{
    // Binary input mode is set before opening so received bytes come back unchanged; a failed open
    // is only logged, so each caller checks PortOpen itself.
    auto comm = std::make_unique<MSComm>(mapPortOneTo(pty.slavePath()));
    comm->SetInputMode(MSComm::InputModeKind::Binary);
    if (!comm->SetPortOpen(true))
        qWarning() << "open failed:" << comm->ErrorDescription();
    return comm;
}

// Stands in for a driver's low-latency flag and keeps what was asked of it.
// A set while the descriptor is no longer open would reach no device at all.
struct FakeLatencyDriver
{
    std::optional<bool> flag; // nullopt: the device does not support it
    // When true, every set is logged and then refused while the flag keeps its value.
    bool refusesSet = false;
    // The calls in order, each "get", "set on" or "set off", with a suffix when the descriptor was
    // already closed; tests compare the whole list.
    QStringList requests;
};

// Lets a test script the driver's answers: the driver state is shared, so the test can still read
// the flag and the log after the component owns this object.
class FakeLatencyControl : public SerialLatencyControl
{
public:
    explicit FakeLatencyControl(std::shared_ptr<FakeLatencyDriver> driver)
        : m_driver(std::move(driver))
    {
    }

    // Logs the query and reports the scripted flag as it is; nullopt tells the caller the device
    // has no such setting.
    std::optional<bool> lowLatency(int descriptor) override
    {
        m_driver->requests << QStringLiteral("get") + suffix(descriptor);
        return m_driver->flag;
    }

    // The request is logged before any check, so a refused or unsupported set still appears, as
    // the "setting refused" row expects ("get", "set on"). Only a supported driver that does not
    // refuse takes the new value.
    bool setLowLatency(int descriptor, bool on) override
    {
        m_driver->requests << (on ? QStringLiteral("set on") : QStringLiteral("set off"))
                + suffix(descriptor);
        if (!m_driver->flag || m_driver->refusesSet)
            return false;
        m_driver->flag = on;
        return true;
    }

private:
    // fcntl with F_GETFD fails with -1 once the descriptor is closed; the suffix then makes the
    // entry differ from every expected one, so any call made after closing fails the comparison.
    static QString suffix(int descriptor)
    {
        return ::fcntl(descriptor, F_GETFD) == -1 ? QStringLiteral(" on a closed descriptor") : QString();
    }

    // Shared with the test, which keeps its own pointer to read the results.
    std::shared_ptr<FakeLatencyDriver> m_driver;
};

// A block larger than a pseudo-terminal's buffers (some 64 KiB), so that the
// system takes it in several parts and refuses more while the far end does not read.
QByteArray largeBlock(qsizetype size = 256 * 1024)
{
    // Uninitialized skips zero-filling, since every byte is written below.
    QByteArray block(size, Qt::Uninitialized);
    // Values cycle through 0..250; 251 divides no power of two, so a 4 KiB or 64 KiB chunk lost,
    // repeated or swapped shifts the pattern and fails the comparison.
    for (qsizetype i = 0; i < size; ++i)
        block[i] = char(i % 251);
    return block;
}

// The far end reads slowly: a few KiB at a time with pauses, the event loop
// turning in between, until `count` bytes came or `limit` passed.
QByteArray readSlowly(PseudoTerminal& pty, qsizetype count, std::chrono::milliseconds limit = 10s)
{
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    char chunk[4096];
    while (received.size() < count && clock.elapsed() < limit.count()) {
        // At most 4 KiB per turn from the master side; a zero or negative result adds nothing and
        // the loop simply goes round again.
        const ssize_t got = ::read(pty.masterDescriptor(), chunk, sizeof chunk);
        if (got > 0)
            received.append(chunk, got);
        // The 1 ms pause turns the event loop so the component can keep writing while the far end
        // drains.
        QTest::qWait(1);
    }
    return received;
}

speed_t slaveSpeed(const PseudoTerminal& pty)
{
    const std::optional<termios> settings = pty.slaveSettings();
    // speed_t(-1) marks unreadable settings and matches no B-constant, so a comparison against one
    // fails instead of passing by accident.
    return settings ? ::cfgetospeed(&*settings) : speed_t(-1);
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once for every row that twin adds.
class tst_MSComm : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void settingsReadBack_data();
    void settingsReadBack();
    void commPortRange_data();
    void commPortRange();

    void openCloseReopen();
    void settingsWrittenWhileOpen();
    void settingsWrittenWhileOpenThroughALink();
    void binaryBytesBothWays();
    void inputLen_data();
    void inputLen();
    void clearInBufferDropsQtAndSystemBuffers();

    void openFailures_data();
    void openFailures();
    void openWithoutPermission();
    void refusedWhileClosed_data();
    void refusedWhileClosed();
    void commPortRefusedWhileOpen();

    void hangUp_data();
    void hangUp();

    void lowLatencyAskedForAndGivenBack_data();
    void lowLatencyAskedForAndGivenBack();
    void lowLatencyRefusedByPseudoTerminal();

    void frameInPartsIsOneWrite();
    void fullTransmitBufferIsWaitedOut();

    void destroyedDuringWait();

    void replyTimeLimit_data();
    void replyTimeLimit();
};

void tst_MSComm::startState()
{
    // Checks the defaults of a component never opened: port 1, "115200,e,8,1", text input,
    // InputLen 0, nothing buffered and no wait running.
    const MSComm comm;
    QCOMPARE(comm.CommPort(), 1);
    QCOMPARE(comm.Settings(), QStringLiteral("115200,e,8,1"));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(comm.InputLen(), 0);
    QCOMPARE(comm.InputMode(), MSComm::InputModeKind::Text);
    QCOMPARE(comm.InBufferCount(), 0);
    QVERIFY(!comm.isWaiting());
}

void tst_MSComm::settingsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("readBack");

    // Every rejected row expects the start settings back, so a refused SetSettings must leave the
    // previous value whole, not partly applied.
    const QString unchanged = QStringLiteral("115200,e,8,1");
    QTest::newRow("plain") << "9600,n,8,1" << true << "9600,n,8,1";
    // Accepted text is normalized on read-back: blanks trimmed and the parity letter lower-cased,
    // so " 19200 , E , 7 , 2 " reads back as "19200,e,7,2".
    QTest::newRow("upper-case parity, blanks") << " 19200 , E , 7 , 2 " << true << "19200,e,7,2";
    QTest::newRow("odd, one and a half stop bits") << "57600,O,8,1.5" << true << "57600,o,8,1.5";
    QTest::newRow("mark, 5 data bits") << "110,m,5,1" << true << "110,m,5,1";
    QTest::newRow("space, 6 data bits") << "38400,s,6,2" << true << "38400,s,6,2";

    // Rejected rows cover field counts other than four, a baud that is non-numeric, zero or
    // negative, parity that is not one of the accepted letters, data bits 4 and 9, and stop bits 3
    // or empty.
    QTest::newRow("empty") << "" << false << unchanged;
    QTest::newRow("baud only") << "9600" << false << unchanged;
    QTest::newRow("three fields") << "9600,n,8" << false << unchanged;
    QTest::newRow("five fields") << "9600,n,8,1,0" << false << unchanged;
    QTest::newRow("baud not a number") << "fast,n,8,1" << false << unchanged;
    QTest::newRow("baud zero") << "0,n,8,1" << false << unchanged;
    QTest::newRow("baud negative") << "-9600,n,8,1" << false << unchanged;
    QTest::newRow("unknown parity") << "9600,x,8,1" << false << unchanged;
    QTest::newRow("parity word") << "9600,even,8,1" << false << unchanged;
    QTest::newRow("data bits 9") << "9600,n,9,1" << false << unchanged;
    QTest::newRow("data bits 4") << "9600,n,4,1" << false << unchanged;
    QTest::newRow("stop bits 3") << "9600,n,8,3" << false << unchanged;
    QTest::newRow("empty stop bits") << "9600,n,8," << false << unchanged;
}

void tst_MSComm::settingsReadBack()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, readBack);

    MSComm comm;
    QCOMPARE(comm.SetSettings(text), accepted);
    QCOMPARE(comm.Settings(), readBack);
    // A refusal must carry the fixed phrase and also quote the exact text it refused.
    if (!accepted) {
        QVERIFY(comm.ErrorDescription().contains(QStringLiteral("无法使用")));
        QVERIFY2(comm.ErrorDescription().contains(text), qPrintable(comm.ErrorDescription()));
    }
}

void tst_MSComm::commPortRange_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("accepted");

    // The rows bracket the accepted range 1..255 from both sides.
    QTest::newRow("lowest") << 1 << true;
    QTest::newRow("highest") << 255 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("past highest") << 256 << false;
}

void tst_MSComm::commPortRange()
{
    QFETCH(int, port);
    QFETCH(bool, accepted);

    MSComm comm;
    // Moving to port 2 first makes a refused change distinguishable from the default port 1: the
    // port must stay at 2.
    QVERIFY(comm.SetCommPort(2));
    QCOMPARE(comm.SetCommPort(port), accepted);
    QCOMPARE(comm.CommPort(), accepted ? port : 2);
    if (!accepted)
        QVERIFY(comm.ErrorDescription().contains(QStringLiteral("端口号 %1 无效").arg(port)));
}

void tst_MSComm::openCloseReopen()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    MSComm comm(mapPortOneTo(pty.slavePath()));

    // The start settings ask for even parity, which a pseudo-terminal cannot do:
    // that must not keep it from opening.
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    QVERIFY(comm.PortOpen());
    // The speed is read from the pseudo-terminal's own slave settings, not from the component: the
    // default 115200 baud was applied on opening.
    QCOMPARE(slaveSpeed(pty), speed_t(B115200));
    QVERIFY(comm.SetPortOpen(true)); // already open: nothing changes
    QVERIFY(comm.PortOpen());

    QVERIFY(comm.SetPortOpen(false));
    QVERIFY(!comm.PortOpen());
    // Closing empties the input buffer, and closing an already closed port still succeeds.
    QCOMPARE(comm.InBufferCount(), 0);
    QVERIFY(comm.SetPortOpen(false));

    // A reopen after a close must receive data again, shown by the two bytes written on the master
    // side.
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    QVERIFY(pty.write("ok"));
    QCOMPARE(waitForInput(comm, 2, 5s), WaitResult::Ready);
    // value_or turns a refused Input (nullopt) into an empty array, which cannot equal "ok".
    QCOMPARE(comm.Input().value_or(QByteArray()), QByteArray("ok"));
}

void tst_MSComm::settingsWrittenWhileOpen()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());

    // Settings written while open take effect at once, seen in the slave's speed.
    QVERIFY2(comm->SetSettings("9600,e,8,1"), qPrintable(comm->ErrorDescription()));
    QCOMPARE(slaveSpeed(pty), speed_t(B9600));
    // Parity and data bits cannot change on a pseudo-terminal; the rest still applies.
    QVERIFY2(comm->SetSettings("19200,o,7,2"), qPrintable(comm->ErrorDescription()));
    QCOMPARE(slaveSpeed(pty), speed_t(B19200));
    QVERIFY(comm->PortOpen());
    // Read-back gives the requested text even for the parity and data bits the pseudo-terminal did
    // not take.
    QCOMPARE(comm->Settings(), QStringLiteral("19200,o,7,2"));

    // Three fields are refused while open too; the applied settings and the open state are
    // untouched.
    QVERIFY(!comm->SetSettings("19200,o,7"));
    QCOMPARE(comm->Settings(), QStringLiteral("19200,o,7,2"));
    QVERIFY(comm->PortOpen());

    QVERIFY(comm->SetPortOpen(false));
    QVERIFY(comm->SetSettings("57600,n,8,1"));
    QVERIFY(slaveSpeed(pty) != speed_t(B57600)); // closed: only kept for the next open
    QVERIFY(comm->SetPortOpen(true));
    QCOMPARE(slaveSpeed(pty), speed_t(B57600));
}

void tst_MSComm::settingsWrittenWhileOpenThroughALink()
{
    // A stable name for a pseudo-terminal (as the soak's simulator uses) is still one.
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    // The link lives in a temporary directory that is removed when the test leaves scope.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bridge"));
    // On Unix QFile::link makes a symbolic link, so the component opens the pty through a path
    // that is not the slave's own name.
    QVERIFY(QFile::link(pty.slavePath(), link));
    MSComm comm(mapPortOneTo(link));
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    QVERIFY2(comm.SetSettings("19200,o,7,2"), qPrintable(comm.ErrorDescription()));
    // The baud change must reach the real slave behind the link.
    QCOMPARE(slaveSpeed(pty), speed_t(B19200));
}

void tst_MSComm::binaryBytesBothWays()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());

    // Output must deliver every byte of BinaryBytes unchanged to the master side, NUL, CR, LF and
    // the flow-control bytes included.
    QVERIFY(comm->Output(BinaryBytes));
    QCOMPARE(pty.read(BinaryBytes.size()), BinaryBytes);

    QVERIFY(pty.write(BinaryBytes));
    QCOMPARE(waitForInput(*comm, int(BinaryBytes.size()), 5s), WaitResult::Ready);
    // The count equals the bytes sent exactly, so binary mode added or dropped none; Input then
    // takes them all and leaves the buffer empty.
    QCOMPARE(comm->InBufferCount(), int(BinaryBytes.size()));
    QCOMPARE(comm->Input().value_or(QByteArray()), BinaryBytes);
    QCOMPARE(comm->InBufferCount(), 0);

    // Output only queues: a frame larger than any kernel buffer still returns at once.
    const QByteArray large(256 * 1024, '\x5a');
    QElapsedTimer clock;
    clock.start();
    QVERIFY(comm->Output(large));
    // One second bounds the call itself; the whole 256 KiB is then read from the master, with up
    // to ten seconds.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(pty.read(large.size(), 10s).size(), large.size());
}

void tst_MSComm::inputLen_data()
{
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<int>("inputLen");
    QTest::addColumn<QByteArray>("firstRead");
    QTest::addColumn<QByteArray>("secondRead");

    // InputLen 0 returns all waiting bytes; a positive k returns at most k per call, so "abcdefg"
    // with 3 gives "abc", then "def", leaving "g".
    QTest::newRow("0 takes everything") << QByteArray("abcdef") << 0 << QByteArray("abcdef") << QByteArray();
    QTest::newRow("k takes the first k, and again")
        << QByteArray("abcdefg") << 3 << QByteArray("abc") << QByteArray("def");
    QTest::newRow("exactly k waiting") << QByteArray("abc") << 3 << QByteArray("abc") << QByteArray();
    QTest::newRow("fewer waiting than k") << QByteArray("ab") << 5 << QByteArray("ab") << QByteArray();
}

void tst_MSComm::inputLen()
{
    QFETCH(QByteArray, waiting);
    QFETCH(int, inputLen);
    QFETCH(QByteArray, firstRead);
    QFETCH(QByteArray, secondRead);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());
    QVERIFY(pty.write(waiting));
    // All bytes are buffered before InputLen is set, so each Input sees the whole row's data.
    QCOMPARE(waitForInput(*comm, int(waiting.size()), 5s), WaitResult::Ready);

    comm->SetInputLen(inputLen);
    // value_or("-") makes a refused Input show as "-", distinct from an empty successful read.
    QCOMPARE(comm->Input().value_or(QByteArray("-")), firstRead);
    QCOMPARE(comm->Input().value_or(QByteArray("-")), secondRead);
    // What is left is the row's remainder: for "abcdefg" with 3 that is 7 - 3 - 3 = 1 byte.
    QCOMPARE(comm->InBufferCount(), int(waiting.size() - firstRead.size() - secondRead.size()));
    // Reading does not change InputLen.
    QCOMPARE(comm->InputLen(), inputLen);
}

void tst_MSComm::clearInBufferDropsQtAndSystemBuffers()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());

    // One part already read into Qt's buffer...
    QVERIFY(pty.write("stale-1"));
    // Waits until the first seven bytes are in the component's buffer before sending more.
    QCOMPARE(waitForInput(*comm, 7, 5s), WaitResult::Ready);
    // ...one part that came after it (in the system's queue or already read
    // by the line's thread: the clear drops either).
    QVERIFY(pty.write("stale-2"));
    // 14 is both seven-byte parts; QTRY keeps the event loop turning until the second part is
    // counted.
    QTRY_COMPARE(comm->InBufferCount(), 14);

    QVERIFY2(comm->ClearInBuffer(), qPrintable(comm->ErrorDescription()));
    QCOMPARE(comm->InBufferCount(), 0);
    // 150 ms with nothing arriving shows the clear also dropped bytes queued below the component,
    // not just its own buffer.
    QCOMPARE(waitForInput(*comm, 1, 150ms), WaitResult::TimedOut);
    QCOMPARE(comm->InBufferCount(), 0);

    QVERIFY(pty.write("fresh"));
    // A later write is read normally and alone, with no stale bytes in front of it.
    QCOMPARE(waitForInput(*comm, 5, 5s), WaitResult::Ready);
    QCOMPARE(comm->Input().value_or(QByteArray()), QByteArray("fresh"));
}

// The ways openFailures makes an open fail.
enum class OpenFailure
{
    NoDeviceForPort,
    DeviceMissing,
    DeviceBusy,
    FarEndHungUp
};

void tst_MSComm::openFailures_data()
{
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("expectedReason");

    QTest::newRow("no device for the port number")
        << OpenFailure::NoDeviceForPort << QStringLiteral("没有与该端口号对应的串口设备");
    QTest::newRow("device missing") << OpenFailure::DeviceMissing << QStringLiteral("设备不存在");
    QTest::newRow("device busy") << OpenFailure::DeviceBusy << QStringLiteral("端口正被其他程序占用");
    // A hung-up far end is expected to give the same reason as a missing device.
    QTest::newRow("far end hung up") << OpenFailure::FarEndHungUp << QStringLiteral("设备不存在");
}

void tst_MSComm::openFailures()
{
    QFETCH(OpenFailure, failure);
    QFETCH(QString, expectedReason);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    // Each case starts from a valid mapping of port 1 to the slave and breaks one thing.
    PortMap map = mapPortOneTo(pty.slavePath());
    int port = 1;
    QString device = pty.slavePath();
    std::unique_ptr<MSComm> holder;

    switch (failure) {
    case OpenFailure::NoDeviceForPort:
        port = 255; // no machine here has that many serial devices
        // With no device expected, the path checks below are skipped for this case.
        device.clear();
        break;
    case OpenFailure::DeviceMissing:
        // The map is changed and `device` follows it, so the error text can be checked for that
        // path.
        device = QStringLiteral("/dev/lorvik-no-such-device");
        map.setDevice(1, device);
        break;
    case OpenFailure::DeviceBusy:
        // A first component holds the same slave open; the second open below must be refused.
        holder = openCommOn(pty);
        QVERIFY(holder->PortOpen());
        break;
    case OpenFailure::FarEndHungUp:
        // Hung up before the component is even built.
        pty.hangUp();
        break;
    }

    MSComm comm(map);
    // SetCommPort is called in every case; only NoDeviceForPort moves the port away from 1.
    QVERIFY(comm.SetCommPort(port));
    QVERIFY(!comm.SetPortOpen(true));
    QVERIFY(!comm.PortOpen());

    const QString text = comm.ErrorDescription();
    QVERIFY2(text.contains(expectedReason), qPrintable(text));
    // Every failure names the port number; where a device is known the text also names its path
    // and ends with the system's reason in parentheses.
    QVERIFY2(text.contains(QStringLiteral("端口 %1").arg(port)), qPrintable(text));
    if (!device.isEmpty()) {
        QVERIFY2(text.contains(device), qPrintable(text));
        QVERIFY2(text.contains(u'(') && text.endsWith(u')'), qPrintable(text)); // the system's own reason
    }
    if (holder)
        QVERIFY(holder->PortOpen()); // the refused opener did not disturb the holder
}

void tst_MSComm::openWithoutPermission()
{
    // Mode 0 cannot stop root, so the test would not show a refusal there.
    if (::geteuid() == 0)
        QSKIP("root may open any device");
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    // Mode 0 removes all permission bits from the slave node, so opening it is refused for lack of
    // permission.
    QVERIFY(::chmod(pty.slavePath().toLocal8Bit().constData(), 0) == 0);

    MSComm comm(mapPortOneTo(pty.slavePath()));
    QVERIFY(!comm.SetPortOpen(true));
    QVERIFY(!comm.PortOpen());
    QVERIFY2(comm.ErrorDescription().contains(QStringLiteral("没有访问该设备的权限")),
        qPrintable(comm.ErrorDescription()));
}

// The calls refusedWhileClosed makes on a component that was never opened.
enum class ClosedOperation
{
    Output,
    ClearInBuffer,
    Input
};

void tst_MSComm::refusedWhileClosed_data()
{
    QTest::addColumn<ClosedOperation>("operation");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("Output") << ClosedOperation::Output << QStringLiteral("未打开，不能发送数据");
    QTest::newRow("ClearInBuffer") << ClosedOperation::ClearInBuffer
                                   << QStringLiteral("未打开，不能清除接收缓冲区");
    QTest::newRow("Input") << ClosedOperation::Input << QStringLiteral("未打开，不能读取数据");
}

void tst_MSComm::refusedWhileClosed()
{
    QFETCH(ClosedOperation, operation);
    QFETCH(QString, expectedText);

    // The device is only named, never opened, so every call meets a closed port; the path
    // reappears in the expected prefix.
    MSComm comm(mapPortOneTo(QStringLiteral("/dev/ttyUSB9")));
    // Starts true so that only a reported refusal passes the check below.
    bool succeeded = true;
    switch (operation) {
    case ClosedOperation::Output:
        succeeded = comm.Output("x");
        break;
    case ClosedOperation::ClearInBuffer:
        succeeded = comm.ClearInBuffer();
        break;
    case ClosedOperation::Input:
        // Input refuses by returning no value at all, not an empty array.
        succeeded = comm.Input().has_value();
        break;
    }
    QVERIFY(!succeeded);
    QVERIFY2(comm.ErrorDescription().contains(expectedText), qPrintable(comm.ErrorDescription()));
    // Every refusal begins with the port number and the device path in full-width parentheses.
    QVERIFY2(comm.ErrorDescription().startsWith(QStringLiteral("端口 1（/dev/ttyUSB9）")),
        qPrintable(comm.ErrorDescription()));
}

void tst_MSComm::commPortRefusedWhileOpen()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());

    // Changing the port while open is refused, leaving port 1 and the open line; the error names
    // the open device's path.
    QVERIFY(!comm->SetCommPort(2));
    QCOMPARE(comm->CommPort(), 1);
    QVERIFY(comm->PortOpen());
    QVERIFY2(
        comm->ErrorDescription().contains(QStringLiteral("已打开")), qPrintable(comm->ErrorDescription()));
    QVERIFY2(comm->ErrorDescription().contains(pty.slavePath()), qPrintable(comm->ErrorDescription()));

    QVERIFY(comm->SetPortOpen(false));
    // After closing, the same change is accepted.
    QVERIFY(comm->SetCommPort(2));
}

// When the far end hangs up, relative to what the component is doing.
enum class HangUpMoment
{
    DuringWait,
    WhileIdle,
    BeforeOutput
};

void tst_MSComm::hangUp_data()
{
    QTest::addColumn<HangUpMoment>("moment");
    QTest::newRow("during a wait") << HangUpMoment::DuringWait;
    QTest::newRow("while idle") << HangUpMoment::WhileIdle;
    QTest::newRow("just before an output") << HangUpMoment::BeforeOutput;
}

void tst_MSComm::hangUp()
{
    QFETCH(HangUpMoment, moment);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const QString device = pty.slavePath();
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());
    // The spy is attached before any hang-up so the single report is counted.
    QSignalSpy lost(comm.get(), &MSComm::portLost);

    switch (moment) {
    case HangUpMoment::DuringWait: {
        // With comm.get() as context the timer is dropped if the component goes first; the hang-up
        // comes 50 ms into the wait below.
        QTimer::singleShot(50ms, comm.get(), [&pty] { pty.hangUp(); });
        QElapsedTimer clock;
        clock.start();
        // The wait asks for 10 bytes that never come; it must end with PortLost well within 2 s
        // rather than at its 10 s limit, and the component must not stay waiting.
        QCOMPARE(waitForInput(*comm, 10, 10s), WaitResult::PortLost);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!comm->isWaiting());
        break;
    }
    case HangUpMoment::WhileIdle:
        pty.hangUp();
        // With nothing pending, the loss must still be noticed and reported within 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        break;
    case HangUpMoment::BeforeOutput:
        pty.hangUp();
        // Output's own result is not checked; the loss must be reported either way.
        comm->Output("after the far end left");
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        break;
    }

    QVERIFY(!comm->PortOpen());
    // Once lost, the port reads as closed, so waitForInput returns on its first check.
    QCOMPARE(waitForInput(*comm, 1, 5s), WaitResult::PortLost); // closed: at once
    QTest::qWait(100); // room for a repeated report, which must not come
    QCOMPARE(lost.size(), 1);
    // The report carries the same text as ErrorDescription, starting with port 1 and the device
    // path.
    const QString text = lost.first().first().toString();
    QCOMPARE(comm->ErrorDescription(), text);
    QVERIFY2(text.startsWith(QStringLiteral("端口 1（%1）已断开：").arg(device)), qPrintable(text));
}

enum class PortEnd
{
    Closed,
    Lost
};

void tst_MSComm::lowLatencyAskedForAndGivenBack_data()
{
    // Columns: the flag the driver starts with, whether it refuses sets, how the port ends, what
    // lowLatency reports while open, the expected request log and the flag left behind.
    QTest::addColumn<std::optional<bool>>("flagBefore");
    QTest::addColumn<bool>("refusesSet");
    QTest::addColumn<PortEnd>("end");
    QTest::addColumn<bool>("lowLatencyWhileOpen");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<std::optional<bool>>("flagAfter");

    // The component reads the flag, turns it on, and turns it back off when the port ends.
    const QStringList setAndGivenBack { "get", "set on", "set off" };
    QTest::newRow("off: set, given back at closing") << std::optional<bool>(false) << false << PortEnd::Closed
                                                     << true << setAndGivenBack << std::optional<bool>(false);
    QTest::newRow("off: set, given back when the port is lost")
        << std::optional<bool>(false) << false << PortEnd::Lost << true << setAndGivenBack
        << std::optional<bool>(false);
    // A flag already on is only read; nothing is set or given back, so it stays on.
    QTest::newRow("on already: left as it was") << std::optional<bool>(true) << false << PortEnd::Closed
                                                << true << QStringList { "get" } << std::optional<bool>(true);
    // A refused set leaves lowLatency false, and no give-back follows because nothing was changed.
    QTest::newRow("setting refused: the port works without")
        << std::optional<bool>(false) << true << PortEnd::Closed << false << QStringList { "get", "set on" }
        << std::optional<bool>(false);
    // An unsupported flag stops after the query, even when the port is lost.
    QTest::newRow("not supported: the port works without")
        << std::optional<bool>() << false << PortEnd::Lost << false << QStringList { "get" }
        << std::optional<bool>();
}

void tst_MSComm::lowLatencyAskedForAndGivenBack()
{
    QFETCH(std::optional<bool>, flagBefore);
    QFETCH(bool, refusesSet);
    QFETCH(PortEnd, end);
    QFETCH(bool, lowLatencyWhileOpen);
    QFETCH(QStringList, requests);
    QFETCH(std::optional<bool>, flagAfter);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    auto driver = std::make_shared<FakeLatencyDriver>();
    driver->flag = flagBefore;
    driver->refusesSet = refusesSet;
    MSComm comm(mapPortOneTo(pty.slavePath()));
    comm.SetInputMode(MSComm::InputModeKind::Binary);
    // Installed before the open, where the expected log begins; the test keeps its own driver
    // pointer for the checks at the end.
    comm.setLatencyControl(std::make_unique<FakeLatencyControl>(driver));
    // Closed, the component reports no low latency whatever the driver holds.
    QVERIFY(!comm.lowLatency());

    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    QCOMPARE(comm.lowLatency(), lowLatencyWhileOpen);
    // Whatever the driver answers, even a refusal, no error description results.
    QCOMPARE(comm.ErrorDescription(), QString());
    // Whatever the driver said, the line works.
    QVERIFY(pty.write(BinaryBytes));
    QCOMPARE(waitForInput(comm, int(BinaryBytes.size()), 5s), WaitResult::Ready);
    QCOMPARE(comm.Input().value_or(QByteArray()), BinaryBytes);

    QSignalSpy lost(&comm, &MSComm::portLost);
    if (end == PortEnd::Closed) {
        QVERIFY(comm.SetPortOpen(false));
    } else {
        pty.hangUp();
        // The loss is waited for through the signal; the give-back must happen on this path as
        // well as on an explicit close.
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    }
    QVERIFY(!comm.PortOpen());
    QVERIFY(!comm.lowLatency());
    // The exact log shows each call was made once, in order, and none on a closed descriptor.
    QCOMPARE(driver->requests, requests);
    // flagAfter equals flagBefore in every row, so the device ends as it was found.
    QCOMPARE(driver->flag, flagAfter);
}

void tst_MSComm::lowLatencyRefusedByPseudoTerminal()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    MSComm comm(mapPortOneTo(pty.slavePath()));
    // Attached before opening so every wire event of the open is seen.
    QSignalSpy events(&comm, &MSComm::wireEvent);

    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    // The real latency control on a pty gives no low latency, yet the open succeeds with no error
    // and a single PortOpened event.
    QVERIFY(!comm.lowLatency());
    QCOMPARE(comm.ErrorDescription(), QString());
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().first().value<WireEvent>().kind, WireEvent::Kind::PortOpened);
    QVERIFY(comm.SetPortOpen(false));
    // A second open after a close behaves the same.
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));
    QVERIFY(!comm.lowLatency());
}

// A frame the system takes in several parts, the far end reading slowly: one
// Written event with all of it, so one frame row and one exchange.
void tst_MSComm::frameInPartsIsOneWrite()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());
    QList<WireEvent> events;
    LinkStatistics statistics;
    // Both the list and the statistics are fed from the component's own wire events; with
    // comm.get() as context the connection ends with the component.
    connect(comm.get(), &MSComm::wireEvent, comm.get(), [&](const WireEvent& e) {
        events << e;
        statistics.add(e);
    });

    const QByteArray frame = largeBlock();
    // Four reply bytes, matching the reply length the transaction is started with.
    const QByteArray reply("\x01\x02\x03\x04", 4);
    ReplyTransaction transaction(*comm);
    QSignalSpy written(&transaction, &ReplyTransaction::written);
    QSignalSpy finished(&transaction, &ReplyTransaction::finished);
    QVERIFY(transaction.start({ frame, int(reply.size()), WireEvent::Purpose::ExchangeFrame, 1 }));
    // The master reads nothing for 100 ms, so the first writes fill the system buffer and the rest
    // must wait.
    QTest::qWait(100); // the far end does not read yet: the system's buffer fills
    // The whole 256 KiB must arrive in order through the slow reader before the reply is sent.
    QCOMPARE(readSlowly(pty, frame.size()), frame);
    QVERIFY(pty.write(reply));
    QVERIFY(finished.wait(5000));

    const auto result = finished.first().first().value<ReplyTransaction::Result>();
    QCOMPARE(result.outcome, ReplyTransaction::Outcome::Ready);
    QCOMPARE(result.reply, reply);
    // The written signal fired exactly once although the frame went out in parts.
    QCOMPARE(written.size(), 1);
    QList<WireEvent> writes;
    int frameRows = 0;
    // Counts Written events and the rows WireRecord classes as frames; one of each shows the parts
    // were merged into a single event.
    for (const WireEvent& e : std::as_const(events)) {
        if (e.kind == WireEvent::Kind::Written)
            writes << e;
        if (WireRecord::factsOf(e, false).kind == WireRecord::Kind::Frame)
            ++frameRows;
    }
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().bytes.size(), frame.size());
    QVERIFY(writes.first().bytes == frame);
    QCOMPARE(frameRows, 1);
    const LinkStatistics::Snapshot figures = statistics.snapshot();
    // The statistics see one exchange, answered, with none out of step.
    QCOMPARE(figures.exchanges, 1);
    QCOMPARE(figures.answered, 1);
    QCOMPARE(figures.outOfStep, 0);
}

// A full transmit buffer (the system answers EAGAIN) is waited out: the port
// stays open, nothing is reported lost, and every byte arrives, in order,
// once the far end reads.
void tst_MSComm::fullTransmitBufferIsWaitedOut()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    const auto comm = openCommOn(pty);
    QVERIFY(comm->PortOpen());
    QSignalSpy lost(comm.get(), &MSComm::portLost);
    QList<WireEvent> writes;
    connect(comm.get(), &MSComm::wireEvent, comm.get(), [&](const WireEvent& e) {
        if (e.kind == WireEvent::Kind::Written)
            writes << e;
    });

    const QByteArray first = largeBlock();
    const QByteArray second("after a full buffer");
    // 256 KiB is more than the system buffer takes while the master does not read.
    QVERIFY2(comm->Output(first), qPrintable(comm->ErrorDescription()));
    // 50 ms lets the first block fill the buffer before the second is queued.
    QTest::qWait(50);
    // The system's buffer is full now: this write meets EAGAIN.
    QVERIFY2(comm->Output(second), qPrintable(comm->ErrorDescription()));
    // 300 ms in which the writer keeps meeting a full buffer; neither a loss nor an error may come
    // of it.
    QTest::qWait(300);
    QVERIFY(comm->PortOpen());
    QCOMPARE(lost.size(), 0);
    QCOMPARE(comm->ErrorDescription(), QString());

    // The concatenation shows the second block follows the first with no overlap or gap.
    QVERIFY(readSlowly(pty, first.size() + second.size()) == first + second);
    // QTRY because the Written event for the second block may come after its bytes were read.
    QTRY_COMPARE(writes.size(), 2);
    QVERIFY(writes[0].bytes == first);
    // Each block gives one Written event holding exactly its own bytes.
    QCOMPARE(writes[1].bytes, second);
    QVERIFY(comm->PortOpen());
    QCOMPARE(lost.size(), 0);

    // And the line still works both ways.
    QVERIFY(comm->Output(BinaryBytes));
    QCOMPARE(pty.read(BinaryBytes.size()), BinaryBytes);
}

void tst_MSComm::destroyedDuringWait()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    // Held by unique_ptr so it can be destroyed in the middle of the test.
    auto comm = std::make_unique<MSComm>(mapPortOneTo(pty.slavePath()));
    QVERIFY(comm->SetPortOpen(true));
    ReplyTransaction transaction(*comm);
    QSignalSpy finished(&transaction, &ReplyTransaction::finished);
    // The transaction writes "ab" and expects a 10-byte reply, which is never sent.
    QVERIFY(transaction.start({QByteArray("ab"), 10, WireEvent::Purpose::ExchangeFrame, 1}));
    // Confirms the frame went out before the component is destroyed.
    QCOMPARE(pty.read(2), QByteArray("ab"));

    // The component goes while its line waits for a reply: nothing hangs and
    // nobody is told of a reply that cannot come.
    comm.reset();
    QVERIFY(!finished.wait(200));
    // Either the transaction is no longer running, or it still runs but has not reported finished.
    QVERIFY(!transaction.isRunning() || finished.isEmpty());

    // The device was let go: another opener gets it.
    MSComm next(mapPortOneTo(pty.slavePath()));
    // A held device refuses a second opener, as the DeviceBusy case shows, so this open succeeds
    // only if destruction released the slave.
    QVERIFY2(next.SetPortOpen(true), qPrintable(next.ErrorDescription()));
}

void tst_MSComm::replyTimeLimit_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("expectedMs");

    // The rows fit 1000 ms plus the time to send the bytes at 11 bits each, rounded up: 49 × 11 =
    // 539 bits at 115200 baud is 4.68 ms, so 5, giving 1005; at 9600 it is 56.1 ms, so 57, giving
    // 1057.
    QTest::newRow("49 bytes at 115200 rounds up") << "115200,e,8,1" << 49 << qint64(1005);
    QTest::newRow("49 bytes at 9600") << "9600,e,8,1" << 49 << qint64(1057);
    // 960 × 11 = 10560 bits at 9600 baud is exactly 1100 ms, so nothing is rounded: 2100.
    QTest::newRow("exact division") << "9600,e,8,1" << 960 << qint64(2100);
    // Zero bytes leaves only the 1000 ms base.
    QTest::newRow("no bytes") << "9600,e,8,1" << 0 << qint64(1000);
    // This no-parity row still fits 11 bits a byte: 255 × 11 = 2805 bits at 300 baud is 9350 ms,
    // so 10350.
    QTest::newRow("long frame at slow rate") << "300,n,8,1" << 255 << qint64(10350);
}

void tst_MSComm::replyTimeLimit()
{
    QFETCH(QString, settings);
    QFETCH(int, bytes);
    QFETCH(qint64, expectedMs);

    MSComm comm;
    // Computed on a closed component from the settings just applied.
    QVERIFY(comm.SetSettings(settings));
    QCOMPARE(comm.replyTimeLimit(bytes).count(), expectedMs);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application; the moc include is needed because
// tst_MSComm declares Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(tst_MSComm)
#include "tst_mscomm.moc"

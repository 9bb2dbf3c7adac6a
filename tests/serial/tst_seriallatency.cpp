// The driver's low-latency flag on descriptors that are no serial device: the
// request is refused (a pseudo-terminal refuses it like a pipe), which the
// serial component must take as "not supported", never as a failure of the port.
// And the line's threads ask the scheduler to run them as soon as they wake.

#include "LineThread.h"
#include "PromptWakeups.h"
#include "PseudoTerminal.h"
#include "SerialLatencyControl.h"

#include <QTest>

#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class tst_SerialLatency : public QObject
{
    Q_OBJECT

private slots:
    void refusedByNonSerialDevices_data();
    void refusedByNonSerialDevices();
    void lineThreadsAskForShortSlices();
    void windowThreadGivesWayAlone();
};

void tst_SerialLatency::refusedByNonSerialDevices_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pseudo-terminal") << "pty";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("closed descriptor") << "closed";
}

void tst_SerialLatency::refusedByNonSerialDevices()
{
    QFETCH(QString, kind);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    int descriptor = -1;
    int pipeEnds[2] = { -1, -1 };
    if (kind == QLatin1String("pty")) {
        descriptor = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(descriptor >= 0);
    } else if (kind == QLatin1String("pipe")) {
        QCOMPARE(::pipe(pipeEnds), 0);
        descriptor = pipeEnds[0];
    } else {
        descriptor = ::open("/dev/null", O_RDONLY);
        QVERIFY(descriptor >= 0);
        ::close(descriptor);
    }

    const auto control = SerialLatencyControl::system();
    errno = 0;
    QCOMPARE(control->lowLatency(descriptor), std::optional<bool>());
    const int refusal = errno;
    QVERIFY2(
        refusal == ENOTTY || refusal == EINVAL || refusal == EBADF, qPrintable(QString::number(refusal)));
    QVERIFY(!control->setLowLatency(descriptor, true));
    QVERIFY(!control->setLowLatency(descriptor, false));

    if (kind == QLatin1String("pty"))
        ::close(descriptor);
    for (int end : pipeEnds) {
        if (end >= 0)
            ::close(end);
    }
}

// Whether a kernel grants short slices is its own affair (6.12 and later do);
// where a plain thread gets one, every line thread must have it from its start.
void tst_SerialLatency::lineThreadsAskForShortSlices()
{
    qint64 plain = -1;
    qint64 granted = -1;
    std::thread probe([&] {
        plain = PromptWakeups::sliceOfThisThread();
        if (PromptWakeups::askForThisThread())
            granted = PromptWakeups::sliceOfThisThread();
    });
    probe.join();
    if (granted <= 0 || granted == plain)
        QSKIP("this kernel gives a thread no slice of its own");
    QVERIFY2(granted < plain, qPrintable(QStringLiteral("%1 ns against %2 ns").arg(granted).arg(plain)));

    LineThread thread;
    qint64 lineSlice = -1;
    QObject inThread;
    inThread.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &inThread, [&] { lineSlice = PromptWakeups::sliceOfThisThread(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(5000));
    QCOMPARE(lineSlice, granted);
}

// The window thread's long slice is its own: a thread it starts later (a
// worker, a line thread before it asks for its own) starts with the usual one.
void tst_SerialLatency::windowThreadGivesWayAlone()
{
    qint64 plain = -1;
    qint64 given = -1;
    qint64 started = -1;
    std::thread window([&] {
        plain = PromptWakeups::sliceOfThisThread();
        if (!PromptWakeups::giveWayForThisThread())
            return;
        given = PromptWakeups::sliceOfThisThread();
        std::thread later([&] { started = PromptWakeups::sliceOfThisThread(); });
        later.join();
    });
    window.join();
    if (given <= 0 || given == plain)
        QSKIP("this kernel gives a thread no slice of its own");
    QVERIFY2(given > plain, qPrintable(QStringLiteral("%1 ns against %2 ns").arg(given).arg(plain)));
    QCOMPARE(started, plain);
}

QTEST_GUILESS_MAIN(tst_SerialLatency)
#include "tst_seriallatency.moc"

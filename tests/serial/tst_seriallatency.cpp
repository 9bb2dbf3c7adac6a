// The driver's low-latency flag on descriptors that are no serial device: the
// request is refused (a pseudo-terminal refuses it like a pipe), which the
// serial component must take as "not supported", never as a failure of the port.

#include "PseudoTerminal.h"
#include "SerialLatencyControl.h"

#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class tst_SerialLatency : public QObject
{
    Q_OBJECT

private slots:
    void refusedByNonSerialDevices_data();
    void refusedByNonSerialDevices();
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

QTEST_GUILESS_MAIN(tst_SerialLatency)
#include "tst_seriallatency.moc"

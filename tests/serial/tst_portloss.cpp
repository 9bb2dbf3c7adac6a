#include "PortLoss.h"
#include "PseudoTerminal.h"

#include <QSerialPort>
#include <QTest>

// The one rule both line readers (the tool's own port, the line tap) use to
// tell a lost device from Qt's errors about one that is still there.
class tst_PortLoss : public QObject
{
    Q_OBJECT

private slots:
    void errors_data();
    void errors();
    void emptyReadsInARowAreALoss();
};

void tst_PortLoss::errors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<bool>("ignorable");

    QTest::newRow("empty read, far end there") << int(QSerialPort::ReadError) << false << true;
    QTest::newRow("empty read, far end hung up") << int(QSerialPort::ReadError) << true << false;
    // Only the system's "try again" makes a resource error a full buffer.
    QTest::newRow("resource error of another reason") << int(QSerialPort::ResourceError) << false << false;
    QTest::newRow("write error") << int(QSerialPort::WriteError) << false << false;
    QTest::newRow("device not found") << int(QSerialPort::DeviceNotFoundError) << false << false;
}

void tst_PortLoss::errors()
{
    QFETCH(int, error);
    QFETCH(bool, hangUp);
    QFETCH(bool, ignorable);

    PseudoTerminal far;
    QVERIFY2(far.isValid(), qPrintable(far.errorString()));
    QSerialPort port;
    port.setPortName(far.slavePath());
    QVERIFY(port.open(QIODevice::ReadWrite));
    if (hangUp)
        far.hangUp();

    PortLossFilter filter;
    QCOMPARE(filter.ignorable(port, QSerialPort::SerialPortError(error)), ignorable);
}

void tst_PortLoss::emptyReadsInARowAreALoss()
{
    PseudoTerminal far;
    QVERIFY2(far.isValid(), qPrintable(far.errorString()));
    QSerialPort port;
    port.setPortName(far.slavePath());
    QVERIFY(port.open(QIODevice::ReadWrite));

    PortLossFilter filter;
    for (int i = 1; i < PortLossFilter::MaxEmptyReads; ++i)
        QVERIFY2(filter.ignorable(port, QSerialPort::ReadError), qPrintable(QString::number(i)));
    // Bytes read in between start the count again.
    filter.bytesRead();
    for (int i = 1; i < PortLossFilter::MaxEmptyReads; ++i)
        QVERIFY(filter.ignorable(port, QSerialPort::ReadError));
    QVERIFY(!filter.ignorable(port, QSerialPort::ReadError));
}

QTEST_GUILESS_MAIN(tst_PortLoss)
#include "tst_portloss.moc"

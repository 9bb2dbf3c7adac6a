/*
 * Checks PortMap without any hardware attached. The static orderDevices sorts device paths into
 * groups: ttyS first, then ttyUSB, then ttyACM, then any other prefix in alphabetical order, with
 * the trailing number compared by value inside each group. setDevice records a per-port override,
 * which hasOverride reports and deviceFor returns. deviceFor gives an empty text for a port number
 * that has neither an override nor a system device.
 */
#include "PortMap.h"

#include <QTest>

class tst_PortMap : public QObject
{
    Q_OBJECT

private slots:
    void orderDevices_data();
    void orderDevices();
    void overrideWinsOverSystem();
    void portWithoutDeviceIsEmpty();
};

void tst_PortMap::orderDevices_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("built-in, then USB, then ACM") << QStringList { "/dev/ttyACM0", "/dev/ttyUSB0",
        "/dev/ttyS0" } << QStringList { "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0" };
    // Plain string order would put ttyS10 before ttyS2, so this row shows that the digits after
    // the prefix are compared by value.
    QTest::newRow("numbers compare as numbers") << QStringList { "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS1" }
                                                << QStringList { "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10" };
    QTest::newRow("numbers within each group") << QStringList { "/dev/ttyUSB11", "/dev/ttyS3", "/dev/ttyUSB2",
        "/dev/ttyS0", "/dev/ttyACM1", "/dev/ttyACM0" }
                                               << QStringList { "/dev/ttyS0", "/dev/ttyS3", "/dev/ttyUSB2",
                                                      "/dev/ttyUSB11", "/dev/ttyACM0", "/dev/ttyACM1" };
    QTest::newRow("other prefixes last, alphabetical")
        << QStringList { "/dev/ttyXRUSB0", "/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyAMA0" }
        << QStringList { "/dev/ttyACM0", "/dev/rfcomm0", "/dev/ttyAMA0", "/dev/ttyXRUSB0" };
    // The group comes from all the letters before the number, not from a leading match, so ttySAC0
    // lands among the other prefixes after ttyUSB0.
    QTest::newRow("a longer prefix starting with ttyS is another group") << QStringList { "/dev/ttySAC0",
        "/dev/ttyUSB0", "/dev/ttyS1" } << QStringList { "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttySAC0" };
    // Without the /dev/ directory the same grouping and numeric order still apply.
    QTest::newRow("bare names sort like paths")
        << QStringList { "ttyUSB1", "ttyS12", "ttyS9" } << QStringList { "ttyS9", "ttyS12", "ttyUSB1" };
    QTest::newRow("empty") << QStringList {} << QStringList {};
}

void tst_PortMap::orderDevices()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    QCOMPARE(PortMap::orderDevices(given), expected);
}

void tst_PortMap::overrideWinsOverSystem()
{
    PortMap map;
    QVERIFY(!map.hasOverride(1));
    // A path that is not in the system device list is still accepted as port 1's override.
    map.setDevice(1, QStringLiteral("/dev/pts/7"));
    map.setDevice(4, QStringLiteral("/dev/ttyUSB3"));

    QVERIFY(map.hasOverride(1));
    QCOMPARE(map.deviceFor(1), QStringLiteral("/dev/pts/7"));
    QCOMPARE(map.deviceFor(4), QStringLiteral("/dev/ttyUSB3"));
    // Setting ports 1 and 4 gives port 2 no override, so gaps in the numbering are allowed.
    QVERIFY(!map.hasOverride(2));
}

void tst_PortMap::portWithoutDeviceIsEmpty()
{
#ifdef Q_OS_WIN
    QSKIP("every port number names a COM device on Windows");
#endif
    const PortMap map;
    QVERIFY(map.deviceFor(0).isEmpty());
    QVERIFY(map.deviceFor(-1).isEmpty());
    // Port numbers start at 1, so the system device count plus one is one past the last port: with
    // three system devices it is 4, which has no device.
    const int beyondLast = int(PortMap::systemDevices().size()) + 1;
    QVERIFY(map.deviceFor(beyondLast).isEmpty());
}

QTEST_GUILESS_MAIN(tst_PortMap)
#include "tst_portmap.moc"

/*
 * Tests the 线路监听 tap window through the real main window. Each test builds a Tool whose ports 1 to
 * 3 are pseudo-terminals, opens the tap from the mnuTap action, picks both sides by combo-box text
 * and clicks cmdStart. Refusals must give exactly one warning box and leave the capture stopped.
 * Passive capture plays both far ends and reads the result back from 通讯记录's rows whose source is
 * 线路监听. Pass-through checks the label that shows the pseudo-terminal it creates.
 */
#include "Checksum.h"
#include "MessageBoxRecorder.h"
#include "MonitorWindow.h"
#include "PseudoTerminal.h"
#include "TapSource.h"
#include "TapWindow.h"
#include "ToolState.h"
#include "WireRecordModel.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <span>

namespace {

// Overwrites the last byte with ByteSumChecksum over indices 0 to size − 2, so the byte's earlier
// value never counts: a 49-byte block gets the sum of bytes 0–47 in byte 48.
QByteArray sealed(QByteArray block)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                              std::size_t(block.size()));
    block[block.size() - 1] = char(ByteSumChecksum(bytes, 0, int(block.size()) - 2));
    return block;
}

QByteArray initMessage()
{
    // Bytes 24 and 25 are 4 and 3, the same lengths as the frame and reply
    // passiveCaptureShowsInTheMonitor sends after this message.
    QByteArray block(49, '\0');
    block[0] = 0x13;
    block[24] = char(4);
    block[25] = char(3);
    return sealed(block);
}

QByteArray acceptedReply()
{
    // The test expects the monitor to label this block 初始化应答.
    QByteArray block(49, '\0');
    block[3] = char(0xAA);
    return sealed(block);
}

template <typename T>
T* child(QWidget& window, const char* name)
{
    // A missing widget aborts the whole run with qFatal rather than returning null.
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// Finds the window the mnuTap action opened by scanning top-level widgets; null if none is a
// TapWindow.
TapWindow* tapWindowOf()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TapWindow*>(widget))
            return window;
    }
    return nullptr;
}

// The tool with three pseudo-terminals as its ports 1 to 3: the tool's own
// line, and two the tap can listen on.
struct Tool
{
    PseudoTerminal own;
    PseudoTerminal host;
    PseudoTerminal bridge;
    std::unique_ptr<frmMain> main;
    TapWindow* tap = nullptr;

    // The port map is filled before frmMain is built, because frmMain takes the map in its
    // constructor.
    Tool()
    {
        PortMap ports;
        ports.setDevice(1, own.slavePath());
        ports.setDevice(2, host.slavePath());
        ports.setDevice(3, bridge.slavePath());
        main = std::make_unique<frmMain>(ports);
        QAction* item = main->findChild<QAction*>(QStringLiteral("mnuTap"));
        if (!item)
            qFatal("no 线路监听 menu item");
        item->trigger();
        tap = tapWindowOf();
    }

    // Sides are chosen by visible text, so either a port name such as 端口 2 or a raw device path
    // works.
    void choose(const QString& hostSide, const QString& bridgeSide)
    {
        child<QComboBox>(*tap, "cmbHostPort")->setCurrentText(hostSide);
        child<QComboBox>(*tap, "cmbBridgePort")->setCurrentText(bridgeSide);
    }

    // The rows 通讯记录 shows for the tap: kind and bytes.
    QList<QPair<QString, QByteArray>> tapRows() const
    {
        // Returns no rows until the main window has created its monitor.
        QList<QPair<QString, QByteArray>> rows;
        if (!main->monitor())
            return rows;
        const WireRecordModel& model = main->monitor()->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.displayText(row, WireRecordModel::SourceColumn) == QStringLiteral("线路监听"))
                rows << qMakePair(model.displayText(row, WireRecordModel::KindColumn), model.bytesAt(row).toByteArray());
        }
        return rows;
    }
};

} // namespace

class TapWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Resets ToolState before every test so that one test's state does not carry into the next.
    void init() { ToolState::reset(); }

    void refusals_data();
    void refusals();
    void passiveCaptureShowsInTheMonitor();
    void passThroughShowsItsPseudoTerminal();
};

void TapWindowTest::refusals_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<bool>("ownPortOpen");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("message");

    // Each row gives host, bridge, whether port 1 is opened first, a log path (empty means no
    // logging), and text the warning must contain.
    QTest::newRow("one port for both sides") << "端口 2" << "端口 2" << false << "" << "同一个设备";
    // A number and a path naming one device are one device.
    QTest::newRow("a port and its device path") << "端口 3" << "@bridge" << false << "" << "同一个设备";
    QTest::newRow("the tool's own open port") << "端口 1" << "端口 3" << true << "" << "本工具正在使用";
    QTest::newRow("a device that does not open") << "端口 2" << "/dev/does-not-exist-lorvik" << false << ""
                                                 << "无法打开总线桥侧（/dev/does-not-exist-lorvik）";
    QTest::newRow("no port typed") << "" << "端口 3" << false << "" << "请为主机侧选一个端口";
    // The folder does not exist, so the log file cannot be created; the warning only needs to
    // contain the file name.
    QTest::newRow("a log file that cannot be written") << "端口 2" << "端口 3" << false
                                                       << "/does-not-exist-lorvik/tap.csv" << "tap.csv";
}

void TapWindowTest::refusals()
{
    QFETCH(QString, host);
    QFETCH(QString, bridge);
    QFETCH(bool, ownPortOpen);
    QFETCH(QString, log);
    QFETCH(QString, message);

    MessageBoxRecorder boxes;
    Tool tool;
    TapWindow* tap = tool.tap;
    QVERIFY(tap);
    QVERIFY(tap->isVisible());
    // Swaps in the slave path that port 3 maps to, so both sides name one device by different
    // routes.
    if (bridge == QStringLiteral("@bridge"))
        bridge = tool.bridge.slavePath();
    // Port 1 is opened on the main window's own MSComm1 before the tap starts, so the tap finds it
    // in use.
    if (ownPortOpen) {
        tool.main->MSComm1().SetCommPort(1);
        QVERIFY(tool.main->MSComm1().SetPortOpen(true));
    }
    tool.choose(host, bridge);
    if (!log.isEmpty()) {
        child<QCheckBox>(*tap, "chkLog")->setChecked(true);
        child<QLineEdit>(*tap, "txtLogFile")->setText(log);
    }

    child<QPushButton>(*tap, "cmdStart")->click();

    // Exactly one box: a refusal must not raise a second warning or any follow-up box.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("线路监听"));
    QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Warning);
    QVERIFY2(boxes.last().text.contains(message), qPrintable(boxes.last().text));
    QVERIFY(!tap->source().isRunning());
    QVERIFY(child<QPushButton>(*tap, "cmdStart")->isEnabled());
    QVERIFY(!child<QPushButton>(*tap, "cmdStop")->isEnabled());
    // Nothing of the refused sides was taken: the tool's own port is still its own.
    QCOMPARE(tool.main->MSComm1().PortOpen(), ownPortOpen);
}

void TapWindowTest::passiveCaptureShowsInTheMonitor()
{
    MessageBoxRecorder boxes;
    Tool tool;
    TapWindow* tap = tool.tap;
    QVERIFY(tap);
    QVERIFY(child<QRadioButton>(*tap, "optPassive")->isChecked());
    tool.choose(QStringLiteral("端口 2"), QStringLiteral("端口 3"));
    child<QPushButton>(*tap, "cmdStart")->click();
    QCOMPARE(boxes.count(), 0);
    QVERIFY(tap->source().isRunning());
    QVERIFY(!child<QPushButton>(*tap, "cmdStart")->isEnabled());
    QVERIFY(tool.main->monitor());

    // The frame's last byte is the sum of the others: 1 + 2 + 3 = 6.
    const QByteArray frame = QByteArray::fromHex("01020306");
    const QByteArray reply = QByteArray::fromHex("0a0b0c");
    QVERIFY(tool.host.write(initMessage()));
    // The 30 ms waits keep the writes apart, so each one is expected as a row of its own.
    QTest::qWait(30);
    QVERIFY(tool.bridge.write(acceptedReply()));
    QTest::qWait(30);
    QVERIFY(tool.host.write(frame));
    QTest::qWait(30);
    QVERIFY(tool.bridge.write(reply));

    using Row = QPair<QString, QByteArray>;
    QTRY_VERIFY_WITH_TIMEOUT(tool.tapRows().size() >= 6, 5000);  // two opened, four messages
    // Rows with no bytes, such as the two port-opened rows, are dropped, leaving only the messages
    // in order.
    QList<Row> messages;
    for (const Row& row : tool.tapRows()) {
        if (!row.second.isEmpty())
            messages << row;
    }
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages[0].second, initMessage());
    QCOMPARE(messages[1].second, acceptedReply());
    QCOMPARE(messages[2].second, frame);
    QCOMPARE(messages[3].second, reply);
    QCOMPARE(messages[0].first, QStringLiteral("初始化报文"));
    QCOMPARE(messages[1].first, QStringLiteral("初始化应答"));
    // Nothing is written in passive mode: the far ends read nothing.
    QVERIFY(tool.host.readAvailable().isEmpty());
    QVERIFY(tool.bridge.readAvailable().isEmpty());

    // Counts: one init, one frame, two replies (the accepted answer and the frame's reply). Bytes:
    // host to bridge is 49 + 4 = 53, bridge to host is 49 + 3 = 52.
    QTRY_VERIFY(tap->statusText().contains(QStringLiteral("初始化 1，帧 1，应答 2")));
    QVERIFY2(tap->statusText().contains(QStringLiteral("主机→总线桥 53 字节，总线桥→主机 52 字节")),
             qPrintable(tap->statusText()));

    // Stopping must re-enable cmdStart and make the status begin with 已停止.
    child<QPushButton>(*tap, "cmdStop")->click();
    QVERIFY(!tap->source().isRunning());
    QVERIFY(child<QPushButton>(*tap, "cmdStart")->isEnabled());
    QVERIFY(tap->statusText().startsWith(QStringLiteral("已停止")));
}

void TapWindowTest::passThroughShowsItsPseudoTerminal()
{
    MessageBoxRecorder boxes;
    Tool tool;
    TapWindow* tap = tool.tap;
    QVERIFY(tap);
    child<QRadioButton>(*tap, "optPassThrough")->setChecked(true);
    QComboBox* hostSide = child<QComboBox>(*tap, "cmbHostPort");
    // In pass-through mode the host side's first choice is to create a pseudo-terminal rather than
    // use a port.
    QCOMPARE(hostSide->itemText(0), QStringLiteral("创建虚拟串口"));
    tool.choose(QStringLiteral("创建虚拟串口"), QStringLiteral("端口 3"));
    child<QPushButton>(*tap, "cmdStart")->click();
    QCOMPARE(boxes.count(), 0);
    // The created pseudo-terminal's path is read from the source and must appear in
    // lblPseudoTerminal.
    const QString path = tap->source().pseudoTerminalPath();
    QVERIFY(path.startsWith(QStringLiteral("/dev/")));
    QCOMPARE(child<QLabel>(*tap, "lblPseudoTerminal")->text(), QStringLiteral("虚拟串口：%1").arg(path));

    // Back in passive mode the pseudo-terminal is no choice any more.
    child<QPushButton>(*tap, "cmdStop")->click();
    // Stopping clears the label.
    QVERIFY(child<QLabel>(*tap, "lblPseudoTerminal")->text().isEmpty());
    child<QRadioButton>(*tap, "optPassive")->setChecked(true);
    QCOMPARE(hostSide->findText(QStringLiteral("创建虚拟串口")), -1);
    // Once the pseudo-terminal choice is removed, the host side falls back to 端口 1.
    QCOMPARE(hostSide->currentText(), QStringLiteral("端口 1"));
}

QTEST_MAIN(TapWindowTest)
#include "tst_tapwindow.moc"

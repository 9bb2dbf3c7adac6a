/*
 * Tests the main window's port controls and the port settings dialog against a simulated serial
 * bridge supplied by ToolWithBridge. Each test builds a tool, calls the window's menu, toolbar and
 * timer handlers directly, then checks the port component, the connection lamp, the status bar
 * panels and which init and exchange controls are enabled. MessageBoxRecorder captures message
 * boxes, and the settings dialog is worked on inside a whenModalShows callback that runs while the
 * dialog is up, then cancels it if it is still shown, so no test waits on a modal loop.
 * Low-latency reporting is checked by giving the component a latency control that accepts the
 * flag.
 */
#include "DlgPortSet.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "SerialLatencyControl.h"
#include "ToolWithBridge.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Looks up a window action by its object name.
QAction* action(frmMain& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// The menu item and toolbar button for init, then the same pair for exchange; the defaulted ==
// lets QCOMPARE compare all four at once.
struct Enabling
{
    bool mnuInit, toolbar1, mnuExchange, toolbar2;
    bool operator==(const Enabling&) const = default;
};

Enabling enabling(frmMain& window)
{
    return {action(window, "mnuInit")->isEnabled(), window.toolbarButton(frmMain::ToolbarButton::Init)->isEnabled(),
            action(window, "mnuExchange")->isEnabled(), window.toolbarButton(frmMain::ToolbarButton::Exchange)->isEnabled()};
}

// QTest calls this to print both sides of a failed QCOMPARE and frees the result with delete[],
// which is why it is a qstrdup copy.
char* toString(const Enabling& e)
{
    return qstrdup(QStringLiteral("init %1 tb1 %2 exchange %3 tb2 %4")
                       .arg(e.mnuInit).arg(e.toolbar1).arg(e.mnuExchange).arg(e.toolbar2).toLatin1());
}

// Opens the settings dialog from the menu and lets `act` work on it while it is up.
void withSettingsDialog(frmMain& window, const std::function<void(DlgPortSet*)>& act)
{
    // Registered before the menu click that opens the dialog; closing it with Cancel afterwards
    // ends the modal loop so mnuSettings_Click returns.
    whenModalShows([&act](QWidget* modal) {
        auto* dialog = qobject_cast<DlgPortSet*>(modal);
        QVERIFY(dialog);
        act(dialog);
        if (dialog->isVisible())
            dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    window.mnuSettings_Click();
}

void choose(DlgPortSet* dialog, const QString& port, const QString& baud)
{
    auto* ports = dialog->findChild<QComboBox*>(QStringLiteral("cmbComport"));
    auto* bauds = dialog->findChild<QComboBox*>(QStringLiteral("CmbBoundary"));
    // Selection is by shown text, e.g. "2" and "9600".
    ports->setCurrentIndex(ports->findText(port));
    bauds->setCurrentIndex(bauds->findText(baud));
}

void confirm(DlgPortSet* dialog)
{
    dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
}

// A driver that takes the low-latency flag, as an FTDI-style adapter's does.
class AcceptingLatencyControl : public SerialLatencyControl
{
public:
    // Reports the last value set, starting off, and every request to set it succeeds.
    std::optional<bool> lowLatency(int) override { return m_on; }
    bool setLowLatency(int, bool on) override
    {
        m_on = on;
        return true;
    }

private:
    bool m_on = false;
};

} // namespace

class PortControlTest : public QObject
{
    Q_OBJECT

private slots:
    void menuToggleShowsPortState();
    void toolbarToggleLeavesExchangeAlone();
    void clockRestartsAtZero();
    void portWithoutDevice();
    void busyDevice();
    void deviceLostWhileOpen();

    void dialogOpensOnCurrentValues();
    void settingsChosenWhileClosedShowAtNextOpen();
    void confirmRefusedWhileOpen();
    void dialogKeepsConfirmedBaudOnlyUntilCancelled();
    void openPortToolTipTellsLowLatency_data();
    void openPortToolTipTellsLowLatency();
};

void PortControlTest::menuToggleShowsPortState()
{
    ToolWithBridge tool;
    KeyedStatusBar& status = tool.status();
    // Opening from the menu shows port 1 at 115200, even parity, 8 data bits, 1 stop bit, and
    // enables both init and exchange.
    tool.main->mnuPortOpen_Click();
    QVERIFY(tool.comm().PortOpen());
    QVERIFY(tool.main->lampShowsConnected());
    QVERIFY(action(*tool.main, "mnuPortOpen")->isChecked());
    QCOMPARE(status.panelText(StatusPanel::Status), QStringLiteral("端口选择：1"));
    QCOMPARE(status.panelText(StatusPanel::Settings), QStringLiteral("设置: 115200,e,8,1"));
    QCOMPARE(enabling(*tool.main), (Enabling{true, true, true, true}));

    // Closing clears the port and settings text and the run time, and disables all four controls.
    tool.main->mnuPortOpen_Click();
    QVERIFY(!tool.comm().PortOpen());
    QVERIFY(!tool.main->lampShowsConnected());
    QVERIFY(!action(*tool.main, "mnuPortOpen")->isChecked());
    QCOMPARE(status.panelText(StatusPanel::Status), QStringLiteral("端口选择："));
    QCOMPARE(status.panelText(StatusPanel::Settings), QStringLiteral("设置: "));
    QCOMPARE(status.panelText(StatusPanel::RunTime), QString());
    QCOMPARE(enabling(*tool.main), (Enabling{false, false, false, false}));
}

void PortControlTest::toolbarToggleLeavesExchangeAlone()
{
    ToolWithBridge tool;
    // Opening from the toolbar enables only init; exchange waits for a correct initialisation
    // reply.
    tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
    QVERIFY(tool.comm().PortOpen());
    QCOMPARE(enabling(*tool.main), (Enabling{true, true, false, false}));
    QCOMPARE(tool.status().panelText(StatusPanel::Status), QStringLiteral("端口选择：1"));

    tool.main->enableDataExchange();  // as a correct initialisation reply does
    // Closing from the toolbar disables init but leaves exchange as it was, enabled here.
    tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
    QVERIFY(!tool.comm().PortOpen());
    QCOMPARE(enabling(*tool.main), (Enabling{false, false, true, true}));

    // Opening and closing again from the menu disables all four.
    tool.main->mnuPortOpen_Click();
    tool.main->mnuPortOpen_Click();
    QCOMPARE(enabling(*tool.main), (Enabling{false, false, false, false}));
}

void PortControlTest::clockRestartsAtZero()
{
    ToolWithBridge tool;
    QDateTime now(QDate(2026, 1, 1), QTime(8, 0, 0));
    // An injected clock lets the run time be checked without waiting: 65 s after opening the panel
    // shows 00:01:05.
    tool.main->setClock([&now] { return now; });
    tool.main->mnuPortOpen_Click();
    now = now.addSecs(65);
    tool.main->Timer1_Timer();
    QCOMPARE(tool.status().panelText(StatusPanel::RunTime), QStringLiteral("00:01:05 "));

    // Closing blanks the run time; the 30 s spent closed are not counted, so one second after
    // reopening it reads 00:00:01.
    tool.main->mnuPortOpen_Click();
    QCOMPARE(tool.status().panelText(StatusPanel::RunTime), QString());
    now = now.addSecs(30);
    tool.main->mnuPortOpen_Click();
    now = now.addSecs(1);
    tool.main->Timer1_Timer();
    QCOMPARE(tool.status().panelText(StatusPanel::RunTime), QStringLiteral("00:00:01 "));

    // And the real timer ticks by itself.
    tool.main->setClock([] { return QDateTime::currentDateTime(); });
    tool.main->StartRunClock();
    // With the real clock, the 3 s timeout leaves room for the timer's first one-second tick.
    QTRY_COMPARE_WITH_TIMEOUT(tool.status().panelText(StatusPanel::RunTime), QStringLiteral("00:00:01 "), 3000);
}

void PortControlTest::portWithoutDevice()
{
    ToolWithBridge tool;
    // Port 200 is accepted as a number but maps to no device.
    QVERIFY(tool.comm().SetCommPort(200));
    QVERIFY(tool.comm().deviceFor(200).isEmpty());
    MessageBoxRecorder boxes;
    // Opening reports one message box naming port 200 and leaves everything closed and disabled.
    tool.main->mnuPortOpen_Click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("Lorvik0.2"));
    QVERIFY2(boxes.last().text.contains(QStringLiteral("200")), qPrintable(boxes.last().text));
    QVERIFY(!tool.comm().PortOpen());
    QVERIFY(!tool.main->lampShowsConnected());
    QCOMPARE(tool.status().panelText(StatusPanel::Settings), QStringLiteral("设置: "));
    QCOMPARE(enabling(*tool.main), (Enabling{false, false, false, false}));
}

void PortControlTest::busyDevice()
{
    ToolWithBridge tool;
    PortMap sameDevice;
    sameDevice.setDevice(1, tool.bridge.devicePath());
    // A second component opens the same device first, so the tool's open fails with a box naming
    // the device path.
    MSComm other(sameDevice);
    QVERIFY(other.SetPortOpen(true));

    MessageBoxRecorder boxes;
    tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(tool.bridge.devicePath()));
    QVERIFY(!tool.comm().PortOpen());
    QVERIFY(!tool.main->lampShowsConnected());

    // Once the other holder releases it, the same toolbar click opens with no box.
    other.SetPortOpen(false);
    boxes.clear();
    tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(tool.comm().PortOpen());
}

void PortControlTest::deviceLostWhileOpen()
{
    ToolWithBridge tool;
    MessageBoxRecorder boxes;
    QVERIFY(tool.openPort());
    tool.main->enableDataExchange();
    // The bridge drops the line while the port is open with exchange enabled.
    tool.bridge.hangUp();

    QTRY_VERIFY(!tool.comm().PortOpen());
    // The component tells the line's state at once; the window shows it with the
    // line's next news, which may come a moment later.
    QTRY_VERIFY(!tool.main->lampShowsConnected());
    QVERIFY(!action(*tool.main, "mnuPortOpen")->isChecked());
    QCOMPARE(tool.status().panelText(StatusPanel::Status), QStringLiteral("端口选择："));
    QCOMPARE(tool.status().panelText(StatusPanel::RunTime), QString());
    QCOMPARE(enabling(*tool.main), (Enabling{false, false, false, false}));
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("Lorvik0.2"));
    // Waits 200 ms so that a second report, if one came, would be counted.
    QTest::qWait(200);
    QCOMPARE(boxes.count(), 1);  // reported once
}

void PortControlTest::dialogOpensOnCurrentValues()
{
    ToolWithBridge tool;
    // Port 3 is set before the dialog opens, and the dialog shows it with the component's other
    // settings.
    QVERIFY(tool.comm().SetCommPort(3));
    withSettingsDialog(*tool.main, [&tool](DlgPortSet* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("端口设置"));
        QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("cmbComport"))->currentText(), QStringLiteral("3"));
        auto* bauds = dialog->findChild<QComboBox*>(QStringLiteral("CmbBoundary"));
        QCOMPARE(bauds->currentText(), QStringLiteral("115200"));
        QCOMPARE(bauds->count(), 5);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txtParity"))->text(), QStringLiteral("偶校验"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txtDatalen"))->text(), QStringLiteral("8"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("txtStopbit"))->text(), QStringLiteral("1"));
        QCOMPARE(dialog->focusWidget(), dialog->findChild<QPushButton*>(QStringLiteral("OKButton")));

        // The list names the device behind each port number.
        auto* ports = dialog->findChild<QComboBox*>(QStringLiteral("cmbComport"));
        QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), tool.bridge.devicePath());

        // Tab order: 确认, 取消, baud, port, word length, parity, stop bits.
        QStringList order;
        QWidget* w = dialog->findChild<QPushButton*>(QStringLiteral("OKButton"));
        // Walks the focus chain from OK, skipping widgets that take no focus, and collects seven
        // names.
        for (int i = 0; i < 7; ++i, w = w->nextInFocusChain()) {
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        QCOMPARE(order, (QStringList{"OKButton", "CancelButton", "CmbBoundary", "cmbComport", "txtDatalen",
                                     "txtParity", "txtStopbit"}));
    });
}

void PortControlTest::settingsChosenWhileClosedShowAtNextOpen()
{
    ToolWithBridge tool;
    // Port 2 leads to the same simulated bridge.
    PortMap portMap;
    // Port 2 maps to the bridge's device, and the window is rebuilt on that map so port 2 can
    // open.
    portMap.setDevice(2, tool.bridge.devicePath());
    tool.main = std::make_unique<frmMain>(portMap);
    MessageBoxRecorder boxes;

    withSettingsDialog(*tool.main, [](DlgPortSet* dialog) {
        choose(dialog, "2", "9600");
        confirm(dialog);
        QVERIFY(!dialog->isVisible());
    });
    // Confirming while the port is closed raises no box and changes no status panel.
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(tool.status().panelText(StatusPanel::Status), QStringLiteral("端口选择："));
    QCOMPARE(tool.status().panelText(StatusPanel::Settings), QStringLiteral("设置："));

    // The port and baud chosen earlier take effect only when the port opens.
    tool.main->mnuPortOpen_Click();
    QVERIFY(tool.comm().PortOpen());
    QCOMPARE(tool.status().panelText(StatusPanel::Status), QStringLiteral("端口选择：2"));
    QCOMPARE(tool.status().panelText(StatusPanel::Settings), QStringLiteral("设置: 9600,e,8,1"));
}

void PortControlTest::confirmRefusedWhileOpen()
{
    ToolWithBridge tool;
    QVERIFY(tool.openPort());
    MessageBoxRecorder boxes;
    // With the port open, confirming other settings raises one critical error box and keeps the
    // dialog up; the helper then cancels it.
    withSettingsDialog(*tool.main, [&boxes](DlgPortSet* dialog) {
        choose(dialog, "2", "9600");
        confirm(dialog);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("端口设置错误，请检查！"));
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Critical);
        QVERIFY(dialog->isVisible());  // stays open for another try
    });
    // The component keeps port 1 and 115200 after the refused confirm.
    QCOMPARE(tool.comm().CommPort(), 1);
    QCOMPARE(tool.comm().Settings(), QStringLiteral("115200,e,8,1"));
    QVERIFY(tool.comm().PortOpen());
}

void PortControlTest::dialogKeepsConfirmedBaudOnlyUntilCancelled()
{
    ToolWithBridge tool;
    // Opens the dialog, reads the shown baud, and lets the helper cancel.
    auto shownBaud = [&tool] {
        QString baud;
        withSettingsDialog(*tool.main, [&baud](DlgPortSet* dialog) {
            baud = dialog->findChild<QComboBox*>(QStringLiteral("CmbBoundary"))->currentText();
        });
        return baud;
    };

    withSettingsDialog(*tool.main, [](DlgPortSet* dialog) {
        choose(dialog, "1", "9600");
        confirm(dialog);
    });
    QCOMPARE(tool.comm().Settings(), QStringLiteral("9600,e,8,1"));
    // The helper cancels after looking, so the first look sees the kept 9600 and
    // the next one a dialog loaded afresh, although the component still holds 9600.
    QCOMPARE(shownBaud(), QStringLiteral("9600"));
    QCOMPARE(shownBaud(), QStringLiteral("115200"));
    QCOMPARE(tool.comm().Settings(), QStringLiteral("9600,e,8,1"));
}

void PortControlTest::openPortToolTipTellsLowLatency_data()
{
    QTest::addColumn<bool>("driverTakesIt");
    QTest::addColumn<QString>("note");

    QTest::newRow("pseudo-terminal: refused") << false << QStringLiteral("已打开，低延迟模式：关（设备不支持）");
    QTest::newRow("adapter: taken") << true << QStringLiteral("已打开，低延迟模式：开");
}

void PortControlTest::openPortToolTipTellsLowLatency()
{
    QFETCH(bool, driverTakesIt);
    QFETCH(QString, note);

    ToolWithBridge tool;
    // The accepting control is set before opening, so the open asks it for low latency; otherwise
    // the component keeps whatever control it has, which refuses on the bridge.
    if (driverTakesIt)
        tool.comm().setLatencyControl(std::make_unique<AcceptingLatencyControl>());
    QVERIFY(tool.openPort());
    QCOMPARE(tool.comm().lowLatency(), driverTakesIt);
    withSettingsDialog(*tool.main, [&](DlgPortSet* dialog) {
        auto* ports = dialog->findChild<QComboBox*>(QStringLiteral("cmbComport"));
        // The open port's tooltip is its device path, a newline, then the low-latency note for
        // this row.
        QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(), tool.bridge.devicePath() + u'\n' + note);
        // Only the open port says it.
        QVERIFY(!ports->itemData(1, Qt::ToolTipRole).toString().contains(QStringLiteral("低延迟")));
    });
}

// Runs the tests under a QApplication, which the window and dialog widgets need.
QTEST_MAIN(PortControlTest)
#include "tst_portcontrol.moc"

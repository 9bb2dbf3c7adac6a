/*
 * Drives the lorvik main window and its command-line parser. It covers captions and status-bar
 * panels, paced panel repaints, what starts enabled, the length gate before the exchange window,
 * the run clock, the about box and a failed port open. It also covers parsing of --com, --log,
 * --open-log, --help and --version, and the file dialogs. MessageBoxRecorder captures message
 * boxes, and whenModalShows intercepts modal windows; modalOpenedBy wraps it to report and close
 * whatever a trigger opens. init resets PubType and ToolState before every test, so lengths
 * written into InitMessage by one row do not reach the next. programAnswersAndExits runs the built
 * program through QProcess. The file-dialog test comes last because it installs Qt's Chinese
 * translation for the rest of the process.
 */
#include "CommandLine.h"
#include "DisplayPacing.h"
#include "DlgAbout.h"
#include "DlgAssistant.h"
#include "Launcher.h"
#include "Fonts.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "MonitorWindow.h"
#include "PubType.h"
#include "QtTranslations.h"
#include "ToolState.h"
#include "Version.h"
#include "frmMain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <optional>

// Registered so CommandLine::Action can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

enum class FileQuestion { MonitorCsv, MonitorText, MonitorLog, ProfileOpen, ProfileSave, AssistantGsd };
Q_DECLARE_METATYPE(FileQuestion)

namespace {

// A missing action aborts the whole run with qFatal rather than failing one check, because every
// caller uses the returned pointer straight away.
QAction* action(frmMain& window, const char* name)
{
    QAction* found = window.findChild<QAction*>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

// Runs `trigger`, which opens a modal window, and reports which window came up
// (closing it again).
QString modalOpenedBy(const std::function<void()>& trigger)
{
    QString name;
    // The callback is registered before the trigger runs, since the trigger opens the modal
    // itself. Closing the modal from the callback lets the trigger return.
    whenModalShows([&name](QWidget* modal) {
        name = modal->objectName();
        modal->close();
    });
    trigger();
    // The name stays empty when no modal came up, so a comparison with an expected name fails
    // instead of hanging.
    return name;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PubType::Reset();
        ToolState::reset();
    }

    void captionsAndPanelsAtStart();
    void panelsShowTextsAtMostEveryInterval();
    void enablingAtStart();
    void exchangeGate_data();
    void exchangeGate();
    void menuExchangeChecksNothing();
    void runClockFormatAndWrap_data();
    void runClockFormatAndWrap();
    void aboutBoxGivesTheMainWindowBack_data();
    void aboutBoxGivesTheMainWindowBack();
    void failedOpenShowsClosedState();
    void commandLine_data();
    void commandLine();
    void commandLineOpenLog_data();
    void commandLineOpenLog();
    void openLogOfAMissingFileIsAMessage();
    void helpAndVersion_data();
    void helpAndVersion();
    void programAnswersAndExits_data();
    void programAnswersAndExits();
    void commandLineLog_data();
    void commandLineLog();
    // Last: it installs Qt's translation for the rest of the process.
    void fileDialogsAreOneKindInChinese_data();
    void fileDialogsAreOneKindInChinese();
};

void MainWindowTest::captionsAndPanelsAtStart()
{
    frmMain window;
    QCOMPARE(window.windowTitle(), QStringLiteral("嵌入式总线桥开发调试系统————Quillon有限公司"));
    KeyedStatusBar& status = window.SbrStatus();
    // Panel keys in display order; StatusPanel values address the same panels by kind.
    QCOMPARE(status.keys(), (QStringList{"Status", "Settings", "comm", "comm1", "RunTime"}));
    QCOMPARE(status.panelText(StatusPanel::Status), QStringLiteral("端口选择："));
    QCOMPARE(status.panelText(StatusPanel::Settings), QStringLiteral("设置："));
    QCOMPARE(status.panelText(StatusPanel::Comm), QString());
    QCOMPARE(status.panel(StatusPanel::Status)->toolTip(), QStringLiteral("通讯端口状态"));
    QCOMPARE(status.panel(StatusPanel::RunTime)->toolTip(), QStringLiteral("运行时间"));

    // A notice panel shows its whole text as a tooltip; the others keep their own.
    status.setPanelText(StatusPanel::Comm, QStringLiteral("信息提示:第 25 字节超出范围(0-FF)！"));
    QCOMPARE(status.panel(StatusPanel::Comm)->toolTip(), QStringLiteral("信息提示:第 25 字节超出范围(0-FF)！"));
    // Setting a non-notice panel's text leaves its own tooltip unchanged, unlike the notice panel
    // checked just above.
    status.setPanelText(StatusPanel::Status, QStringLiteral("端口选择：1"));
    QCOMPARE(status.panel(StatusPanel::Status)->toolTip(), QStringLiteral("通讯端口状态"));

    const QStringList captions{"初始化", "数据交换", "端口设置", "开启端口", "帮助", "退出"};
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(window.toolbarButton(frmMain::ToolbarButton(i))->text(), captions[i - 1]);
    QCOMPARE(action(window, "mnuAbout")->text(), QStringLiteral("关于Embeded Sys...(&A)"));
    QCOMPARE(window.MSComm1().InputMode(), MSComm::InputModeKind::Binary);
}

// A count raised with every exchange is the panel's text at once, while its
// label is repainted at most every interval and catches up when the changes
// stop. Other panels are not held back by it, and a text held back never
// delays the next one that is due.
void MainWindowTest::panelsShowTextsAtMostEveryInterval()
{
    frmMain window;
    KeyedStatusBar& status = window.SbrStatus();
    const QLabel* count = status.panel(StatusPanel::Comm1);
    const QLabel* notice = status.panel(StatusPanel::Comm);
    auto countText = [](int n) { return QStringLiteral("通讯次数：%1").arg(n); };

    QElapsedTimer clock;
    clock.start();
    status.setPanelText(StatusPanel::Comm1, countText(1));
    QCOMPARE(count->text(), countText(1));
    // These calls come within one interval of the first, so the labels may hold them back while
    // panelText already returns the latest.
    status.setPanelText(StatusPanel::Comm1, countText(2));
    status.setPanelText(StatusPanel::Comm1, countText(3));
    status.setPanelText(StatusPanel::Comm, QStringLiteral("信息提示:一"));
    status.setPanelText(StatusPanel::Comm, QStringLiteral("信息提示:二"));
    QCOMPARE(status.panelText(StatusPanel::Comm1), countText(3));
    QCOMPARE(status.panelText(StatusPanel::Comm), QStringLiteral("信息提示:二"));
    // A notice's tooltip is its whole text at once.
    QCOMPARE(notice->toolTip(), QStringLiteral("信息提示:二"));
    // Only where the machine kept up can the labels be caught in between.
    if (clock.elapsed() < DisplayPacing::IntervalMs) {
        QCOMPARE(count->text(), countText(1));
        QCOMPARE(notice->text(), QStringLiteral("信息提示:一"));
    }

    // The wait allows ten times DisplayPacing::LatestMs, so a slow machine still sees the
    // held-back text appear.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), countText(3), 10 * DisplayPacing::LatestMs);
    QCOMPARE(notice->text(), QStringLiteral("信息提示:二"));
    // What came after a text held back is shown as it comes.
    status.setPanelText(StatusPanel::Comm1, countText(4));
    QCOMPARE(count->text(), countText(4));
}

void MainWindowTest::enablingAtStart()
{
    frmMain window;
    QVERIFY(!action(window, "mnuInit")->isEnabled());
    QVERIFY(!action(window, "mnuExchange")->isEnabled());
    QVERIFY(!window.toolbarButton(frmMain::ToolbarButton::Init)->isEnabled());
    QVERIFY(!window.toolbarButton(frmMain::ToolbarButton::Exchange)->isEnabled());
    for (const char* name : {"mnuPortOpen", "mnuSettings", "mnuContent", "mnuAbout", "mnuExit"})
        QVERIFY2(action(window, name)->isEnabled(), name);
    // Buttons 3 to 6 (port settings, open port, help, exit, in caption order) start enabled.
    // Buttons 1 and 2 were checked one by one above.
    for (int i = 3; i <= 6; ++i)
        QVERIFY(window.toolbarButton(frmMain::ToolbarButton(i))->isEnabled());
    // The lamp, the checked state of the port item and the disabled init item together make up the
    // closed state that failedOpenShowsClosedState expects again after a failed open.
    QVERIFY(!window.lampShowsConnected());
    QVERIFY(!action(window, "mnuPortOpen")->isChecked());

    // Menu "内容" does nothing.
    MessageBoxRecorder boxes;
    action(window, "mnuContent")->trigger();
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::exchangeGate_data()
{
    QTest::addColumn<int>("sdIn");
    QTest::addColumn<int>("sdOut");
    QTest::addColumn<QString>("opens");

    // In these rows the exchange window opens only when both lengths are at least 2. With either
    // at 0 or 1, a warning box comes first and the init window opens instead.
    QTest::newRow("before any confirm") << 0 << 0 << "frmInit";
    QTest::newRow("send length 1") << 1 << 50 << "frmInit";
    QTest::newRow("reply length 1") << 50 << 1 << "frmInit";
    QTest::newRow("both 2") << 2 << 2 << "frmExchange";
    QTest::newRow("both FF") << 255 << 255 << "frmExchange";
}

void MainWindowTest::exchangeGate()
{
    QFETCH(int, sdIn);
    QFETCH(int, sdOut);
    QFETCH(QString, opens);
    // The lengths are written into the shared InitMessage before the window is built; init's
    // PubType::Reset clears them for the next row.
    PubType::InitMessage[PubType::SD_in_len] = std::uint8_t(sdIn);
    PubType::InitMessage[PubType::SD_out_len] = std::uint8_t(sdOut);

    frmMain window;
    window.show();
    MessageBoxRecorder boxes;
    const QString opened = modalOpenedBy([&] { window.Toolbar_ButtonClick(frmMain::ToolbarButton::Exchange); });
    QCOMPARE(opened, opens);
    // Only the refused route shows a box, and exactly one: a warning titled 信息提示.
    if (opens == QLatin1String("frmInit")) {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("信息提示"));
        QCOMPARE(boxes.last().text, QStringLiteral("初始化正确后才可以进行数据交换或参数设置不被允许！"));
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Warning);
    } else {
        QCOMPARE(boxes.count(), 0);
    }
}

void MainWindowTest::menuExchangeChecksNothing()
{
    frmMain window;
    window.show();
    MessageBoxRecorder boxes;
    // The menu item makes no length check, so with the lengths that init's reset leaves, it still
    // opens frmExchange and shows no box.
    QCOMPARE(modalOpenedBy([&] { window.mnuExchange_Click(); }), QStringLiteral("frmExchange"));
    QCOMPARE(boxes.count(), 0);
}

void MainWindowTest::runClockFormatAndWrap_data()
{
    QTest::addColumn<qint64>("elapsedSeconds");
    QTest::addColumn<QString>("text");
    // The panel shows elapsed time as HH:MM:SS plus a trailing space, taken within a day. For
    // example, 86400 + 3661 s is one day plus 1 h 1 min 1 s, which reads "01:01:01 ".
    QTest::newRow("one second") << qint64(1) << "00:00:01 ";
    QTest::newRow("3 min 7 s") << qint64(187) << "00:03:07 ";
    QTest::newRow("just under a day") << qint64(86399) << "23:59:59 ";
    QTest::newRow("a day wraps") << qint64(86400) << "00:00:00 ";
    QTest::newRow("a day and a bit") << qint64(86400 + 3661) << "01:01:01 ";
}

void MainWindowTest::runClockFormatAndWrap()
{
    QFETCH(qint64, elapsedSeconds);
    QFETCH(QString, text);
    frmMain window;
    // The start is 23:30, so most rows cross midnight. The expected text depends only on the
    // seconds added, not on the wall time.
    QDateTime now(QDate(2026, 3, 1), QTime(23, 30, 0));
    // The clock lambda holds `now` by reference, so moving `now` below is exactly what the next
    // tick reads.
    window.setClock([&now] { return now; });
    window.StartRunClock();
    now = now.addSecs(elapsedSeconds);
    // The tick is called directly rather than waiting for the timer, so exactly one reading of the
    // moved clock is tested.
    window.Timer1_Timer();
    QCOMPARE(window.SbrStatus().panelText(StatusPanel::RunTime), text);

    window.StopRunClock();
    // Stopping the clock empties the run-time panel.
    QCOMPARE(window.SbrStatus().panelText(StatusPanel::RunTime), QString());
}

void MainWindowTest::aboutBoxGivesTheMainWindowBack_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("确定") << true;
    QTest::newRow("close control") << false;
}

void MainWindowTest::aboutBoxGivesTheMainWindowBack()
{
    QFETCH(bool, byButton);
    frmMain window;
    window.show();
    // Read inside the callback, while the about box is up. The window must be disabled then and
    // enabled again afterwards, both after the OK button and after a plain close.
    bool mainDisabledMeanwhile = false;
    QString caption;
    whenModalShows([&](QWidget* modal) {
        caption = modal->windowTitle();
        mainDisabledMeanwhile = !window.isEnabled();
        if (byButton)
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        else
            modal->close();
    });
    // The Help toolbar button opens the about box as a modal.
    window.Toolbar_ButtonClick(frmMain::ToolbarButton::Help);
    QCOMPARE(caption, QStringLiteral("关于MODBUS通讯系统"));
    QVERIFY(mainDisabledMeanwhile);
    QVERIFY(window.isEnabled());
}

void MainWindowTest::failedOpenShowsClosedState()
{
    PortMap portMap;
    // Opening a device path that does not exist fails. The window must then look as it did at
    // start, with one warning whose text names the device.
    portMap.setDevice(1, QStringLiteral("/dev/does-not-exist-lorvik"));
    frmMain window(portMap);
    MessageBoxRecorder boxes;
    window.TogglePort(frmMain::ToggleVariant::Toolbar);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("Lorvik0.2"));
    QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Warning);
    QVERIFY(boxes.last().text.contains(QStringLiteral("/dev/does-not-exist-lorvik")));
    QVERIFY(!window.MSComm1().PortOpen());
    QVERIFY(!window.lampShowsConnected());
    QVERIFY(!action(window, "mnuPortOpen")->isChecked());
    QVERIFY(!action(window, "mnuInit")->isEnabled());
    QCOMPARE(window.SbrStatus().panelText(StatusPanel::Status), QStringLiteral("端口选择："));
    // After a failed open the settings panel reads with an ASCII colon and a space, unlike the
    // full-width colon it starts with in captionsAndPanelsAtStart.
    QCOMPARE(window.SbrStatus().panelText(StatusPanel::Settings), QStringLiteral("设置: "));
    QCOMPARE(window.SbrStatus().panelText(StatusPanel::RunTime), QString());
}

void MainWindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("port1");
    QTest::addColumn<QString>("port4");

    // A later --com for the same port replaces the earlier one. Ports outside 1 to 4, an empty
    // device, a missing value, a non-numeric port and any unknown option are refused, including
    // Qt's own -platform.
    QTest::newRow("nothing") << QStringList{} << true << "" << "";
    QTest::newRow("two ports") << QStringList{"--com", "1=/dev/pts/7", "--com=4=/dev/ttyUSB3"} << true
                               << "/dev/pts/7" << "/dev/ttyUSB3";
    QTest::newRow("later wins") << QStringList{"--com", "1=/dev/a", "--com", "1=/dev/b"} << true << "/dev/b" << "";
    QTest::newRow("port 0") << QStringList{"--com", "0=/dev/a"} << false << "" << "";
    QTest::newRow("port 5") << QStringList{"--com", "5=/dev/a"} << false << "" << "";
    QTest::newRow("no device") << QStringList{"--com", "1="} << false << "" << "";
    QTest::newRow("no value") << QStringList{"--com"} << false << "" << "";
    QTest::newRow("not a number") << QStringList{"--com", "x=/dev/a"} << false << "" << "";
    QTest::newRow("other option") << QStringList{"--verbose"} << false << "" << "";
    QTest::newRow("Qt option is not ours") << QStringList{"-platform", "xcb"} << false << "" << "";
}

void MainWindowTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, port1);
    QFETCH(QString, port4);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    QCOMPARE(parsed.has_value(), accepted);
    if (!accepted) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // An empty expected device means that port is not checked in this row.
    if (!port1.isEmpty())
        QCOMPARE(parsed->portMap.deviceFor(1), port1);
    if (!port4.isEmpty())
        QCOMPARE(parsed->portMap.deviceFor(4), port4);
}

void MainWindowTest::helpAndVersion_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Action>("action");

    // --help, -h and --version end parsing, so arguments after them are not read ("--help --bogus"
    // is accepted). Arguments before them must still be valid ("--bogus --help" and a bad port
    // before --version are refused). Of help and version, the first one given wins.
    QTest::newRow("help") << QStringList{"--help"} << true << Action::ShowUsage;
    QTest::newRow("short help") << QStringList{"-h"} << true << Action::ShowUsage;
    QTest::newRow("version") << QStringList{"--version"} << true << Action::ShowVersion;
    QTest::newRow("version after a port") << QStringList{"--com", "1=/dev/a", "--version"} << true
                                          << Action::ShowVersion;
    QTest::newRow("first of help and version") << QStringList{"--version", "--help"} << true << Action::ShowVersion;
    QTest::newRow("rest unread after help") << QStringList{"--help", "--bogus"} << true << Action::ShowUsage;
    QTest::newRow("unknown before help") << QStringList{"--bogus", "--help"} << false << Action::StartTool;
    QTest::newRow("bad port before version") << QStringList{"--com", "9=/dev/a", "--version"} << false
                                             << Action::StartTool;
    // --version takes no value, so "--version=1" is refused.
    QTest::newRow("value is not an option") << QStringList{"--version=1"} << false << Action::StartTool;
    QTest::newRow("ports only") << QStringList{"--com", "2=/dev/b"} << true << Action::StartTool;
}

void MainWindowTest::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(CommandLine::Action, action);
    const auto parsed = CommandLine::parse(arguments);
    QCOMPARE(parsed.has_value(), accepted);
    // The action column is compared only when parsing succeeds.
    if (parsed)
        QCOMPARE(parsed->action, action);
}

// The program itself: answers go to standard output with status 0, before any window or display is needed.
void MainWindowTest::programAnswersAndExits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardErrorStart");

    QTest::newRow("help") << QStringList{"--help"} << 0 << CommandLine::usage() << "";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("lorvik %1\n").arg(QLatin1String(Lorvik::Version)) << "";
    // An unknown option exits with status 2. Standard error carries the message followed by the
    // usage text, and standard output stays empty.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << QStringLiteral("lorvik: unknown argument: --bogus\n") + CommandLine::usage();
}

void MainWindowTest::programAnswersAndExits()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardErrorStart);

    QProcess program;
    // Without a display the tool could not start a window; an answer must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    // LORVIK_PATH is the program's path as the test build defines it.
    program.start(QStringLiteral(LORVIK_PATH), arguments);
    // A program stuck looking for a display fails here after 10 s instead of blocking the run.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), standardOutput);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    // An empty expected start means standard error must be empty; otherwise only its beginning is
    // compared.
    QVERIFY2(standardErrorStart.isEmpty() ? errors.isEmpty() : errors.startsWith(standardErrorStart),
             qPrintable(errors));
}

void MainWindowTest::commandLineLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("logFile");

    QTest::newRow("none") << QStringList{} << true << "";
    // --log takes its file either as the next argument or after "=". Spaces in the value are kept,
    // and a later --log replaces an earlier one.
    QTest::newRow("separate value") << QStringList{"--log", "/tmp/line.csv"} << true << "/tmp/line.csv";
    QTest::newRow("joined value") << QStringList{"--log=run 1.csv"} << true << "run 1.csv";
    QTest::newRow("with --com") << QStringList{"--com", "1=/dev/pts/7", "--log", "a.csv"} << true << "a.csv";
    QTest::newRow("--com after") << QStringList{"--log", "a.csv", "--com=2=/dev/ttyUSB0"} << true << "a.csv";
    QTest::newRow("later wins") << QStringList{"--log", "a.csv", "--log", "b.csv"} << true << "b.csv";
    // A missing or empty value is refused with a message naming --log.
    QTest::newRow("no value") << QStringList{"--log"} << false << "";
    QTest::newRow("empty value") << QStringList{"--log="} << false << "";
}

void MainWindowTest::commandLineLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, logFile);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    QCOMPARE(parsed.has_value(), accepted);
    if (!accepted) {
        QVERIFY(error.contains(QLatin1String("--log")));
        return;
    }
    QCOMPARE(parsed->logFile, logFile);
    // Checks that --com parsed after --log still fills the port map.
    if (arguments.contains(QLatin1String("--com=2=/dev/ttyUSB0")))
        QCOMPARE(parsed->portMap.deviceFor(2), QStringLiteral("/dev/ttyUSB0"));
    // The usage text must document the option as "--log FILE".
    QVERIFY(CommandLine::usage().contains(QLatin1String("--log FILE")));
}

void MainWindowTest::commandLineOpenLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("openLog");  // empty with `refusal`: refused
    QTest::addColumn<QString>("logFile");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("separate value") << QStringList{"--open-log", "day 1.csv"} << "day 1.csv" << "" << "";
    QTest::newRow("joined value") << QStringList{"--open-log=/tmp/a.csv"} << "/tmp/a.csv" << "" << "";
    // Parsing does not look at the file: the log window says it is missing.
    QTest::newRow("missing file") << QStringList{"--open-log", "/nonexistent/x.csv"} << "/nonexistent/x.csv" << ""
                                  << "";
    // --log and --open-log are independent: one names the file to write, the other the file to
    // open.
    QTest::newRow("with --log, another file") << QStringList{"--log", "now.csv", "--open-log", "then.csv"}
                                              << "then.csv" << "now.csv" << "";
    // Unlike --log, --open-log given twice is refused rather than letting the later one win.
    QTest::newRow("two files") << QStringList{"--open-log", "a.csv", "--open-log", "b.csv"} << "" << ""
                               << "--open-log may be given once";
    QTest::newRow("no value") << QStringList{"--open-log"} << "" << "" << "--open-log needs FILE";
    QTest::newRow("empty value") << QStringList{"--open-log="} << "" << "" << "--open-log: no file given";
}

void MainWindowTest::commandLineOpenLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, openLog);
    QFETCH(QString, logFile);
    QFETCH(QString, refusal);
    QString error;
    const auto parsed = CommandLine::parse(arguments, &error);
    // Parsing succeeds exactly in the rows with no refusal text; a refused row must mention that
    // text in its error.
    QCOMPARE(parsed.has_value(), refusal.isEmpty());
    if (!parsed) {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    QCOMPARE(parsed->openLog, openLog);
    QCOMPARE(parsed->logFile, logFile);
}

// --open-log of a file that is not there: the main window comes up and a
// message names the file; no log window stays.
void MainWindowTest::openLogOfAMissingFileIsAMessage()
{
    MessageBoxRecorder boxes;
    const QString missing = QStringLiteral("/nonexistent/lorvik/x.csv");
    // The missing file reaches the launcher only through openLog; the message appears after the
    // window shows, hence the QTRY wait.
    Launcher launcher(PortMap{}, {.profile = {}, .log = {}, .openLog = missing});
    launcher.showMainWindow();
    QTRY_COMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(missing));
    QVERIFY(launcher.mainWindow()->isVisible());
    const auto windows = QApplication::topLevelWidgets();
    // No visible window named LogViewWindow may remain once the message has been shown.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->objectName() == QLatin1String("LogViewWindow") && w->isVisible();
    }));
}

// Every file the tool asks for, in the same dialog: Qt's own (the desktop's
// would ignore the face and the labels), in the Song face, in Chinese.
void MainWindowTest::fileDialogsAreOneKindInChinese_data()
{
    QTest::addColumn<FileQuestion>("question");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("acceptLabel");

    QTest::newRow("通讯记录 CSV export") << FileQuestion::MonitorCsv << "导出为 CSV" << "保存";
    QTest::newRow("通讯记录 text export") << FileQuestion::MonitorText << "导出为文本" << "保存";
    QTest::newRow("通讯记录 log file") << FileQuestion::MonitorLog << "记录到文件" << "保存";
    QTest::newRow("open profile") << FileQuestion::ProfileOpen << "打开配置" << "打开";
    QTest::newRow("save profile") << FileQuestion::ProfileSave << "保存配置" << "保存";
    QTest::newRow("assistant's GSD file") << FileQuestion::AssistantGsd << "打开 GSD 文件" << "打开";
}

void MainWindowTest::fileDialogsAreOneKindInChinese()
{
    QFETCH(FileQuestion, question);
    QFETCH(QString, title);
    QFETCH(QString, acceptLabel);
    // Static, so the translation is installed once and later rows reuse the result.
    static const bool translated = InstallQtTranslations();
    QVERIFY2(translated, "Qt's translation qtbase_zh_CN (Debian: qt6-translations-l10n) is not installed");

    struct Seen
    {
        QString title, lookIn, fileName, fileType, accept, reject, newFolderTip, family;
        bool native = true;
    };
    // Stays empty unless a QFileDialog came up; modals of other kinds are closed without being
    // recorded.
    std::optional<Seen> seen;
    whenModalShows([&seen](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
            seen = Seen{dialog->windowTitle(),
                        dialog->labelText(QFileDialog::LookIn),
                        dialog->labelText(QFileDialog::FileName),
                        dialog->labelText(QFileDialog::FileType),
                        dialog->labelText(QFileDialog::Accept),
                        dialog->labelText(QFileDialog::Reject),
                        newFolder ? newFolder->toolTip() : QString(),
                        dialog->font().family(),
                        !dialog->testOption(QFileDialog::DontUseNativeDialog)};
        }
        modal->close();  // cancelled: nothing is written or opened
    });

    frmMain window;
    switch (question) {
    case FileQuestion::MonitorCsv:
    case FileQuestion::MonitorText:
    case FileQuestion::MonitorLog: {
        // The monitor window is opened from the menu first, since its export and log-file choices
        // are asked for through it.
        window.mnuMonitor_Click();
        MonitorWindow* monitor = window.monitor();
        if (question == FileQuestion::MonitorCsv)
            monitor->chooseCsvExport();
        else if (question == FileQuestion::MonitorText)
            monitor->chooseTextExport();
        else
            monitor->chooseLogFile();
        // Cancelling the dialog leaves the monitor's log inactive.
        QVERIFY(!monitor->log().isActive());
        break;
    }
    case FileQuestion::ProfileOpen:
        window.mnuOpenProfile_Click();
        break;
    case FileQuestion::ProfileSave:
        window.mnuSaveProfile_Click();
        break;
    case FileQuestion::AssistantGsd: {
        DlgAssistant assistant(AssistantSettings{}, &window);
        assistant.show();
        // The GSD file is asked for through the assistant's OpenGsdButton; the assistant is shown
        // first so the click reaches it.
        QTest::mouseClick(assistant.findChild<QPushButton*>(QStringLiteral("OpenGsdButton")), Qt::LeftButton);
        break;
    }
    }

    QVERIFY2(seen, "no file dialog came up");
    QCOMPARE(seen->title, title);
    // Not native means the dialog was opened with DontUseNativeDialog set.
    QVERIFY(!seen->native);
    // The dialog's face must be the same family as SongFont(9).
    QCOMPARE(seen->family, SongFont(9).family());
    QCOMPARE(seen->lookIn, QStringLiteral("查找范围："));
    QCOMPARE(seen->fileName, QStringLiteral("文件名："));
    QCOMPARE(seen->fileType, QStringLiteral("文件类型："));
    QCOMPARE(seen->accept, acceptLabel);
    QCOMPARE(seen->reject, QStringLiteral("取消"));
    // What the tool does not word itself, Qt's translation does.
    QVERIFY(!seen->newFolderTip.isEmpty());
    // The New Folder tooltip is not worded by the tool, so it must differ from Qt's English
    // default.
    QVERIFY2(seen->newFolderTip != QLatin1String("Create New Folder"), qPrintable(seen->newFolderTip));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

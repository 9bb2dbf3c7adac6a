/*
 * Drives the start-up sequence through a Launcher. A frameless splash (frmSetup) appears, then
 * opens a loading window (frmLoad) whose label and progress bar step to 100%, after which both
 * close and a single main window (frmMain) is shown maximised. Tests hold the splash and loading
 * window through QPointer, so a null pointer shows the window was deleted. The end is reached
 * three ways (progress running out, the enter button, closing the loading window), and each must
 * leave exactly one main window. The data-driven case calls showMainWindow directly with a port
 * map and options, and checks how failed options are reported on standard error and in a box.
 */
#include "Launcher.h"
#include "MessageBoxRecorder.h"
#include "StandardErrorCapture.h"
#include "Texts.h"
#include "ToolState.h"
#include "frmLoad.h"
#include "frmMain.h"
#include "frmSetup.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Counts top-level frmMain widgets that are currently visible; a hidden main window is left out,
// unlike in mainWindowsAlive.
int visibleMainWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<frmMain*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// Counts every top-level frmMain that still exists, visible or not, so a hidden second main window
// is caught too.
int mainWindowsAlive()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<frmMain*>(widget))
            ++count;
    return count;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void progressRunsToTheEndThenOpensMain();
    void enterButtonOpensMainAtOnce();
    void enterButtonAtTheLastStepOpensOneMain();
    void closingLoadingWindowOpensMain();
    void failedOptionsAreSaid_data();
    void failedOptionsAreSaid();

private:
    // Folder shared by the data rows: it gives a profile path that is never created and a log path
    // that can be written.
    QTemporaryDir m_dir;
};

void StartupTest::progressRunsToTheEndThenOpensMain()
{
    Launcher launcher({});
    launcher.start();
    QPointer<frmSetup> splash = launcher.splash();
    QVERIFY(splash && splash->isVisible());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));

    // The loading window is created some time after the splash shows, so poll until it exists.
    QTRY_VERIFY(splash->loadWindow());
    QPointer<frmLoad> load = splash->loadWindow();
    QCOMPARE(load->windowTitle(), QStringLiteral("Loading......"));
    QCOMPARE(load->Okbutton()->text(), QStringLiteral("进  入"));
    QCOMPARE(load->Label1()->font().family(), QStringLiteral("Arial"));
    QCOMPARE(load->Label1()->font().pointSizeF(), 8.25);

    // Samples the label every 5 ms until the loading window is deleted or 8 s pass, keeping a text
    // only when it differs from the last one, so each step appears once.
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (load && clock.elapsed() < 8000) {
        const QString text = load->Label1()->text();
        if (seen.isEmpty() || seen.last() != text)
            seen << text;
        QTest::qWait(5);
    }
    const qint64 took = clock.elapsed();

    QVERIFY2(!load, "the loading window closes by itself");
    // Expected steps are 0%, 2%, ... 100%: 51 texts in 2-point increments.
    QStringList expected;
    for (int i = 0; i <= 100; i += 2)
        expected << QString::number(i) + QLatin1Char('%');
    QCOMPARE(seen, expected);
    // At least about 4.9 s for the run, which with 50 increments is on average at least 98 ms per
    // step.
    QVERIFY2(took >= 4900, qPrintable(QString::number(took)));

    QTRY_VERIFY(!splash);
    QCOMPARE(visibleMainWindows(), 1);
    QVERIFY(launcher.mainWindow()->isVisible());
    // Opened maximised, so all status panels, the run-time clock included, have room.
    QVERIFY(launcher.mainWindow()->windowState().testFlag(Qt::WindowMaximized));
}

void StartupTest::enterButtonOpensMainAtOnce()
{
    Launcher launcher({});
    launcher.start();
    QPointer<frmSetup> splash = launcher.splash();
    QTRY_VERIFY(splash->loadWindow());
    QPointer<frmLoad> load = splash->loadWindow();
    // Lets some steps pass so the click lands mid-run, not at 0%.
    QTest::qWait(250);

    QTest::mouseClick(load->Okbutton(), Qt::LeftButton);
    // Checked right after the click, without waiting: the main window must exist at once.
    QVERIFY(launcher.mainWindow());
    QCOMPARE(visibleMainWindows(), 1);
    QTRY_VERIFY(!load);
    QTRY_VERIFY(!splash);

    // The rest of the progress has no effect: no loading window comes back, no second main window.
    QTest::qWait(600);
    QCOMPARE(mainWindowsAlive(), 1);
    // The main window's start-up settings were applied once: port commands off.
    QVERIFY(!launcher.mainWindow()->findChild<QAction*>(QStringLiteral("mnuInit"))->isEnabled());
}

void StartupTest::enterButtonAtTheLastStepOpensOneMain()
{
    Launcher launcher({});
    launcher.start();
    QPointer<frmSetup> splash = launcher.splash();
    QTRY_VERIFY(splash->loadWindow());
    QPointer<frmLoad> load = splash->loadWindow();
    // Waits for the bar to reach 100 so the click coincides with the last step, where both the
    // button and the end of progress lead to the main window.
    QTRY_COMPARE_WITH_TIMEOUT(load->ProgressBar1()->value(), 100, 8000);
    QTest::mouseClick(load->Okbutton(), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(!load);
    QVERIFY(!splash);
    QCOMPARE(mainWindowsAlive(), 1);
    QCOMPARE(visibleMainWindows(), 1);
}

void StartupTest::closingLoadingWindowOpensMain()
{
    Launcher launcher({});
    launcher.start();
    QPointer<frmSetup> splash = launcher.splash();
    QTRY_VERIFY(splash->loadWindow());
    // Closing the window instead of clicking must still end in the main window.
    splash->loadWindow()->close();
    QTRY_VERIFY(!splash);
    QCOMPARE(visibleMainWindows(), 1);
}

// A launch option that did not take is said on standard error, one line each
// as it is found, and in one message box over the main window; the tool goes on.
void StartupTest::failedOptionsAreSaid_data()
{
    QTest::addColumn<QString>("device");  // --com 1=
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("said");  // the options named, in order

    // Inside the temporary folder but never created, so loading it fails.
    const QString missingProfile = m_dir.filePath(QStringLiteral("missing.lorvik.json"));
    const QString goodLog = m_dir.filePath(QStringLiteral("line.csv"));
    QTest::newRow("log file that cannot be made") << "" << "/proc/lorvik/line.csv" << "" << QStringList{"--log"};
    QTest::newRow("profile not there") << "" << "" << missingProfile << QStringList{"--profile"};
    QTest::newRow("device not there") << "/dev/lorvik-no-such-tty" << "" << "" << QStringList{"--com"};
    QTest::newRow("all three, one box") << "/dev/lorvik-no-such-tty" << "/proc/lorvik/line.csv" << missingProfile
                                        << QStringList{"--com", "--log", "--profile"};
    // /dev/null as device and a writable log path: nothing fails, so no line and no box.
    QTest::newRow("nothing wrong") << "/dev/null" << goodLog << "" << QStringList{};
}

void StartupTest::failedOptionsAreSaid()
{
    QFETCH(QString, device);
    QFETCH(QString, log);
    QFETCH(QString, profile);
    QFETCH(QStringList, said);
    // Clears tool state so one row's leftovers cannot change the next.
    ToolState::reset();
    MessageBoxRecorder boxes;
    PortMap ports;
    // With an empty device the port map stays empty.
    if (!device.isEmpty())
        ports.setDevice(1, device);
    // Text each message must quote: for --com the whole "--com 1=device" form, e.g. "--com
    // 1=/dev/lorvik-no-such-tty"; for the others the path alone.
    const QMap<QString, QString> values{{"--com", "--com 1=" + device}, {"--log", log}, {"--profile", profile}};

    // Capturing starts before the Launcher is built, so lines written during construction are
    // caught too.
    StandardErrorCapture errors;
    Launcher launcher(ports, { .profile = profile, .log = log, .openLog = {} });
    launcher.showMainWindow();
    if (said.isEmpty())
        QTest::qWait(200);  // the time a report would have taken to come
    // One box however many options failed, none when none did; the "all three" row still expects
    // exactly one.
    QTRY_COMPARE(boxes.count(), said.isEmpty() ? 0 : 1);

    // Only lines with this prefix are counted, so other output on standard error does not change
    // the count.
    const QStringList lines = errors.lines(QStringLiteral("lorvik: "));
    QCOMPARE(lines.size(), said.size());
    // Lines must come in the row's order, and the single box must quote every failing value.
    for (int i = 0; i < said.size(); ++i) {
        QVERIFY2(lines[i].startsWith("lorvik: " + said[i]), qPrintable(lines[i]));
        QVERIFY2(lines[i].contains(values[said[i]]), qPrintable(lines[i]));
        QVERIFY2(boxes.last().text.contains(values[said[i]]), qPrintable(boxes.last().text));
    }
    if (!said.isEmpty()) {
        QCOMPARE(boxes.last().parent, static_cast<QWidget*>(launcher.mainWindow()));
        QCOMPARE(boxes.last().title, Texts::AppTitle());
        QCOMPARE(boxes.last().icon, MessageBoxes::Icon::Warning);
    }
    // Failures do not stop the tool: the main window is still shown.
    QVERIFY(launcher.mainWindow()->isVisible());
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"

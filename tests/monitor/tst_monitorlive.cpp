#include "BridgeSimulator.h"
#include "Fonts.h"
#include "InitMessage.h"
#include "Launcher.h"
#include "LogViewWindow.h"
#include "Controls.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "MonitorWindow.h"
#include "PubType.h"
#include "ReplyTransaction.h"
#include "StatisticsPane.h"
#include "RunTransaction.h"
#include "ToolWithBridge.h"
#include "WireEvents.h"
#include "WireLog.h"
#include "WireTime.h"
#include "frmExchange.h"
#include "frmInit.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace WireEvents;

namespace {

constexpr int Length = 50;  // n = m = 0x32, the default message's lengths

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The default message as the editor's confirm makes it (after the fixture has
// set the shared buffers back).
QByteArray initMessage()
{
    if (!ConfirmInitMessage(DefaultInitTexts()).ok())
        qFatal("the default initialisation texts were refused");
    return QByteArray(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);
}

QByteArray frameNumber(int k)
{
    QByteArray frame(Length, '\0');
    for (int i = 0; i < Length; ++i)
        frame[i] = char((k * 7 + i) & 0xFF);
    return frame;
}

// The log's rows of one direction, their bytes put together.
QByteArray streamOf(const QList<QStringList>& rows, const QString& direction)
{
    QByteArray stream;
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].value(2) == direction)
            stream += QByteArray::fromHex(rows[i].value(5).toLatin1());
    }
    return stream;
}

QList<QStringList> rowsOfKind(const QList<QStringList>& rows, const QString& kind)
{
    QList<QStringList> found;
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].value(3) == kind)
            found << rows[i];
    }
    return found;
}

} // namespace

class MonitorLiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void logHoldsEveryByteOfARunWithFaults();
    void openedFromTheMenuAndRecordsFromThen();
    void usableWhileTheInitialisationWindowIsUp();
    void usableWhileTheExchangeWindowIsUp();
    void logFailureShowsInTheMainWindow();
    void logOptionRecordsFromStartUp();
    void quittingWithThePortOpenEndsTheLogWithTheClose();
    void statisticsCountFromStartUp();
    void loadFromARecordedRow_data();
    void loadFromARecordedRow();
    void liveRecordLoadsToo();

private:
    QTemporaryDir m_dir;
};

void MonitorLiveTest::initTestCase()
{
    InstallFontSubstitutions();
}

void MonitorLiveTest::logHoldsEveryByteOfARunWithFaults()
{
    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    QByteArray simReceived;
    QByteArray simSent;
    QList<QByteArray> replies;
    QObject::connect(&tool.bridge, &BridgeSimulator::bytesReceived, [&](const QByteArray& b) { simReceived += b; });
    QObject::connect(&tool.bridge, &BridgeSimulator::bytesWritten, [&](const QByteArray& b) { simSent += b; });
    QObject::connect(&tool.bridge, &BridgeSimulator::replySent, [&](const QByteArray& b) { replies << b; });

    const QString path = m_dir.filePath(QStringLiteral("run.csv"));
    QVERIFY(tool.main->startLog(path));
    QVERIFY(tool.main->monitor()->isHidden());  // --log records without showing the window
    QVERIFY(tool.openPort());
    MSComm& comm = tool.comm();
    ReplyTransaction transaction(comm);
    using Outcome = ReplyTransaction::Outcome;
    int count = 0;
    const auto exchange = [&] {
        ++count;
        return runTransaction(transaction, {frameNumber(count), Length, WireEvent::Purpose::ExchangeFrame, count}).outcome;
    };
    const auto withOptions = [&](auto change) {
        SimOptions options;
        change(options);
        tool.bridge.setOptions(options);
    };
    // Everything the bridge sent has been taken by the tool and recorded.
    const auto allShown = [&] { return streamOf(parseCsv(contentOf(path)), QStringLiteral("RX")) == simSent; };

    QCOMPARE(runTransaction(transaction, {initMessage(), PubType::InitBlockLength, WireEvent::Purpose::InitMessage, 1}).outcome,
             Outcome::Ready);
    QCOMPARE(exchange(), Outcome::Ready);
    QCOMPARE(exchange(), Outcome::Ready);

    // A short reply: the time-out row holds what came.
    withOptions([](SimOptions& o) { o.shortBy = 7; });
    QCOMPARE(exchange(), Outcome::TimedOut);
    const QByteArray shortReply = replies.last();
    QCOMPARE(shortReply.size(), Length - 7);

    // Surplus bytes: the reply, then the rest as stray.
    withOptions([](SimOptions& o) { o.surplusBytes = 3; });
    QCOMPARE(exchange(), Outcome::Ready);

    // Silence, then a reply too late for its wait.
    withOptions([](SimOptions& o) { o.silent = true; });
    QCOMPARE(exchange(), Outcome::TimedOut);
    withOptions([](SimOptions& o) { o.replyDelayMs = 1400; });
    QCOMPARE(exchange(), Outcome::TimedOut);
    QTRY_VERIFY_WITH_TIMEOUT(replies.size() == 6, 5000);
    withOptions([](SimOptions&) {});

    // Bytes nobody asked for, then the device vanishes.
    tool.bridge.sendRaw(QByteArray::fromHex("C0FFEE"));
    QTRY_VERIFY(allShown());
    tool.bridge.hangUp();
    QTRY_VERIFY(!comm.PortOpen());
    // The window hears of the loss with the line's next news, the port-lost row
    // for the view with it.
    QTRY_VERIFY(!tool.main->lampShowsConnected());
    tool.main->monitor()->stopLogging();

    const QList<QStringList> rows = parseCsv(contentOf(path));
    QCOMPARE(rows.first(), (QStringList{"time", "elapsed_us", "direction", "kind", "length", "bytes", "response_us", "note"}));
    // Every byte exactly once, in order, both ways.
    QCOMPARE(streamOf(rows, QStringLiteral("TX")), simReceived);
    QCOMPARE(streamOf(rows, QStringLiteral("RX")), simSent);

    QCOMPARE(rowsOfKind(rows, QStringLiteral("init")).size(), 1);
    QCOMPARE(rowsOfKind(rows, QStringLiteral("init-reply")).value(0).value(7), QStringLiteral("接受"));
    QCOMPARE(rowsOfKind(rows, QStringLiteral("frame")).size(), 6);
    const QList<QStringList> timeouts = rowsOfKind(rows, QStringLiteral("timeout"));
    QCOMPARE(timeouts.size(), 3);
    // The time-out rows carry what had arrived: the short reply, nothing, nothing.
    QCOMPARE(QByteArray::fromHex(timeouts[0][5].toLatin1()), shortReply);
    QCOMPARE(timeouts[0][4], QString::number(Length - 7));
    QCOMPARE(timeouts[1][4], QStringLiteral("0"));
    QCOMPARE(timeouts[2][4], QStringLiteral("0"));
    // The surplus right after its reply, then the late reply and the unasked
    // bytes (however the line cut them into reads).
    const QList<QStringList> strays = rowsOfKind(rows, QStringLiteral("stray"));
    QVERIFY(strays.size() >= 3);
    QCOMPARE(strays[0][4], QStringLiteral("3"));
    QCOMPARE(strays[0][7], QStringLiteral("应答之后多出"));
    QByteArray strayBytes;
    for (const QStringList& stray : strays)
        strayBytes += QByteArray::fromHex(stray[5].toLatin1());
    QCOMPARE(strayBytes, replies[4].right(3) + replies[5] + QByteArray::fromHex("C0FFEE"));
    // Replies carry their response time; the port's end is there with its reason.
    for (const QStringList& reply : rowsOfKind(rows, QStringLiteral("reply")))
        QVERIFY(reply[6].toLongLong() > 0);
    QCOMPARE(rowsOfKind(rows, QStringLiteral("port-open")).size(), 1);
    QCOMPARE(rowsOfKind(rows, QStringLiteral("port-lost")).size(), 1);
    QVERIFY(!rowsOfKind(rows, QStringLiteral("port-lost"))[0][7].isEmpty());

    // The view holds the same rows as the file.
    WireRecordModel& model = tool.main->monitor()->model();
    model.publish();
    QCOMPARE(model.rowCount(), rows.size() - 1);
}

void MonitorLiveTest::openedFromTheMenuAndRecordsFromThen()
{
    ToolWithBridge tool;
    QVERIFY(!tool.main->monitor());
    QVERIFY(tool.openPort());  // before the monitor exists: not recorded

    QAction* item = tool.main->findChild<QAction*>(QStringLiteral("mnuMonitor"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("通讯记录(&M)"));
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    item->trigger();
    MonitorWindow* monitor = tool.main->monitor();
    QVERIFY(monitor && monitor->isVisible());
    QCOMPARE(monitor->windowTitle(), QStringLiteral("通讯记录"));

    ReplyTransaction transaction(tool.comm());
    QCOMPARE(runTransaction(transaction, {initMessage(), PubType::InitBlockLength, WireEvent::Purpose::InitMessage, 1}).outcome,
             ReplyTransaction::Outcome::Ready);
    QTRY_COMPARE(monitor->model().rowCount(), 2);
    QCOMPARE(monitor->model().index(0, WireRecordModel::KindColumn).data().toString(), QStringLiteral("初始化报文"));
    QCOMPARE(monitor->model().index(1, WireRecordModel::NoteColumn).data().toString(), QStringLiteral("接受"));

    // Closed, it records on; opened again it is the same window.
    monitor->close();
    tool.bridge.sendRaw("\x01");
    QTRY_COMPARE(monitor->model().rowCount(), 3);
    item->trigger();
    QCOMPARE(tool.main->monitor(), monitor);
    QVERIFY(monitor->isVisible());
}

namespace {

// Clicks the monitor's 暂停显示 through the window system, as a user would: a
// window blocked by a modal one never gets it.
bool pauseClickReaches(MonitorWindow* monitor)
{
    QAction* pause = monitor->findChild<QAction*>(QStringLiteral("pauseAction"));
    auto* toolbar = monitor->findChild<QToolBar*>(QStringLiteral("viewToolbar"));
    QWidget* button = toolbar->widgetForAction(pause);
    const bool before = pause->isChecked();
    QTest::mouseClick(monitor->windowHandle(), Qt::LeftButton, {}, button->mapTo(monitor, button->rect().center()));
    QTest::qWait(50);
    const bool reached = pause->isChecked() != before;
    if (reached)
        pause->trigger();
    return reached;
}

} // namespace

void MonitorLiveTest::usableWhileTheInitialisationWindowIsUp()
{
    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    tool.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool.main.get()));
    QVERIFY(tool.openPort());

    bool opened = false;
    bool monitorReachable = false;
    bool mainReachable = true;
    int rowsSeen = 0;
    whenModalShows([&](QWidget* init) {
        QVERIFY(QTest::qWaitForWindowExposed(init));
        // Ctrl+M in the initialisation window.
        QTest::keyClick(init->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        MonitorWindow* monitor = tool.main->monitor();
        opened = monitor && monitor->isVisible();
        if (opened) {
            QVERIFY(QTest::qWaitForWindowExposed(monitor));
            monitorReachable = pauseClickReaches(monitor);
            // And the send is recorded while both are up.
            init->findChild<QPushButton*>(QStringLiteral("Okbutton"))->click();
            init->findChild<QPushButton*>(QStringLiteral("SendButton"))->click();
            (void)QTest::qWaitFor([&] {
                monitor->model().publish();
                return monitor->model().rowCount() >= 2;
            }, 5000);
            rowsSeen = monitor->model().rowCount();
        }
        // The main window still takes nothing.
        QTest::keyClick(tool.main->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        mainReachable = tool.main->isActiveWindow();
        QTest::keyClick(init, Qt::Key_Escape);
    });
    tool.main->mnuInit_Click();

    QVERIFY(opened);
    QVERIFY(monitorReachable);
    QVERIFY(!mainReachable);
    QCOMPARE(rowsSeen, 2);
}

void MonitorLiveTest::usableWhileTheExchangeWindowIsUp()
{
    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    tool.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool.main.get()));
    QVERIFY(tool.openPort());
    tool.main->mnuMonitor_Click();
    MonitorWindow* monitor = tool.main->monitor();
    QVERIFY(QTest::qWaitForWindowExposed(monitor));
    monitor->close();

    bool opened = false;
    bool monitorReachable = false;
    whenModalShows([&](QWidget* exchange) {
        QVERIFY(QTest::qWaitForWindowExposed(exchange));
        QTest::keyClick(exchange->windowHandle(), Qt::Key_M, Qt::ControlModifier);
        opened = monitor->isVisible();
        if (opened) {
            QVERIFY(QTest::qWaitForWindowExposed(monitor));
            monitorReachable = pauseClickReaches(monitor);
        }
        exchange->findChild<QPushButton*>(QStringLiteral("ExitButton"))->click();
    });
    tool.main->mnuExchange_Click();
    QVERIFY(opened);
    QVERIFY(monitorReachable);
}

void MonitorLiveTest::logFailureShowsInTheMainWindow()
{
    ToolWithBridge tool;
    QVERIFY(!tool.main->startLog(QStringLiteral("/dev/full")));
    const QString notice = tool.status().panelText(StatusPanel::Comm);
    QVERIFY2(notice.startsWith(QStringLiteral("信息提示:")) && notice.contains(QStringLiteral("/dev/full")), qPrintable(notice));
    QVERIFY(tool.openPort());  // the tool goes on
}

void MonitorLiveTest::logOptionRecordsFromStartUp()
{
    BridgeSimulator bridge;
    QVERIFY(bridge.openPseudoTerminal());
    PortMap portMap;
    portMap.setDevice(1, bridge.devicePath());
    const QString path = m_dir.filePath(QStringLiteral("startup.csv"));
    Launcher launcher(portMap, {.profile = {}, .log = path});
    launcher.showMainWindow();  // where the loading window leads
    frmMain* main = launcher.mainWindow();
    QVERIFY(main->monitor());
    QVERIFY(!main->monitor()->isVisible());
    QVERIFY(main->monitor()->isLogging());
    main->TogglePort(frmMain::ToggleVariant::Menu);
    QVERIFY(main->MSComm1().PortOpen());
    QTRY_VERIFY(contentOf(path).contains(",port-open,"));
}

// The log is the record of the line to its end: a tool that quits with the
// port open still writes the close and the bytes that came last.
void MonitorLiveTest::quittingWithThePortOpenEndsTheLogWithTheClose()
{
    MessageBoxRecorder boxes;
    auto tool = std::make_unique<ToolWithBridge>();
    QByteArray simSent;
    QObject::connect(&tool->bridge, &BridgeSimulator::bytesWritten, [&](const QByteArray& b) { simSent += b; });
    const QString path = m_dir.filePath(QStringLiteral("quit.csv"));
    QVERIFY(tool->main->startLog(path));
    QVERIFY(tool->openPort());
    tool->bridge.sendRaw(QByteArray::fromHex("0102"));
    QTRY_COMPARE(streamOf(parseCsv(contentOf(path)), QStringLiteral("RX")), QByteArray::fromHex("0102"));
    tool->bridge.sendRaw(QByteArray::fromHex("0304"));  // on its way as the tool quits
    QTRY_COMPARE(simSent, QByteArray::fromHex("01020304"));

    tool->main.reset();

    const QList<QStringList> rows = parseCsv(contentOf(path));
    QVERIFY(rows.size() >= 3);
    QCOMPARE(rows.last().value(3), QStringLiteral("port-close"));
    QCOMPARE(streamOf(rows, QStringLiteral("RX")), QByteArray::fromHex("01020304"));
}

// 统计 counts from the port's opening, not from the first look at it.
void MonitorLiveTest::statisticsCountFromStartUp()
{
    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    QVERIFY(tool.openPort());
    ReplyTransaction transaction(tool.comm());
    QCOMPARE(runTransaction(transaction, {initMessage(), PubType::InitBlockLength, WireEvent::Purpose::InitMessage, 1})
                 .outcome,
             ReplyTransaction::Outcome::Ready);
    QVERIFY(!tool.main->monitor());

    tool.main->mnuMonitor_Click();
    QVERIFY(tool.main->monitor());
    const LinkStatistics::Snapshot s = tool.main->monitor()->statisticsPane()->statistics().snapshot();
    QCOMPARE(s.initsSent, qint64(1));
    QCOMPARE(s.initsAccepted, qint64(1));
}

enum class LoadTarget { Init, Send };
Q_DECLARE_METATYPE(LoadTarget)

// 载入初始化报文 / 载入发送数据 on a row of a log's window: what reaches the
// initialisation window or the exchange window's send fields, or why not.
// The log's rows: 0 port opened, 1 initialisation message, 2 its reply, 3 a
// frame of the send length, 4 its reply, 5 a frame of 10 bytes.
void MonitorLiveTest::loadFromARecordedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<LoadTarget>("target");
    QTest::addColumn<bool>("exchangeOpen");
    QTest::addColumn<QString>("refusal");  // empty: loaded
    QTest::newRow("init row") << 1 << LoadTarget::Init << false << QString();
    QTest::newRow("frame of the send length") << 3 << LoadTarget::Send << true << QString();
    QTest::newRow("frame of another length") << 5 << LoadTarget::Send << true << "当前发送长度是 50 个字节";
    QTest::newRow("reply row") << 4 << LoadTarget::Send << true << "不是发送的数据帧";
    QTest::newRow("init reply as init") << 2 << LoadTarget::Init << false << "不是发送的初始化报文";
    QTest::newRow("port event") << 0 << LoadTarget::Init << false << "「端口打开」";
    QTest::newRow("frame, exchange window closed") << 3 << LoadTarget::Send << false << "数据交换窗口没有打开";
    QTest::newRow("init row, exchange window open") << 1 << LoadTarget::Init << true << "请先退出数据交换窗口";
}

void MonitorLiveTest::loadFromARecordedRow()
{
    QFETCH(int, row);
    QFETCH(LoadTarget, target);
    QFETCH(bool, exchangeOpen);
    QFETCH(QString, refusal);

    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    tool.main->show();
    QVERIFY(tool.openPort());
    QVERIFY(tool.initialiseBridge(Length, Length));
    const int n = PubType::SendFrameLength();
    QCOMPARE(n, Length);

    QByteArray init(49, '\0');
    QByteArray frame(n, '\0');
    for (int i = 0; i < init.size(); ++i)
        init[i] = char(0x80 + i);
    for (int i = 0; i < n; ++i)
        frame[i] = char(0x11 * (i % 15 + 1));
    const qint64 t = WireTime::nowUs() + 1'000'000;
    const QString path = m_dir.filePath(QStringLiteral("reuse.csv"));
    {
        WireLog log;
        QVERIFY(log.start(path));
        log.record(make(WireEvent::Kind::PortOpened, {}, t));
        log.record(written(init, WireEvent::Purpose::InitMessage, 1, t + 1000));
        log.record(reply(initReply(0x00, 0xAA), WireEvent::Purpose::InitMessage, 3000, t + 4000));
        log.record(written(frame, WireEvent::Purpose::ExchangeFrame, 1, t + 10'000));
        log.record(reply(QByteArray(Length, '\x5A'), WireEvent::Purpose::ExchangeFrame, 2000, t + 12'000));
        log.record(written(QByteArray(10, '\x01'), WireEvent::Purpose::ExchangeFrame, 2, t + 20'000));
        log.stop();
    }
    LogViewWindow logWindow;
    QVERIFY(logWindow.open(path));
    QVERIFY(QTest::qWaitFor([&] { return !logWindow.isIndexing(); }, 30000));
    QCOMPARE(logWindow.model().rowCount(), 6);
    logWindow.show();
    logWindow.setCurrentRow(row);
    QAction* load = logWindow.findChild<QAction*>(target == LoadTarget::Init ? QStringLiteral("loadInitAction")
                                                                            : QStringLiteral("loadSendAction"));
    QVERIFY(load);

    const auto fieldTexts = [](QWidget* window, const char* array, int count) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << window->findChild<QLineEdit*>(Controls::elementName(array, i))->text();
        return texts;
    };
    const auto hexTexts = [](const QByteArray& bytes, int count) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << FormatHexByte(std::uint8_t(bytes[i]));
        return texts;
    };
    QStringList shown;
    QString modalName;
    if (exchangeOpen) {
        whenModalShows([&](QWidget* exchange) {
            modalName = exchange->objectName();
            load->trigger();
            QCoreApplication::processEvents();
            shown = fieldTexts(exchange, "txtchSend", n - 1);
            exchange->close();
        });
        tool.main->mnuExchange_Click();
    } else {
        if (refusal.isEmpty()) {
            whenModalShows([&](QWidget* editor) {
                modalName = editor->objectName();
                shown = fieldTexts(editor, "Text1", 49);
                editor->close();
            }, 3000);
        }
        load->trigger();
        if (refusal.isEmpty())
            QTRY_VERIFY(!shown.isEmpty());
    }
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());

    if (refusal.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        if (target == LoadTarget::Init) {
            QCOMPARE(modalName, QStringLiteral("frmInit"));
            QCOMPARE(shown, hexTexts(init, 49));  // the checksum too; nothing confirmed
            QCOMPARE(tool.bridge.exchangeMode(), true);  // nothing was sent to start it again
        } else {
            QCOMPARE(shown, hexTexts(frame, n - 1));
        }
    } else {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(refusal), qPrintable(boxes.last().text));
        if (exchangeOpen && target == LoadTarget::Send)
            QVERIFY(shown != hexTexts(frame, n - 1));
    }
}

// The live record has the same two actions: a row that is no frame is refused
// in the record's own window, the port closed keeps the initialisation window shut.
void MonitorLiveTest::liveRecordLoadsToo()
{
    MessageBoxRecorder boxes;
    ToolWithBridge tool;
    tool.main->mnuMonitor_Click();
    MonitorWindow* monitor = tool.main->monitor();
    QVERIFY(tool.openPort());
    QTRY_VERIFY([&] {
        monitor->model().publish();
        return monitor->model().rowCount() >= 1;
    }());
    monitor->view()->setCurrentIndex(monitor->model().index(0, 0));
    monitor->findChild<QAction*>(QStringLiteral("loadSendAction"))->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().parent, static_cast<QWidget*>(monitor));
    QVERIFY(boxes.last().text.contains(QStringLiteral("不是发送的数据帧")));

    // A recorded initialisation row, with the port closed: the editor cannot open.
    tool.main->TogglePort(frmMain::ToggleVariant::Menu);
    QVERIFY(!tool.comm().PortOpen());
    QByteArray init(49, '\x07');
    tool.main->loadInitMessage(init, monitor);
    QCOMPARE(boxes.count(), 2);
    QVERIFY(boxes.last().text.contains(QStringLiteral("请先打开端口")));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(MonitorLiveTest)
#include "tst_monitorlive.moc"

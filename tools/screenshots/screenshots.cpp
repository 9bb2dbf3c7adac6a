// Pictures of every window of the tool in its typical states, for the README
// and for looking at the layouts. Runs the real windows against the simulated
// bridge on a pseudo-terminal and drives them as a user would; every modal
// window is pictured while its own loop runs.
//
//   lorvik-screenshots <output folder>
//
// Meant for a real X display (make screenshots starts Xvfb); QT_SCALE_FACTOR=2
// gives the high-DPI pictures.

#include "BridgeSimulator.h"
#include "Checksum.h"
#include "DlgAssistant.h"
#include "Fonts.h"
#include "MSComm.h"
#include "MonitorWindow.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "PubType.h"
#include "ExchangeFrames.h"
#include "FakeWireSource.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "Language.h"
#include "LogViewWindow.h"
#include "MessageBoxes.h"
#include "SharedLinkStatistics.h"
#include "StatisticsPane.h"
#include "TapSource.h"
#include "TapWindow.h"
#include "TextAudit.h"
#include "WireSource.h"
#include "frmEmulator.h"
#include "frmExchange.h"
#include "frmInit.h"
#include "frmLoad.h"
#include "frmMain.h"
#include "frmSetup.h"
#include "Launcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QComboBox>
#include <QSpinBox>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <span>

namespace {

QDir g_outDir;
int g_failures = 0;
// --audit: every window pictured is also read for texts wider than their
// control and, in English, for texts left in Chinese.
bool g_audit = false;

void fail(const QString& what)
{
    std::fprintf(stderr, "lorvik-screenshots: %s\n", qPrintable(what));
    ++g_failures;
}

void save(QWidget* window, const QString& name)
{
    if (!window) {
        fail(QStringLiteral("no window for %1").arg(name));
        return;
    }
    if (!QTest::qWaitForWindowExposed(window))
        fail(QStringLiteral("%1 was never exposed").arg(name));
    QTest::qWait(150);  // let it paint, timers tick once
    if (g_audit) {
        if (Languages::current() == Language::English) {
            for (const QString& text : TextAudit::chineseTexts(window))
                fail(QStringLiteral("%1: left in Chinese: %2").arg(name, text));
        }
        for (const QString& text : TextAudit::overflowingTexts(window))
            fail(QStringLiteral("%1: does not fit: %2").arg(name, text));
    }
    const QString path = g_outDir.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
    else
        std::printf("%s\n", qPrintable(path));
}

QWidget* topLevel(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Runs `action` once a visible modal window named `objectName` is in front;
// `open` is what brings it up (and returns when it has closed).
void withModal(const QString& objectName, const std::function<void()>& open,
               std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto done = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [poll, objectName, action = std::move(action), done] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *done = true;
        action(modal);
    });
    poll->start();
    // Give up on a window that never comes, rather than hang.
    QTimer::singleShot(15000, poll, [poll, objectName] {
        fail(QStringLiteral("%1 did not come up").arg(objectName));
        poll->deleteLater();
    });
    open();
    if (!*done)
        fail(QStringLiteral("%1 was not pictured").arg(objectName));
}

// The message box that the next step brings up: pictured, then answered.
void pictureMessageBox(const QString& name, const std::function<void()>& trigger)
{
    withModal(QStringLiteral("MessageBox"), trigger, [name](QWidget* box) {
        save(box, name);
        box->close();
    });
}

template<typename T>
T* child(QWidget* window, const QString& name)
{
    T* found = window ? window->findChild<T*>(name) : nullptr;
    if (!found)
        fail(QStringLiteral("no %1 in %2").arg(name, window ? window->objectName() : QStringLiteral("(none)")));
    return found;
}

void click(QWidget* window, const char* name)
{
    auto* button = child<QAbstractButton>(window, QLatin1String(name));
    if (!button)
        return;
    const QPointer<QWidget> alive(window);
    button->click();
    // A send goes on on the line's thread: the picture waits for its end (a run
    // for its first reply).
    if (auto* init = qobject_cast<frmInit*>(window)) {
        (void)QTest::qWaitFor([&] { return !alive || !init->awaitingReply(); }, 10000);
    } else if (auto* exchange = qobject_cast<frmExchange*>(window)) {
        ExchangeSession& session = exchange->session();
        (void)QTest::qWaitFor(
            [&] {
                return !alive
                    || (session.phase() != ExchangeSession::Phase::StartingRun
                        && (session.state() == ExchangeSession::State::Running || !session.exchangeInProgress()));
            },
            10000);
    }
}

// 线路监听 opened from the main window's menu, placed for its picture.
TapWindow* openTapWindow(frmMain& main, const QString& what)
{
    main.findChild<QAction*>(QStringLiteral("mnuTap"))->trigger();
    auto* tap = qobject_cast<TapWindow*>(topLevel(QStringLiteral("TapWindow")));
    if (!tap) {
        fail(QStringLiteral("%1: no 线路监听 window").arg(what));
        return nullptr;
    }
    tap->move(60, 60);
    return tap;
}

// The main window with port 1 on a simulated bridge, shown, as `make run` has it.
struct Tool
{
    explicit Tool(const SimOptions& options = {})
    {
        PubType::Reset();
        if (!bridge.openPseudoTerminal())
            qFatal("cannot open a pseudo-terminal: %s", qPrintable(bridge.errorString()));
        bridge.setOptions(options);
        PortMap portMap;
        portMap.setDevice(1, bridge.devicePath());
        main = std::make_unique<frmMain>(portMap);
        main->move(0, 0);
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            fail(QStringLiteral("the main window was never exposed"));
    }
    void openPortShowingRunTime()
    {
        main->TogglePort(frmMain::ToggleVariant::Menu);
        // A clock three minutes and seven seconds on, so the run-time panel shows a value.
        const QDateTime opened = QDateTime::currentDateTime();
        main->setClock([opened] { return opened.addSecs(3 * 60 + 7); });
        main->Timer1_Timer();
    }

    BridgeSimulator bridge;
    std::unique_ptr<frmMain> main;
};

void startupWindows()
{
    auto* splash = new frmSetup([] {});
    splash->move(200, 150);
    splash->show();
    save(splash, QStringLiteral("splash"));
    frmLoad* load = nullptr;
    const bool atPercent = QTest::qWaitFor([&load] {
        load = qobject_cast<frmLoad*>(topLevel(QStringLiteral("frmLoad")));
        return load && load->Label1()->text() == QLatin1String("42%");
    }, 10000);
    if (!atPercent) {
        fail(QStringLiteral("the loading window did not come up"));
        return;
    }
    save(load, QStringLiteral("loading"));
    load->Okbutton()->click();  // closes both
    QTest::qWait(50);
}

void mainWindow()
{
    Tool tool;
    save(tool.main.get(), QStringLiteral("main-window-start"));
    tool.openPortShowingRunTime();
    save(tool.main.get(), QStringLiteral("main-window-port-open"));

    withModal(QStringLiteral("DlgPortSet"), [&] { tool.main->mnuSettings_Click(); }, [](QWidget* dialog) {
        save(dialog, QStringLiteral("port-settings"));
        // Confirming with the port open is refused: the "错误" box.
        pictureMessageBox(QStringLiteral("message-port-settings-error"), [dialog] { click(dialog, "OKButton"); });
        click(dialog, "CancelButton");
    });

    withModal(QStringLiteral("DlgAbout"), [&] { tool.main->mnuAbout_Click(); }, [](QWidget* about) {
        save(about, QStringLiteral("about"));
        click(about, "OKButton");
    });

    // Toolbar button 2 before any initialisation: the gate's warning, then the init window.
    withModal(QStringLiteral("frmInit"), [&] {
        pictureMessageBox(QStringLiteral("message-exchange-gate"), [&] { tool.main->Toolbar_ButtonClick(frmMain::ToolbarButton::Exchange); });
    }, [](QWidget* init) { click(init, "ExitButton"); });

    // The bridge goes away while the port is open.
    pictureMessageBox(QStringLiteral("message-port-lost"), [&] {
        tool.bridge.hangUp();
        QTest::qWait(3000);  // the box comes while this waits
    });
    save(tool.main.get(), QStringLiteral("main-window-port-lost"));
}

void portOpenFailure()
{
    PubType::Reset();
    PortMap portMap;
    portMap.setDevice(1, QStringLiteral("/dev/lorvik-no-such-device"));
    frmMain main(portMap);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        fail(QStringLiteral("the main window was never exposed"));
    pictureMessageBox(QStringLiteral("message-port-open-failed"),
                      [&] { main.TogglePort(frmMain::ToggleVariant::Menu); });
}

// Confirms the message texts as they stand in the init window (after `edit`) and sends them.
void confirmAndSend(QWidget* init, const std::function<void(QWidget*)>& edit = {})
{
    if (edit)
        edit(init);
    click(init, "Okbutton");
    click(init, "SendButton");  // returns once the reply is in
}

void exchangeRun(const QString& name, const QString& sendLength, const QString& replyLength)
{
    Tool tool;
    tool.openPortShowingRunTime();
    // The init window hands over: the main window opens the exchange window once the init window has closed.
    const auto initialiseAndHandOver = [&] {
        withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [&](QWidget* init) {
            confirmAndSend(init, [&](QWidget* w) {
                child<QLineEdit>(w, QStringLiteral("Text1_24"))->setText(sendLength);
                child<QLineEdit>(w, QStringLiteral("Text1_25"))->setText(replyLength);
            });
            click(init, "exButton");
        });
    };
    withModal(QStringLiteral("frmExchange"), initialiseAndHandOver, [&](QWidget* exchange) {
        click(exchange, "Okbutton");
        click(exchange, "ContinueButton");
        if (!QTest::qWaitFor([] { return frmExchange::ExchangeCount() >= 40; }, 10000))
            fail(QStringLiteral("%1: the continuous exchange did not run").arg(name));
        save(exchange, name);
        click(exchange, "StopButton");
        click(exchange, "ExitButton");
    });
}

// 通讯记录 beside the exchange window during a run, after a reply with surplus
// bytes and a short one that timed out.
void monitorDuringRun()
{
    SimOptions line;
    line.paceBaud = 115200;  // times and intervals as on a real line
    Tool tool(line);
    tool.main->mnuMonitor_Click();
    MonitorWindow* monitor = tool.main->monitor();
    monitor->resize(1100, 560);
    monitor->move(40, 40);
    tool.openPortShowingRunTime();

    const auto initialiseAndHandOver = [&] {
        withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [&](QWidget* init) {
            confirmAndSend(init);
            click(init, "exButton");
        });
    };
    withModal(QStringLiteral("frmExchange"), initialiseAndHandOver, [&](QWidget* exchange) {
        click(exchange, "Okbutton");
        click(exchange, "SingleButton");
        click(exchange, "SingleButton");
        SimOptions fault = line;
        fault.surplusBytes = 3;
        tool.bridge.setOptions(fault);
        click(exchange, "SingleButton");
        fault = line;
        fault.shortBy = 20;
        tool.bridge.setOptions(fault);
        click(exchange, "SingleButton");  // returns at the time limit
        tool.bridge.setOptions(line);
        click(exchange, "ContinueButton");
        // Paused while the faults are still in sight; the run and the recording go on.
        if (!QTest::qWaitFor([] { return frmExchange::ExchangeCount() >= 10; }, 10000))
            fail(QStringLiteral("monitor: the continuous exchange did not run"));
        monitor->setPaused(true);
        monitor->raise();
        monitor->activateWindow();
        save(monitor, QStringLiteral("monitor"));
        click(exchange, "StopButton");
        click(exchange, "ExitButton");
    });
}

void initWindow()
{
    Tool tool;
    tool.openPortShowingRunTime();
    withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [](QWidget* init) {
        save(init, QStringLiteral("init-window-open"));
        confirmAndSend(init);
        save(init, QStringLiteral("init-window-accepted"));
        click(init, "ExitButton");
    });
    save(tool.main.get(), QStringLiteral("main-window-after-init"));
}

void initChecksumError()
{
    SimOptions options;
    options.badChecksum = true;
    Tool tool(options);
    tool.openPortShowingRunTime();
    withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [](QWidget* init) {
        click(init, "Okbutton");
        pictureMessageBox(QStringLiteral("message-init-checksum-error"), [init] { click(init, "SendButton"); });
        click(init, "ExitButton");
    });
}

void initSendFailure()
{
    Tool tool;
    tool.openPortShowingRunTime();
    withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [&](QWidget* init) {
        click(init, "Okbutton");
        // The port goes away under the open window; its own box is answered first.
        withModal(QStringLiteral("MessageBox"), [&] {
            tool.bridge.hangUp();
            QTest::qWait(3000);
        }, [](QWidget* box) { box->close(); });
        pictureMessageBox(QStringLiteral("message-init-send-failed"), [init] { click(init, "SendButton"); });
        click(init, "ExitButton");
    });
}

void exchangeChecksumGuard()
{
    Tool tool;
    tool.openPortShowingRunTime();
    // One byte each way: the lone send field is its own checksum field and stays editable.
    PubType::InitMessage[24] = 1;
    PubType::InitMessage[25] = 1;
    SizeExchangeBuffers();
    withModal(QStringLiteral("frmExchange"), [&] { tool.main->mnuExchange_Click(); }, [](QWidget* exchange) {
        click(exchange, "Okbutton");
        child<QLineEdit>(exchange, QStringLiteral("txtchSend_0"))->clear();
        pictureMessageBox(QStringLiteral("message-exchange-checksum"), [exchange] { click(exchange, "SingleButton"); });
        click(exchange, "ExitButton");
    });
}

// The explained hints of the initialisation window, and the configuration
// assistant building a configuration from the simulated bridge's GSD file.
void configurationAssistant()
{
    Tool tool;
    tool.openPortShowingRunTime();
    withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [&](QWidget* init) {
        auto* field = child<QLineEdit>(init, QStringLiteral("Text1_5"));
        field->setFocus();
        save(init, QStringLiteral("init-window-hints"));
        // Things worth pointing out: the factory default address, a special
        // identifier whose length bytes lie past CFG_LEN.
        child<QLineEdit>(init, QStringLiteral("Text1_0"))->setText(QStringLiteral("7E"));
        child<QLineEdit>(init, QStringLiteral("Text1_3"))->setText(QStringLiteral("7"));
        child<QLineEdit>(init, QStringLiteral("Text1_10"))->setText(QStringLiteral("C1"));
        child<QLineEdit>(init, QStringLiteral("Text1_10"))->setFocus();
        save(init, QStringLiteral("init-window-hints-warning"));

        withModal(QStringLiteral("DlgAssistant"), [&] { click(init, "AssistantButton"); }, [&](QWidget* dialog) {
            auto* assistant = static_cast<DlgAssistant*>(dialog);
            assistant->loadGsd(QStringLiteral(LORVIK_EXAMPLES_DIR "/bridge-sim.gsd"));
            auto* modules = child<QTreeWidget>(dialog, QStringLiteral("treModules"));
            while (modules->topLevelItemCount() > 0) {
                modules->setCurrentItem(modules->topLevelItem(0));
                click(dialog, "RemoveButton");
            }
            auto* gsdModules = child<QListWidget>(dialog, QStringLiteral("lstGsdModules"));
            for (int row : {0, 1, 8, 10}) {
                gsdModules->setCurrentRow(row);
                click(dialog, "AddGsdModuleButton");
            }
            save(dialog, QStringLiteral("assistant-dialog"));
            click(dialog, "ApplyButton");
        });
        field->setFocus();
        save(init, QStringLiteral("init-window-after-assistant"));
        click(init, "ExitButton");
    });
}

// The 统计 pane after a minute that went wrong in every usual way: an
// initialisation with a bad checksum and a rejected one before the accepted
// one, then a continuous run at the line's pace that meets a slower bridge,
// surplus bytes, short replies, silence, and at the end a lost port.
void statisticsAfterFaults()
{
    SimOptions options;
    options.paceBaud = 115200;
    Tool tool(options);
    StatisticsPane pane;
    pane.attach(tool.main->MSComm1());
    pane.setSpan(StatisticsPane::Span::OneMinute);
    pane.resize(1040, 760);
    pane.move(40, 40);
    pane.show();
    tool.main->TogglePort(frmMain::ToggleVariant::Menu);
    // The boxes these faults bring up are answered unseen; they have pictures of their own.
    MessageBoxes::setInterceptor([](const MessageBoxes::Request&) { return MessageBoxes::Answer::Ok; });

    const auto withOptions = [&](const std::function<void(SimOptions&)>& change) {
        SimOptions changed = options;
        change(changed);
        tool.bridge.setOptions(changed);
    };
    const auto initialiseAndHandOver = [&] {
        withModal(QStringLiteral("frmInit"), [&] { tool.main->mnuInit_Click(); }, [&](QWidget* init) {
            click(init, "Okbutton");
            withOptions([](SimOptions& o) { o.badChecksum = true; });
            click(init, "SendButton");
            withOptions([](SimOptions& o) { o.reject = true; });
            click(init, "ClearButton");  // 清除 allows another send
            click(init, "SendButton");
            tool.bridge.setOptions(options);
            click(init, "ClearButton");
            click(init, "SendButton");
            click(init, "exButton");
        });
    };
    withModal(QStringLiteral("frmExchange"), initialiseAndHandOver, [&](QWidget* exchange) {
        click(exchange, "Okbutton");
        click(exchange, "ContinueButton");
        QTest::qWait(8000);
        withOptions([](SimOptions& o) { o.replyDelayMs = 4; });
        QTest::qWait(6000);
        withOptions([](SimOptions& o) { o.surplusBytes = 3; });
        QTest::qWait(200);
        withOptions([](SimOptions& o) { o.shortBy = 5; });
        QTest::qWait(2500);
        withOptions([](SimOptions& o) { o.silent = true; });
        QTest::qWait(3000);
        tool.bridge.setOptions(options);
        QTest::qWait(9000);
        click(exchange, "StopButton");
        click(exchange, "ExitButton");
    });
    QTest::qWait(1500);
    tool.bridge.hangUp();
    QTest::qWait(1500);
    pane.refresh();
    save(&pane, QStringLiteral("statistics"));
    MessageBoxes::setInterceptor({});
}

} // namespace

// 模拟总线桥 on port 2 (a pseudo-terminal), a host on the other end sending the
// default initialisation message and a few frames, one of them answered late.
void emulatorWindow()
{
    PseudoTerminal line;
    if (!line.isValid()) {
        fail(QStringLiteral("emulator: %1").arg(line.errorString()));
        return;
    }
    PortMap portMap;
    portMap.setDevice(2, line.slavePath());
    frmEmulator window(portMap, [](int) { return false; });
    window.move(40, 40);
    window.show();
    auto* port = window.findChild<QComboBox*>(QStringLiteral("cmbPort"));
    port->setCurrentIndex(port->findData(2));
    click(&window, "StartButton");
    if (!window.emulator().isOpen()) {
        fail(QStringLiteral("emulator: %1").arg(window.emulator().errorString()));
        return;
    }
    PubType::Reset();
    ConfirmInitMessage(DefaultInitTexts());
    const QByteArray init(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);
    line.write(init);
    line.read(PubType::InitBlockLength);
    const int n = std::uint8_t(init[PubType::SD_in_len]);
    const int m = std::uint8_t(init[PubType::SD_out_len]);
    for (int k = 0; k < 4; ++k) {
        if (k == 3)
            window.findChild<QSpinBox*>(QStringLiteral("spnDelay"))->setValue(20);
        QByteArray frame(n, '\0');
        unsigned sum = 0;
        for (int i = 0; i + 1 < n; ++i) {
            frame[i] = char(i == 5 ? k : i);
            sum += std::uint8_t(frame[i]);
        }
        frame[n - 1] = char(sum);
        line.write(frame);
        line.read(m);
    }
    QTest::qWait(100);
    save(&window, QStringLiteral("emulator"));
    click(&window, "StopButton");
}

namespace {

QByteArray sealedBlock(QByteArray block)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                              std::size_t(block.size()));
    block[block.size() - 1] = char(ByteSumChecksum(bytes, 0, int(block.size()) - 2));
    return block;
}

} // namespace

// 线路监听 listening passively on ports 2 and 3 (pseudo-terminals the picture
// plays both ends of): a host initialising twice (the first answer rejected),
// then a few hundred frames, among them a short reply, stray bytes, a reply
// that never comes and one with surplus bytes. Pictured: 通讯记录 with the
// tapped rows beside the tool's own, the tap's window, and the tap's log file
// opened afterwards, its fault strip beside the scroll bar.
void tapRun()
{
    PubType::Reset();
    PseudoTerminal own;
    PseudoTerminal host;
    PseudoTerminal bridge;
    if (!own.isValid() || !host.isValid() || !bridge.isValid()) {
        fail(QStringLiteral("tap: no pseudo-terminals"));
        return;
    }
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("line.csv"));
    PortMap portMap;
    portMap.setDevice(1, own.slavePath());
    portMap.setDevice(2, host.slavePath());
    portMap.setDevice(3, bridge.slavePath());
    frmMain main(portMap);
    main.move(0, 0);
    main.show();
    TapWindow* tap = openTapWindow(main, QStringLiteral("tap"));
    if (!tap)
        return;
    // By port number: the choices' names are in the language shown.
    for (const auto& [name, port] : { std::pair { "cmbHostPort", 2 }, std::pair { "cmbBridgePort", 3 } }) {
        auto* box = child<QComboBox>(tap, QLatin1String(name));
        box->setCurrentIndex(box->findData(port));
    }
    child<QCheckBox>(tap, QStringLiteral("chkLog"))->setChecked(true);
    child<QLineEdit>(tap, QStringLiteral("txtLogFile"))->setText(logPath);
    click(tap, "cmdStart");
    if (!tap->source().isRunning()) {
        fail(QStringLiteral("tap: the capture did not start"));
        return;
    }

    QStringList texts = DefaultInitTexts();
    constexpr int n = 8;  // frame with its checksum byte
    constexpr int m = 6;
    texts[PubType::SD_in_len] = FormatHexByte(n);
    texts[PubType::SD_out_len] = FormatHexByte(m);
    ConfirmInitMessage(texts);
    const QByteArray init(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);
    const auto answer = [](char verdict) {
        QByteArray block(PubType::InitBlockLength, '\0');
        block[3] = verdict;
        return sealedBlock(block);
    };
    const auto pause = [] { QTest::qWait(4); };  // longer than the gap that ends a message
    host.write(init);
    pause();
    bridge.write(answer(char(0x55)));
    QTest::qWait(60);
    host.write(init);
    pause();
    bridge.write(answer(char(0xAA)));
    QTest::qWait(60);

    MonitorWindow* monitor = main.monitor();
    for (int k = 0; k < 300; ++k) {
        QByteArray frame(n - 1, '\0');
        for (int i = 0; i < n - 1; ++i)
            frame[i] = char(i == 2 ? k / 16 : i == 3 ? k % 16 : 0x10 + i);
        host.write(sealedBlock(frame + '\0'));
        pause();
        QByteArray reply(m, '\0');
        for (int i = 0; i < m; ++i)
            reply[i] = char((k + i) % 256);
        if (k == 40)
            reply.chop(2);                  // short
        else if (k == 230)
            reply += QByteArray(2, char(0xEE));  // surplus
        if (k != 150)                        // no answer: a time-out
            bridge.write(reply);
        QTest::qWait(k == 150 ? 1300 : 6);
        if (k == 44) {
            bridge.write(QByteArray::fromHex("FF00FF"));  // stray
            QTest::qWait(6);
        }
        if (k == 59 && monitor) {
            monitor->resize(1100, 560);
            monitor->move(40, 40);
            monitor->show();
            monitor->setPaused(true);
            monitor->raise();
            save(monitor, QStringLiteral("monitor-tap"));
            monitor->setPaused(false);
            monitor->hide();
        }
    }
    if (!monitor)
        fail(QStringLiteral("tap: no 通讯记录"));
    tap->raise();
    QTest::qWait(600);  // the status line's next tick
    save(tap, QStringLiteral("tap-window"));
    click(tap, "cmdStop");

    LogViewWindow* log = LogViewWindow::openLog(logPath);
    if (!log || !QTest::qWaitFor([&] { return !log->isIndexing(); }, 30000)) {
        fail(QStringLiteral("tap: the log %1 did not open").arg(logPath));
        return;
    }
    log->resize(1100, 560);
    log->move(40, 40);
    log->setCurrentRow(0);
    log->jump(LogViewWindow::Jump::Timeout, LogViewWindow::Direction::Forward);
    save(log, QStringLiteral("log-window"));
    log->close();  // deletes itself
}

// The main window's profile dialogs (file dialogs, the description asked on
// saving) and the box that reports start-up options that did not take.
void profileAndStartupDialogs()
{
    QTemporaryDir dir;
    {
        Tool tool;
        withModal(
            QStringLiteral("FileDialog"), [&] { tool.main->mnuOpenProfile_Click(); },
            [](QWidget* dialog) {
                save(dialog, QStringLiteral("profile-open-dialog"));
                static_cast<QDialog*>(dialog)->reject();
            });
        const QString path = dir.filePath(QStringLiteral("bridge.lorvik.json"));
        const auto saveAndAnswerFileDialog = [&] {
            withModal(
                QStringLiteral("FileDialog"), [&] { tool.main->mnuSaveProfile_Click(); },
                [path](QWidget* dialog) {
                    save(dialog, QStringLiteral("profile-save-dialog"));
                    auto* files = static_cast<QFileDialog*>(dialog);
                    files->selectFile(path);
                    static_cast<QDialog*>(files)->accept(); // QFileDialog hides it
                });
        };
        withModal(QStringLiteral("ProfileDescriptionDialog"), saveAndAnswerFileDialog, [](QWidget* dialog) {
            save(dialog, QStringLiteral("profile-description"));
            static_cast<QDialog*>(dialog)->reject();
        });
    }
    PubType::Reset();
    PortMap ports;
    ports.setDevice(1, QStringLiteral("/dev/lorvik-no-such-device"));
    Launcher::StartFiles files;
    files.log = QStringLiteral("/proc/lorvik/line.csv");
    Launcher launcher(ports, files);
    pictureMessageBox(QStringLiteral("message-startup-problems"), [&] {
        launcher.showMainWindow();
        QTest::qWait(1000); // the box comes while this waits
    });
}

// 通讯记录 in the states the runs above leave out: two sources (the 来源
// filter and column, 统计 with its 来源 chooser), logging to a file, a find;
// the messages of 载入, of a failed export and of logs that cannot be read
// whole, and the log window after such a log.
void monitorStates()
{
    QTemporaryDir folder;
    MonitorWindow monitor;
    monitor.resize(1100, 560);
    monitor.move(40, 40);
    FakeWireSource host(QStringLiteral("COM1"));
    FakeWireSource tap(QStringLiteral("COM2"));
    monitor.attach(host);
    monitor.attach(tap);
    const qint64 start = WireEvent::nowUs();
    for (int k = 0; k < 6; ++k) {
        FakeWireSource& line = k % 2 ? tap : host;
        WireEvent frame;
        frame.kind = WireEvent::Kind::Written;
        frame.purpose = WireEvent::Purpose::ExchangeFrame;
        frame.bytes = QByteArray::fromHex("A55A0102030405");
        frame.sequence = k + 1;
        frame.timeUs = start + k * 20'000;
        line.report(frame);
        WireEvent reply = frame;
        reply.kind = WireEvent::Kind::Reply;
        reply.bytes = reply.reply = QByteArray::fromHex("0102030405");
        reply.responseUs = 4'000;
        reply.timeUs = frame.timeUs + 4'000;
        line.report(reply);
    }
    monitor.show();
    if (!monitor.startLogging(folder.filePath(QStringLiteral("line.csv"))))
        fail(QStringLiteral("monitor-states: no log file"));
    QTest::qWait(300);
    monitor.setFindText(QStringLiteral("5A 01"));
    monitor.findNext();
    save(&monitor, QStringLiteral("monitor-two-sources"));
    monitor.tabs()->setCurrentWidget(monitor.statisticsPane());
    monitor.statisticsPane()->refresh();
    save(&monitor, QStringLiteral("monitor-statistics-sources"));
    monitor.tabs()->setCurrentIndex(0);

    monitor.view()->setCurrentIndex({});
    pictureMessageBox(QStringLiteral("message-load-no-row"),
        [&] { monitor.findChild<QAction*>(QStringLiteral("loadInitAction"))->trigger(); });
    pictureMessageBox(QStringLiteral("message-export-failed"),
        [&] { monitor.exportCsv(folder.filePath(QStringLiteral("missing/rows.csv"))); });
    monitor.stopLogging();

    const QString empty = folder.filePath(QStringLiteral("empty.csv"));
    QFile(empty).open(QIODevice::WriteOnly);
    pictureMessageBox(QStringLiteral("message-log-empty"), [&] { LogViewWindow::openLog(empty); });

    // A log with a line spoiled in the middle.
    const QString spoiled = folder.filePath(QStringLiteral("spoiled.csv"));
    monitor.exportCsv(spoiled);
    QFile file(spoiled);
    file.open(QIODevice::Append);
    file.write("not a row\n");
    file.close();
    QPointer<LogViewWindow> log;
    pictureMessageBox(QStringLiteral("message-log-problems"), [&] {
        log = LogViewWindow::openLog(spoiled);
        if (!QTest::qWaitFor([&] { return !log || !log->isIndexing(); }, 10000))
            fail(QStringLiteral("monitor-states: the log was not read"));
    });
    if (!log) {
        fail(QStringLiteral("monitor-states: the log %1 did not open").arg(spoiled));
        return;
    }
    log->resize(1100, 560);
    log->move(40, 40);
    save(log, QStringLiteral("log-window-problems"));
    log->close();
}

// 线路监听 set for pass-through, stopped, refusing a start with one device on
// both sides; 模拟总线桥 before any message, refusing a port with no device.
void toolsAtRest()
{
    PseudoTerminal line;
    if (!line.isValid()) {
        fail(QStringLiteral("tools at rest: %1").arg(line.errorString()));
        return;
    }
    PortMap portMap;
    portMap.setDevice(2, line.slavePath());
    frmMain main(portMap);
    main.move(0, 0);
    main.show();
    TapWindow* tap = openTapWindow(main, QStringLiteral("tools at rest"));
    if (!tap)
        return;
    child<QAbstractButton>(tap, QStringLiteral("optPassThrough"))->click();
    auto* lengths = child<QComboBox>(tap, QStringLiteral("cmbLengthsFrom"));
    lengths->setCurrentIndex(lengths->count() - 1);
    save(tap, QStringLiteral("tap-passthrough"));
    for (const char* name : { "cmbHostPort", "cmbBridgePort" }) {
        auto* box = child<QComboBox>(tap, QLatin1String(name));
        box->setCurrentIndex(box->findData(2));
    }
    pictureMessageBox(QStringLiteral("message-tap-same-device"), [&] { click(tap, "cmdStart"); });
    tap->close();

    frmEmulator emulator(portMap, [](int) { return false; });
    emulator.move(40, 40);
    emulator.show();
    save(&emulator, QStringLiteral("emulator-at-rest"));
    auto* port = child<QComboBox>(&emulator, QStringLiteral("cmbPort"));
    port->setCurrentIndex(port->findData(4));
    pictureMessageBox(QStringLiteral("message-emulator-no-device"), [&] { click(&emulator, "StartButton"); });
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    std::optional<Language> language;
    QString outDir;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--audit"))
            g_audit = true;
        else if (arguments[i] == QLatin1String("--lang") && i + 1 < arguments.size())
            language = Languages::fromCode(arguments[++i]);
        else
            outDir = arguments[i];
    }
    if (outDir.isEmpty()) {
        std::fprintf(stderr, "usage: lorvik-screenshots [--lang en|zh] [--audit] <output folder>\n");
        return 2;
    }
    QString problem;
    if (!Languages::install(language.value_or(Language::Chinese), &problem)) {
        std::fprintf(stderr, "lorvik-screenshots: %s\n", qPrintable(problem));
        return 1;
    }
    g_outDir = QDir(outDir);
    if (!g_outDir.mkpath(QStringLiteral(".")))
        return 1;

    startupWindows();
    mainWindow();
    portOpenFailure();
    initWindow();
    exchangeRun(QStringLiteral("exchange-50-50"), QStringLiteral("32"), QStringLiteral("32"));
    exchangeRun(QStringLiteral("exchange-124-50"), QStringLiteral("7C"), QStringLiteral("32"));
    configurationAssistant();
    monitorDuringRun();
    initChecksumError();
    initSendFailure();
    exchangeChecksumGuard();
    statisticsAfterFaults();
    emulatorWindow();
    tapRun();
    profileAndStartupDialogs();
    monitorStates();
    toolsAtRest();

    return g_failures == 0 ? 0 : 1;
}

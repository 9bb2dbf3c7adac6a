#include "BridgeSimulator.h"
#include "ExchangeSession.h"
#include "Fonts.h"
#include "HexByte.h"
#include "MessageBoxRecorder.h"
#include "PubType.h"
#include "SoakSupport.h"
#include "ToolState.h"
#include "ToolWithBridge.h"
#include "frmExchange.h"
#include "frmInit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

// Windows closed, dialogs opened and the port toggled at every point of a
// transaction, always through the main window's own entry points: afterwards
// nothing may still wait, the port must be shown as it is, and the tool must
// still initialise and exchange as if nothing had happened.

namespace {

// The simulated bridge answering nothing, its other options as by default.
SimOptions silentBridge()
{
    SimOptions options;
    options.silent = true;
    return options;
}

// Longer than an init message, so that a bridge left in exchange mode takes the
// next init message as one (after its idle time) rather than as part of a frame.
constexpr int SendLength = 64;
constexpr int ReplyLength = 4;
constexpr int SlackMs = 1500;

enum class Transaction { InitSend, SingleExchange, ContinuousRun };
enum class Moment { BeforeWrite, DuringWait, RightAfterReply, DuringRun, DuringTimeout };
enum class Action { CloseBox, ExitButton, About, Settings, ToggleByMenu, ToggleByToolbar };

QPushButton* buttonOf(QWidget& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

void setLengths(QWidget& initWindow)
{
    initWindow.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(PubType::SD_in_len))->setText(FormatHexByte(SendLength));
    initWindow.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(PubType::SD_out_len))->setText(FormatHexByte(ReplyLength));
}

} // namespace

Q_DECLARE_METATYPE(Transaction)
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Action)

class TeardownTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void interruptedTransaction_data();
    void interruptedTransaction();

private:
    // Does what the user does at that moment; returns at once (dialogs are closed a moment later).
    void act(Action action, QDialog& window);
    // Goes through the init window to the exchange window and runs one exchange; true when it worked.
    bool toolStillWorks();

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<ToolWithBridge> m_tool;
};

void TeardownTest::initTestCase()
{
    InstallFontSubstitutions();
}

void TeardownTest::init()
{
    // In this order: a recorder going away takes the interception with it.
    m_tool.reset();
    m_boxes.reset();
    ToolState::reset();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_tool = std::make_unique<ToolWithBridge>();
    m_tool->main->show();
    QVERIFY(m_tool->openPort());
}

void TeardownTest::act(Action action, QDialog& window)
{
    frmMain& main = *m_tool->main;
    switch (action) {
    case Action::CloseBox:
        window.close();
        break;
    case Action::ExitButton:
        buttonOf(window, "ExitButton")->click();
        break;
    case Action::About:
        whenWindowShows(QStringLiteral("DlgAbout"), [](QWidget* about) { buttonOf(*about, "OKButton")->click(); });
        main.mnuAbout_Click();
        break;
    case Action::Settings:
        whenWindowShows(QStringLiteral("DlgPortSet"),
                        [](QWidget* settings) { buttonOf(*settings, "CancelButton")->click(); });
        main.mnuSettings_Click();
        break;
    case Action::ToggleByMenu:
        main.TogglePort(frmMain::ToggleVariant::Menu);
        break;
    case Action::ToggleByToolbar:
        main.Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
        break;
    }
}

void TeardownTest::interruptedTransaction_data()
{
    QTest::addColumn<Transaction>("transaction");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<Action>("action");

    const std::pair<Transaction, const char*> transactions[]
        = { { Transaction::InitSend, "init send" }, { Transaction::SingleExchange, "single exchange" },
            { Transaction::ContinuousRun, "continuous run" } };
    const std::pair<Moment, const char*> moments[]
        = { { Moment::BeforeWrite, "before the write" }, { Moment::DuringWait, "during the wait" },
            { Moment::RightAfterReply, "right after the reply" }, { Moment::DuringRun, "during the run" },
            { Moment::DuringTimeout, "as the time limit passes" } };
    const std::pair<Action, const char*> actions[]
        = { { Action::CloseBox, "close box" }, { Action::ExitButton, "退出" }, { Action::About, "About box" },
            { Action::Settings, "settings dialog" }, { Action::ToggleByMenu, "port toggled by menu" },
            { Action::ToggleByToolbar, "port toggled by toolbar" } };
    for (const auto& [transaction, transactionName] : transactions) {
        for (const auto& [moment, momentName] : moments) {
            if (moment == Moment::DuringRun && transaction != Transaction::ContinuousRun)
                continue;
            for (const auto& [action, actionName] : actions) {
                QTest::addRow("%s, %s: %s", transactionName, momentName, actionName)
                    << transaction << moment << action;
            }
        }
    }
}

void TeardownTest::interruptedTransaction()
{
    QFETCH(Transaction, transaction);
    QFETCH(Moment, moment);
    QFETCH(Action, action);

    frmMain& main = *m_tool->main;
    MSComm& comm = m_tool->comm();
    BridgeSimulator& bridge = m_tool->bridge;
    const bool silent = moment == Moment::DuringWait || moment == Moment::DuringTimeout;
    const bool closes = action == Action::CloseBox || action == Action::ExitButton;
    QElapsedTimer clock;
    clock.start();
    qint64 actedAtMs = -1;
    qint64 waitEndedAtMs = -1;
    bool acted = false;

    // Runs the action once, from the event loop (as a click would come), then
    // makes sure the window goes: a window the action left open is left by 退出
    // once any wait must be over.
    auto actOnce = [&](QDialog& window, int delayMs = 0) {
        if (acted)
            return;
        acted = true;
        QPointer<QDialog> alive(&window);
        QTimer::singleShot(delayMs, &window, [&, alive] {
            actedAtMs = clock.elapsed();
            act(action, *alive);
            if (!alive || closes)
                return;
            // A wait the bridge does not answer lasts its time limit; any other is over in moments.
            const int settleMs
                = moment == Moment::DuringWait ? int(comm.replyTimeLimit(PubType::InitBlockLength).count()) + 200 : 300;
            QTimer::singleShot(settleMs, alive.data(), [&, alive] {
                if (!alive)
                    return;
                // A run goes on waiting for one reply after another until it is stopped.
                if (!comm.isWaiting() || transaction == Transaction::ContinuousRun)
                    waitEndedAtMs = clock.elapsed();
                if (auto* stop = buttonOf(*alive, "StopButton"))
                    stop->click();
                buttonOf(*alive, "ExitButton")->click();
            });
        });
    };

    auto driveExchange = [&](QWidget* widget) {
        auto& window = *static_cast<frmExchange*>(widget);
        ExchangeSession& session = window.session();
        buttonOf(window, "Okbutton")->click();
        if (moment == Moment::BeforeWrite) {
            actOnce(window);
            return;
        }
        if (moment == Moment::RightAfterReply)
            connect(&bridge, &BridgeSimulator::replySent, &window, [&] { actOnce(window); });
        if (silent) {
            connect(&bridge, &BridgeSimulator::frameReceived, &window, [&] {
                if (bridge.options().silent && moment == Moment::DuringWait)
                    actOnce(window);
            });
            connect(&session, &ExchangeSession::replyTimedOut, &window, [&] { actOnce(window); });
        }
        if (transaction == Transaction::SingleExchange) {
            if (silent)
                bridge.setOptions(silentBridge());
            buttonOf(window, "SingleButton")->click();
            return;
        }
        // A run: a few answered ticks first, then the bridge falls silent if the moment asks for it.
        auto completed = std::make_shared<int>(0);
        connect(&session, &ExchangeSession::exchangeCompleted, &window, [&, completed] {
            if (++*completed == 3 && silent)
                bridge.setOptions(silentBridge());
        });
        buttonOf(window, "ContinueButton")->click();
        if (moment == Moment::DuringRun)
            actOnce(window, 50);
    };

    auto driveInit = [&](QWidget* widget) {
        auto& window = *static_cast<frmInit*>(widget);
        setLengths(window);
        buttonOf(window, "Okbutton")->click();
        if (transaction != Transaction::InitSend) {
            buttonOf(window, "SendButton")->click();
            (void)QTest::qWaitFor([&] { return !window.awaitingReply(); }, 5000);
            if (!window.indicatorShowsOk()) {
                buttonOf(window, "ExitButton")->click();
                return;
            }
            whenWindowShows(QStringLiteral("frmExchange"), driveExchange);
            buttonOf(window, "exButton")->click();
            return;
        }
        if (moment == Moment::BeforeWrite) {
            actOnce(window);
            return;
        }
        if (moment == Moment::DuringWait)
            connect(&bridge, &BridgeSimulator::initMessageReceived, &window, [&] { actOnce(window); });
        if (moment == Moment::RightAfterReply)
            connect(&bridge, &BridgeSimulator::replySent, &window, [&] { actOnce(window); });
        if (moment == Moment::DuringTimeout)
            connect(&bridge, &BridgeSimulator::initMessageReceived, &window, [&] {
                actOnce(window, int(comm.replyTimeLimit(PubType::InitBlockLength).count()));
            });
        if (silent)
            bridge.setOptions(silentBridge());
        buttonOf(window, "SendButton")->click();
    };

    whenWindowShows(QStringLiteral("frmInit"), driveInit);
    main.mnuInit_Click();
    const qint64 windowsClosedMs = clock.elapsed();
    bridge.setOptions({});

    QVERIFY2(acted, "the moment never came");
    // The line ends a wait at once; the component's account of it follows the
    // line's notes, which come with the next turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!comm.isWaiting(), 1000);
    // The windows went within a time limit of the action (the About box and the settings dialog included).
    const qint64 limitMs = comm.replyTimeLimit(PubType::InitBlockLength).count();
    QVERIFY2(windowsClosedMs - actedAtMs <= limitMs + 200 + SlackMs,
             qPrintable(QStringLiteral("%1 ms after the action").arg(windowsClosedMs - actedAtMs)));
    if (!closes)
        QVERIFY2(waitEndedAtMs >= 0, "a wait was still going a time limit after the action");
    const QString mismatch = portStateMismatch(main);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(!QApplication::activeModalWidget());

    QVERIFY(toolStillWorks());
}

bool TeardownTest::toolStillWorks()
{
    frmMain& main = *m_tool->main;
    MSComm& comm = m_tool->comm();
    if (!comm.PortOpen())
        main.TogglePort(frmMain::ToggleVariant::Menu);
    if (!comm.PortOpen() || !portStateMismatch(main).isEmpty())
        return false;

    bool accepted = false;
    QByteArray shown;
    whenWindowShows(QStringLiteral("frmInit"), [&](QWidget* window) {
        setLengths(*window);
        buttonOf(*window, "Okbutton")->click();
        if (!buttonOf(*window, "SendButton")->isEnabled())
            buttonOf(*window, "ClearButton")->click();
        // Bytes left on the line by the interrupted transaction may spoil the first reply.
        for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
            buttonOf(*window, "ClearButton")->click();
            buttonOf(*window, "SendButton")->click();
            (void)QTest::qWaitFor([&] { return !static_cast<frmInit*>(window)->awaitingReply(); }, 5000);
            accepted = static_cast<frmInit*>(window)->indicatorShowsOk();
        }
        if (!accepted) {
            buttonOf(*window, "ExitButton")->click();
            return;
        }
        whenWindowShows(QStringLiteral("frmExchange"), [&](QWidget* exchange) {
            buttonOf(*exchange, "Okbutton")->click();
            buttonOf(*exchange, "SingleButton")->click();
            (void)QTest::qWaitFor([&] { return !static_cast<frmExchange*>(exchange)->session().exchangeInProgress(); }, 5000);
            for (int i = 0; i < ReplyLength; ++i)
                shown += exchange->findChild<QLineEdit*>(QStringLiteral("txtChReceive_%1").arg(i))->text().toLatin1() + ' ';
            buttonOf(*exchange, "ExitButton")->click();
        });
        buttonOf(*window, "exButton")->click();
    });
    main.mnuInit_Click();
    // The first reply after an acceptance: 00 01 02 03.
    QByteArray expected;
    for (int i = 0; i < ReplyLength; ++i)
        expected += FormatHexByte(std::uint8_t(i)).toLatin1() + ' ';
    if (accepted && shown == expected && !comm.isWaiting())
        return true;
    qWarning("afterwards: init %s, reply shown '%s', %s", accepted ? "accepted" : "not accepted", shown.constData(),
             comm.isWaiting() ? "still waiting" : "not waiting");
    return false;
}

// Qt Test's watchdog fixes the end of its wait when a row starts and moves it
// only if it sees the row end; on a busy machine it can miss the short gap
// before the next row, and the rows' times then add up against one limit. The
// many rows of interruptedTransaction take over a minute together, so the limit
// (set before Qt Test reads it) is above that, still below CTest's own.
int main(int argc, char* argv[])
{
    constexpr int LimitMs = 240'000;
    if (qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT") < LimitMs)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(LimitMs));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TeardownTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_teardown.moc"

// The tool as a person at the keyboard meets it: menus opened with their
// accelerator letters, modal windows that keep the main window out of reach,
// where the focus lands, and the real message boxes (no interceptor), answered
// from the keyboard. Written for a real X display; offscreen, which imitates
// activation and focus, the cases that need them are skipped.

#include "ExchangeSession.h"
#include "Fonts.h"
#include "MSComm.h"
#include "ModalDriver.h"
#include "PubType.h"
#include "ToolWithBridge.h"
#include "frmExchange.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <xcb/xcb.h>

namespace {

bool onRealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Activation and focus arrive as separate events from the X server.
bool focusReaches(QWidget* window)
{
    return QTest::qWaitFor([window] {
        return QApplication::focusWidget() && QApplication::focusWidget()->window() == window;
    });
}

// What a modal window looked like while it was up.
struct ModalSeen
{
    QString name;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool mainWindowReachable = true;
    QString focus;
};

// The close box as the window system reports it: a WM_DELETE_WINDOW message,
// sent from an X client of its own, as a window manager does.
class CloseRequester
{
public:
    CloseRequester()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_protocols = atom("WM_PROTOCOLS");
        m_deleteWindow = atom("WM_DELETE_WINDOW");
    }
    ~CloseRequester() { xcb_disconnect(m_connection); }
    CloseRequester(const CloseRequester&) = delete;
    CloseRequester& operator=(const CloseRequester&) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection) && m_protocols && m_deleteWindow; }

    void requestClose(QWidget* window)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window->winId());
        message.type = m_protocols;
        message.data.data32[0] = m_deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const xcb_intern_atom_cookie_t cookie
            = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
};

// A click as the window system delivers it (not straight to the widget).
void clickThroughWindow(QWidget* window, QWidget* button)
{
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

} // namespace

class RealWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAccelerators_data();
    void menuAccelerators();
    void portToggleFromTheKeyboard();
    void modalWindowsKeepTheMainWindowOut_data();
    void modalWindowsKeepTheMainWindowOut();
    void portDialogFocusAndTabOrder();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void exchangeWindowTakesCloseRequestDuringWait();

private:
    // Opens a menu of the main window with Alt+<menuKey> and chooses <itemKey> in it.
    void chooseFromMenu(Qt::Key menuKey, Qt::Key itemKey);

    std::unique_ptr<ToolWithBridge> m_tool;
};

void RealWindowsTest::initTestCase()
{
    InstallFontSubstitutions();
}

void RealWindowsTest::init()
{
    if (!onRealDisplay())
        QSKIP("needs a real display (run by the xcb.* tests on Xvfb)");
    m_tool = std::make_unique<ToolWithBridge>();
    m_tool->main->show();
    m_tool->main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tool->main.get()));
}

void RealWindowsTest::cleanup()
{
    m_tool.reset();
}

void RealWindowsTest::chooseFromMenu(Qt::Key menuKey, Qt::Key itemKey)
{
    QTest::keyClick(m_tool->main->windowHandle(), menuKey, Qt::AltModifier);
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QTest::keyClick(menu->windowHandle(), itemKey);
}

void RealWindowsTest::menuAccelerators_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<bool>("portOpenFirst");
    QTest::addColumn<QString>("opens");

    QTest::newRow("Alt+C I: initialisation") << int(Qt::Key_C) << int(Qt::Key_I) << true << "frmInit";
    QTest::newRow("Alt+C E: data exchange") << int(Qt::Key_C) << int(Qt::Key_E) << true << "frmExchange";
    QTest::newRow("Alt+P T: port settings") << int(Qt::Key_P) << int(Qt::Key_T) << false << "DlgPortSet";
    QTest::newRow("Alt+H A: about") << int(Qt::Key_H) << int(Qt::Key_A) << false << "DlgAbout";
    // Items that are disabled with the port closed do not answer their letter.
    QTest::newRow("Alt+C I, port closed: nothing") << int(Qt::Key_C) << int(Qt::Key_I) << false << "";
}

void RealWindowsTest::menuAccelerators()
{
    QFETCH(int, menuKey);
    QFETCH(int, itemKey);
    QFETCH(bool, portOpenFirst);
    QFETCH(QString, opens);

    if (portOpenFirst)
        QVERIFY(m_tool->openPort());
    QString opened;
    whenModalShows(
        [&opened](QWidget* modal) {
            opened = modal->objectName();
            QTest::keyClick(modal, Qt::Key_Escape);  // every one of them closes on Escape
            if (modal->isVisible())
                modal->close();
        },
        opens.isEmpty() ? 500 : 10000);
    chooseFromMenu(Qt::Key(menuKey), Qt::Key(itemKey));
    if (opens.isEmpty()) {
        if (QMenu* left = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            left->close();
        QTest::qWait(600);
    }
    QCOMPARE(opened, opens);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_tool->main->isEnabled());
}

void RealWindowsTest::portToggleFromTheKeyboard()
{
    frmMain& main = *m_tool->main;
    auto* mnuPortOpen = main.findChild<QAction*>(QStringLiteral("mnuPortOpen"));
    QVERIFY(mnuPortOpen);

    chooseFromMenu(Qt::Key_P, Qt::Key_O);
    QTRY_VERIFY(m_tool->comm().PortOpen());
    QVERIFY(mnuPortOpen->isChecked());
    QVERIFY(main.lampShowsConnected());
    QVERIFY(main.findChild<QLabel*>(QStringLiteral("imgConnected"))->isVisible());
    QCOMPARE(m_tool->status().panelText(StatusPanel::Status), QStringLiteral("端口选择：1"));

    chooseFromMenu(Qt::Key_P, Qt::Key_O);
    QTRY_VERIFY(!m_tool->comm().PortOpen());
    QVERIFY(!mnuPortOpen->isChecked());
    QVERIFY(!main.lampShowsConnected());
}

void RealWindowsTest::modalWindowsKeepTheMainWindowOut_data()
{
    QTest::addColumn<int>("toolbarIndex");
    QTest::addColumn<QString>("opens");
    QTest::newRow("initialisation") << 1 << "frmInit";
    QTest::newRow("port settings") << 3 << "DlgPortSet";
    QTest::newRow("about") << 5 << "DlgAbout";
}

void RealWindowsTest::modalWindowsKeepTheMainWindowOut()
{
    QFETCH(int, toolbarIndex);
    QFETCH(QString, opens);

    frmMain& main = *m_tool->main;
    QVERIFY(m_tool->openPort());
    auto* toolbar = main.findChild<QToolBar*>(QStringLiteral("Toolbar"));
    auto button = [&](int index) { return toolbar->widgetForAction(main.toolbarButton(frmMain::ToolbarButton(index))); };

    ModalSeen seen;
    bool secondWindowOpened = false;
    QString activeWhileUp;
    whenModalShows([&](QWidget* modal) {
        seen.name = modal->objectName();
        if (QTest::qWaitForWindowActive(modal)) {
            // A click on another toolbar button and the keyboard's way into the menus reach nothing.
            // Sent through the window system, as a real click and key press are (the widget
            // overloads of QTest deliver straight to the widget, past any modal window).
            QWidget* other = button(toolbarIndex == 3 ? 5 : 3);
            QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, other->mapTo(&main, other->rect().center()));
            QTest::keyClick(main.windowHandle(), Qt::Key_P, Qt::AltModifier);
            QTest::qWait(400);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top != modal && top != &main && top->isVisible() && top->isModal()) {
                    secondWindowOpened = true;
                    top->close();
                }
            }
            seen.mainWindowReachable = QApplication::activePopupWidget() != nullptr || main.isActiveWindow();
            activeWhileUp = QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString();
        }
        QTest::keyClick(modal, Qt::Key_Escape);
        if (modal->isVisible())
            modal->close();
    });
    main.toolbarButton(frmMain::ToolbarButton(toolbarIndex))->trigger();

    QCOMPARE(seen.name, opens);
    QCOMPARE(activeWhileUp, opens);
    QVERIFY(!seen.mainWindowReachable);
    QVERIFY(!secondWindowOpened);
    // Back in the main window. (Who becomes active next is the window manager's business;
    // Xvfb runs none.)
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(main.isEnabled());
}

void RealWindowsTest::portDialogFocusAndTabOrder()
{
    ModalSeen seen;
    QStringList tabOrder;
    bool hiddenByEnter = false;
    whenModalShows([&](QWidget* dialog) {
        if (!QTest::qWaitForWindowActive(dialog) || !focusReaches(dialog)) {
            dialog->close();
            return;
        }
        seen.focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        for (int i = 0; i < 7 && QApplication::focusWidget(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            tabOrder << QApplication::focusWidget()->objectName();
        }
        // Round again to 确认; Enter confirms (port closed: accepted, the dialog hides).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        hiddenByEnter = !dialog->isVisible();
        if (dialog->isVisible())
            dialog->close();
    });
    m_tool->main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortSettings);

    QCOMPARE(seen.focus, QStringLiteral("OKButton"));
    // The read-only fixed fields take focus too, in the designed order.
    const QStringList expected{"CancelButton", "CmbBoundary", "cmbComport", "txtDatalen",
                               "txtParity",    "txtStopbit",  "OKButton"};
    QCOMPARE(tabOrder, expected);
    QVERIFY(hiddenByEnter);
}

void RealWindowsTest::realMessageBoxes_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("thenOpens");

    QTest::newRow("exchange gate, then the init window")
        << "gate" << "信息提示" << "初始化正确后才可以进行数据交换或参数设置不被允许！" << int(QMessageBox::Warning)
        << "frmInit";
    QTest::newRow("port settings refused while open")
        << "settings" << "错误" << "端口设置错误，请检查！" << int(QMessageBox::Critical) << "";
    QTest::newRow("port cannot be opened")
        << "open" << "Lorvik0.2" << "" << int(QMessageBox::Warning) << "";
}

void RealWindowsTest::realMessageBoxes()
{
    QFETCH(QString, scenario);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(QString, thenOpens);

    frmMain& main = *m_tool->main;
    ModalSeen box;
    QString afterwards;
    QString settingsDialogAfterBox;
    auto readBox = [&box](QWidget* modal) {
        auto* messageBox = qobject_cast<QMessageBox*>(modal);
        if (messageBox && QTest::qWaitForWindowActive(modal) && focusReaches(modal)) {
            box.title = messageBox->windowTitle();
            box.text = messageBox->text();
            box.icon = messageBox->icon();
            auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            box.focus = focused ? focused->text() : QString();
            // Answered as a person would: Enter on the focused 确定.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        if (modal->isVisible())
            modal->close();
    };

    if (scenario == QLatin1String("gate")) {
        QVERIFY(m_tool->openPort());
        whenModalShows([&](QWidget* modal) {
            readBox(modal);
            whenModalShows([&](QWidget* next) {
                afterwards = next->objectName();
                QTest::keyClick(next, Qt::Key_Escape);
            });
        });
        main.Toolbar_ButtonClick(frmMain::ToolbarButton::Exchange);
    } else if (scenario == QLatin1String("settings")) {
        QVERIFY(m_tool->openPort());
        whenModalShows([&](QWidget* dialog) {
            whenModalShows([&](QWidget* modal) { readBox(modal); });
            QTest::keyClick(dialog, Qt::Key_Return);  // 确认 has the focus
            // The dialog stays for another try.
            settingsDialogAfterBox = dialog->isVisible() ? dialog->objectName() : QString();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        main.Toolbar_ButtonClick(frmMain::ToolbarButton::PortSettings);
        QCOMPARE(settingsDialogAfterBox, QStringLiteral("DlgPortSet"));
    } else {
        m_tool->bridge.hangUp();  // the device is gone
        whenModalShows([&](QWidget* modal) { readBox(modal); });
        main.TogglePort(frmMain::ToggleVariant::Toolbar);
        QVERIFY(!m_tool->comm().PortOpen());
    }

    QCOMPARE(box.title, title);
    if (!text.isEmpty())
        QCOMPARE(box.text, text);
    else
        QVERIFY(!box.text.isEmpty());
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.focus, QStringLiteral("确定"));
    QCOMPARE(afterwards, thenOpens);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Two 单次发送, then the window system's close request at the moment the count
// shows 2 (the second reply may still be awaited): the window closes, every
// time.
void RealWindowsTest::exchangeWindowTakesCloseRequestDuringWait()
{
    CloseRequester windowManager;
    QVERIFY(windowManager.isValid());
    frmMain& main = *m_tool->main;
    QVERIFY(m_tool->openPort());
    QVERIFY(m_tool->initialiseBridge(50, 50));
    // Each reply some 25 ms after its frame, as a slow bridge would.
    m_tool->bridge.setOptions({ .replyDelayMs = 20, .paceBaud = 115200 });

    // The request at the count and some milliseconds later: during the wait
    // for the second reply, as it ends, and after it.
    const std::array<int, 6> delaysMs { 0, 2, 5, 10, 20, 30 };
    constexpr int Rounds = 24;
    int stayedOpen = 0;
    QStringList notes;
    for (int round = 0; round < Rounds; ++round) {
        ExchangeSession::setExchangeCount(0);
        bool requested = false;
        bool closed = false;
        whenModalShows([&](QWidget* modal) {
            auto* window = qobject_cast<frmExchange*>(modal);
            if (!window || !QTest::qWaitForWindowExposed(window)) {
                modal->close();
                return;
            }
            ExchangeSession& session = window->session();
            QObject::connect(
                &session, &ExchangeSession::exchangeCounted, window, [&, window](std::int32_t count) {
                    if (count != 2 || requested)
                        return;
                    requested = true;
                    const int delayMs = delaysMs[std::size_t(round) % delaysMs.size()];
                    if (delayMs == 0)
                        windowManager.requestClose(window);
                    else
                        QTimer::singleShot(delayMs, window,
                            [&windowManager, window] { windowManager.requestClose(window); });
                });
            auto* single = window->findChild<QPushButton*>(QStringLiteral("SingleButton"));
            clickThroughWindow(window, window->findChild<QPushButton*>(QStringLiteral("Okbutton")));
            for (int click = 0; click < 2 && single->isEnabled() && window->isVisible(); ++click) {
                clickThroughWindow(window, single);
                if (click == 0)
                    (void)QTest::qWaitFor([&session] { return !session.exchangeInProgress(); }, 5000);
            }
            closed = QTest::qWaitFor([window] { return !window->isVisible(); }, 1000);
            if (closed && window->result() != QDialog::Rejected)
                notes << QStringLiteral("round %1: closed with result %2").arg(round).arg(window->result());
            if (window->isVisible()) {
                notes << QStringLiteral("round %1: count %2, phase %3")
                             .arg(round)
                             .arg(ExchangeSession::exchangeCount())
                             .arg(int(session.phase()));
                window->findChild<QPushButton*>(QStringLiteral("ExitButton"))->click();
            }
        });
        main.Toolbar_ButtonClick(frmMain::ToolbarButton::Exchange);
        QVERIFY2(requested, qPrintable(QStringLiteral("round %1: the count never showed 2").arg(round)));
        if (!closed)
            ++stayedOpen;
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QVERIFY2(stayedOpen == 0 && notes.isEmpty(),
        qPrintable(QStringLiteral("%1 of %2 stayed open: %3")
                       .arg(stayedOpen)
                       .arg(Rounds)
                       .arg(notes.join(QStringLiteral("; ")))));
    // The close box keeps the count; the wait it cut short left the line as it was.
    QCOMPARE(ExchangeSession::exchangeCount(), 2);
    QVERIFY(m_tool->comm().PortOpen());
}

QTEST_MAIN(RealWindowsTest)
#include "tst_realwindows.moc"

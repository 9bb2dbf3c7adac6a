// The tool as a person at the keyboard meets it: menus opened with their
// accelerator letters, modal windows that keep the main window out of reach,
// where the focus lands, and the real message boxes (no interceptor), answered
// from the keyboard. Written for a real X display; offscreen, which imitates
// activation and focus, the cases that need them are skipped.

#include "Fonts.h"
#include "MSComm.h"
#include "ModalDriver.h"
#include "PubType.h"
#include "ToolWithBridge.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>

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

QTEST_MAIN(RealWindowsTest)
#include "tst_realwindows.moc"

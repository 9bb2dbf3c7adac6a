/*
 * Builds and runs the tool's main window. It owns the serial component, the status bar and the two
 * connection lamps, and opens the initialisation, exchange, port-settings, assistant and about
 * dialogs modally. It keeps the monitor, tap and emulator windows alive and shared once they are
 * made. Menu items and toolbar buttons reach the same `open…` methods: the toolbar goes through a
 * map from button to handler. Profile opening and saving pass through `ProfileSession`, which
 * holds the texts the next init or exchange window picks up. The window pointers `m_initWindow`
 * and `m_exchangeWindow` are set only while those dialogs run, so rows from a record can be loaded
 * into whichever window is open.
 */
#include "frmMain.h"

#include "frmEmulator.h"

#include "AssistantProfile.h"
#include "DlgAbout.h"
#include "DlgAssistant.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "LanguageMenu.h"
#include "DlgPortSet.h"
#include "FileDialogs.h"
#include "LineSettings.h"
#include "MessageBoxes.h"
#include "MonitorWindow.h"
#include "RecordReuse.h"
#include "Pictures.h"
#include "PubType.h"
#include "Texts.h"
#include "TapWindow.h"
#include "Twips.h"
#include "frmExchange.h"
#include "frmInit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

namespace {

QString openProfileTitle()
{
    return frmMain::tr("打开配置");
}
QString saveProfileTitle()
{
    return frmMain::tr("保存配置");
}

constexpr int SecondsPerDay = 24 * 60 * 60;

} // namespace

// The `PortMap` goes straight to the serial component. Every later port query, including the
// emulator's check of which port is open, reads it through `m_comm`.
frmMain::frmMain(const PortMap& portMap, QWidget* parent)
    : QMainWindow(parent)
    , m_comm(portMap)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("嵌入式总线桥开发调试系统————Quillon有限公司"));

    auto* workspace = new QWidget(this);
    workspace->setObjectName(QStringLiteral("workspace"));
    // The fill is needed because a plain `QWidget` paints no background of its own, so the palette
    // colour would never show.
    workspace->setAutoFillBackground(true);
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));  // the desktop's application-workspace grey
    workspace->setPalette(palette);
    setCentralWidget(workspace);

    buildMenus();
    buildToolbar();
    buildStatusBar();
    buildLamps();

    // `Twips::size` gives the client area only. The menu bar's height is added so the client area
    // below it keeps that size.
    const QSize client = Twips::size(11880, 8310);
    resize(client.width(), client.height() + menuBar()->sizeHint().height());

    // A one-second tick drives the run-time panel. It runs only between `StartRunClock` and
    // `StopRunClock`.
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(&m_comm, &MSComm::portLost, this, &frmMain::onPortLost);

    // Rows picked in a record arrive here from any window. Each one goes to the init or send
    // loader according to its target, and refusals are shown in the widget that asked.
    connect(&RecordReuse::hub(), &RecordReuse::loadRequested, this,
            [this](RecordReuse::Target target, const QByteArray& bytes, QWidget* from) {
                if (target == RecordReuse::Target::InitMessage)
                    loadInitMessage(bytes, from);
                else
                    loadSendData(bytes, from);
            });

    // Runs after the menus, toolbar and lamps exist, because it enables and raises them.
    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::loadInitMessage(const QByteArray& message, QWidget* from)
{
    // If an initialisation window is already running, the bytes go straight into it and no second
    // window opens.
    if (m_initWindow) {
        m_initWindow->fillMessageBytes(message);
        m_initWindow->raise();
        m_initWindow->activateWindow();
        return;
    }
    QString why;
    if (m_exchangeWindow)
        why = tr("数据交换窗口打开时不能打开初始化窗口：请先退出数据交换窗口，再载入初始化报文。");
    else if (!m_mnuInit->isEnabled())
        why = tr("端口没有打开，初始化窗口不能打开：请先打开端口，再载入初始化报文。");
    // Refused when the exchange window is open, since the two dialogs are both modal, or when the
    // init menu is disabled, which tracks the port being closed.
    if (!why.isEmpty()) {
        MessageBoxes::show(
            { from, MessageBoxes::Icon::Warning, Texts::AppTitle(), why, MessageBoxes::Buttons::Ok });
        return;
    }
    // Opened as 初始化 opens it, once the record's menu has closed.
    m_pendingInitLoad = message;
    // The queued call runs on a later event-loop pass. If an init window was opened meanwhile, it
    // has already consumed `m_pendingInitLoad`, so the check stops a second window.
    QMetaObject::invokeMethod(this, [this] {
        if (m_pendingInitLoad && !m_initWindow)
            openInitWindow();
    }, Qt::QueuedConnection);
}

void frmMain::loadSendData(const QByteArray& frame, QWidget* from)
{
    QString why;
    // The frame must match the configured send length exactly. For example, a 9-byte row against a
    // length of 8 is refused with both counts shown.
    const int length = PubType::SendFrameLength();
    if (!m_exchangeWindow)
        why = tr(
            "数据交换窗口没有打开：请先从主窗口的「控制」菜单或工具栏打开「数据交换」，再载入发送数据。");
    else if (frame.size() != length)
        why = tr("这一帧有 %1 个字节，当前发送长度是 %2 个字节，未载入。").arg(frame.size()).arg(length);
    if (!why.isEmpty()) {
        MessageBoxes::show(
            { from, MessageBoxes::Icon::Warning, Texts::AppTitle(), why, MessageBoxes::Buttons::Ok });
        return;
    }
    // The last byte is the frame's checksum, which the window computes itself.
    QStringList texts;
    // With a length of 8, indices 0 to 6 give seven hex texts, and the checksum byte at index 7 is
    // skipped.
    for (int i = 0; i + 1 < length; ++i)
        texts << FormatHexByte(std::uint8_t(frame[i]));
    m_exchangeWindow->fillSendFields(texts);
    m_exchangeWindow->raise();
    m_exchangeWindow->activateWindow();
}

MonitorWindow& frmMain::ensureMonitor()
{
    // Made lazily, and made only once. The first caller attaches the serial component, so
    // recording starts from this moment whichever path triggered it.
    if (!m_monitor) {
        m_monitor = std::make_unique<MonitorWindow>();
        m_monitor->attach(m_comm);
        // Logging errors are reported in the Comm status panel rather than in a box, so a failing
        // log file does not interrupt a transaction.
        connect(m_monitor.get(), &MonitorWindow::logFailed, this, [this](const QString& text) {
            m_status->setPanelText(StatusPanel::Comm, Texts::NoticePrefix() + text);
        });
    }
    return *m_monitor;
}

void frmMain::mnuMonitor_Click()
{
    MonitorWindow& monitor = ensureMonitor();
    if (monitor.isMinimized())
        monitor.showNormal();
    monitor.show();
    monitor.raise();
    monitor.activateWindow();
}

void frmMain::mnuTap_Click()
{
    if (!m_tapWindow) {
        // The tap window receives a callback rather than the monitor itself. Any source it creates
        // is attached to the monitor, and the monitor is created if it does not exist yet.
        m_tapWindow = std::make_unique<TapWindow>(m_comm, [this](WireSource& source) { ensureMonitor().attach(source); });
        connect(m_tapWindow.get(), &TapWindow::monitorRequested, this, &frmMain::mnuMonitor_Click);
    }
    if (m_tapWindow->isMinimized())
        m_tapWindow->showNormal();
    m_tapWindow->show();
    m_tapWindow->raise();
    m_tapWindow->activateWindow();
}

void frmMain::mnuEmulator_Click()
{
    if (!m_emulator) {
        // The predicate lets the emulator tell whether a given port number is the one the main
        // window has open right now. For example, it is true only when `PortOpen()` holds and
        // `CommPort()` equals the port asked about.
        m_emulator = std::make_unique<frmEmulator>(m_comm.portMap(), [this](int port) {
            return m_comm.PortOpen() && m_comm.CommPort() == port;
        });
        // A setup from an already opened profile is shown once, at creation. Later profiles reach
        // an existing emulator through `openProfileFile`.
        if (const auto setup = m_profiles.emulatorSetup())
            m_emulator->showSetup(*setup);
        // Its rows and figures in 通讯记录 and 统计, as a source of their own.
        ensureMonitor().attach(m_emulator->emulator());
    }
    m_emulator->show();
    m_emulator->raise();
    m_emulator->activateWindow();
}

// `failure` may be null. Then only the boolean reports the outcome.
bool frmMain::startLog(const QString& path, QString* failure)
{
    MonitorWindow& monitor = ensureMonitor();
    const bool started = monitor.startLogging(path);
    if (!started && failure)
        *failure = monitor.logFailure();
    return started;
}

void frmMain::buildMenus()
{
    // Every item gets an object name and is wired to a member slot. The returned action lets
    // callers keep the items whose enabled or checked state changes later.
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, void (frmMain::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto addSeparator = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(QLatin1String(name)); };

    QMenu* control = menuBar()->addMenu(tr("控制(&C)"));
    control->setObjectName(QStringLiteral("mnuControl"));
    // Kept because `showPortState` and `Form_Load` enable it with the port state.
    // `loadInitMessage` also reads its enabled state as "port is open".
    m_mnuInit = addItem(control, "mnuInit", tr("初始化(&I)"), &frmMain::mnuInit_Click);
    // Usable with the port closed too: it only prepares the initialisation fields.
    addItem(control, "mnuAssistant", tr("配置助手(&G)…"), &frmMain::mnuAssistant_Click);
    addSeparator(control, "mnu4");
    m_mnuExchange = addItem(control, "mnuExchange", tr("数据交换(&E)"), &frmMain::mnuExchange_Click);
    buildProfileMenu(control);
    addSeparator(control, "mnu1");
    addItem(control, "mnuExit", tr("退出(&X)"), &frmMain::mnuExit_Click);

    QMenu* port = menuBar()->addMenu(tr("端口(&P)"));
    port->setObjectName(QStringLiteral("mnuCommPort"));
    // Checkable, so its check mark mirrors `PortOpen()` after each toggle.
    m_mnuPortOpen = addItem(port, "mnuPortOpen", tr("开启端口(&O)"), &frmMain::mnuPortOpen_Click);
    m_mnuPortOpen->setCheckable(true);
    addSeparator(port, "mnu2");
    addItem(port, "mnuSettings", tr("属性...(&T)"), &frmMain::mnuSettings_Click);

    // 查看: what the tool sees of the line, beside the designed menus.
    QMenu* view = menuBar()->addMenu(tr("查看(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    QAction* monitor = addItem(view, "mnuMonitor", tr("通讯记录(&M)"), &frmMain::mnuMonitor_Click);
    monitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addItem(view, "mnuTap", tr("线路监听(&T)…"), &frmMain::mnuTap_Click);
    addItem(view, "mnuEmulator", tr("模拟总线桥(&B)…"), &frmMain::mnuEmulator_Click);

    // 语言: the interface language for the next start.
    menuBar()->addMenu(new LanguageMenu(this));

    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(tr("内容(&C)"))->setObjectName(QStringLiteral("mnuContent")); // no action
    addSeparator(help, "mnu3");
    addItem(help, "mnuAbout", tr("关于Embeded Sys...(&A)"), &frmMain::mnuAbout_Click);
}

void frmMain::buildProfileMenu(QMenu* control)
{
    control->addSeparator()->setObjectName(QStringLiteral("mnuProfileSeparator"));
    // This method is called from `buildMenus` in the middle of the control menu, so these entries
    // appear between the exchange item and the exit separator.
    QAction* open = control->addAction(tr("打开配置(&O)…"), this, &frmMain::mnuOpenProfile_Click);
    open->setObjectName(QStringLiteral("mnuOpenProfile"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* save = control->addAction(tr("保存配置(&S)…"), this, &frmMain::mnuSaveProfile_Click);
    save->setObjectName(QStringLiteral("mnuSaveProfile"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_mnuRecentProfiles = control->addMenu(tr("最近的配置(&R)"));
    m_mnuRecentProfiles->setObjectName(QStringLiteral("mnuRecentProfiles"));
    // Read when the menu opens, so a list written by another instance shows too.
    connect(control, &QMenu::aboutToShow, this, &frmMain::refreshRecentProfiles);
    // Filled once here as well, so the submenu is enabled correctly before the first time the menu
    // opens.
    refreshRecentProfiles();
}

void frmMain::buildToolbar()
{
    struct Button
    {
        ToolbarButton button;
        QString caption;
        QString pictureKey;
        std::function<void()> handler;
    };
    // Each entry ties a button to its caption, its picture key and the handler that
    // `Toolbar_ButtonClick` runs. The exit button ends the event loop directly.
    const QList<Button> buttons {
        { ToolbarButton::Init, tr("初始化"), QStringLiteral("ini"), [this] { openInitWindow(); } },
        { ToolbarButton::Exchange, tr("数据交换"), QStringLiteral("exchange"), [this] { exchangeGate(); } },
        { ToolbarButton::PortSettings, tr("端口设置"), QStringLiteral("properties"),
            [this] { openPortSettings(); } },
        { ToolbarButton::PortOpen, tr("开启端口"), QStringLiteral("portopen"),
            [this] { TogglePort(ToggleVariant::Toolbar); } },
        { ToolbarButton::Help, tr("帮助"), QStringLiteral("help"), [this] { openAbout(); } },
        { ToolbarButton::Exit, tr("退出"), QStringLiteral("exit"), [] { QCoreApplication::exit(0); } },
    };

    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    // The object name uses the enum value, so the buttons are named `Toolbar_1` to `Toolbar_6`
    // from left to right.
    for (const Button& button : buttons) {
        QAction* action = toolbar->addAction(QIcon(Pictures::toolbarPicture(button.pictureKey)), button.caption);
        action->setObjectName(QStringLiteral("Toolbar_%1").arg(int(button.button)));
        // Triggering goes through `Toolbar_ButtonClick`, so a click and a programmatic call with
        // the same button run the same stored handler.
        connect(action, &QAction::triggered, this, [this, which = button.button] { Toolbar_ButtonClick(which); });
        m_toolbar[button.button] = {action, button.handler};
    }
}

void frmMain::buildStatusBar()
{
    // Five panels are addressed by `StatusPanel` key. The other windows write to these panels
    // through `SbrStatus()`.
    m_status = new KeyedStatusBar(
        {
            { StatusPanel::Status, Texts::PortSelectionLabel(), tr("通讯端口状态"), 2540 },
            { StatusPanel::Settings, Texts::SettingsPanelInitial(), tr("通讯端口设置"), 3600 },
            { StatusPanel::Comm, QString(), QString(), 6138 },
            { StatusPanel::Comm1, QString(), QString(), 6138 },
            { StatusPanel::RunTime, QString(), tr("运行时间"), 1958 },
        },
        this);
    setStatusBar(m_status);
}

void frmMain::buildLamps()
{
    // The two lamps are stacked at the same spot, and only the one in front is visible. Raising
    // one of them is how the connection state is shown.
    auto makeLamp = [this](const char* name, Pictures::Lamp colour) {
        auto* lamp = new QLabel(this);
        lamp->setObjectName(QLatin1String(name));
        lamp->setPixmap(Pictures::lamp(colour));
        lamp->setFixedSize(16, 16);
        lamp->setToolTip(QStringLiteral("Toggles Port"));
        return lamp;
    };
    m_imgConnected = makeLamp("imgConnected", Pictures::Lamp::Green);
    m_imgNotConnected = makeLamp("imgNotConnected", Pictures::Lamp::Red);
    placeLamps();
}

void frmMain::placeLamps()
{
    // 1080 twips below the top of the client area, which starts under the menu bar.
    const QPoint at(0, menuBar()->geometry().bottom() + 1 + Twips::toPixels(1080));
    m_imgConnected->move(at);
    m_imgNotConnected->move(at);
    // Keep whichever lamp is in front in front of the workspace too.
    (lampShowsConnected() ? m_imgConnected : m_imgNotConnected)->raise();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    // The base class handles the resize first, so the menu bar geometry read in `placeLamps` is
    // current.
    QMainWindow::resizeEvent(event);
    placeLamps();
}

void frmMain::Form_Load()
{
    m_imgNotConnected->raise();
    // Binary input mode is set before any window reads the port.
    m_comm.SetInputMode(MSComm::InputModeKind::Binary);
    const bool open = m_comm.PortOpen();
    m_mnuInit->setEnabled(open);
    m_mnuExchange->setEnabled(open);
    // Both toolbar buttons start disabled whatever the port state, while the two menu items follow
    // `PortOpen()`.
    toolbarButton(ToolbarButton::Init)->setEnabled(false);
    toolbarButton(ToolbarButton::Exchange)->setEnabled(false);
}

QAction* frmMain::toolbarButton(ToolbarButton button) const
{
    // A button missing from the map yields nullptr. Callers here dereference the result, so every
    // enum value used must have been added by `buildToolbar`.
    const auto entry = m_toolbar.find(button);
    return entry == m_toolbar.end() ? nullptr : entry->second.action;
}

bool frmMain::lampShowsConnected() const
{
    // Siblings are stacked in child order: the later one is in front.
    const QObjectList& siblings = children();
    // `raise()` moves a widget to the end of its parent's child list, so the lamp with the higher
    // index is the visible one.
    return siblings.indexOf(m_imgConnected) > siblings.indexOf(m_imgNotConnected);
}

void frmMain::setClock(Clock clock)
{
    // The clock is replaced for later calls only. A run clock already started keeps its recorded
    // start time.
    m_clock = std::move(clock);
}

void frmMain::StartRunClock()
{
    // The start time is taken from the replaceable clock, so tests can control both ends of the
    // elapsed time.
    m_runStartTime = m_clock();
    m_timer1.start();
}

void frmMain::StopRunClock()
{
    m_timer1.stop();
    m_status->setPanelText(StatusPanel::RunTime, QString());
}

void frmMain::Timer1_Timer()
{
    // The elapsed time wraps at one day. For example, starting at 23:00:00 and reading at 01:00:05
    // the next day gives 7205 s, shown as "02:00:05". A run of 90000 s shows "01:00:00".
    qint64 elapsed = m_runStartTime.secsTo(m_clock()) % SecondsPerDay;
    // In C++ the remainder keeps the dividend's sign, so −10 s stays −10. Adding a day gives
    // 86390, shown as "23:59:50".
    if (elapsed < 0)
        elapsed += SecondsPerDay;  // the system clock was set back
    const QString text = QTime(0, 0).addSecs(static_cast<int>(elapsed)).toString(QStringLiteral("hh:mm:ss"));
    m_status->setPanelText(StatusPanel::RunTime, text + QLatin1Char(' '));
}

void frmMain::TogglePort(ToggleVariant variant)
{
    // The requested state is the opposite of the current one. Whether or not the change succeeds,
    // `showPortState` then shows what the component reports.
    if (!m_comm.SetPortOpen(!m_comm.PortOpen())) {
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(), m_comm.ErrorDescription(),
            MessageBoxes::Buttons::Ok });
    }
    showPortState(variant);
}

void frmMain::showPortState(ToggleVariant variant)
{
    // The panels, the check mark and the lamps are always set from the component's actual state,
    // never from the state that was requested.
    const bool open = m_comm.PortOpen();
    m_mnuPortOpen->setChecked(open);
    m_mnuInit->setEnabled(open);
    // The two variants touch different controls. `Menu` sets the exchange menu item and both
    // toolbar buttons. `Toolbar` sets only the init toolbar button.
    if (variant == ToggleVariant::Menu)
        m_mnuExchange->setEnabled(open);
    else
        toolbarButton(ToolbarButton::Init)->setEnabled(open);

    if (open) {
        m_imgConnected->raise();
        m_status->setPanelText(StatusPanel::Settings, Texts::SettingsLabel() + m_comm.Settings());
        m_status->setPanelText(
            StatusPanel::Status, Texts::PortSelectionLabel() + QString::number(m_comm.CommPort()));
        if (variant == ToggleVariant::Menu) {
            toolbarButton(ToolbarButton::Init)->setEnabled(true);
            toolbarButton(ToolbarButton::Exchange)->setEnabled(true);
        }
        // Opening restarts the run clock from now, and closing clears the run-time panel.
        StartRunClock();
    } else {
        m_imgNotConnected->raise();
        m_status->setPanelText(StatusPanel::Settings, Texts::SettingsLabel());
        m_status->setPanelText(StatusPanel::Status, Texts::PortSelectionLabel());
        if (variant == ToggleVariant::Menu) {
            toolbarButton(ToolbarButton::Init)->setEnabled(false);
            toolbarButton(ToolbarButton::Exchange)->setEnabled(false);
        }
        StopRunClock();
    }
}

void frmMain::onPortLost(const QString& description)
{
    // The component has closed itself; show that at once, as a menu close would.
    showPortState(ToggleVariant::Menu);
    // Queued, so that a transaction waiting on the port ends before the box's own loop runs.
    QMetaObject::invokeMethod(
        this,
        [this, description] {
            MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(), description,
                MessageBoxes::Buttons::Ok });
        },
        Qt::QueuedConnection);
}

void frmMain::enableDataExchange()
{
    // Enables both the menu item and the toolbar button, whichever variant last set them.
    m_mnuExchange->setEnabled(true);
    toolbarButton(ToolbarButton::Exchange)->setEnabled(true);
}

void frmMain::mnuInit_Click()
{
    openInitWindow();
}

void frmMain::mnuAssistant_Click()
{
    openAssistant();
}

void frmMain::mnuExchange_Click()
{
    openExchangeWindow();
}

void frmMain::mnuPortOpen_Click()
{
    TogglePort(ToggleVariant::Menu);
}

void frmMain::mnuSettings_Click()
{
    openPortSettings();
}

void frmMain::mnuAbout_Click()
{
    openAbout();
}

void frmMain::mnuExit_Click()
{
    QCoreApplication::exit(0);
}

void frmMain::Toolbar_ButtonClick(ToolbarButton button)
{
    // An unknown button does nothing, because nothing is stored for it in the map.
    const auto entry = m_toolbar.find(button);
    if (entry != m_toolbar.end())
        entry->second.handler();
}

void frmMain::exchangeGate()
{
    // Both frame lengths must be at least 2 before exchange opens. Otherwise the user is warned
    // and taken to initialisation instead.
    if (PubType::SendFrameLength() >= 2 && PubType::ReplyFrameLength() >= 2) {
        openExchangeWindow();
        return;
    }
    MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::ExchangeGateTitle(),
        Texts::ExchangeGateText(), MessageBoxes::Buttons::Ok });
    openInitWindow();
}

void frmMain::openInitWindow()
{
    // The dialog lives on the stack for the span of `exec()`. Its signals therefore only fire
    // while this method is running.
    frmInit window(m_comm, *m_status, this);
    connect(&window, &frmInit::dataExchangeAllowed, this, &frmMain::enableDataExchange);
    connect(&window, &frmInit::messageConfirmed, this,
            [this](const QStringList& texts) { m_profiles.initConfirmed(texts); });
    // The window is passed as the editor, so an opened profile fills its fields and later dialogs
    // are parented to it.
    connect(&window, &frmInit::openProfileRequested, this, [this, &window] { askAndOpenProfile(&window); });
    connect(&window, &frmInit::saveProfileRequested, this, [this, &window] { saveProfileFrom(&window); });
    // A profile opened meanwhile first; what the assistant applied after it goes on top.
    if (const auto texts = m_profiles.takeInitFill())
        window.fillMessageFields(*texts);
    if (m_pendingAssistant) {
        window.applyAssistantSettings(*m_pendingAssistant);
        m_pendingAssistant.reset();
        // The "pending assistant" notice is cleared only if it is still the text in the panel, so
        // a newer notice written there is kept.
        if (m_status->panelText(StatusPanel::Comm) == Texts::PendingAssistantNotice())
            m_status->setPanelText(StatusPanel::Comm, QString());
    }
    connect(&window, &frmInit::monitorRequested, this, &frmMain::mnuMonitor_Click);
    // A row of a record asked for last: on top of everything else.
    if (m_pendingInitLoad) {
        window.fillMessageBytes(*m_pendingInitLoad);
        m_pendingInitLoad.reset();
    }
    // Set just before `exec()` and cleared after it, so `loadInitMessage` finds the window only
    // while it is actually running.
    m_initWindow = &window;
    // Modal to the main window only, so the 通讯记录 window stays usable beside it.
    window.setWindowModality(Qt::WindowModal);
    const int result = window.exec();
    m_initWindow = nullptr;
    // A window that ends by handing over to exchange opens the exchange window at once.
    if (result == frmInit::HandOverToExchange)
        openExchangeWindow();
}

void frmMain::openAssistant()
{
    // Starts from what was applied and not yet shown, else from an opened
    // profile's texts not yet shown, else from the message last confirmed, else
    // from the texts the initialisation window opens with.
    AssistantSettings start;
    if (m_pendingAssistant) {
        start = *m_pendingAssistant;
    } else if (const auto profileTexts = m_profiles.pendingInitFill()) {
        start = ConfigAssistant::FromFields(*profileTexts, DlgAssistant::remembered());
    } else {
        // When a send length is set, the first `InitChecksum` default texts are replaced by the
        // current init message bytes in hex.
        QStringList texts = DefaultInitTexts();
        if (PubType::SendFrameLength() > 0) {
            for (int i = 0; i < PubType::InitChecksum; ++i)
                texts[i] = FormatHexByte(PubType::InitMessage[static_cast<std::size_t>(i)]);
        }
        start = ConfigAssistant::FromFields(texts, DlgAssistant::remembered());
    }
    DlgAssistant dialog(start, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The settings are kept even when the port is closed. The next init window applies them
    // through `m_pendingAssistant`.
    m_pendingAssistant = dialog.settings();
    if (m_mnuInit->isEnabled()) {
        openInitWindow();
        return;
    }
    m_status->setPanelText(StatusPanel::Comm, Texts::PendingAssistantNotice());
}

void frmMain::openExchangeWindow()
{
    frmExchange window(m_comm, *m_status, this);
    connect(&window, &frmExchange::sendFieldsConfirmed, this,
            [this](const QStringList& texts) { m_profiles.sendConfirmed(texts); });
    // Texts from a profile are filled in only if they fit the current send length, as
    // `sendFillFor` decides.
    if (const auto texts = m_profiles.sendFillFor(PubType::SendFrameLength()))
        window.fillSendFields(*texts);
    connect(&window, &frmExchange::monitorRequested, this, &frmMain::mnuMonitor_Click);
    window.setWindowModality(Qt::WindowModal);
    // Set only while the dialog runs, so `loadSendData` refuses rows once the dialog has closed.
    m_exchangeWindow = &window;
    window.exec();
    m_exchangeWindow = nullptr;
    setEnabled(true);
}

void frmMain::openPortSettings()
{
    // `m_portDialog` is a `QPointer`, so after the delete below it reads null and a fresh dialog
    // is made here.
    if (!m_portDialog)
        m_portDialog = new DlgPortSet(m_comm, this);
    // Confirmed: the dialog only hides, so its baud rate shows again next time.
    // Cancelled or closed: it is unloaded and starts afresh next time.
    if (m_portDialog->exec() != QDialog::Accepted)
        delete m_portDialog;
}

void frmMain::openAbout()
{
    DlgAbout about(this);
    about.exec();
}

void frmMain::mnuOpenProfile_Click()
{
    askAndOpenProfile(nullptr);
}

void frmMain::mnuSaveProfile_Click()
{
    saveProfileFrom(nullptr);
}

bool frmMain::openProfile(const QString& path, QString* failure)
{
    // The owner window is the parent, no editor is passed, and a refusal goes to `failure` when
    // one is given.
    return openProfileFile(path, this, nullptr, failure);
}

void frmMain::refreshRecentProfiles()
{
    m_mnuRecentProfiles->clear();
    const QStringList files = m_recentProfiles.files();
    // Entries are numbered from 1 with an accelerator. For example, the first file becomes "&1
    // path", so Alt+1 opens it.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction* item = m_mnuRecentProfiles->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), this,
            [this, path] { openProfile(path); });
        item->setObjectName(QStringLiteral("mnuRecentProfile_%1").arg(i + 1));
    }
    m_mnuRecentProfiles->setEnabled(!files.isEmpty());
}

// `editor` is the initialisation window when the user asked from inside it.
void frmMain::askAndOpenProfile(frmInit* editor)
{
    QWidget* parent = editor ? static_cast<QWidget*>(editor) : this;
    // The file dialog runs its own event loop, and the editor may be closed during it. The guard
    // detects that, so a destroyed window is never filled.
    const QPointer<frmInit> editorAlive(editor);
    // The dialog starts at the current profile, else the most recent file, else the home folder.
    const QString start = m_profiles.path().isEmpty() ? m_recentProfiles.files().value(0) : m_profiles.path();
    const QString path = m_profileDialogs.openFileName(parent, start.isEmpty() ? QDir::homePath() : start);
    if (path.isEmpty() || (editor && !editorAlive))
        return;
    openProfileFile(path, parent, editor);
}

bool frmMain::openProfileFile(const QString& path, QWidget* parent, frmInit* editor, QString* failure)
{
    const ProfileLoadResult result = Profile::load(path);
    // A failed load returns before any state is touched. The session, the recent list and the port
    // stay as they were.
    if (!result.profile) {
        const QString text = tr("%1\n配置没有打开，什么也没有改变。").arg(result.error);
        if (failure)
            *failure = text;
        else
            MessageBoxes::show(
                { parent, MessageBoxes::Icon::Warning, openProfileTitle(), text, MessageBoxes::Buttons::Ok });
        return false;
    }
    const Profile& profile = *result.profile;
    // Added to the recent list only after a successful load.
    m_recentProfiles.add(path);
    // As if typed: nothing is confirmed or sent, the user still presses 数据确认.
    m_profiles.opened(profile, path, editor ? ProfileSession::InitEditor::Open : ProfileSession::InitEditor::Closed);
    if (editor)
        editor->fillMessageFields(profile.initMessageTexts());
    // Applied from the emulator's next message on, like a change made in its window.
    if (m_emulator && profile.emulator)
        m_emulator->showSetup(*profile.emulator);
    // The profile's message replaces what the assistant left for the editor, and
    // its modules become the assistant's.
    m_pendingAssistant.reset();
    // The profile's assistant data is restored after the pending assistant settings are dropped,
    // so the next assistant run starts from the profile.
    AssistantProfile::restore(profile);
    m_status->setPanelText(StatusPanel::Comm, Texts::ProfileOpenedNotice(QFileInfo(path).fileName()));
    // The port is handled last, so any box it shows appears after everything else has been
    // applied.
    applyProfilePort(profile, parent);
    return true;
}

void frmMain::applyProfilePort(const Profile& profile, QWidget* parent)
{
    const auto current = LineSettings::parse(m_comm.Settings());
    // If the settings string cannot be parsed, the current baud rate counts as 0, so any profile
    // baud rate differs from it.
    const qint32 currentBaud = current ? current->baudRate : 0;
    if (!m_comm.PortOpen()) {
        // As the port dialog's 确认 would: the next opening of the port uses
        // them, and the dialog shows the baud rate next time.
        if (!m_portDialog)
            m_portDialog = new DlgPortSet(m_comm, this);
        // When the dialog accepts the settings, nothing is shown. A failure reports the
        // component's error text, and the rest of the profile stays applied.
        if (m_portDialog->applySettings(profile.port, profile.baudRate))
            return;
        MessageBoxes::show({ parent, MessageBoxes::Icon::Warning, openProfileTitle(),
            tr("配置中的端口 %1、波特率 %2 没有能应用：%3\n其余内容已经打开。")
                .arg(profile.port)
                .arg(profile.baudRate)
                .arg(m_comm.ErrorDescription()),
            MessageBoxes::Buttons::Ok });
        return;
    }
    // An open port that already matches the profile's port and baud rate needs no message.
    if (profile.port == m_comm.CommPort() && profile.baudRate == currentBaud)
        return;
    // An open link is never switched underneath the user: the port dialog refuses
    // that too.
    MessageBoxes::show({ parent, MessageBoxes::Icon::Information, openProfileTitle(),
        tr("端口已开启，配置中的端口 %1、波特率 %2 没有应用，现在仍是端口 %3、波特率 %4。\n"
           "需要时请关闭端口后再打开此配置，或在端口设置中选择。")
            .arg(profile.port)
            .arg(profile.baudRate)
            .arg(m_comm.CommPort())
            .arg(currentBaud),
        MessageBoxes::Buttons::Ok });
}

// `editor` is the initialisation window when the user asked from inside it:
// its texts are saved as they stand.
void frmMain::saveProfileFrom(frmInit* editor)
{
    QWidget* parent = editor ? static_cast<QWidget*>(editor) : this;
    const QPointer<frmInit> editorAlive(editor);
    const auto settings = LineSettings::parse(m_comm.Settings());
    // Stays −1 unless `toSave` refuses a field. When it refuses, it stores the offending byte's
    // number here for the message.
    int badField = -1;
    // Only an open editor contributes its current texts. Otherwise the session supplies what is
    // saved.
    const std::optional<QStringList> editorTexts
        = editor ? std::optional<QStringList>(editor->messageFieldTexts()) : std::nullopt;
    const std::optional<BridgeModel::Setup> emulatorShown
        = m_emulator ? std::optional<BridgeModel::Setup>(m_emulator->setupShown()) : std::nullopt;
    std::optional<Profile> profile = m_profiles.toSave(editorTexts, m_comm.CommPort(),
                                                       settings ? settings->baudRate : 0, &badField, emulatorShown);
    if (!profile) {
        // Asked before any file is chosen, as 数据确认 would refuse the same field.
        MessageBoxes::show({ parent, MessageBoxes::Icon::Warning, saveProfileTitle(),
            tr("第 %1 字节超出范围(0-FF)，配置没有保存。").arg(badField), MessageBoxes::Buttons::Ok });
        return;
    }

    const QString suggested = m_profiles.path().isEmpty()
        ? QDir(QDir::homePath()).filePath(QStringLiteral("bridge.lorvik.json"))
        : m_profiles.path();
    const QString path = m_profileDialogs.saveFileName(parent, suggested);
    // Each of the three prompts below runs its own event loop, so the editor's liveness is checked
    // again after each one.
    if (path.isEmpty() || (editor && !editorAlive))
        return;
    if (!FileDialogs::confirmReplace(parent, saveProfileTitle(), path))
        return;
    if (editor && !editorAlive)
        return;
    const std::optional<QString> description = m_profileDialogs.description(parent, m_profiles.description());
    if (!description || (editor && !editorAlive))
        return;
    profile->description = *description;
    // The assistant data is stored into the profile just before writing, so the file holds the
    // assistant's latest state.
    AssistantProfile::store(*profile);

    QString error;
    // On a write failure, neither the recent list nor the session is updated.
    if (!profile->save(path, &error)) {
        MessageBoxes::show(
            { parent, MessageBoxes::Icon::Warning, saveProfileTitle(), error, MessageBoxes::Buttons::Ok });
        return;
    }
    m_recentProfiles.add(path);
    m_profiles.saved(*profile, path);
    m_status->setPanelText(StatusPanel::Comm, Texts::ProfileSavedNotice(QFileInfo(path).fileName()));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, also with the port dialog hidden but loaded.
    event->accept();
    QCoreApplication::exit(0);
}

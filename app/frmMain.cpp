#include "frmMain.h"

#include "DlgAbout.h"
#include "DlgPortSet.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "PubType.h"
#include "Texts.h"
#include "Twips.h"
#include "frmExchange.h"
#include "frmInit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

namespace {

constexpr int SecondsPerDay = 24 * 60 * 60;

} // namespace

frmMain::frmMain(const PortMap& portMap, QWidget* parent)
    : QMainWindow(parent)
    , m_comm(portMap)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("嵌入式总线桥开发调试系统————Quillon有限公司"));

    auto* workspace = new QWidget(this);
    workspace->setObjectName(QStringLiteral("workspace"));
    workspace->setAutoFillBackground(true);
    QPalette palette = workspace->palette();
    palette.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));  // the desktop's application-workspace grey
    workspace->setPalette(palette);
    setCentralWidget(workspace);

    buildMenus();
    buildToolbar();
    buildStatusBar();
    buildLamps();

    const QSize client = Twips::size(11880, 8310);
    resize(client.width(), client.height() + menuBar()->sizeHint().height());

    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(&m_comm, &MSComm::portLost, this, &frmMain::onPortLost);

    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::buildMenus()
{
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, void (frmMain::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto addSeparator = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(QLatin1String(name)); };

    QMenu* control = menuBar()->addMenu(QStringLiteral("控制(&C)"));
    control->setObjectName(QStringLiteral("mnuControl"));
    m_mnuInit = addItem(control, "mnuInit", QStringLiteral("初始化(&I)"), &frmMain::mnuInit_Click);
    addSeparator(control, "mnu4");
    m_mnuExchange = addItem(control, "mnuExchange", QStringLiteral("数据交换(&E)"), &frmMain::mnuExchange_Click);
    addSeparator(control, "mnu1");
    addItem(control, "mnuExit", QStringLiteral("退出(&X)"), &frmMain::mnuExit_Click);

    QMenu* port = menuBar()->addMenu(QStringLiteral("端口(&P)"));
    port->setObjectName(QStringLiteral("mnuCommPort"));
    m_mnuPortOpen = addItem(port, "mnuPortOpen", QStringLiteral("开启端口(&O)"), &frmMain::mnuPortOpen_Click);
    m_mnuPortOpen->setCheckable(true);
    addSeparator(port, "mnu2");
    addItem(port, "mnuSettings", QStringLiteral("属性...(&T)"), &frmMain::mnuSettings_Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(QStringLiteral("内容(&C)"))->setObjectName(QStringLiteral("mnuContent"));  // no action
    addSeparator(help, "mnu3");
    addItem(help, "mnuAbout", QStringLiteral("关于Embeded Sys...(&A)"), &frmMain::mnuAbout_Click);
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
    const QList<Button> buttons{
        {ToolbarButton::Init, QStringLiteral("初始化"), QStringLiteral("ini"), [this] { openInitWindow(); }},
        {ToolbarButton::Exchange, QStringLiteral("数据交换"), QStringLiteral("exchange"), [this] { exchangeGate(); }},
        {ToolbarButton::PortSettings, QStringLiteral("端口设置"), QStringLiteral("properties"),
         [this] { openPortSettings(); }},
        {ToolbarButton::PortOpen, QStringLiteral("开启端口"), QStringLiteral("portopen"),
         [this] { TogglePort(ToggleVariant::Toolbar); }},
        {ToolbarButton::Help, QStringLiteral("帮助"), QStringLiteral("help"), [this] { openAbout(); }},
        {ToolbarButton::Exit, QStringLiteral("退出"), QStringLiteral("exit"), [] { QCoreApplication::exit(0); }},
    };

    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    for (const Button& button : buttons) {
        QAction* action = toolbar->addAction(QIcon(Pictures::toolbarPicture(button.pictureKey)), button.caption);
        action->setObjectName(QStringLiteral("Toolbar_%1").arg(int(button.button)));
        connect(action, &QAction::triggered, this, [this, which = button.button] { Toolbar_ButtonClick(which); });
        m_toolbar[button.button] = {action, button.handler};
    }
}

void frmMain::buildStatusBar()
{
    m_status = new KeyedStatusBar({
                                      {StatusPanel::Status, Texts::PortSelectionLabel, QStringLiteral("通讯端口状态"), 2540},
                                      {StatusPanel::Settings, Texts::SettingsPanelInitial, QStringLiteral("通讯端口设置"), 3600},
                                      {StatusPanel::Comm, QString(), QString(), 6138},
                                      {StatusPanel::Comm1, QString(), QString(), 6138},
                                      {StatusPanel::RunTime, QString(), QStringLiteral("运行时间"), 1958},
                                  },
                                  this);
    setStatusBar(m_status);
}

void frmMain::buildLamps()
{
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
    QMainWindow::resizeEvent(event);
    placeLamps();
}

void frmMain::Form_Load()
{
    m_imgNotConnected->raise();
    m_comm.SetInputMode(MSComm::InputModeKind::Binary);
    const bool open = m_comm.PortOpen();
    m_mnuInit->setEnabled(open);
    m_mnuExchange->setEnabled(open);
    toolbarButton(ToolbarButton::Init)->setEnabled(false);
    toolbarButton(ToolbarButton::Exchange)->setEnabled(false);
}

QAction* frmMain::toolbarButton(ToolbarButton button) const
{
    const auto entry = m_toolbar.find(button);
    return entry == m_toolbar.end() ? nullptr : entry->second.action;
}

bool frmMain::lampShowsConnected() const
{
    // Siblings are stacked in child order: the later one is in front.
    const QObjectList& siblings = children();
    return siblings.indexOf(m_imgConnected) > siblings.indexOf(m_imgNotConnected);
}

void frmMain::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void frmMain::StartRunClock()
{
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
    qint64 elapsed = m_runStartTime.secsTo(m_clock()) % SecondsPerDay;
    if (elapsed < 0)
        elapsed += SecondsPerDay;  // the system clock was set back
    const QString text = QTime(0, 0).addSecs(static_cast<int>(elapsed)).toString(QStringLiteral("hh:mm:ss"));
    m_status->setPanelText(StatusPanel::RunTime, text + QLatin1Char(' '));
}

void frmMain::TogglePort(ToggleVariant variant)
{
    if (!m_comm.SetPortOpen(!m_comm.PortOpen())) {
        MessageBoxes::show({this, MessageBoxes::Icon::Warning, Texts::AppTitle, m_comm.ErrorDescription(),
                            MessageBoxes::Buttons::Ok});
    }
    showPortState(variant);
}

void frmMain::showPortState(ToggleVariant variant)
{
    const bool open = m_comm.PortOpen();
    m_mnuPortOpen->setChecked(open);
    m_mnuInit->setEnabled(open);
    if (variant == ToggleVariant::Menu)
        m_mnuExchange->setEnabled(open);
    else
        toolbarButton(ToolbarButton::Init)->setEnabled(open);

    if (open) {
        m_imgConnected->raise();
        m_status->setPanelText(StatusPanel::Settings, Texts::SettingsLabel + m_comm.Settings());
        m_status->setPanelText(StatusPanel::Status, Texts::PortSelectionLabel + QString::number(m_comm.CommPort()));
        if (variant == ToggleVariant::Menu) {
            toolbarButton(ToolbarButton::Init)->setEnabled(true);
            toolbarButton(ToolbarButton::Exchange)->setEnabled(true);
        }
        StartRunClock();
    } else {
        m_imgNotConnected->raise();
        m_status->setPanelText(StatusPanel::Settings, Texts::SettingsLabel);
        m_status->setPanelText(StatusPanel::Status, Texts::PortSelectionLabel);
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
            MessageBoxes::show({this, MessageBoxes::Icon::Warning, Texts::AppTitle, description,
                                MessageBoxes::Buttons::Ok});
        },
        Qt::QueuedConnection);
}

void frmMain::enableDataExchange()
{
    m_mnuExchange->setEnabled(true);
    toolbarButton(ToolbarButton::Exchange)->setEnabled(true);
}

void frmMain::mnuInit_Click()
{
    openInitWindow();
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
    const auto entry = m_toolbar.find(button);
    if (entry != m_toolbar.end())
        entry->second.handler();
}

void frmMain::exchangeGate()
{
    if (PubType::SendFrameLength() >= 2 && PubType::ReplyFrameLength() >= 2) {
        openExchangeWindow();
        return;
    }
    MessageBoxes::show({this, MessageBoxes::Icon::Warning, Texts::ExchangeGateTitle, Texts::ExchangeGateText,
                        MessageBoxes::Buttons::Ok});
    openInitWindow();
}

void frmMain::openInitWindow()
{
    frmInit window(m_comm, *m_status, this);
    connect(&window, &frmInit::dataExchangeAllowed, this, &frmMain::enableDataExchange);
    if (window.exec() == frmInit::HandOverToExchange)
        openExchangeWindow();
}

void frmMain::openExchangeWindow()
{
    frmExchange window(m_comm, *m_status, this);
    window.exec();
    setEnabled(true);
}

void frmMain::openPortSettings()
{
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

void frmMain::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, also with the port dialog hidden but loaded.
    event->accept();
    QCoreApplication::exit(0);
}

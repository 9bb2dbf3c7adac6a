#pragma once

#include "KeyedStatusBar.h"
#include "MSComm.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>

class DlgPortSet;
class QAction;
class QLabel;

// The hub of the tool: owns the serial component and the status bar every other
// window reports through, opens every other window modally, shows the
// connection lamp and how long the port has been open.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    enum class ToggleVariant { Menu, Toolbar };
    // The toolbar's buttons, numbered left to right as the window design numbers them.
    enum class ToolbarButton { Init = 1, Exchange, PortSettings, PortOpen, Help, Exit };
    using Clock = std::function<QDateTime()>;

    explicit frmMain(const PortMap& portMap = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    MSComm& MSComm1() { return m_comm; }
    KeyedStatusBar& SbrStatus() { return *m_status; }

    void StartRunClock();
    void StopRunClock();
    void TogglePort(ToggleVariant variant);

    QAction* toolbarButton(ToolbarButton button) const;
    bool lampShowsConnected() const;

    // Tests drive the run-time clock with their own time.
    void setClock(Clock clock);

public slots:
    // A correct initialisation reply allows data exchange from menu and toolbar.
    void enableDataExchange();

    void mnuInit_Click();
    void mnuExchange_Click();
    void mnuPortOpen_Click();
    void mnuSettings_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void Toolbar_ButtonClick(frmMain::ToolbarButton button);
    void Timer1_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildLamps();
    void Form_Load();

    void showPortState(ToggleVariant variant);
    void onPortLost(const QString& description);
    void exchangeGate();
    void placeLamps();

    void openInitWindow();
    void openExchangeWindow();
    void openPortSettings();
    void openAbout();

    MSComm m_comm;
    KeyedStatusBar* m_status = nullptr;
    QLabel* m_imgConnected = nullptr;
    QLabel* m_imgNotConnected = nullptr;
    struct ToolbarEntry
    {
        QAction* action = nullptr;
        std::function<void()> handler;
    };
    std::map<ToolbarButton, ToolbarEntry> m_toolbar;
    QAction* m_mnuInit = nullptr;
    QAction* m_mnuExchange = nullptr;
    QAction* m_mnuPortOpen = nullptr;
    QPointer<DlgPortSet> m_portDialog;  // hidden, not unloaded, after a confirm

    QTimer m_timer1;
    QDateTime m_runStartTime;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
};

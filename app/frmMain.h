#pragma once

#include "AssistantSettings.h"
#include "KeyedStatusBar.h"
#include "MSComm.h"
#include "ProfileDialogs.h"
#include "ProfileSession.h"
#include "RecentProfiles.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DlgPortSet;
class MonitorWindow;
class TapWindow;
class frmEmulator;
class QAction;
class QLabel;
class QMenu;
class frmExchange;
class frmInit;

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

    // Profiles: what the windows take from an opened one and what a save writes.
    ProfileSession& profiles() { return m_profiles; }
    // Tests answer the file dialogs and the description prompt.
    void setProfileDialogs(ProfileDialogs dialogs) { m_profileDialogs = std::move(dialogs); }
    // Opens a profile as 打开配置 does once the file is chosen (the recent list,
    // --profile): a refused file is reported and changes nothing. With
    // `failure`, the refusal's text goes there instead of into a message box,
    // for a caller that reports it its own way (start-up).
    bool openProfile(const QString& path, QString* failure = nullptr);
    // The 通讯记录 window: made on first use (it records from then on) and kept
    // as long as the main window; nullptr before.
    MonitorWindow* monitor() const { return m_monitor.get(); }
    // --log FILE: records from start-up into FILE, without showing the window.
    // False, with the reason in `failure`, when FILE cannot be written.
    bool startLog(const QString& path, QString* failure = nullptr);
    // 载入初始化报文 / 载入发送数据 from a record's row: into the initialisation
    // window (opened as 初始化 opens it, when it is not open) or the open
    // exchange window; nothing is confirmed or sent. A refusal is shown in `from`.
    void loadInitMessage(const QByteArray& message, QWidget* from);
    void loadSendData(const QByteArray& frame, QWidget* from);

public slots:
    // A correct initialisation reply allows data exchange from menu and toolbar.
    void enableDataExchange();

    void mnuInit_Click();
    void mnuExchange_Click();
    void mnuAssistant_Click();
    void mnuPortOpen_Click();
    void mnuSettings_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void mnuOpenProfile_Click();
    void mnuSaveProfile_Click();
    void mnuMonitor_Click();
    void mnuTap_Click();
    void mnuEmulator_Click();
    void Toolbar_ButtonClick(frmMain::ToolbarButton button);
    void Timer1_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void buildProfileMenu(QMenu* control);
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
    void openAssistant();

    void askAndOpenProfile(frmInit* editor);
    bool openProfileFile(const QString& path, QWidget* parent, frmInit* editor, QString* failure = nullptr);
    void applyProfilePort(const Profile& profile, QWidget* parent);
    void saveProfileFrom(frmInit* editor);
    void refreshRecentProfiles();
    MonitorWindow& ensureMonitor();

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
    // Applied from the main window: written into the fields when the
    // initialisation window next opens.
    std::optional<AssistantSettings> m_pendingAssistant;
    // The windows open now (each runs modally), for what a record loads into them.
    QPointer<frmInit> m_initWindow;
    QPointer<frmExchange> m_exchangeWindow;
    std::optional<QByteArray> m_pendingInitLoad;  // for the window about to open

    ProfileSession m_profiles;
    RecentProfiles m_recentProfiles;
    ProfileDialogs m_profileDialogs = ProfileDialogs::standard();
    QMenu* m_mnuRecentProfiles = nullptr;

    QTimer m_timer1;
    QDateTime m_runStartTime;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };

    // Without a parent, so the modal initialisation and exchange windows, which
    // block the main window, leave it usable. Declared after m_comm: it goes first.
    std::unique_ptr<MonitorWindow> m_monitor;
    // 线路监听: made on first use; goes before the monitor, which keeps its rows.
    std::unique_ptr<TapWindow> m_tapWindow;
    std::unique_ptr<frmEmulator> m_emulator;  // after the monitor: its source goes first
};

#pragma once

#include "frmSetup.h"
#include "PortMap.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class frmMain;

// Starts the program in the splash window and owns the one main window, which
// either way out of the start-up windows opens exactly once.
class Launcher : public QObject
{
    Q_OBJECT

public:
    // Files named on the command line: a profile to open once the main window
    // is up (--profile), a log recorded from the moment it exists (--log).
    struct StartFiles
    {
        QString profile;
        QString log;
        QString openLog;  // --open-log: shown once the main window is up
    };

    explicit Launcher(PortMap portMap, StartFiles files = {}, QObject* parent = nullptr);
    ~Launcher() override;

    void start();
    // Loads the main window if it is not loaded yet, and shows it.
    void showMainWindow();

    frmMain* mainWindow() const { return m_main.get(); }
    frmSetup* splash() const { return m_splash; }

private:
    // A launch option that did not take: said on standard error at once, and
    // in one message box over the main window once it is up.
    void startupProblem(const QString& text);
    void checkPortDevices();
    void reportStartupProblems();

    PortMap m_portMap;
    QString m_profilePath;
    QString m_logFile;
    QString m_openLog;
    std::unique_ptr<frmMain> m_main;
    QPointer<frmSetup> m_splash;
    QStringList m_problems;
};

#pragma once

#include "frmSetup.h"
#include "PortMap.h"

#include <QObject>
#include <QPointer>

#include <memory>

class frmMain;

// Starts the program in the splash window and owns the one main window, which
// either way out of the start-up windows opens exactly once.
class Launcher : public QObject
{
    Q_OBJECT

public:
    // `logFile`: --log FILE, recorded from the moment the main window exists.
    explicit Launcher(PortMap portMap, QString logFile = {}, QObject* parent = nullptr);
    ~Launcher() override;

    void start();
    // Loads the main window if it is not loaded yet, and shows it.
    void showMainWindow();

    frmMain* mainWindow() const { return m_main.get(); }
    frmSetup* splash() const { return m_splash; }

private:
    PortMap m_portMap;
    QString m_logFile;
    std::unique_ptr<frmMain> m_main;
    QPointer<frmSetup> m_splash;
};

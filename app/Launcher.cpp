#include "Launcher.h"

#include "frmMain.h"
#include "frmLoad.h"
#include "frmSetup.h"

#include <utility>

Launcher::Launcher(PortMap portMap, StartFiles files, QObject* parent)
    : QObject(parent)
    , m_portMap(std::move(portMap))
    , m_profilePath(std::move(files.profile))
    , m_logFile(std::move(files.log))
{
}

Launcher::~Launcher()
{
    delete m_splash;  // only still there if the program ends during start-up
}

void Launcher::start()
{
    m_splash = new frmSetup([this] { showMainWindow(); });
    m_splash->show();
}

void Launcher::showMainWindow()
{
    if (!m_main) {
        m_main = std::make_unique<frmMain>(m_portMap);
        // Before the port can be opened, so the log misses nothing; a failure shows in the status bar.
        if (!m_logFile.isEmpty())
            m_main->startLog(m_logFile);
    }
    // Maximised: at its designed size the status bar's panels are wider than
    // the window, and the run-time clock at the right end could not be seen.
    if (!m_main->isVisible())
        m_main->showMaximized();
    if (!m_profilePath.isEmpty()) {
        // Queued: a refusal's message box then comes up over the shown window,
        // not inside the start-up window's handler.
        QMetaObject::invokeMethod(
            m_main.get(), [main = m_main.get(), path = std::exchange(m_profilePath, QString())] { main->openProfile(path); },
            Qt::QueuedConnection);
    }
}

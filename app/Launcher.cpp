#include "Launcher.h"

#include "LogViewWindow.h"
#include "MessageBoxes.h"
#include "Texts.h"
#include "frmMain.h"
#include "frmLoad.h"
#include "frmSetup.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <utility>

Launcher::Launcher(PortMap portMap, StartFiles files, QObject* parent)
    : QObject(parent)
    , m_portMap(std::move(portMap))
    , m_profilePath(std::move(files.profile))
    , m_logFile(std::move(files.log))
    , m_openLog(std::move(files.openLog))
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
        checkPortDevices();
        m_main = std::make_unique<frmMain>(m_portMap);
        // Before the port can be opened, so the log misses nothing.
        QString failure;
        if (!m_logFile.isEmpty() && !m_main->startLog(m_logFile, &failure))
            startupProblem(tr("--log：%1").arg(failure));
    }
    // Maximised: at its designed size the status bar's panels are wider than
    // the window, and the run-time clock at the right end could not be seen.
    if (!m_main->isVisible())
        m_main->showMaximized();
    if (!m_openLog.isEmpty()) {
        // A file that cannot be opened says so in its own message box.
        QMetaObject::invokeMethod(
            m_main.get(),
            [this, path = std::exchange(m_openLog, QString())] { LogViewWindow::openLog(path, m_main.get()); },
            Qt::QueuedConnection);
    }
    if (!m_profilePath.isEmpty() || !m_problems.isEmpty()) {
        // Queued: the message box then comes up over the shown window, not
        // inside the start-up window's handler.
        QMetaObject::invokeMethod(
            m_main.get(),
            [this, path = std::exchange(m_profilePath, QString())] {
                QString failure;
                if (!path.isEmpty() && !m_main->openProfile(path, &failure))
                    startupProblem(tr("--profile：%1").arg(failure));
                reportStartupProblems();
            },
            Qt::QueuedConnection);
    }
}

void Launcher::checkPortDevices()
{
#ifndef Q_OS_WIN
    // A device named by path that is not there now: opening that port would
    // fail later with no word of the option that named it.
    for (int port = PortMap::FirstPort; port <= PortMap::LastPort; ++port) {
        if (!m_portMap.hasOverride(port))
            continue;
        const QString device = m_portMap.deviceFor(port);
        if (QDir::isAbsolutePath(device) && !QFileInfo::exists(device))
            startupProblem(tr("--com %1=%2：设备 %2 不存在，开启端口 %1 会失败（接上设备后即可开启）。")
                               .arg(port)
                               .arg(device));
    }
#endif
}

void Launcher::startupProblem(const QString& text)
{
    // One line each, as the usage errors are written, for whoever started the tool from a script.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "lorvik: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_problems << text;
}

void Launcher::reportStartupProblems()
{
    if (m_problems.isEmpty())
        return;
    const QString text
        = tr("启动选项有问题，程序照常运行：\n\n%1").arg(m_problems.join(QStringLiteral("\n\n")));
    m_problems.clear();
    MessageBoxes::show(
        { m_main.get(), MessageBoxes::Icon::Warning, Texts::AppTitle(), text, MessageBoxes::Buttons::Ok });
}

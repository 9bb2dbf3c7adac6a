#include "SimProcess.h"

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>

namespace {

constexpr int StartLimitMs = 10000;

} // namespace

SimProcess::SimProcess(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
    // One log line per frame would only cost time in the simulator.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // A benchmark stopped part-way (Ctrl+C, a killed run) takes its
    // simulators with it instead of leaving them waiting on their terminals.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

SimProcess::~SimProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped process takes SIGKILL too.
    m_process.kill();
    m_process.waitForFinished(StartLimitMs);
}

bool SimProcess::start(QString* error)
{
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(StartLimitMs)) {
        *error = QStringLiteral("%1: %2").arg(m_program, m_process.errorString());
        return false;
    }
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(StartLimitMs)) {
            *error = QStringLiteral("%1 printed no device path").arg(m_program);
            return false;
        }
    }
    m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (!m_devicePath.startsWith(u'/')) {
        *error = QStringLiteral("%1 printed '%2' instead of a device path").arg(m_program, m_devicePath);
        return false;
    }
    return true;
}

void SimProcess::freeze()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

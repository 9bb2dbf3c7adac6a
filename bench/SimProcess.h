#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The bridge-sim program in a process of its own, so that the CPU it spends
// answering is not charged to the tool measured here.
class SimProcess
{
public:
    SimProcess(QString program, QStringList arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts it and learns its pseudo-terminal from the first line it prints.
    bool start(QString* error);
    QString devicePath() const { return m_devicePath; }
    qint64 processId() const { return m_process.processId(); }

    // The bridge stops answering (the process is stopped, its pseudo-terminal
    // stays open), as a bridge that hangs in the middle of a run.
    void freeze();

private:
    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QString m_devicePath;
};

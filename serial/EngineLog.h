#pragma once

#include "WireEvent.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class WireLog;

// The log file a line's engine keeps on its own thread (the tool's port, the
// tap, the emulator). A file that cannot be started says why at once; one that
// fails later is told once through `failed` and kept, closed, until stop()
// gives its reason back, while the line goes on without it.
class EngineLog
{
public:
    using Failed = std::function<void(const QString& text)>;

    explicit EngineLog(Failed failed);
    ~EngineLog();

    // `rotateBytes` > 0: a new file each time one reaches that size (see WireLog).
    bool start(const QString& path, qint64 rotateBytes, QString& error);
    // Closes the file; returns why it failed, if it did since it was started.
    QString stop();
    bool isActive() const;
    QString fileName() const;
    void record(const WireEvent& event);

private:
    Failed m_failed;
    std::unique_ptr<WireLog> m_log;
    QString m_failure;
};

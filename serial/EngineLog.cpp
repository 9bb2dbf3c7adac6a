/*
 * Keeps at most one WireLog at a time: start() replaces any earlier file, catches a failure during
 * starting through a temporary connection and returns it as `error`, and only then connects the
 * lasting handler, which stores the reason and passes it on through `m_failed`.
 */
#include "EngineLog.h"

#include "WireLog.h"

EngineLog::EngineLog(Failed failed)
    : m_failed(std::move(failed))
{
}

EngineLog::~EngineLog() = default;

bool EngineLog::start(const QString& path, qint64 rotateBytes, QString& error)
{
    // An earlier file is closed first, and its failure reason is discarded.
    stop();
    m_log = std::make_unique<WireLog>();
    m_log->setRotation(rotateBytes);
    // The reason of a file that cannot be started is the caller's to tell.
    QString failure;
    const QMetaObject::Connection starting
        = QObject::connect(m_log.get(), &WireLog::failed, [&failure](const QString& text) { failure = text; });
    const bool started = m_log->start(path);
    // Cut before the lasting handler is connected, so a failure while starting never reaches
    // `m_failed`.
    QObject::disconnect(starting);
    if (!started) {
        error = failure;
        m_log.reset();
        return false;
    }
    m_failure.clear();
    QObject::connect(m_log.get(), &WireLog::failed, [this](const QString& text) {
        m_failure = text;
        if (m_failed)
            m_failed(text);
    });
    return true;
}

QString EngineLog::stop()
{
    if (!m_log)
        return {};
    m_log->stop();
    m_log.reset();
    // Returns the stored reason and leaves `m_failure` empty for the next file.
    return std::exchange(m_failure, QString());
}

bool EngineLog::isActive() const
{
    return m_log && m_log->isActive();
}

QString EngineLog::fileName() const
{
    return m_log ? m_log->fileName() : QString();
}

void EngineLog::record(const WireEvent& event)
{
    if (m_log)
        m_log->record(event);
}

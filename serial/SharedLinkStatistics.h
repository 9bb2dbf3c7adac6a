#pragma once

#include "LinkStatistics.h"

#include <QMutex>
#include <QMutexLocker>

// The figures of a line, fed by the line's own thread as events happen and
// read by windows whenever they repaint: a LinkStatistics behind a lock.
class SharedLinkStatistics
{
public:
    void add(const WireEvent& event)
    {
        const QMutexLocker lock(&m_mutex);
        m_statistics.add(event);
    }
    void reset(qint64 nowUs = -1)
    {
        const QMutexLocker lock(&m_mutex);
        m_statistics.reset(nowUs);
    }
    void setBaudRate(qint32 baudRate)
    {
        const QMutexLocker lock(&m_mutex);
        m_statistics.setBaudRate(baudRate);
    }
    void setFrameLengths(int sendLength, int replyLength)
    {
        const QMutexLocker lock(&m_mutex);
        m_statistics.setFrameLengths(sendLength, replyLength);
    }

    LinkStatistics::Snapshot snapshot(qint64 nowUs = -1) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.snapshot(nowUs);
    }
    QJsonObject toJson(qint64 nowUs = -1) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.toJson(nowUs);
    }
    qint64 seriesIntervalUs() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.seriesIntervalUs();
    }
    QList<LinkStatistics::SeriesPoint> series(qint64 sinceUs) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.series(sinceUs);
    }
    LinkStatistics::Distribution responseDistribution(int bins) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.responseDistribution(bins);
    }
    quint64 revision() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.revision();
    }
    qint64 latestEventUs() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_statistics.latestEventUs();
    }

private:
    mutable QMutex m_mutex;
    LinkStatistics m_statistics;
};

#pragma once

#include "WireEvent.h"

#include <QObject>
#include <QString>

#include <memory>

class SharedLinkStatistics;

// Something that reports line events to 通讯记录 and 统计: the tool's own
// port, the bridge emulator. Each keeps its own statistics and log file.
class WireSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QString sourceName() const = 0;  // what 通讯记录's 来源 column shows for its rows
    virtual std::shared_ptr<SharedLinkStatistics> statistics() const = 0;  // fed where the bytes arrive

signals:
    void wireEvent(const WireEvent& event);  // in order, on the thread of the source's owner (the window thread)
    void logFailed(const QString& text);
};

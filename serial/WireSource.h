#pragma once

#include "WireEvent.h"

#include <QObject>
#include <QString>

#include <memory>

class SharedLinkStatistics;

// Something that reports what happens on a line: the tool's own port, a line
// tap, the bridge emulator. The wire monitor shows the rows of several sources
// side by side and 统计 the figures of one of them.
//
// Each source keeps its own figures and its own log file, fed on the thread
// where its bytes arrive; wireEvent reaches observers in order, on the thread
// of the source object.
class WireSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // How 通讯记录 names the source's rows: "本机", "线路监听", ...
    virtual QString sourceName() const = 0;
    virtual std::shared_ptr<SharedLinkStatistics> statistics() const = 0;

signals:
    // Everything on the line, in order (see WireEvent.h).
    void wireEvent(const WireEvent& event);
    // The source's log file could not be written; its logging has stopped.
    void logFailed(const QString& text);
};

#pragma once

#include "SharedLinkStatistics.h"
#include "WireSource.h"

#include <memory>
#include <utility>

// A line other than the tool's own port, fed by the caller: it reports what it
// is given, under a name of its own.
class FakeWireSource : public WireSource
{
public:
    explicit FakeWireSource(QString name)
        : m_name(std::move(name))
    {
    }
    QString sourceName() const override { return m_name; }
    std::shared_ptr<SharedLinkStatistics> statistics() const override { return m_statistics; }
    void report(const WireEvent& event)
    {
        m_statistics->add(event);
        emit wireEvent(event);
    }

private:
    QString m_name;
    std::shared_ptr<SharedLinkStatistics> m_statistics = std::make_shared<SharedLinkStatistics>();
};

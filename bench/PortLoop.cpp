#include "PortLoop.h"

#include "ProcessStats.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// For the whole of one call, so that no timer is started per exchange.
constexpr int LimitMs = 60000;

} // namespace

bool PortLoop::open(const QString& device, const QByteArray& initMessage, QString* error)
{
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("%1: %2").arg(device, m_port.errorString());
        return false;
    }
    if (!exchanges(initMessage, initMessage, initMessage.size(), 1, [](int) {})) {
        *error = QStringLiteral("no initialisation reply");
        return false;
    }
    return true;
}

std::optional<RawLoop::Span> PortLoop::run(const QByteArray& frame, int replyLength, int warmUp, int count,
                                           QString* error)
{
    std::vector<double> intervals;
    intervals.reserve(std::size_t(count));
    QElapsedTimer clock;
    double cpuAtStart = 0;
    qint64 last = 0;
    const bool done = exchanges(frame, frame, replyLength, warmUp + count, [&](int replies) {
        if (replies == warmUp) {
            cpuAtStart = ProcessStats::cpuSeconds();
            clock.start();
            last = 0;
        } else if (replies > warmUp) {
            const qint64 now = clock.nsecsElapsed();
            intervals.push_back((now - last) / 1e9);
            last = now;
        }
    });
    if (!done) {
        *error = QStringLiteral("no reply within %1 s").arg(LimitMs / 1000);
        return std::nullopt;
    }
    const double cpu = ProcessStats::cpuSeconds() - cpuAtStart;
    std::nth_element(intervals.begin(), intervals.begin() + std::ptrdiff_t(intervals.size() / 2), intervals.end());
    return RawLoop::Span{count, last / 1e9, cpu, intervals[intervals.size() / 2], {}};
}

bool PortLoop::exchanges(const QByteArray& first, const QByteArray& frame, qsizetype replyLength, int count,
                         const std::function<void(int)>& onReply)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    qsizetype pending = replyLength;
    int replies = 0;
    const auto connection = QObject::connect(&m_port, &QSerialPort::readyRead, &loop, [&] {
        pending -= m_port.skip(m_port.bytesAvailable());
        if (pending > 0)
            return;
        onReply(++replies);
        if (replies == count) {
            loop.exit(0);
            return;
        }
        pending = replyLength;
        m_port.write(frame);
    });
    m_port.write(first);
    limit.start(LimitMs);
    const bool done = loop.exec() == 0;
    QObject::disconnect(connection);
    return done;
}

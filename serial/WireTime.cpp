#include "WireTime.h"

#include "WireEvent.h"

#include <QDateTime>
#include <cstdlib>
#include <limits>

namespace {

struct Anchor
{
    qint64 monotonicUs;
    qint64 wallUs;
};

const Anchor& anchor()
{
    static const Anchor taken{WireTime::nowUs(), QDateTime::currentMSecsSinceEpoch() * 1000};
    return taken;
}

// Turning an instant into local time costs a time-zone lookup; rows come many to
// a second, so the text of the last second is kept.
struct SecondCache
{
    qint64 second = std::numeric_limits<qint64>::min();
    QByteArray iso;         // "2024-05-01T14:03:22"
    QByteArray offset;      // "+08:00"
    QByteArray timeOfDay;   // "14:03:22"
};

const SecondCache& secondOf(qint64 wallMs)
{
    thread_local SecondCache cache;
    const qint64 second = wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000;
    if (second != cache.second) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        cache.second = second;
        cache.iso = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        cache.timeOfDay = cache.iso.mid(11);
        const int offsetMinutes = local.offsetFromUtc() / 60;
        const int magnitude = std::abs(offsetMinutes);
        cache.offset = QStringLiteral("%1%2:%3")
                           .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                           .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                           .arg(magnitude % 60, 2, 10, QLatin1Char('0'))
                           .toLatin1();
    }
    return cache;
}

QByteArray millisecondsOf(qint64 wallMs)
{
    const int ms = int(((wallMs % 1000) + 1000) % 1000);
    char text[5] = {'.', char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10), 0};
    return QByteArray(text, 4);
}

} // namespace

namespace WireTime {

qint64 nowUs()
{
    return WireEvent::nowUs();
}

qint64 wallMs(qint64 timeUs)
{
    const Anchor& a = anchor();
    const qint64 wallUs = a.wallUs + (timeUs - a.monotonicUs);
    return wallUs >= 0 ? wallUs / 1000 : (wallUs - 999) / 1000;
}

QByteArray isoLocal(qint64 wallMs)
{
    const SecondCache& second = secondOf(wallMs);
    return second.iso + millisecondsOf(wallMs) + second.offset;
}

QByteArray timeOfDay(qint64 wallMs)
{
    return secondOf(wallMs).timeOfDay + millisecondsOf(wallMs);
}

} // namespace WireTime

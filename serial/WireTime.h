#pragma once

#include <QByteArray>
#include <QtGlobal>

// The clock of WireEvent::timeUs and its translation to wall-clock time. Rows
// are timed by the monotonic clock, so a system clock set back or forward
// during a run changes no interval; the wall-clock time of a row is that of an
// anchor taken once per process, plus the monotonic time since.
namespace WireTime {

// Now on the monotonic clock, in microseconds (WireEvent::nowUs).
qint64 nowUs();

// Milliseconds since the epoch of the instant `timeUs` on the monotonic clock.
qint64 wallMs(qint64 timeUs);

// "2024-05-01T14:03:22.123+08:00": ISO 8601, local time with its offset.
QByteArray isoLocal(qint64 wallMs);

// "14:03:22.123": the local time of day.
QByteArray timeOfDay(qint64 wallMs);

} // namespace WireTime

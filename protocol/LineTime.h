#pragma once

#include <QtGlobal>

#include <algorithm>

// The line format is fixed at even parity, 8 data bits, 1 stop bit: with the
// start bit every byte takes 11 bits on the wire. The reply time limit and the
// statistics' line limit both rest on this.
inline constexpr int LineBitsPerByte = 11;

// Microseconds `bytes` bytes take on the line at `baudRate`, rounded up; 0 when
// the baud rate is unknown.
constexpr qint64 LineTimeUs(qint64 bytes, qint64 baudRate)
{
    if (baudRate <= 0)
        return 0;
    const qint64 bits = std::max<qint64>(bytes, 0) * LineBitsPerByte * 1'000'000;
    return (bits + baudRate - 1) / baudRate;
}

// How long the tool waits for a reply of `bytes` bytes: its line time at
// `baudRate` (rounded up to the millisecond) plus one second.
constexpr qint64 ReplyTimeLimitMs(qint64 bytes, qint64 baudRate)
{
    const qint64 bits = std::max<qint64>(bytes, 0) * LineBitsPerByte * 1000;
    const qint64 baud = std::max<qint64>(baudRate, 1);
    return (bits + baud - 1) / baud + 1000;
}

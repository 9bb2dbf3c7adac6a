#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <chrono>

// One thing that happened on the line, as the serial layer saw it. Observers
// (the wire monitor, the log file, the statistics) get these from
// MSComm::wireEvent in the order they happened, synchronously, on the port's
// thread.
//
// Every byte written appears in exactly one Written event, every byte received
// in exactly one event of the RX kinds (Reply, TimedOut, Stray, Abandoned,
// Cleared, PortClosed, PortLost), the first time the tool can say what it is:
// - bytes that arrive while no reply is awaited: Stray, at once;
// - bytes that arrive while a reply transaction waits: with the end of that
//   wait (Reply, TimedOut, Abandoned or PortLost); bytes past the reply's
//   length that came with it: Stray, right after the Reply;
// - bytes dropped by a clear or a close that were never shown: Cleared,
//   PortClosed.
// A reply that began with bytes already shown as Stray carries only the bytes
// not shown before in `bytes`; `earlierBytes` says how many preceded them and
// `reply` holds the whole reply as the tool stored it.
//
// Events of a reply transaction (its Written, its end, the Stray surplus right
// after a Reply, and a Cleared, PortClosed or PortLost during its wait) carry
// the transaction's purpose and sequence; all others Purpose::None and 0.
// Written comes when the bytes left the tool's queue for the device (with a
// frame of usual size, at once as it is sent). Cleared comes for every clear a
// caller asks for, also when it drops nothing not shown before; the discard
// after a time-out is part of the TimedOut event. The component's destruction
// closes the port without an event.
struct WireEvent
{
    enum class Kind {
        PortOpened,  // note: device and line settings
        PortClosed,  // closed by the tool; bytes: received bytes dropped with it, not shown before
        PortLost,    // note: the reason; bytes: as for PortClosed
        Written,     // TX: bytes handed to the device
        Reply,       // RX: a complete reply; responseUs, reply set
        TimedOut,    // RX: what had arrived when the time limit passed; discarded
        Stray,       // RX: bytes that arrived while no reply was awaited (late, surplus, unsolicited)
        Abandoned,   // RX: what had arrived when the waiting window went away; stays in the buffer
        Cleared,     // RX: bytes dropped by a clear of the receive buffer, not shown before
    };
    // What a transaction's frame is, as its caller says.
    enum class Purpose { None, InitMessage, ExchangeFrame };

    Kind kind = Kind::Stray;
    Purpose purpose = Purpose::None;
    qint64 timeUs = 0;       // monotonic clock, microseconds; one clock for all events
    QByteArray bytes;
    QByteArray reply;        // Reply: the whole reply as stored
    int earlierBytes = 0;    // Reply: leading reply bytes shown before as Stray
    qint64 responseUs = -1;  // Reply: last byte written -> arrival of the last byte of the reply;
                             // -1 when that byte was waiting before the frame was out
    qint64 sequence = 0;     // the caller's number for the transaction (exchange count), or 0
    qint32 baudRate = 0;     // PortOpened: the baud rate in force
    QString note;

    // The clock of timeUs: steady (never set back), the same in every component
    // of the process.
    static qint64 nowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

Q_DECLARE_METATYPE(WireEvent)

#pragma once

#include "LinkStatistics.h"
#include "PubType.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

// Microseconds on the event clock.
namespace WireScriptTimes {
inline constexpr qint64 Ms = 1000;
inline constexpr qint64 Second = 1'000'000;
} // namespace WireScriptTimes

// 49 bytes of an initialisation reply with the given status bytes; the
// checksum right or spoiled.
inline QByteArray initReply(quint8 byte2, quint8 byte3, bool checksumRight = true)
{
    QByteArray reply(PubType::InitBlockLength, '\0');
    reply[2] = char(byte2);
    reply[3] = char(byte3);
    const int sum = byte2 + byte3;
    reply[48] = char(checksumRight ? sum & 0xFF : (sum + 1) & 0xFF);
    return reply;
}

inline QByteArray initMessage(int sendLength, int replyLength)
{
    QByteArray message(PubType::InitBlockLength, '\0');
    message[PubType::SD_in_len] = char(sendLength);
    message[PubType::SD_out_len] = char(replyLength);
    return message;
}

// A stream of events as the serial layer would give them, on a clock that
// only moves when the script says so.
class WireScript
{
    using Kind = WireEvent::Kind;
    using Purpose = WireEvent::Purpose;
    static constexpr qint64 Ms = WireScriptTimes::Ms;
    static constexpr qint64 Second = WireScriptTimes::Second;

public:
    WireScript& at(qint64 us)
    {
        m_now = us;
        return *this;
    }
    WireScript& after(qint64 us)
    {
        m_now += us;
        return *this;
    }
    WireScript& open(qint32 baud = 115200)
    {
        WireEvent e = event(Kind::PortOpened);
        e.baudRate = baud;
        return push(e);
    }
    WireScript& close() { return push(event(Kind::PortClosed)); }
    WireScript& lost(int droppedBytes = 0)
    {
        WireEvent e = event(Kind::PortLost);
        e.bytes = QByteArray(droppedBytes, '\x11');
        return push(e);
    }
    WireScript& frame(int length = 50)
    {
        WireEvent e = event(Kind::Written, Purpose::ExchangeFrame);
        e.bytes = QByteArray(length, '\x01');
        e.sequence = ++m_sequence;
        return push(e);
    }
    // More of the frame last begun (a frame may leave in parts).
    WireScript& part(int length)
    {
        WireEvent e = event(Kind::Written, Purpose::ExchangeFrame);
        e.bytes = QByteArray(length, '\x01');
        e.sequence = m_sequence;
        return push(e);
    }
    // The reply to the next frame, whole in the buffer before any of that
    // frame was written; the frame follows with part().
    WireScript& replyBeforeFrame(int earlierBytes, int length = 50)
    {
        ++m_sequence;
        return reply(-1, length, earlierBytes);
    }
    // responseUs -1: the reply was waiting before the frame was out.
    WireScript& reply(qint64 responseUs, int length = 50, int earlierBytes = 0)
    {
        m_now += std::max<qint64>(responseUs, 0);
        WireEvent e = event(Kind::Reply, Purpose::ExchangeFrame);
        e.reply = QByteArray(length, '\x02');
        e.bytes = e.reply.mid(earlierBytes);
        e.earlierBytes = earlierBytes;
        e.responseUs = responseUs;
        e.sequence = m_sequence;
        return push(e);
    }
    WireScript& exchange(qint64 responseUs, int sendLength = 50, int replyLength = 50)
    {
        return frame(sendLength).reply(responseUs, replyLength);
    }
    WireScript& timeOut(int arrivedBytes = 0, qint64 limitUs = 1005 * Ms)
    {
        m_now += limitUs;
        WireEvent e = event(Kind::TimedOut, Purpose::ExchangeFrame);
        e.bytes = QByteArray(arrivedBytes, '\x02');
        e.sequence = m_sequence;
        return push(e);
    }
    WireScript& abandoned(qint64 afterUs = 300 * Ms)
    {
        m_now += afterUs;
        WireEvent e = event(Kind::Abandoned, Purpose::ExchangeFrame);
        e.sequence = m_sequence;
        return push(e);
    }
    WireScript& stray(int length)
    {
        WireEvent e = event(Kind::Stray);
        e.bytes = QByteArray(length, '\x03');
        return push(e);
    }
    WireScript& cleared(int length)
    {
        WireEvent e = event(Kind::Cleared);
        e.bytes = QByteArray(length, '\x04');
        return push(e);
    }
    WireScript& init(const QByteArray& reply, qint64 responseUs = 12 * Ms)
    {
        WireEvent message = event(Kind::Written, Purpose::InitMessage);
        message.bytes = initMessage(50, 50);
        push(message);
        m_now += responseUs;
        WireEvent answer = event(Kind::Reply, Purpose::InitMessage);
        answer.bytes = answer.reply = reply;
        answer.responseUs = responseUs;
        return push(answer);
    }
    // An initialisation message of 50/50 written, its end still to come.
    WireScript& sendInit(int sendLength = 50, int replyLength = 50)
    {
        WireEvent message = event(Kind::Written, Purpose::InitMessage);
        message.bytes = initMessage(sendLength, replyLength);
        return push(message);
    }
    // The wait for the reply cut short (window closed, Ctrl+C).
    WireScript& initAbandoned(qint64 afterUs = 300 * Ms)
    {
        sendInit();
        m_now += afterUs;
        return push(event(Kind::Abandoned, Purpose::InitMessage));
    }
    WireScript& initTimeOut()
    {
        WireEvent message = event(Kind::Written, Purpose::InitMessage);
        message.bytes = initMessage(50, 50);
        push(message);
        m_now += 1005 * Ms;
        return push(event(Kind::TimedOut, Purpose::InitMessage));
    }

    qint64 now() const { return m_now; }
    const QList<WireEvent>& events() const { return m_events; }
    void feed(LinkStatistics& statistics) const
    {
        for (const WireEvent& e : m_events)
            statistics.add(e);
    }

private:
    WireEvent event(Kind kind, Purpose purpose = Purpose::None) const
    {
        WireEvent e;
        e.kind = kind;
        e.purpose = purpose;
        e.timeUs = m_now;
        return e;
    }
    WireScript& push(const WireEvent& e)
    {
        m_events.append(e);
        return *this;
    }

    qint64 m_now = 5 * Second; // the monotonic clock does not start at zero
    qint64 m_sequence = 0;
    QList<WireEvent> m_events;
};

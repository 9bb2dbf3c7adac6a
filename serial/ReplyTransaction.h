#pragma once

#include "WireEvent.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class MSComm;

// One exchange with the bridge, the way every part of the tool does it: write
// the frame, wait for exactly the reply's length under the reply time limit
// (MSComm::replyTimeLimit), take the reply. The line's own thread does all of
// it (see LineEngine). start() returns at once, with the frame already out
// (written() emitted) when the line was free; finished() says how it ended.
// Nothing waits on the caller's thread.
//
// A run ends
// - Ready: the reply is in `reply`;
// - WriteRefused: the port refused the frame (closed); `error` says why;
// - TimedOut: the limit passed first; what came of the reply is discarded
//   (received bytes and the system's queue), so it cannot shift later replies;
// - PortLost: the port was lost or closed during the wait; `error` says which
//   (the component's description of the loss, or that it was closed);
// - Abandoned: abandon() was called or the transaction was destroyed. Nobody is
//   told: the owner asked for it. Whatever came stays buffered.
//
// Observers see the run through MSComm::wireEvent, tagged with the request's
// purpose and sequence.
class ReplyTransaction : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Ready, WriteRefused, TimedOut, PortLost, Abandoned };
    Q_ENUM(Outcome)

    // Bytes beyond the reply's length that came with it: kept as the start of
    // whatever is read next, or discarded with the reply.
    enum class Surplus { Keep, Discard };

    struct Request
    {
        QByteArray frame;
        int replyLength = 0;
        WireEvent::Purpose purpose = WireEvent::Purpose::None;
        qint64 sequence = 0;
        Surplus surplus = Surplus::Keep;
    };

    struct Result
    {
        Outcome outcome = Outcome::Abandoned;
        QByteArray reply;       // Ready: replyLength bytes
        QString error;          // WriteRefused, PortLost
        int partialBytes = 0;   // TimedOut, PortLost: bytes of the reply that had come
        qint64 responseUs = -1; // Ready: last byte written -> last byte of the reply; -1 when
                                // the reply was complete before the frame was out
    };

    explicit ReplyTransaction(MSComm& comm, QObject* owner = nullptr);
    ~ReplyTransaction() override;

    // Starts a run; false (nothing done) while one is running or the component is gone.
    bool start(const Request& request);
    // Ends the run in progress with Abandoned, silently.
    void abandon();
    bool isRunning() const { return m_id != 0; }

signals:
    // The frame went to the port (a window shows "sent" and counts here).
    void written();
    void finished(const ReplyTransaction::Result& result);

private:
    QPointer<MSComm> m_comm;  // the main window's component may go before its windows
    quint64 m_id = 0;         // the run in progress, 0 for none
};

Q_DECLARE_METATYPE(ReplyTransaction::Result)

#pragma once

#include "MSComm.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// One exchange with the bridge, the way every part of the tool does it: write
// the frame, wait for exactly the reply's length under the reply time limit
// (MSComm::replyTimeLimit), take the reply. The event loop runs during the
// wait (handlers may nest inside it) without polling.
//
// A run ends
// - Ready: the reply is in `reply`;
// - WriteRefused: the port refused the frame (closed); `error` says why;
// - TimedOut: the limit passed first; what came of the reply is discarded
//   (received bytes and the system's queue), so it cannot shift later replies;
// - PortLost: the port was lost or closed during the wait; `error` says which
//   (the component's description of the loss, or that it was closed). Should
//   the port be open again, what came since is discarded as after a time-out;
// - Abandoned: abandon() was called, the transaction was destroyed (its owner
//   went away) or the application is quitting. The caller returns at once and
//   touches nothing: its object may be gone. Whatever came stays buffered.
//
// Owned by whoever runs it (a member, or a child of `owner`): destroying it
// ends a run in progress, so a window that goes away during a wait needs no
// guard of its own, as long as it returns on Abandoned.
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

    struct [[nodiscard]] Result
    {
        Outcome outcome = Outcome::Abandoned;
        QByteArray reply;  // Ready: replyLength bytes
        QString error;     // WriteRefused, PortLost
    };

    explicit ReplyTransaction(MSComm& comm, QObject* owner = nullptr);
    ~ReplyTransaction() override;

    // `afterWrite` runs once the frame is out, before the wait (a window shows
    // "sent" there); it may call abandon().
    [[nodiscard]] Result run(const Request& request, const std::function<void()>& afterWrite = {});

    // Ends every run of this transaction in progress with Abandoned; other waits go on.
    void abandon();
    bool isRunning() const;

private:
    struct Run;

    QPointer<MSComm> m_comm;  // the main window's component may go before its windows
    std::vector<Run*> m_runs;  // runs in progress, innermost last; each lives on its run()'s stack
};

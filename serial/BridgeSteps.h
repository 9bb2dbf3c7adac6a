#pragma once

#include "InitMessage.h"
#include "PubType.h"
#include "ReplyTransaction.h"

#include <QObject>

#include <cstdint>
#include <span>

class MSComm;

// The two steps of talking to the bridge, taken the same way by the windows
// and by lorvik-run: send the initialisation message and judge its reply, or
// send an exchange frame and take its reply. A step runs on the line's thread;
// written() comes once the bytes are out, then initEnded() or frameEnded().
// Counting and showing are the caller's.
class BridgeSteps : public QObject
{
    Q_OBJECT

public:
    struct InitResult
    {
        ReplyTransaction::Result transaction;
        PubType::InitBlock reply{};  // Ready: the 49 bytes of the reply
        InitReplyVerdict verdict = InitReplyVerdict::ReplyRejected;  // Ready: the tool's judgement
    };

    explicit BridgeSteps(MSComm& comm, QObject* parent = nullptr);

    // Nothing waiting is discarded first, so stray bytes count towards the
    // reply; bytes beyond the 49th that came with it go with it. False while a
    // step is under way.
    bool sendInit(const PubType::InitBlock& message);
    // Surplus bytes are kept as the start of the next reply.
    bool sendFrame(std::span<const std::uint8_t> frame, int replyLength, qint64 sequence);

    // Ends the step under way; nobody is told.
    void abandon() { m_transaction.abandon(); }
    bool isBusy() const { return m_transaction.isRunning(); }

signals:
    void written();
    void initEnded(const BridgeSteps::InitResult& result);
    void frameEnded(const ReplyTransaction::Result& result);

private:
    ReplyTransaction m_transaction;
    bool m_initialising = false;
};
Q_DECLARE_METATYPE(BridgeSteps::InitResult)

#include "ReplyTransaction.h"

#include <algorithm>

struct ReplyTransaction::Run
{
    MSComm::WaitStop stop;
    bool transactionGone = false;
};

ReplyTransaction::ReplyTransaction(MSComm& comm, QObject* owner)
    : QObject(owner)
    , m_comm(&comm)
{
}

ReplyTransaction::~ReplyTransaction()
{
    for (Run* run : m_runs) {
        run->transactionGone = true;
        run->stop.request();
    }
}

ReplyTransaction::Result ReplyTransaction::run(const Request& request, const std::function<void()>& afterWrite)
{
    // From here on this object may be destroyed inside afterWrite or the wait:
    // only locals are used until `run` says it still exists.
    const QPointer<MSComm> comm = m_comm;
    if (!comm)
        return {Outcome::Abandoned, {}, {}};
    Run run;
    m_runs.push_back(&run);

    const MSComm::ReplyContext outer = comm->beginReplyWait(request.purpose, request.sequence);
    Result result;
    MSComm::WaitResult waited = MSComm::WaitResult::PortLost;
    if (!comm->Output(request.frame)) {
        result = {Outcome::WriteRefused, {}, comm->ErrorDescription()};
    } else {
        if (afterWrite)
            afterWrite();
        waited = comm ? comm->wait(request.replyLength, comm->replyTimeLimit(request.replyLength), &run.stop)
                      : MSComm::WaitResult::Abandoned;
        switch (waited) {
        case MSComm::WaitResult::Ready:
            result.outcome = Outcome::Ready;
            break;
        case MSComm::WaitResult::TimedOut:
            result.outcome = Outcome::TimedOut;
            break;
        case MSComm::WaitResult::PortLost:
            result.outcome = Outcome::PortLost;
            break;
        case MSComm::WaitResult::Abandoned:
            result.outcome = Outcome::Abandoned;
            break;
        }
    }
    if (comm) {
        result.reply = comm->endReplyWait(waited, request.replyLength, outer);
        if (result.outcome == Outcome::Ready && request.surplus == Surplus::Discard)
            comm->dropShownReceived();
        if (result.outcome == Outcome::PortLost)
            result.error = comm->closeDescription();
    }
    if (run.transactionGone)
        return {Outcome::Abandoned, {}, {}};
    m_runs.erase(std::find(m_runs.begin(), m_runs.end(), &run));
    return result;
}

void ReplyTransaction::abandon()
{
    for (Run* run : m_runs)
        run->stop.request();
}

bool ReplyTransaction::isRunning() const
{
    return !m_runs.empty();
}

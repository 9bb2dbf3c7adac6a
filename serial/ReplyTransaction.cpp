#include "ReplyTransaction.h"

#include "MSComm.h"

#include <QSignalBlocker>

ReplyTransaction::ReplyTransaction(MSComm& comm, QObject* owner)
    : QObject(owner)
    , m_comm(&comm)
{
    connect(&comm, &MSComm::transactionWritten, this, [this](quint64 id) {
        if (id == m_id)
            emit written();
    });
    connect(&comm, &MSComm::transactionEnded, this, [this](quint64 id, const ReplyTransaction::Result& result) {
        if (id != m_id)
            return;
        m_id = 0;
        emit finished(result);
    });
}

ReplyTransaction::~ReplyTransaction()
{
    // Its owner is being destroyed: a frame that went out is not told to it.
    const QSignalBlocker quiet(this);
    abandon();
}

bool ReplyTransaction::start(const Request& request)
{
    if (isRunning() || !m_comm)
        return false;
    bool writtenNow = false;
    m_id = m_comm->startTransaction(request, writtenNow);
    if (writtenNow)
        emit written();
    return true;
}

void ReplyTransaction::abandon()
{
    if (!isRunning())
        return;
    if (m_comm)
        m_comm->abandonTransaction(m_id);
    m_id = 0;
}

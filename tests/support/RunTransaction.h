#pragma once

#include "ReplyTransaction.h"

#include <QSignalSpy>

// Starts `request` and waits for its end (a test may wait; the tool never does).
// An outcome of Abandoned with the error "not ended" means it did not end in time.
inline ReplyTransaction::Result runTransaction(ReplyTransaction& transaction, const ReplyTransaction::Request& request,
                                               int timeoutMs = 15000)
{
    QSignalSpy finished(&transaction, &ReplyTransaction::finished);
    ReplyTransaction::Result notEnded;
    notEnded.error = QStringLiteral("not ended");
    if (!transaction.start(request) || !finished.wait(timeoutMs))
        return notEnded;
    return finished.takeFirst().at(0).value<ReplyTransaction::Result>();
}

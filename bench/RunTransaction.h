#pragma once

#include "ReplyTransaction.h"

#include <QEventLoop>

// A benchmark's own blocking step: starts `request` and runs the event loop
// until it ends (the tool itself never waits like this).
inline ReplyTransaction::Result runToEnd(ReplyTransaction& transaction, const ReplyTransaction::Request& request)
{
    ReplyTransaction::Result result;
    if (!transaction.start(request))
        return result;
    QEventLoop loop;
    const QMetaObject::Connection ended
        = QObject::connect(&transaction, &ReplyTransaction::finished, &loop, [&](const ReplyTransaction::Result& r) {
              result = r;
              loop.quit();
          });
    loop.exec();
    QObject::disconnect(ended);
    return result;
}

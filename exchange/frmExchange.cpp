#include "frmExchange.h"

frmExchange::frmExchange(MSComm& comm, KeyedStatusBar& status, QWidget* parent)
    : QDialog(parent)
    , m_comm(comm)
    , m_status(status)
{
    setObjectName(QStringLiteral("frmExchange"));
    setWindowTitle(QStringLiteral("交换数据"));
}

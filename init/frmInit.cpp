#include "frmInit.h"

frmInit::frmInit(MSComm& comm, KeyedStatusBar& status, QWidget* parent)
    : QDialog(parent)
    , m_comm(comm)
    , m_status(status)
{
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(QStringLiteral("通讯初始化"));
}

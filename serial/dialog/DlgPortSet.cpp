#include "DlgPortSet.h"

DlgPortSet::DlgPortSet(MSComm& comm, QWidget* parent)
    : QDialog(parent)
    , m_comm(comm)
{
    setObjectName(QStringLiteral("DlgPortSet"));
    setWindowTitle(QStringLiteral("端口设置"));
}

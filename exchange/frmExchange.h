#pragma once

#include <QDialog>

class KeyedStatusBar;
class MSComm;

// The exchange window: send and receive grids built to the configured lengths,
// single and continuous exchange.
// TODO: grids and transactions; for now only the empty window.
class frmExchange : public QDialog
{
    Q_OBJECT

public:
    frmExchange(MSComm& comm, KeyedStatusBar& status, QWidget* parent = nullptr);

private:
    MSComm& m_comm;
    KeyedStatusBar& m_status;
};

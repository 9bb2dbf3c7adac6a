#pragma once

#include <QDialog>

class KeyedStatusBar;
class MSComm;

// The initialisation window: edits, confirms and sends the 49-byte
// initialisation message and shows the bridge's reply.
// TODO: editor and transaction; for now only the empty window.
class frmInit : public QDialog
{
    Q_OBJECT

public:
    // exec() result when the user goes on to the exchange window ("数据交换").
    static constexpr int HandOverToExchange = 2;

    frmInit(MSComm& comm, KeyedStatusBar& status, QWidget* parent = nullptr);

signals:
    // A correct reply: the main window enables data exchange.
    void dataExchangeAllowed();

private:
    MSComm& m_comm;
    KeyedStatusBar& m_status;
};

#pragma once

#include <QDialog>

class MSComm;

// The port settings dialog: port number and baud rate for the next opening.
// exec() gives Accepted after a confirm (the dialog then only hides and keeps
// its values) and Rejected after cancel or close (the owner unloads it).
// TODO: the dialog's fields and confirm; for now only the empty window.
class DlgPortSet : public QDialog
{
    Q_OBJECT

public:
    explicit DlgPortSet(MSComm& comm, QWidget* parent = nullptr);

private:
    MSComm& m_comm;
};

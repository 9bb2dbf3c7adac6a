#pragma once

#include <QDialog>

class MSComm;
class QComboBox;
class QLineEdit;

// The port settings dialog: port number and baud rate for the next opening of
// the port; the line format is fixed at even parity, 8 data bits, 1 stop bit.
// exec() gives Accepted after a confirm (the dialog then only hides and keeps
// its values, so the confirmed baud rate shows again) and Rejected after cancel
// or the close control (the owner then unloads it).
class DlgPortSet : public QDialog
{
    Q_OBJECT

public:
    explicit DlgPortSet(MSComm& comm, QWidget* parent = nullptr);

    // Chooses port and baud rate and applies them as 确认 does, without showing
    // the dialog or a message: for a profile being opened. false (the component
    // refused, for example while the port is open) leaves the values written
    // before the failing step, as 确认 does.
    bool applySettings(int port, qint32 baudRate);

public slots:
    void OKButton_Click();
    void CancelButton_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    bool applyChoice();
    void refreshPortToolTips();

    MSComm& m_comm;
    QComboBox* m_cmbComport = nullptr;
    QComboBox* m_cmbBoundary = nullptr;
    QLineEdit* m_txtParity = nullptr;
    QLineEdit* m_txtDatalen = nullptr;
    QLineEdit* m_txtStopbit = nullptr;

    // The confirmed baud rate, shown again when the dialog comes back. The
    // window design also kept data and stop bits here; with the line format
    // fixed they never change, so only the baud rate is kept.
    static constexpr int StartBaud = 115200;
    int m_savedBaud = StartBaud;
};

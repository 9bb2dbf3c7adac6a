/*
 * Dialog for choosing the serial port number and baud rate, with parity, data bits and stop bits
 * shown fixed at even, 8 and 1. Each showing selects the port MSComm reports and the last baud
 * applied, and refreshes the per-port tooltips. OK writes the port, then the settings text, to
 * MSComm and closes only if both succeed. applySettings takes the same path from code, choosing
 * the list items first.
 */
#include "DlgPortSet.h"

#include "LineSettings.h"
#include "MSComm.h"
#include "MessageBoxes.h"
#include "Texts.h"
#include "Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

DlgPortSet::DlgPortSet(MSComm& comm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_comm(comm)
{
    setObjectName(QStringLiteral("DlgPortSet"));
    setWindowTitle(tr("端口设置"));
    setFixedSize(Twips::size(4740, 2685));

    auto addLabel = [this](const char* name, const QString& text, QRect place) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(place);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto addList = [this](const char* name, const QStringList& items, QRect place) {
        auto* list = new QComboBox(this);
        list->setObjectName(QLatin1String(name));
        list->addItems(items);
        list->setGeometry(place);
        return list;
    };
    // The line format is fixed and the settings text never reads these fields,
    // so they show it without taking typing.
    auto addFixedField = [this](const char* name, const QString& text, QRect place) {
        auto* field = new QLineEdit(text, this);
        field->setObjectName(QLatin1String(name));
        field->setReadOnly(true);
        field->setGeometry(place);
        return field;
    };

    // Left column: port, baud rate, parity; right column: word length, stop bits.
    // Each label has its field's row height, so its text is centred on the field.
    QLabel* port = addLabel("LblPort", tr("通讯端口："), Twips::rect(120, 210, 1095, 330));
    m_cmbComport = addList("cmbComport", {"1", "2", "3", "4"}, Twips::rect(1260, 210, 1095, 330));
    QLabel* baud = addLabel("LblBoundary", tr("波特率："), Twips::rect(120, 690, 1095, 330));
    QStringList baudTexts;
    for (const qint32 rate : LineSettings::offeredBaudRates())
        baudTexts << QString::number(rate);
    m_cmbBoundary = addList("CmbBoundary", baudTexts, Twips::rect(1260, 690, 1095, 330));
    QLabel* parity = addLabel("Label5", tr("校验"), Twips::rect(120, 1170, 1095, 330));
    m_txtParity = addFixedField("txtParity", tr("偶校验"), Twips::rect(1260, 1170, 1095, 330));
    QLabel* dataBits = addLabel("Label3", tr("字长"), Twips::rect(2520, 690, 855, 330));
    m_txtDatalen = addFixedField("txtDatalen", QStringLiteral("8"), Twips::rect(3480, 690, 1095, 330));
    QLabel* stopBits = addLabel("Label4", tr("停止位"), Twips::rect(2520, 1170, 855, 330));
    m_txtStopbit = addFixedField("txtStopbit", QStringLiteral("1"), Twips::rect(3480, 1170, 1095, 330));
    port->setBuddy(m_cmbComport);
    baud->setBuddy(m_cmbBoundary);
    parity->setBuddy(m_txtParity);
    dataBits->setBuddy(m_txtDatalen);
    stopBits->setBuddy(m_txtStopbit);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Frame1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(Twips::rect(120, 1680, 4500, 30));

    auto* ok = new QPushButton(tr("确认"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(Twips::rect(1320, 1980, 1095, 375));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &DlgPortSet::OKButton_Click);
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(Twips::rect(2760, 1980, 1095, 375));
    connect(cancel, &QPushButton::clicked, this, &DlgPortSet::CancelButton_Click);

    // Tab order runs from OK and Cancel to the baud rate, then the port, then the fixed fields.
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_cmbBoundary);
    setTabOrder(m_cmbBoundary, m_cmbComport);
    setTabOrder(m_cmbComport, m_txtDatalen);
    setTabOrder(m_txtDatalen, m_txtParity);
    setTabOrder(m_txtParity, m_txtStopbit);
    ok->setFocus();

    // The baud shown starts at StartBaud, not at what MSComm holds; only a successful apply
    // changes it.
    Form_Load();
}

void DlgPortSet::Form_Load()
{
    m_savedBaud = StartBaud;
    Form_Activate();
}

void DlgPortSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Form_Activate();
    // Focus goes back to OK on each showing, as the constructor set it for the first.
    findChild<QPushButton*>(QStringLiteral("OKButton"))->setFocus();
}

void DlgPortSet::Form_Activate()
{
    // A port or baud missing from the list gives index -1, leaving that combo box with no
    // selection.
    m_cmbComport->setCurrentIndex(m_cmbComport->findText(QString::number(m_comm.CommPort())));
    m_cmbBoundary->setCurrentIndex(m_cmbBoundary->findText(QString::number(m_savedBaud)));
    refreshPortToolTips();
}

void DlgPortSet::refreshPortToolTips()
{
    // The item texts stay "1" to "4"; the tooltip tells which device each stands for now,
    // and for the open port whether the driver passes received bytes on at once.
    for (int i = 0; i < m_cmbComport->count(); ++i) {
        const int port = m_cmbComport->itemText(i).toInt();
        const QString device = m_comm.deviceFor(port);
        QString tip = device.isEmpty() ? tr("没有对应的串口设备") : device;
        // Only the open port's tooltip tells whether low-latency mode is on.
        if (m_comm.PortOpen() && port == m_comm.CommPort()) {
            tip = m_comm.lowLatency() ? tr("%1\n已打开，低延迟模式：开").arg(tip)
                                      : tr("%1\n已打开，低延迟模式：关（设备不支持）").arg(tip);
        }
        m_cmbComport->setItemData(i, tip, Qt::ToolTipRole);
    }
}

bool DlgPortSet::applyChoice()
{
    bool converted = false;
    // toShort fails on an empty selection, returning false before anything is written.
    const int port = m_cmbComport->currentText().toShort(&converted);
    if (!converted || !m_comm.SetCommPort(port))
        return false;

    // The line format is fixed (the parity, data bit and stop bit fields only show it).
    const QString baudText = m_cmbBoundary->currentText();
    // The baud text is joined with the fixed parity letter and bit counts into one settings string
    // for MSComm.
    if (!m_comm.SetSettings(baudText + QStringLiteral(",e,8,1")))
        return false;
    // The baud is remembered only after both writes succeed; Form_Activate selects it again the
    // next time the dialog shows.
    m_savedBaud = baudText.toInt();
    return true;
}

bool DlgPortSet::applySettings(int port, qint32 baudRate)
{
    const int portIndex = m_cmbComport->findText(QString::number(port));
    const int baudIndex = m_cmbBoundary->findText(QString::number(baudRate));
    // A port or baud the lists do not offer fails before anything is selected or written.
    if (portIndex < 0 || baudIndex < 0)
        return false;
    m_cmbComport->setCurrentIndex(portIndex);
    m_cmbBoundary->setCurrentIndex(baudIndex);
    return applyChoice();
}

void DlgPortSet::OKButton_Click()
{
    // On failure the dialog stays open with the failed choice still showing.
    if (!applyChoice()) {
        // What was written before the failing step stays written.
        MessageBoxes::show({ this, MessageBoxes::Icon::Critical, Texts::PortSettingsErrorTitle(),
            Texts::PortSettingsErrorText(), MessageBoxes::Buttons::Ok });
        return;
    }
    accept();  // hides; the owner keeps the dialog loaded
}

void DlgPortSet::CancelButton_Click()
{
    reject();  // the owner unloads the dialog
}

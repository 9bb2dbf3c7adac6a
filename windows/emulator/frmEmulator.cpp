#include "frmEmulator.h"

#include "ByteFieldRow.h"
#include "ElidedLabel.h"
#include "FileDialogs.h"
#include "HexByte.h"
#include "InitMessageHints.h"
#include "MessageBoxes.h"
#include "Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int GridColumns = 16;
constexpr int DefaultReplyFields = 0x32;
const int BaudRates[] = { 9600, 19200, 38400, 57600, 115200 };

// Rows of GridColumns bytes as lines of text, so that the label's width is
// that of one row and every byte shows, whatever the frame's length.
QString hexGrid(const QByteArray& bytes, const QByteArray& before)
{
    QString html = QStringLiteral("<span style='font-family:monospace'>");
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            html += i % GridColumns == 0 ? QStringLiteral("<br>") : QStringLiteral(" ");
        const QString hex = QString::fromLatin1(bytes.mid(i, 1).toHex().toUpper());
        const bool changed = i >= before.size() || before[i] != bytes[i];
        html += changed && !before.isEmpty()
            ? QStringLiteral("<span style='color:#C00000'>%1</span>").arg(hex)
            : hex;
    }
    return html + QStringLiteral("</span>");
}

QString title()
{
    return frmEmulator::tr("模拟总线桥");
}

QString verdictText(BridgeModel::MessageKind kind)
{
    switch (kind) {
    case BridgeModel::MessageKind::InitAccepted:
        return frmEmulator::tr("已接受");
    case BridgeModel::MessageKind::InitRejected:
        return frmEmulator::tr("已拒绝（故障：拒绝初始化）");
    case BridgeModel::MessageKind::InitChecksumWrong:
        return frmEmulator::tr("校验和错误，已拒绝");
    default:
        return {};
    }
}

QSpinBox* spin(const char* name, int maximum, const QString& suffix)
{
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(0, maximum);
    box->setSuffix(suffix);
    return box;
}

} // namespace

frmEmulator::frmEmulator(PortMap portMap, std::function<bool(int)> portInUse, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_portMap(std::move(portMap))
    , m_portInUse(std::move(portInUse))
{
    setObjectName(QStringLiteral("frmEmulator"));
    setWindowTitle(title());
    buildControls();
    sizeReplyGrid(DefaultReplyFields);
    connect(&m_emulator, &BridgeEmulator::statusChanged, this, &frmEmulator::refresh);
    connect(&m_emulator, &BridgeEmulator::portLost, this, [this](const QString& text) {
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(), text });
        refresh();
    });
    connect(&m_emulator, &WireSource::logFailed, this, [this](const QString& text) {
        m_logFailure = text;
        showLogState();
        MessageBoxes::show(
            { this, MessageBoxes::Icon::Warning, title(), tr("%1（模拟继续，不再记录到文件）").arg(text) });
    });
    refresh();
    showLogState();
}

frmEmulator::~frmEmulator() = default;

void frmEmulator::buildControls()
{
    auto* top = new QVBoxLayout(this);

    auto* line = new QHBoxLayout;
    m_cmbPort = new QComboBox;
    m_cmbPort->setObjectName(QStringLiteral("cmbPort"));
    for (int port = 1; port <= 4; ++port) {
        m_cmbPort->addItem(QStringLiteral("COM%1").arg(port), port);
        m_cmbPort->setItemData(port - 1, m_portMap.deviceFor(port), Qt::ToolTipRole);
    }
    m_cmbPort->setCurrentIndex(1);
    m_cmbBaud = new QComboBox;
    m_cmbBaud->setObjectName(QStringLiteral("cmbBaud"));
    for (int baud : BaudRates)
        m_cmbBaud->addItem(QString::number(baud), baud);
    m_cmbBaud->setCurrentIndex(int(std::size(BaudRates)) - 1);
    m_startButton = new QPushButton(tr("开始"));
    m_startButton->setObjectName(QStringLiteral("StartButton"));
    m_stopButton = new QPushButton(tr("停止"));
    m_stopButton->setObjectName(QStringLiteral("StopButton"));
    connect(m_startButton, &QPushButton::clicked, this, &frmEmulator::StartButton_Click);
    connect(m_stopButton, &QPushButton::clicked, this, &frmEmulator::StopButton_Click);
    m_lblState = new QLabel;
    m_lblState->setObjectName(QStringLiteral("lblState"));
    line->addWidget(new QLabel(tr("端口")));
    line->addWidget(m_cmbPort);
    line->addWidget(new QLabel(tr("波特率")));
    line->addWidget(m_cmbBaud);
    line->addWidget(m_startButton);
    line->addWidget(m_stopButton);
    line->addWidget(m_lblState, 1);
    top->addLayout(line);

    auto* logLine = new QHBoxLayout;
    m_logButton = new QPushButton;
    m_logButton->setObjectName(QStringLiteral("LogButton"));
    connect(m_logButton, &QPushButton::clicked, this, &frmEmulator::LogButton_Click);
    m_lblLog = new ElidedLabel(Qt::ElideMiddle);
    m_lblLog->setObjectName(QStringLiteral("lblLog"));
    logLine->addWidget(m_logButton);
    logLine->addWidget(m_lblLog, 1);
    top->addLayout(logLine);

    auto* received = new QGroupBox(tr("收到的报文"));
    auto* receivedLayout = new QVBoxLayout(received);
    m_lblInit = new QLabel;
    m_lblInit->setObjectName(QStringLiteral("lblInit"));
    m_lblInit->setWordWrap(true);
    m_lblInit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblFrame = new QLabel;
    m_lblFrame->setObjectName(QStringLiteral("lblFrame"));
    m_lblFrame->setTextFormat(Qt::RichText);
    m_lblCounts = new QLabel;
    m_lblCounts->setObjectName(QStringLiteral("lblCounts"));
    receivedLayout->addWidget(m_lblInit);
    receivedLayout->addWidget(new QLabel(tr("最后一帧（变化的字节为红色）：")));
    receivedLayout->addWidget(m_lblFrame);
    receivedLayout->addWidget(m_lblCounts);
    top->addWidget(received);

    auto* reply = new QGroupBox(tr("应答数据"));
    auto* replyLayout = new QVBoxLayout(reply);
    m_cmbMode = new QComboBox;
    m_cmbMode->setObjectName(QStringLiteral("cmbMode"));
    m_cmbMode->addItem(tr("按输入的数据"), int(BridgeModel::ReplyMode::Typed));
    m_cmbMode->addItem(tr("计数（与 bridge-sim 相同）"), int(BridgeModel::ReplyMode::Counting));
    m_cmbMode->addItem(tr("回环：最后收到的帧的数据"), int(BridgeModel::ReplyMode::Loopback));
    m_cmbMode->setCurrentIndex(1);
    connect(m_cmbMode, &QComboBox::currentIndexChanged, this, &frmEmulator::applySetup);
    replyLayout->addWidget(m_cmbMode);
    m_replyGrid = new QGridLayout;
    m_replyGrid->setSpacing(1);
    replyLayout->addLayout(m_replyGrid);
    top->addWidget(reply);

    auto* faults = new QGroupBox(tr("故障（从下一条报文起生效）"));
    auto* form = new QFormLayout(faults);
    m_chkReject = new QCheckBox(tr("拒绝初始化报文"));
    m_chkReject->setObjectName(QStringLiteral("chkReject"));
    m_chkChecksum = new QCheckBox(tr("应答校验和出错"));
    m_chkChecksum->setObjectName(QStringLiteral("chkChecksum"));
    m_chkSilent = new QCheckBox(tr("一直不应答"));
    m_chkSilent->setObjectName(QStringLiteral("chkSilent"));
    using Faults = BridgeModel::Faults;
    m_spnSilentNext = spin("spnSilentNext", Faults::MaxSilentNext, tr(" 条"));
    m_spnDelay = spin("spnDelay", Faults::MaxDelayMs, QStringLiteral(" ms"));
    m_spnShort = spin("spnShort", Faults::MaxBytes, tr(" 字节"));
    m_spnSurplus = spin("spnSurplus", Faults::MaxBytes, tr(" 字节"));
    m_spnGarbage = spin("spnGarbage", Faults::MaxBytes, tr(" 字节"));
    m_spnOffline = spin("spnOffline", Faults::MaxOfflineMs / 1000, tr(" 秒"));
    m_spnOffline->setValue(5);
    auto* offline = new QPushButton(tr("离线"));
    offline->setObjectName(QStringLiteral("OfflineButton"));
    connect(offline, &QPushButton::clicked, this, &frmEmulator::OfflineButton_Click);
    auto* offlineRow = new QHBoxLayout;
    offlineRow->addWidget(m_spnOffline);
    offlineRow->addWidget(offline);
    form->addRow(m_chkReject);
    form->addRow(m_chkChecksum);
    form->addRow(m_chkSilent);
    form->addRow(tr("不应答接下来的"), m_spnSilentNext);
    form->addRow(tr("应答延迟"), m_spnDelay);
    form->addRow(tr("应答少发"), m_spnShort);
    form->addRow(tr("应答多发"), m_spnSurplus);
    form->addRow(tr("应答前发干扰字节"), m_spnGarbage);
    form->addRow(tr("离线时长"), offlineRow);
    for (QCheckBox* box : { m_chkReject, m_chkChecksum, m_chkSilent })
        connect(box, &QCheckBox::toggled, this, &frmEmulator::applySetup);
    for (QSpinBox* box : { m_spnSilentNext, m_spnDelay, m_spnShort, m_spnSurplus, m_spnGarbage, m_spnOffline })
        connect(box, &QSpinBox::valueChanged, this, &frmEmulator::applySetup);
    top->addWidget(faults);
}

void frmEmulator::sizeReplyGrid(int length)
{
    if (length == m_txtReply.size())
        return;
    const QByteArray typed = setupShown().typedData;
    while (m_txtReply.size() > length) {
        // Later: this may run inside an event of the field itself (its context menu is up).
        QLineEdit* field = m_txtReply.takeLast();
        m_replyGrid->removeWidget(field);
        field->setObjectName(QString());
        field->hide();
        field->deleteLater();
    }
    while (m_txtReply.size() < length) {
        const int i = int(m_txtReply.size());
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("txtReply_%1").arg(i));
        field->setMaxLength(2);
        field->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("FFF")) + 6);
        field->setText(i < typed.size() ? FormatHexByte(std::uint8_t(typed[i])) : QStringLiteral("0"));
        field->setToolTip(tr("应答字节 %1").arg(i));
        connect(field, &QLineEdit::textEdited, this, &frmEmulator::applySetup);
        m_replyGrid->addWidget(field, i / GridColumns, i % GridColumns);
        m_txtReply.append(field);
    }
    if (!m_replyRow) {
        m_replyRow = new ByteFieldRow(m_txtReply, this);
        connect(m_replyRow, &ByteFieldRow::pasted, this, &frmEmulator::applySetup);
    } else {
        m_replyRow->setFields(m_txtReply);
    }
}

BridgeModel::Setup frmEmulator::setupShown() const
{
    BridgeModel::Setup setup;
    setup.mode = BridgeModel::ReplyMode(m_cmbMode->currentData().toInt());
    for (const QLineEdit* field : m_txtReply)
        setup.typedData.append(char(ParseHexByte(field->text()).value_or(0)));
    setup.faults.rejectInit = m_chkReject->isChecked();
    setup.faults.spoilChecksum = m_chkChecksum->isChecked();
    setup.faults.silent = m_chkSilent->isChecked();
    setup.faults.silentNext = m_spnSilentNext->value();
    setup.faults.delayMs = m_spnDelay->value();
    setup.faults.shortBy = m_spnShort->value();
    setup.faults.surplusBytes = m_spnSurplus->value();
    setup.faults.garbageBytes = m_spnGarbage->value();
    setup.faults.offlineMs = m_spnOffline->value() * 1000;
    return setup;
}

void frmEmulator::showSetup(const BridgeModel::Setup& setup)
{
    m_showing = true;
    m_cmbMode->setCurrentIndex(m_cmbMode->findData(int(setup.mode)));
    sizeReplyGrid(std::max<int>(int(setup.typedData.size()), int(m_txtReply.size())));
    for (int i = 0; i < m_txtReply.size(); ++i)
        m_txtReply[i]->setText(
            i < setup.typedData.size() ? FormatHexByte(std::uint8_t(setup.typedData[i])) : QStringLiteral("0"));
    m_chkReject->setChecked(setup.faults.rejectInit);
    m_chkChecksum->setChecked(setup.faults.spoilChecksum);
    m_chkSilent->setChecked(setup.faults.silent);
    m_spnSilentNext->setValue(setup.faults.silentNext);
    m_spnDelay->setValue(setup.faults.delayMs);
    m_spnShort->setValue(setup.faults.shortBy);
    m_spnSurplus->setValue(setup.faults.surplusBytes);
    m_spnGarbage->setValue(setup.faults.garbageBytes);
    m_spnOffline->setValue(setup.faults.offlineMs / 1000);
    m_showing = false;
    applySetup();
}

void frmEmulator::applySetup()
{
    if (!m_showing)
        m_emulator.setSetup(setupShown());
}

void frmEmulator::StartButton_Click()
{
    const int port = m_cmbPort->currentData().toInt();
    if (m_portInUse && m_portInUse(port)) {
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(),
            tr("端口 %1 正由本工具作为主站使用，模拟总线桥请选择另一个端口。").arg(port) });
        return;
    }
    const QString device = m_portMap.deviceFor(port);
    if (device.isEmpty()) {
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(),
            tr("端口 %1 没有对应的设备。").arg(port) });
        return;
    }
    const QString label = m_portMap.labelFor(port).isEmpty() ? tr("端口 %1（%2）").arg(port).arg(device)
                                                             : m_portMap.labelFor(port);
    m_emulator.setSetup(setupShown());
    if (!m_emulator.open(device, label, m_cmbBaud->currentData().toInt()))
        MessageBoxes::show(
            { this, MessageBoxes::Icon::Warning, Texts::AppTitle(), m_emulator.errorString() });
    refresh();
}

void frmEmulator::StopButton_Click()
{
    m_emulator.close();
    refresh();
}

void frmEmulator::OfflineButton_Click()
{
    m_emulator.setSetup(setupShown());
    m_emulator.goOffline();
}

void frmEmulator::LogButton_Click()
{
    if (m_emulator.isLogging()) {
        // A failure of the last rows comes as logFailed(), told there once.
        m_emulator.stopLog();
        showLogState();
        return;
    }
    const QString caption = tr("记录到文件");
    const QString suggested
        = QDir(m_logFolder.isEmpty() ? QDir::currentPath() : m_logFolder)
              .filePath(QStringLiteral("lorvik-emulator-%1.csv")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = FileDialogs::ask(
        { this, FileDialogs::Mode::Save, caption, suggested, tr("CSV 文件 (*.csv)"), QStringLiteral("csv") });
    if (path.isEmpty() || !FileDialogs::confirmReplace(this, caption, path))
        return;
    m_logFolder = QFileInfo(path).absolutePath();
    m_logFailure.clear();
    if (!m_emulator.startLog(path)) {
        m_logFailure = m_emulator.errorString();
        showLogState();
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, title(), m_logFailure });
        return;
    }
    showLogState();
}

void frmEmulator::showLogState()
{
    const bool logging = m_emulator.isLogging();
    m_logButton->setText(logging ? tr("停止记录") : tr("开始记录到文件..."));
    if (logging) {
        m_lblLog->setStyleSheet(QString());
        m_lblLog->setFullText(tr("正在记录到 %1").arg(QDir::toNativeSeparators(m_emulator.logFileName())));
    } else {
        m_lblLog->setStyleSheet(m_logFailure.isEmpty() ? QString() : QStringLiteral("color: #b00000;"));
        m_lblLog->setFullText(m_logFailure.isEmpty() ? tr("未记录到文件") : m_logFailure);
    }
}

void frmEmulator::refresh()
{
    const bool open = m_emulator.isOpen();
    m_startButton->setEnabled(!open);
    m_stopButton->setEnabled(open);
    m_cmbPort->setEnabled(!open);
    m_cmbBaud->setEnabled(!open);
    m_lblState->setText(open ? tr("运行中：%1").arg(m_emulator.devicePath()) : tr("已停止"));

    const BridgeEmulator::Status status = m_emulator.status();
    if (status.revision == m_shownRevision)
        return;
    m_shownRevision = status.revision;
    if (status.lastInit.isEmpty()) {
        m_lblInit->setText(tr("尚未收到初始化报文。"));
    } else {
        QStringList texts;
        for (int i = 0; i < 48; ++i)
            texts << FormatHexByte(std::uint8_t(status.lastInit[i]));
        const InitMessageHints::Explanation explanation = InitMessageHints::Explain(texts);
        m_lblInit->setText(tr("最后的初始化报文：%1\n%2\n%3\n%4\n判定：%5")
                               .arg(QString::fromLatin1(status.lastInit.toHex(' ').toUpper()),
                                   explanation.fields.value(0).longText, explanation.fields.value(1).longText,
                                   explanation.summary, verdictText(status.lastInitKind)));
    }
    m_lblFrame->setText(status.lastFrame.isEmpty() ? QStringLiteral("—") : hexGrid(status.lastFrame, status.frameBefore));
    QStringList faults;
    for (int kind = 0; kind < BridgeModel::FaultKindCount; ++kind)
        if (status.counts.faults[kind] > 0)
            faults << QStringLiteral("%1 %2").arg(BridgeModel::faultName(BridgeModel::FaultKind(kind)))
                          .arg(status.counts.faults[kind]);
    const QString counts = tr("报文 %1　初始化 %2　数据帧 %3　应答 %4")
                               .arg(status.counts.messages)
                               .arg(status.counts.inits)
                               .arg(status.counts.frames)
                               .arg(status.counts.replies);
    m_lblCounts->setText(faults.isEmpty()
            ? counts
            : tr("%1　故障：%2").arg(counts, faults.join(tr("，", "between the faults counted"))));
    if (status.exchange && status.replyLength > 0)
        sizeReplyGrid(status.replyLength);
    growToShowAllLines();
}

// The explanation wraps to as many lines as it needs at the window's width; a
// window laid out for a shorter one grows rather than squeeze lines away.
void frmEmulator::growToShowAllLines()
{
    QLayout* top = layout();
    if (!top || !top->hasHeightForWidth())
        return;
    const int needed = top->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

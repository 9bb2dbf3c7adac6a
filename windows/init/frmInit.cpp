#include "frmInit.h"

#include "ByteFieldRow.h"
#include "Controls.h"
#include "FittedText.h"
#include "Fonts.h"
#include "Texts.h"
#include "ToolState.h"

#include "AssistantSettings.h"
#include "DlgAssistant.h"
#include "InitHintPanel.h"
#include "UnconfirmedHint.h"

#include "ConfirmOutcome.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "InitWindowRules.h"
#include "KeyedStatusBar.h"
#include "MSComm.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "PubType.h"
#include "ToolTipPlacement.h"
#include "Twips.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

using namespace InitWindowRules;

namespace {

// The window's designed geometry, in twips.
namespace Layout {

constexpr int WindowLeft = 2430;
constexpr int WindowTop = 0;
// The designed outer size is 11130 x 10725: a 75-twip border on each side and a
// 375-twip caption bar around this client area.
constexpr int ClientWidth = 10980;
constexpr int ClientHeight = 10275;

constexpr int Frame4Width = 10695;
constexpr int Frame4Height = 10275;
constexpr int ScrollLeft = 10710;
constexpr int ScrollTop = 75;
constexpr int ScrollWidth = 270;
constexpr int ScrollHeight = 10200;

constexpr int Frame1Left = 75;
constexpr int Frame2Left = 8160;
constexpr int FramesTop = 120;
constexpr int Frame1Width = 7935;
constexpr int Frame2Width = 2415;
constexpr int FramesHeight = 9735;

constexpr int RowsPerColumn = 24;
constexpr int HeaderTop = 330;
constexpr int SeparatorTop = 9240;
constexpr int ChecksumRowTop = 9360;
constexpr int RowTop(int row) { return 600 + 360 * row; }

constexpr int FieldWidth = 615;
constexpr int FieldHeight = 285;
constexpr int LabelHeight = 255;
constexpr int LabelDrop = (FieldHeight - LabelHeight) / 2;  // centres a label on its row's field
// Address labels end just left of their field, right-aligned, so one- and
// two-digit addresses line up at their last digit.
constexpr int AddressGap = 360;
constexpr int AddressWidth = 300;

// Frame1: the left half holds bytes 0 to 23, the right half 24 to 47 and the checksum.
constexpr int Frame1LeftField = 480;
constexpr int Frame1LeftDescription = 1120;
constexpr int Frame1RightField = 4095;
constexpr int Frame1RightDescription = 4815;
constexpr int Frame1LeftDescriptionWidth = Frame1RightField - AddressGap - Frame1LeftDescription - 60;
constexpr int Frame1RightDescriptionWidth = Frame1Width - Frame1RightDescription - 120;

// Frame2: two columns of reply bytes, the checksum under the right one.
constexpr int Frame2LeftField = 480;
constexpr int Frame2RightField = 1560;
constexpr int Frame2ChecksumLabelWidth = 700;
constexpr int DotLeft = 2160;
constexpr int DotTop = 0;

constexpr int ButtonTop = 9885;
constexpr int ButtonHeight = 345;
constexpr int OkLeft = 2160, OkWidth = 1215;
constexpr int SendLeft = 3600, SendWidth = 1100;
constexpr int ClearLeft = 4920, ClearWidth = 1100;
constexpr int ExLeft = 6240, ExWidth = 975;
constexpr int ExitLeft = 7440, ExitWidth = 1100;
// Not one of the window's designed controls: it takes the free end of the button line.
constexpr int AssistantLeft = 8760, AssistantWidth = 1335;

} // namespace Layout

constexpr int BlockLength = PubType::InitBlockLength;
constexpr int ChecksumIndex = PubType::InitChecksum;

const QColor DescriptionBlue(0, 0, 255);
const QColor ChecksumRed(255, 0, 0);

} // namespace

frmInit::frmInit(MSComm& comm, KeyedStatusBar& status, QWidget* parent)
    : QDialog(parent)
    , m_comm(comm)
    , m_status(status)
    , m_send(comm)
{
    connect(&m_send, &BridgeSteps::written, this, &frmInit::onSent);
    connect(&m_send, &BridgeSteps::initEnded, this, &frmInit::onReplyEnded);
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(tr("通讯初始化"));
    setFont(SongFont(9));

    m_frame4 = new QWidget(this);
    m_frame4->setObjectName(QStringLiteral("Frame4"));
    m_frame4->setGeometry(Twips::rect(0, 0, Layout::Frame4Width, Layout::Frame4Height));

    m_vScroll1 = new QScrollBar(Qt::Vertical, this);
    m_vScroll1->setObjectName(QStringLiteral("VScroll1"));
    m_vScroll1->setGeometry(
        Twips::rect(Layout::ScrollLeft, Layout::ScrollTop, Layout::ScrollWidth, Layout::ScrollHeight));
    m_vScroll1->setRange(0, 0);
    connect(m_vScroll1, &QScrollBar::valueChanged, this, &frmInit::VScroll1_Change);

    buildFrame1();
    buildFrame2();
    buildButtons();
    buildAssistantEntry();

    // Beside the designed controls: profiles, which the owner reads and writes.
    auto* openProfile = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    openProfile->setObjectName(QStringLiteral("openProfileShortcut"));
    connect(openProfile, &QShortcut::activated, this, &frmInit::openProfileRequested);
    auto* saveProfile = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    saveProfile->setObjectName(QStringLiteral("saveProfileShortcut"));
    connect(saveProfile, &QShortcut::activated, this, &frmInit::saveProfileRequested);
    auto* monitorKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(monitorKey, &QShortcut::activated, this, &frmInit::monitorRequested);

    Form_Load();
    m_hints = new InitHintPanel(m_frame1, m_text1, this);
    m_unconfirmed = new UnconfirmedHint(m_frame1, m_text1, this);
    connect(this, &frmInit::messageConfirmed, m_unconfirmed, &UnconfirmedHint::refresh);
    // The hint line and the lower rows sit just above the buttons: a tooltip
    // under the pointer there would take the click meant for 数据确认.
    new ToolTipPlacement(this);
}

void frmInit::buildFrame1()
{
    m_frame1 = new QGroupBox(tr("初始化报文"), m_frame4);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(Twips::rect(Layout::Frame1Left, Layout::FramesTop, Layout::Frame1Width, Layout::FramesHeight));

    addHeaders(m_frame1, Layout::Frame1LeftField - Layout::AddressGap, Layout::Frame1LeftField,
               Layout::Frame1LeftDescription);
    addHeaders(m_frame1, Layout::Frame1RightField - Layout::AddressGap, Layout::Frame1RightField,
               Layout::Frame1RightDescription);
    addSeparator(m_frame1);

    for (int i = 0; i < BlockLength; ++i) {
        const bool leftHalf = i < Layout::RowsPerColumn;
        const int top = i == ChecksumIndex ? Layout::ChecksumRowTop : Layout::RowTop(i % Layout::RowsPerColumn);
        const int fieldLeft = leftHalf ? Layout::Frame1LeftField : Layout::Frame1RightField;
        const int descriptionLeft = leftHalf ? Layout::Frame1LeftDescription : Layout::Frame1RightDescription;
        const int descriptionWidth
            = leftHalf ? Layout::Frame1LeftDescriptionWidth : Layout::Frame1RightDescriptionWidth;

        addAddressLabel(m_frame1, i, fieldLeft, top);
        m_text1 << addByteField(m_frame1, Controls::elementName("Text1", i), fieldLeft, top);
        QLabel* description = addLabel(
            m_frame1, Controls::elementName("Label1", i), QString(), descriptionLeft, top, descriptionWidth);
        FittedText::setCaption(description, FieldDescription(i), FieldDescriptionWhole(i));
        Controls::setTextColour(description, i == ChecksumIndex ? ChecksumRed : DescriptionBlue);
    }
    // Set last: a style sheet set first hands the children created after it the
    // application font instead of the window's Song face.
    m_frame1->setStyleSheet(QStringLiteral("QGroupBox#Frame1::title { color: blue; }"));
}

void frmInit::buildFrame2()
{
    m_frame2 = new QGroupBox(tr("接收报文"), m_frame4);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(Twips::rect(Layout::Frame2Left, Layout::FramesTop, Layout::Frame2Width, Layout::FramesHeight));

    addHeaders(m_frame2, Layout::Frame2LeftField - Layout::AddressGap, Layout::Frame2LeftField, -1);
    addHeaders(m_frame2, Layout::Frame2RightField - Layout::AddressGap, Layout::Frame2RightField, -1);
    addSeparator(m_frame2);

    for (int i = 0; i < BlockLength; ++i) {
        const int top = i == ChecksumIndex ? Layout::ChecksumRowTop : Layout::RowTop(i % Layout::RowsPerColumn);
        const int fieldLeft = i < Layout::RowsPerColumn ? Layout::Frame2LeftField : Layout::Frame2RightField;
        addAddressLabel(m_frame2, i, fieldLeft, top);
        m_txtReceive << addByteField(m_frame2, Controls::elementName("txtReceive", i), fieldLeft, top);
    }
    QLabel* checksum = addLabel(m_frame2, QStringLiteral("LabelReceiveChecksum"), QString(),
        Layout::Frame2LeftField, Layout::ChecksumRowTop, Layout::Frame2ChecksumLabelWidth);
    FittedText::setCaption(checksum, tr("校验和:"), tr("校验和:", "tooltip"));
    Controls::setTextColour(checksum, ChecksumRed);

    auto addDot = [this](const char* name, Pictures::Lamp colour) {
        auto* dot = new QLabel(m_frame2);
        dot->setObjectName(QLatin1String(name));
        dot->setPixmap(Pictures::lamp(colour));
        dot->setGeometry(QRect(Twips::point(Layout::DotLeft, Layout::DotTop), QSize(16, 16)));
        return dot;
    };
    m_imgOk = addDot("imgOk", Pictures::Lamp::Green);
    m_imgErr = addDot("imgErr", Pictures::Lamp::Red);
    m_frame2->setStyleSheet(QStringLiteral("QGroupBox#Frame2::title { color: magenta; }"));  // last, as for Frame1

    // Hex dumps pasted over the message's fields, each row copied as one line.
    new ByteFieldRow(m_text1, this);
    new ByteFieldRow(m_txtReceive, this);
}

void frmInit::buildButtons()
{
    auto addButton = [this](const char* name, const QString& caption, int left, int width,
                            void (frmInit::*handler)()) {
        auto* button = new QPushButton(caption, m_frame4);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(Twips::rect(left, Layout::ButtonTop, width, Layout::ButtonHeight));
        // Enter in a byte field must not set off a send or close the window.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_okButton
        = addButton("Okbutton", tr("数据确认"), Layout::OkLeft, Layout::OkWidth, &frmInit::Okbutton_Click);
    m_sendButton
        = addButton("SendButton", QString(), Layout::SendLeft, Layout::SendWidth, &frmInit::SendButton_Click);
    m_clearButton = addButton(
        "ClearButton", tr("清除"), Layout::ClearLeft, Layout::ClearWidth, &frmInit::ClearButton_Click);
    m_exButton = addButton("exButton", QString(), Layout::ExLeft, Layout::ExWidth, &frmInit::exButton_Click);
    FittedText::setCaption(m_sendButton, tr("发送报文"), tr("发送报文", "tooltip"));
    FittedText::setCaption(m_exButton, tr("数据交换"), tr("数据交换", "tooltip"));
    m_exitButton = addButton(
        "ExitButton", tr("退出"), Layout::ExitLeft, Layout::ExitWidth, &frmInit::ExitButton_Click);
}

void frmInit::buildAssistantEntry()
{
    m_assistantButton = new QPushButton(tr("配置助手..."), m_frame4);
    m_assistantButton->setObjectName(QStringLiteral("AssistantButton"));
    m_assistantButton->setGeometry(
        Twips::rect(Layout::AssistantLeft, Layout::ButtonTop, Layout::AssistantWidth, Layout::ButtonHeight));
    m_assistantButton->setAutoDefault(false);
    m_assistantButton->setToolTip(tr("由模块或 GSD 文件生成站号、ID号和 I/O 配置 (Ctrl+G)"));
    connect(m_assistantButton, &QPushButton::clicked, this, &frmInit::AssistantButton_Click);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(shortcut, &QShortcut::activated, this, &frmInit::AssistantButton_Click);
}

QLabel* frmInit::addLabel(QWidget* frame, const QString& name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, frame);
    label->setObjectName(name);
    label->setGeometry(Twips::rect(left, top + Layout::LabelDrop, width, Layout::LabelHeight));
    return label;
}

QLabel* frmInit::addAddressLabel(QWidget* frame, int index, int textFieldLeft, int top)
{
    QLabel* label = addLabel(frame, Controls::elementName("LabelAddr", m_addressLabels++), QString::number(index),
                             textFieldLeft - Layout::AddressGap, top, Layout::AddressWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* frmInit::addByteField(QWidget* frame, const QString& name, int left, int top)
{
    auto* field = new QLineEdit(frame);
    field->setObjectName(name);
    field->setGeometry(Twips::rect(left, top, Layout::FieldWidth, Layout::FieldHeight));
    return field;
}

void frmInit::addHeaders(QWidget* frame, int addressLeft, int dataLeft, int descriptionLeft)
{
    QLabel* address = addLabel(frame, Controls::elementName("LabelAddr", m_addressLabels++), QString(),
        addressLeft, Layout::HeaderTop, Layout::AddressGap);
    FittedText::setCaption(address, tr("地址"), tr("地址", "tooltip"));
    addLabel(frame, QString(), tr("数据"), dataLeft, Layout::HeaderTop, Layout::FieldWidth);
    if (descriptionLeft >= 0)
        addLabel(frame, QString(), tr("说明"), descriptionLeft, Layout::HeaderTop, Layout::FieldWidth);
}

void frmInit::addSeparator(QWidget* frame)
{
    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const int margin = 120;
    line->setGeometry(Twips::toPixels(margin), Twips::toPixels(Layout::SeparatorTop),
                      frame->width() - 2 * Twips::toPixels(margin), 2);
}

void frmInit::Form_Load()
{
    move(Twips::point(Layout::WindowLeft, Layout::WindowTop));
    resize(Twips::size(Layout::ClientWidth, Layout::ClientHeight));

    const QStringList& defaults = DefaultInitTexts();
    for (int i = 0; i < ChecksumIndex; ++i)
        m_text1[i]->setText(defaults.value(i));

    m_status.setPanelText(StatusPanel::Comm1, Texts::SendCountLabel());
    showIndicator(Indicator::Err);
    // InitMessage keeps what was last confirmed: after a reopening the fields
    // show the defaults while a send still writes the confirmed bytes.
}

void frmInit::Form_Unload()
{
    m_status.setPanelText(StatusPanel::Comm, QString());
}

void frmInit::done(int result)
{
    m_send.abandon();
    Form_Unload();
    QDialog::done(result);
}

void frmInit::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateScrollRange();
}

void frmInit::updateScrollRange()
{
    // The layout never changes with the window's size; only what overflows can be scrolled to.
    const int overflow = std::max(0, m_frame4->height() - height());
    m_vScroll1->setRange(0, overflow);
    m_vScroll1->setPageStep(std::max(1, height()));
    m_vScroll1->setSingleStep(Twips::toPixels(360));
}

std::int16_t frmInit::InitSendCount()
{
    return ToolState::current().initSendCount;
}

void frmInit::VScroll1_Change(int value)
{
    m_frame4->move(0, -value);
}

QStringList frmInit::messageFieldTexts() const
{
    QStringList texts;
    for (int i = 0; i < ChecksumIndex; ++i)
        texts << m_text1[i]->text();
    return texts;
}

void frmInit::fillMessageFields(const QStringList& texts)
{
    for (int i = 0; i < ChecksumIndex && i < texts.size(); ++i)
        m_text1[i]->setText(texts[i]);
    m_text1[ChecksumIndex]->clear();
}

void frmInit::fillMessageBytes(const QByteArray& message)
{
    QStringList texts;
    for (int i = 0; i < ChecksumIndex && i < message.size(); ++i)
        texts << FormatHexByte(std::uint8_t(message[i]));
    fillMessageFields(texts);
    if (message.size() > ChecksumIndex && m_text1[ChecksumIndex]->isEnabled())
        m_text1[ChecksumIndex]->setText(FormatHexByte(std::uint8_t(message[ChecksumIndex])));
}

void frmInit::Okbutton_Click()
{
    // The checksum field is never read: whatever was typed there is overwritten.
    const QStringList texts = messageFieldTexts();
    const ConfirmOutcome outcome = ConfirmInitMessage(texts);
    if (!outcome.ok()) {
        refuseConfirm(outcome);
        return;
    }
    m_text1[ChecksumIndex]->setText(FormatHexByte(outcome.checksum));
    m_text1[ChecksumIndex]->setEnabled(false);

    // A confirm that goes through says nothing, so a refusal notice of ours
    // still standing would now be wrong.
    if (!m_refusalNotice.isEmpty() && m_status.panelText(StatusPanel::Comm) == m_refusalNotice)
        m_status.setPanelText(StatusPanel::Comm, QString());
    m_refusalNotice.clear();
    emit messageConfirmed(texts);
}

void frmInit::refuseConfirm(const ConfirmOutcome& outcome)
{
    int fieldIndex = outcome.fieldIndex;
    if (outcome.error == ConfirmOutcome::Error::ZeroLength)
        fieldIndex = ParseHexByte(m_text1[PubType::SD_in_len]->text()) == std::uint8_t(0) ? PubType::SD_in_len
                                                                                          : PubType::SD_out_len;
    if (fieldIndex >= 0 && fieldIndex < m_text1.size()) {
        QLineEdit* field = m_text1[fieldIndex];
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
    m_refusalNotice = ConfirmNotice(outcome);
    m_status.setPanelText(StatusPanel::Comm, m_refusalNotice);
}

void frmInit::SendButton_Click()
{
    m_sendButton->setEnabled(false);
    // 清除 during a wait enables this button again: the new send takes the
    // place of the wait (what came for it counts towards the new reply).
    m_send.abandon();
    // What was last confirmed goes out, not what the fields show now.
    m_send.sendInit(PubType::InitMessage);
}

void frmInit::onSent()
{
    m_status.setPanelText(StatusPanel::Comm, Texts::InitSentNotice());
    std::int16_t& sends = ToolState::current().initSendCount;
    sends = NextSendCount(sends);
    m_status.setPanelText(StatusPanel::Comm, SendCountText(sends));
}

void frmInit::onReplyEnded(const BridgeSteps::InitResult& result)
{
    switch (result.transaction.outcome) {
    case ReplyTransaction::Outcome::Abandoned:
        return;  // the window is closing: leave it as it is
    case ReplyTransaction::Outcome::WriteRefused:
        // The window opens only with the port open, so the port went away while it was up.
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::AppTitle(), result.transaction.error,
            MessageBoxes::Buttons::Ok });
        return;
    case ReplyTransaction::Outcome::TimedOut:
        endWithoutReply(Texts::ReplyTimedOutNotice());
        return;
    case ReplyTransaction::Outcome::PortLost:
        // Named as the main window's box names it, not as a missing reply.
        endWithoutReply(Texts::PortNotice(result.transaction.error));
        return;
    case ReplyTransaction::Outcome::Ready:
        takeReply(result.reply);
        judgeReply(result.verdict);
        return;
    }
}

void frmInit::takeReply(const PubType::InitBlock& block)
{
    PubType::InitReply = block;
    for (int i = 0; i < BlockLength; ++i)
        m_txtReceive[i]->setText(FormatHexByte(PubType::InitReply[static_cast<std::size_t>(i)]));
}

void frmInit::judgeReply(InitReplyVerdict verdict)
{
    switch (verdict) {
    case InitReplyVerdict::ReplyChecksumError: {
        const QPointer<frmInit> self(this);
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, Texts::InitChecksumErrorTitle(),
            Texts::InitChecksumErrorText(), MessageBoxes::Buttons::Ok });
        if (self)
            m_exButton->setEnabled(true);
        // The indicator and the count in panel "comm" stay as they are.
        return;
    }
    case InitReplyVerdict::ReplyAccepted:
        showIndicator(Indicator::Ok);
        m_exButton->setEnabled(true);
        m_sendButton->setEnabled(false);
        emit dataExchangeAllowed();
        break;
    case InitReplyVerdict::ReplyRejected:
        showIndicator(Indicator::Err);
        break;
    }
    m_status.setPanelText(StatusPanel::Comm, Texts::ReceivingNotice());
}

void frmInit::endWithoutReply(const QString& notice)
{
    // The transaction dropped whatever part of a reply came, so the next send
    // starts on a clean stream; InitReply and the reply fields keep the last full reply.
    showIndicator(Indicator::Err);
    m_status.setPanelText(StatusPanel::Comm, notice);
}

void frmInit::ClearButton_Click()
{
    for (QLineEdit* field : std::as_const(m_txtReceive))
        field->clear();
    // A closed port has nothing waiting to discard.
    if (m_comm.PortOpen())
        m_comm.ClearInBuffer();
    m_sendButton->setEnabled(true);
    m_status.setPanelText(StatusPanel::Comm, SendCountText(InitSendCount()));
}

void frmInit::exButton_Click()
{
    done(HandOverToExchange);
}

void frmInit::ExitButton_Click()
{
    done(QDialog::Rejected);
}

void frmInit::AssistantButton_Click()
{
    const AssistantSettings start = ConfigAssistant::FromFields(messageFieldTexts(), DlgAssistant::remembered());
    DlgAssistant dialog(start, this);
    const QPointer<frmInit> self(this);
    const int result = dialog.exec();
    if (self && result == QDialog::Accepted)
        applyAssistantSettings(dialog.settings());
}

bool frmInit::applyAssistantSettings(const AssistantSettings& settings)
{
    const QList<QPair<int, QString>> texts = ConfigAssistant::FieldTexts(settings);
    for (const auto& [index, text] : texts) {
        m_text1[index]->setText(text);
        m_text1[index]->setModified(true);
    }
    if (m_unconfirmed->isShown())
        m_status.setPanelText(StatusPanel::Comm,
            InitMessageConfirmed() ? Texts::AssistantUnconfirmedNotice()
                                   : Texts::AssistantUnconfirmedNoticeNever());
    return !texts.isEmpty();
}

void frmInit::showIndicator(Indicator indicator)
{
    (indicator == Indicator::Ok ? m_imgOk : m_imgErr)->raise();
}

bool frmInit::indicatorShowsOk() const
{
    // Siblings are stacked in child order: the later one is in front.
    const QObjectList& siblings = m_frame2->children();
    return siblings.indexOf(m_imgOk) > siblings.indexOf(m_imgErr);
}

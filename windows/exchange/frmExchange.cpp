#include "frmExchange.h"

#include "ByteFieldRow.h"
#include "Controls.h"
#include "FittedText.h"
#include "Fonts.h"
#include "Texts.h"

#include "ConfirmOutcome.h"
#include "ExchangeFrames.h"
#include "GridField.h"
#include "GridFrame.h"
#include "HexByte.h"
#include "KeyedStatusBar.h"
#include "MSComm.h"
#include "MessageBoxes.h"
#include "PubType.h"
#include "Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The layout, in twips.
constexpr int ClientWidth = 11790;
constexpr int ClientHeight = 10155;
constexpr int FrameWidth = 11535;

constexpr int FirstRowY = 720;
constexpr int RowPitch = 360;
constexpr int RowsPerColumn = 24;
constexpr int Columns = 5;
constexpr int GridPositions = RowsPerColumn * Columns;

constexpr int FieldWidth = 615;
constexpr int FieldHeight = 285;
constexpr int FirstLabelWidth = 255;  // the labels "0" laid out with the window
constexpr int LabelWidth = 375;       // the labels created at opening
constexpr int LabelHeight = 255;

enum Grid { SendGrid = 0, ReceiveGrid = 1 };

struct ColumnX
{
    int label;
    int field;
};

// The columns are not evenly spaced.
constexpr std::array<std::array<ColumnX, Columns>, 2> ColumnXs{{
    {{{120, 600}, {1215, 1695}, {2310, 2670}, {3410, 3670}, {4410, 4770}}},
    {{{5880, 6360}, {7100, 7500}, {8300, 8660}, {9300, 9660}, {10300, 10660}}},
}};

// Past the five columns the elements go on down column 0, each a row below the
// one before.
ColumnX columnXFor(Grid grid, int index)
{
    return ColumnXs[grid][index < GridPositions ? index / RowsPerColumn : 0];
}

int rowYFor(int index)
{
    if (index < GridPositions)
        return FirstRowY + RowPitch * (index % RowsPerColumn);
    return FirstRowY + RowPitch * (RowsPerColumn - 1) + RowPitch * (index - GridPositions + 1);
}

// Scrolling range: far enough to bring the button row to the top.
constexpr int ScrollMaximum = 9645;
constexpr int ScrollSingleStep = RowPitch;
constexpr int ScrollPageStep = 10 * RowPitch;

// A run refreshes the grids right after a frame has gone out, so that the
// repaint overlaps the line time instead of falling on the arrival of a reply.
// Should no frame follow, what is held back is shown after this long.
constexpr int LatestRefreshMs = DisplayPacing::LatestMs;


// Replies are shown many times a second: the 256 texts are made once.
const QString& hexText(std::uint8_t value)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> all;
        for (int i = 0; i < 256; ++i)
            all[static_cast<std::size_t>(i)] = FormatHexByte(static_cast<std::uint8_t>(i));
        return all;
    }();
    return texts[value];
}

// Gives the fields the bytes' texts, or holds them (see frmExchange::Refresh).
void showBytes(const std::vector<GridField*>& fields, const std::vector<std::uint8_t>& bytes, bool hold)
{
    const std::size_t count = std::min(bytes.size(), fields.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (hold)
            fields[i]->holdText(hexText(bytes[i]));
        else
            fields[i]->showText(hexText(bytes[i]));
    }
}

void releaseTexts(const std::vector<GridField*>& fields)
{
    for (GridField* field : fields)
        field->releaseText();
}

} // namespace

frmExchange::frmExchange(MSComm& comm, KeyedStatusBar& status, QWidget* parent)
    : QDialog(parent)
    , m_comm(comm)
    , m_status(status)
    , m_session(comm)
{
    setObjectName(QStringLiteral("frmExchange"));
    setWindowTitle(tr("交换数据"));
    setFixedSize(Twips::size(ClientWidth, ClientHeight));

    buildControls();

    connect(&m_session, &ExchangeSession::sendButtonsEnabledChanged, this, &frmExchange::setSendButtonsEnabled);
    connect(&m_session, &ExchangeSession::sendFrameAdvanced, this, [this] {
        holdForDisplay(SendFramePart);
        // The frame is already on its way, so a refresh no longer delays it.
        if (!m_lastFrameRefresh.isValid() || m_lastFrameRefresh.elapsed() >= DisplayInterval)
            showPending(Refresh::Running);
    });
    connect(&m_session, &ExchangeSession::exchangeCounted, this, &frmExchange::showCount);
    connect(&m_session, &ExchangeSession::replyStored, this, [this](ExchangeSession::Origin origin) {
        // During a run the next frame goes out first and shows this reply after it.
        holdForDisplay(ReplyPart);
        if (origin == ExchangeSession::Origin::OnItsOwn)
            showPendingNow();
    });
    // Whatever a run held back is shown once nothing follows it.
    connect(&m_session, &ExchangeSession::replyTimedOut, this, &frmExchange::showPendingNow);
    connect(&m_session, &ExchangeSession::runEnded, this, &frmExchange::showPendingNow);
    connect(&m_session, &ExchangeSession::notice, this, &frmExchange::showNotice);
    auto* monitorKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(monitorKey, &QShortcut::activated, this, &frmExchange::monitorRequested);

    m_displayTimer.setSingleShot(true);
    m_displayTimer.setInterval(LatestRefreshMs);
    connect(&m_displayTimer, &QTimer::timeout, this, &frmExchange::showPendingNow);

    Form_Load();
}

frmExchange::~frmExchange() = default;

void frmExchange::buildControls()
{
    // The grids' fields are painted by the frame while nobody works in them.
    m_frame1 = new GridFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(Twips::rect(0, 0, FrameWidth, ClientHeight));
    m_frame1->setFrameShape(QFrame::NoFrame);
    m_frame1->setAutoFillBackground(true);
    QPalette framePalette = m_frame1->palette();
    framePalette.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
    m_frame1->setPalette(framePalette);

    m_vScroll1 = new QScrollBar(Qt::Vertical, this);
    m_vScroll1->setObjectName(QStringLiteral("VScroll1"));
    m_vScroll1->setGeometry(Twips::rect(11520, 90, 270, 10050));
    m_vScroll1->setRange(0, ScrollMaximum);
    m_vScroll1->setSingleStep(ScrollSingleStep);
    m_vScroll1->setPageStep(ScrollPageStep);
    connect(m_vScroll1, &QScrollBar::valueChanged, this, &frmExchange::VScroll1_Change);

    auto heading = [this](const char* name, const QRect& geometry, const QColor& colour) {
        auto* label = new QLabel(m_frame1);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(geometry);
        label->setFont(SongFont(12));
        // Text from the top, so both headings share a line although their heights differ.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Controls::setTextColour(label, colour);
        return label;
    };
    FittedText::setCaption(heading("Label1", Twips::rect(240, 240, 3615, 375), Qt::blue),
        tr("发送数据（PROFIBUS主站接收）："), tr("发送数据（PROFIBUS主站接收）：", "tooltip"));
    FittedText::setCaption(heading("Label2", Twips::rect(5880, 240, 3615, 255), Qt::magenta),
        tr("接收数据（PROFIBUS主站输出）："), tr("接收数据（PROFIBUS主站输出）：", "tooltip"));

    auto* lbladdr0 = new QLabel(QStringLiteral("0"), m_frame1);
    lbladdr0->setObjectName(Controls::elementName("lbladdr", 0));
    lbladdr0->setGeometry(Twips::rect(120, 720, FirstLabelWidth, LabelHeight));
    lbladdr0->setFont(SongFont(9.75));
    m_lbladdr.push_back(lbladdr0);

    auto* txtchSend0 = new GridField(m_frame1);
    txtchSend0->setObjectName(Controls::elementName("txtchSend", 0));
    txtchSend0->setGeometry(Twips::rect(600, 720, FieldWidth, FieldHeight));
    m_txtchSend.push_back(txtchSend0);

    auto* lblRaddr0 = new QLabel(QStringLiteral("0"), m_frame1);
    lblRaddr0->setObjectName(Controls::elementName("lblRaddr", 0));
    lblRaddr0->setGeometry(Twips::rect(5880, 720, FirstLabelWidth, LabelHeight));
    m_lblRaddr.push_back(lblRaddr0);

    auto* txtChReceive0 = new GridField(m_frame1);
    txtChReceive0->setObjectName(Controls::elementName("txtChReceive", 0));
    txtChReceive0->setGeometry(Twips::rect(6360, 720, FieldWidth, FieldHeight));
    m_txtChReceive.push_back(txtChReceive0);

    auto button = [this](const char* name, const QString& text, const QRect& geometry, void (frmExchange::*slot)()) {
        auto* pushButton = new QPushButton(text, m_frame1);
        pushButton->setObjectName(QLatin1String(name));
        pushButton->setGeometry(geometry);
        pushButton->setFont(SongFont(9.75));
        // Enter in a byte field must not press a button behind the user's back.
        pushButton->setAutoDefault(false);
        connect(pushButton, &QPushButton::clicked, this, slot);
        return pushButton;
    };
    m_okbutton
        = button("Okbutton", QString(), Twips::rect(2040, 9645, 1335, 345), &frmExchange::Okbutton_Click);
    m_singleButton = button(
        "SingleButton", tr("单次发送"), Twips::rect(3600, 9645, 1100, 345), &frmExchange::SingleButton_Click);
    m_continueButton = button(
        "ContinueButton", QString(), Twips::rect(4920, 9645, 1100, 345), &frmExchange::ContinueButton_Click);
    FittedText::setCaption(m_okbutton, tr("发送数据确认"), tr("发送数据确认", "tooltip"));
    FittedText::setCaption(m_continueButton, tr("连续发送"), tr("连续发送", "tooltip"));
    m_stopButton = button(
        "StopButton", tr("停止"), Twips::rect(6360, 9645, 1100, 345), &frmExchange::StopButton_Click);
    m_exitButton = button(
        "ExitButton", tr("退出"), Twips::rect(7650, 9645, 1100, 345), &frmExchange::ExitButton_Click);
}

void frmExchange::Form_Load()
{
    move(0, 0);

    m_sendLength = PubType::SendFrameLength();
    m_replyLength = PubType::ReplyFrameLength();
    buildGrid(m_sendLength, m_lbladdr, m_txtchSend, SendGrid);
    buildGrid(m_replyLength, m_lblRaddr, m_txtChReceive, ReceiveGrid);
    m_frame1->uncoverFields();
    // Hex dumps pasted over the send fields, each grid copied as one line.
    new ByteFieldRow(QList<QLineEdit*>(m_txtchSend.begin(), m_txtchSend.end()), this);
    new ByteFieldRow(QList<QLineEdit*>(m_txtChReceive.begin(), m_txtChReceive.end()), this);

    fillSendFields(DefaultSendTexts(m_sendLength));

    m_continueButton->setEnabled(false);
    m_singleButton->setEnabled(false);
}

void frmExchange::buildGrid(int length, std::vector<QLabel*>& labels, std::vector<GridField*>& fields, int grid)
{
    const QLabel* firstLabel = labels.front();
    const GridField* firstField = fields.front();
    const char* labelArray = grid == SendGrid ? "lbladdr" : "lblRaddr";
    const char* fieldArray = grid == SendGrid ? "txtchSend" : "txtChReceive";

    labels.reserve(static_cast<std::size_t>(std::max(length, 1)));
    fields.reserve(static_cast<std::size_t>(std::max(length, 1)));
    for (int i = 1; i <= length - 1; ++i) {
        const ColumnX x = columnXFor(static_cast<Grid>(grid), i);
        const int y = rowYFor(i);

        auto* label = new QLabel(QString::number(i), m_frame1);
        label->setObjectName(Controls::elementName(labelArray, i));
        label->setFont(firstLabel->font());
        label->setPalette(firstLabel->palette());
        label->setEnabled(firstLabel->isEnabled());
        label->setGeometry(Twips::rect(x.label, y, LabelWidth, LabelHeight));
        label->show();
        labels.push_back(label);

        auto* field = new GridField(m_frame1);
        field->setObjectName(Controls::elementName(fieldArray, i));
        field->setFont(firstField->font());
        field->setPalette(firstField->palette());
        field->setEnabled(firstField->isEnabled());
        field->setGeometry(Twips::rect(x.field, y, FieldWidth, FieldHeight));
        field->show();
        if (i == length - 1)
            field->setEnabled(false);
        fields.push_back(field);
    }
}

void frmExchange::fillSendFields(const QStringList& texts)
{
    // The checksum field is left alone: it shows a checksum only once one is computed.
    const GridFrame::Batch batch(*m_frame1);
    const int dataFields = std::min<int>(m_sendLength - 1, static_cast<int>(texts.size()));
    for (int i = 0; i < dataFields; ++i)
        m_txtchSend[static_cast<std::size_t>(i)]->setText(texts[i]);
}

void frmExchange::done(int result)
{
    // Ends a wait under way at once; the window itself stays alive until
    // exec() returns, so the waiting handler unwinds safely.
    m_session.leave();
    dropPending();
    QDialog::done(result);
}

void frmExchange::Okbutton_Click()
{
    // The fields' own texts are read below: they take what they show first.
    releaseSendTexts();
    QStringList texts;
    const int dataFields = std::min(m_sendLength - 1, static_cast<int>(m_txtchSend.size()));
    texts.reserve(std::max(dataFields, 0));
    for (int i = 0; i < dataFields; ++i)
        texts << m_txtchSend[static_cast<std::size_t>(i)]->text();

    const ConfirmOutcome outcome = m_session.confirm(texts);
    if (outcome.ok()) {
        // During a run the confirm takes in the line's last steps first, and
        // one of them, made from the frame before, may have been shown then:
        // the fields show the frame just built instead.
        if (m_sendTextsHeld) {
            m_displayPending &= ~SendFramePart;
            showSendFrame(Refresh::Settled);
        }
        checksumField()->setText(hexText(outcome.checksum));
        emit sendFieldsConfirmed(texts);
        // The refusal has been dealt with; any other notice stays.
        if (!m_confirmNotice.isEmpty() && m_status.panelText(StatusPanel::Comm) == m_confirmNotice)
            ClearCommStatus();
        m_confirmNotice.clear();
        return;
    }

    m_confirmNotice = ConfirmNotice(outcome);
    showNotice(m_confirmNotice);
    if (outcome.error == ConfirmOutcome::Error::FieldOutOfRange && outcome.fieldIndex >= 0
        && outcome.fieldIndex < static_cast<int>(m_txtchSend.size())) {
        GridField* field = m_txtchSend[static_cast<std::size_t>(outcome.fieldIndex)];
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
}

void frmExchange::SingleButton_Click()
{
    releaseSendTexts();
    if (m_session.single(checksumField()->text().isEmpty()) == ExchangeSession::StartResult::ChecksumMissing)
        showChecksumGuard();
}

void frmExchange::ContinueButton_Click()
{
    releaseSendTexts();
    if (m_session.startContinuous(checksumField()->text().isEmpty())
        == ExchangeSession::StartResult::ChecksumMissing)
        showChecksumGuard();
}

void frmExchange::StopButton_Click()
{
    m_session.stop();
    showPendingNow();
    ClearCommStatus();
}

void frmExchange::ExitButton_Click()
{
    m_session.exit();
    dropPending();  // the window goes
    ClearCommStatus();
    accept();
}

void frmExchange::VScroll1_Change(int value)
{
    m_frame1->move(0, -Twips::toPixels(value));
}

void frmExchange::ClearCommStatus()
{
    m_status.setPanelText(StatusPanel::Comm, QString());
}

GridField* frmExchange::checksumField() const
{
    // With a length of 0 the lone element 0 stands in for it.
    const int index = std::clamp(m_sendLength - 1, 0, static_cast<int>(m_txtchSend.size()) - 1);
    return m_txtchSend[static_cast<std::size_t>(index)];
}

void frmExchange::showChecksumGuard()
{
    // Either answer ends the handler: nothing is sent.
    MessageBoxes::show({ this, MessageBoxes::Icon::None, Texts::ChecksumGuardTitle(),
        Texts::ChecksumGuardText(), MessageBoxes::Buttons::OkCancel });
}

void frmExchange::showSendFrame(Refresh refresh)
{
    m_sendTextsHeld = refresh == Refresh::Running;
    showBytes(m_txtchSend, PubType::ExchangeOutput, m_sendTextsHeld);
}

void frmExchange::showReply(Refresh refresh)
{
    m_replyTextsHeld = refresh == Refresh::Running;
    showBytes(m_txtChReceive, PubType::ExchangeInput, m_replyTextsHeld);
    emit replyShown();
}

void frmExchange::releaseSendTexts()
{
    if (std::exchange(m_sendTextsHeld, false))
        releaseTexts(m_txtchSend);
}

void frmExchange::releaseReplyTexts()
{
    if (std::exchange(m_replyTextsHeld, false))
        releaseTexts(m_txtChReceive);
}

void frmExchange::holdForDisplay(DisplayPart part)
{
    m_displayPending |= part;
    if (!m_displayTimer.isActive())
        m_displayTimer.start();
}

void frmExchange::showPendingNow()
{
    showPending(Refresh::Settled);
}

void frmExchange::showPending(Refresh refresh)
{
    m_displayTimer.stop();
    const int parts = std::exchange(m_displayPending, 0);
    const bool releaseDue = refresh == Refresh::Settled && (m_sendTextsHeld || m_replyTextsHeld);
    if (parts == 0 && !releaseDue)
        return;
    // Only the refreshes as frames go out are spaced. Counting the others
    // could hold every one of them back: with exchanges a little longer than
    // the wait for a frame, each refresh would then come from that wait, just
    // before the next reply.
    if (parts != 0 && refresh == Refresh::Running)
        m_lastFrameRefresh.start();
    // Both grids in one repaint.
    const GridFrame::Batch batch(*m_frame1);
    if (parts & SendFramePart)
        showSendFrame(refresh);
    else if (releaseDue)
        releaseSendTexts();
    if (parts & ReplyPart)
        showReply(refresh);
    else if (releaseDue)
        releaseReplyTexts();
}

void frmExchange::dropPending()
{
    m_displayTimer.stop();
    m_displayPending = 0;
}

void frmExchange::showCount(std::int32_t count)
{
    m_status.setPanelText(StatusPanel::Comm1, Texts::ExchangeCountLabel() + QString::number(count));
}

void frmExchange::showNotice(const QString& text)
{
    m_status.setPanelText(StatusPanel::Comm, text);
}

void frmExchange::setSendButtonsEnabled(bool enabled)
{
    m_continueButton->setEnabled(enabled);
    m_singleButton->setEnabled(enabled);
}

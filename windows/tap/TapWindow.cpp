/*
 * Sets up and runs a tap on a serial line: passive listening on two receive-only ports, or
 * forwarding between a host port A and a bus-bridge port B. The window also chooses the devices,
 * the baud rate, how frame lengths are found, an inter-frame gap and an optional rotating log
 * file. chosenSettings() turns the widgets into a TapSettings through deviceOf(), refusing the
 * same device on both sides or the port the MSComm has open, and cmdStart_Click() hands the result
 * to the owned TapSource. While the source runs, every setting is locked and a 500 ms timer
 * redraws the status line from the decoder's figures; port loss, port return, log failures and
 * stop failures go to the notice line. The Attach callback is called at most once, on the first
 * start with valid settings and before the source starts.
 */
#include "TapWindow.h"

#include "FileDialogs.h"
#include "Fonts.h"
#include "LineSettings.h"
#include "MSComm.h"
#include "MessageBoxes.h"
#include "PortMap.h"
#include "Profile.h"
#include "TapSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The rate selected when the window opens; choosing a profile may move the selection to the
// profile's rate.
constexpr int DefaultBaud = 115200;

// Item data of the lengths box. LengthsFromLine adds nothing to the settings, so the decoder finds
// lengths itself.
enum LengthsChoice { LengthsFromLine, LengthsFromProfile, LengthsTyped };

QString title()
{
    return TapWindow::tr("线路监听");
}

QString pseudoTerminalChoice()
{
    return TapWindow::tr("创建虚拟串口");
}

// The caption of a numbered port item; deviceOf() finds the chosen item by this exact text, so
// caption and lookup must stay the same.
QString portChoice(int port)
{
    return TapWindow::tr("端口 %1").arg(port);
}

// A caption beside its field keeps room for all of itself: with some fonts a
// label's size hint comes out a pixel or two short of the text as drawn, and
// the grid gives it no more than that.
void keepWhole(QLabel* label)
{
    // Mnemonic markers are dropped the way Qt draws them: "&&" is parked as \x01 so that removing
    // single '&' spares it, then restored as one '&'; "波特率(&B):" is measured as "波特率(B):".
    QString shown = label->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(u'\x01', u'&');
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(shown));
}

QString milliseconds(qint64 us)
{
    // A negative value means there is nothing to show and becomes a dash; otherwise microseconds
    // become milliseconds with one decimal, e.g. 1234 gives "1.2".
    return us < 0 ? QStringLiteral("—") : QString::number(double(us) / 1000.0, 'f', 1);
}

} // namespace

TapWindow::TapWindow(const MSComm& comm, Attach attach, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_comm(comm)
    , m_attach(std::move(attach))
    , m_source(std::make_unique<TapSource>())
{
    setObjectName(QStringLiteral("TapWindow"));
    setWindowTitle(title());
    setFont(SongFont(9));
    buildLayout();

    // Loss and return of a port reach the notice line as the source words them; a log failure gets
    // a note added that the tap goes on without the file.
    connect(m_source.get(), &TapSource::portLost, this, &TapWindow::tell);
    connect(m_source.get(), &TapSource::portBack, this, &TapWindow::tell);
    connect(m_source.get(), &WireSource::logFailed, this,
        [this](const QString& text) { tell(tr("%1（监听继续，不再记录到文件）").arg(text)); });
    // Half-second status refresh, started and stopped by showRunning() together with the source.
    m_refresh.setInterval(500);
    connect(&m_refresh, &QTimer::timeout, this, &TapWindow::refreshStatus);

    // Brings port captions, port lists and enabled fields into line with the defaults from
    // buildLayout(). showRunning() then sets the buttons and a first status text for the source,
    // which is not yet running.
    modeChanged();
    lengthsChoiceChanged();
    showRunning();
}

TapWindow::~TapWindow() = default;

void TapWindow::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    // Every setting sits in this part, so showRunning() can lock all of them with one call while
    // the source runs; the buttons and status lines stay outside it.
    m_settingsPart = new QWidget;
    auto* settings = new QVBoxLayout(m_settingsPart);
    settings->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_settingsPart);

    auto* modeBox = new QGroupBox(tr("方式"));
    auto* mode = new QVBoxLayout(modeBox);
    m_passive = new QRadioButton(tr("被动监听：两个只收端口，各收一个方向，本工具不发送任何字节"));
    m_passive->setObjectName(QStringLiteral("optPassive"));
    m_passThrough = new QRadioButton(tr("转发：主机接端口 A，总线桥接端口 B，本工具居中转发并记录"));
    m_passThrough->setObjectName(QStringLiteral("optPassThrough"));
    m_passive->setChecked(true);
    mode->addWidget(m_passive);
    mode->addWidget(m_passThrough);
    settings->addWidget(modeBox);
    // Only the passive button is connected; both buttons share one group box and are exclusive, so
    // every switch of mode toggles it.
    connect(m_passive, &QRadioButton::toggled, this, &TapWindow::modeChanged);

    auto* lineBox = new QGroupBox(tr("端口"));
    auto* line = new QGridLayout(lineBox);
    m_hostLabel = new QLabel;
    m_bridgeLabel = new QLabel;
    m_hostPort = new QComboBox;
    m_hostPort->setObjectName(QStringLiteral("cmbHostPort"));
    m_bridgePort = new QComboBox;
    m_bridgePort->setObjectName(QStringLiteral("cmbBridgePort"));
    for (QComboBox* box : {m_hostPort, m_bridgePort}) {
        // A port of the port settings dialog, or any device typed in.
        box->setEditable(true);
        // Typed text is never added to the list, so deviceOf() can tell a typed device path from a
        // listed port.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(18);
    }
    // The captions get their text in modeChanged(), since it depends on the mode.
    m_hostLabel->setBuddy(m_hostPort);
    m_bridgeLabel->setBuddy(m_bridgePort);
    m_pseudoTerminal = new QLabel;
    m_pseudoTerminal->setObjectName(QStringLiteral("lblPseudoTerminal"));
    m_pseudoTerminal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_baud = new QComboBox;
    m_baud->setObjectName(QStringLiteral("cmbBaud"));
    for (const qint32 rate : LineSettings::offeredBaudRates())
        m_baud->addItem(QString::number(rate), rate);
    m_baud->setCurrentIndex(m_baud->findData(DefaultBaud));
    auto* baudLabel = new QLabel(tr("波特率(&B):"));
    baudLabel->setBuddy(m_baud);
    keepWhole(baudLabel);
    line->addWidget(m_hostLabel, 0, 0);
    line->addWidget(m_hostPort, 0, 1);
    line->addWidget(m_pseudoTerminal, 0, 2);
    line->addWidget(m_bridgeLabel, 1, 0);
    line->addWidget(m_bridgePort, 1, 1);
    line->addWidget(baudLabel, 2, 0);
    line->addWidget(m_baud, 2, 1);
    line->setColumnStretch(2, 1);
    settings->addWidget(lineBox);

    auto* decodeBox = new QGroupBox(tr("解码"));
    auto* decode = new QGridLayout(decodeBox);
    m_gap = new QDoubleSpinBox;
    m_gap->setObjectName(QStringLiteral("spnGap"));
    m_gap->setRange(0, 1000);
    m_gap->setDecimals(1);
    m_gap->setSingleStep(0.5);
    m_gap->setSuffix(tr(" 字符时间"));
    // 0 stands for the decoder's own default, which also has a floor in time.
    m_gap->setSpecialValueText(tr("默认（3.5 字符时间，至少 1.5 ms）"));
    m_gap->setValue(0);
    auto* gapLabel = new QLabel(tr("报文间隔(&G):"));
    keepWhole(gapLabel);
    gapLabel->setBuddy(m_gap);
    m_lengthsFrom = new QComboBox;
    m_lengthsFrom->setObjectName(QStringLiteral("cmbLengthsFrom"));
    m_lengthsFrom->addItem(tr("由初始化报文或线路上的块长得出"), LengthsFromLine);
    m_lengthsFrom->addItem(tr("取自配置文件"), LengthsFromProfile);
    m_lengthsFrom->addItem(tr("手动指定"), LengthsTyped);
    auto* lengthsLabel = new QLabel(tr("帧长(&L):"));
    lengthsLabel->setBuddy(m_lengthsFrom);
    keepWhole(lengthsLabel);
    m_profilePath = new QLineEdit;
    m_profilePath->setObjectName(QStringLiteral("txtProfile"));
    m_profileBrowse = new QPushButton(tr("浏览…"));
    m_profileBrowse->setObjectName(QStringLiteral("cmdProfile"));
    m_sendLength = new QSpinBox;
    m_sendLength->setObjectName(QStringLiteral("spnSendLength"));
    m_replyLength = new QSpinBox;
    m_replyLength->setObjectName(QStringLiteral("spnReplyLength"));
    for (QSpinBox* box : {m_sendLength, m_replyLength}) {
        // Lengths are byte counts from 1 to 255, used only when they are typed by hand.
        box->setRange(1, 255);
        box->setValue(50);
    }
    auto* typed = new QHBoxLayout;
    typed->addWidget(new QLabel(QStringLiteral("SD_in_len")));
    typed->addWidget(m_sendLength);
    typed->addWidget(new QLabel(QStringLiteral("SD_out_len")));
    typed->addWidget(m_replyLength);
    typed->addStretch();
    decode->addWidget(gapLabel, 0, 0);
    decode->addWidget(m_gap, 0, 1, 1, 2);
    decode->addWidget(lengthsLabel, 1, 0);
    decode->addWidget(m_lengthsFrom, 1, 1, 1, 2);
    auto* profileLabel = new QLabel(tr("配置文件:"));
    auto* typedLabel = new QLabel(tr("指定帧长:"));
    keepWhole(profileLabel);
    keepWhole(typedLabel);
    decode->addWidget(profileLabel, 2, 0);
    decode->addWidget(m_profilePath, 2, 1);
    decode->addWidget(m_profileBrowse, 2, 2);
    decode->addWidget(typedLabel, 3, 0);
    decode->addLayout(typed, 3, 1, 1, 2);
    decode->setColumnStretch(1, 1);
    settings->addWidget(decodeBox);
    connect(m_lengthsFrom, &QComboBox::currentIndexChanged, this, &TapWindow::lengthsChoiceChanged);
    connect(m_profileBrowse, &QPushButton::clicked, this, &TapWindow::chooseProfile);

    auto* logBox = new QGroupBox(tr("记录文件"));
    auto* log = new QGridLayout(logBox);
    m_logOn = new QCheckBox(tr("记录到文件(&F):"));
    m_logOn->setObjectName(QStringLiteral("chkLog"));
    m_logPath = new QLineEdit;
    m_logPath->setObjectName(QStringLiteral("txtLogFile"));
    m_logBrowse = new QPushButton(tr("浏览…"));
    m_logBrowse->setObjectName(QStringLiteral("cmdLogFile"));
    m_rotate = new QSpinBox;
    m_rotate->setObjectName(QStringLiteral("spnRotate"));
    // Sizes are in MiB, with 0 shown as no splitting; chosenSettings() turns them into bytes, e.g.
    // 100 becomes 104857600.
    m_rotate->setRange(0, 1024 * 1024);
    m_rotate->setSuffix(QStringLiteral(" MiB"));
    m_rotate->setSpecialValueText(tr("不分卷"));
    m_rotate->setValue(100);
    auto* rotateLabel = new QLabel(tr("每卷大小(&R):"));
    rotateLabel->setBuddy(m_rotate);
    keepWhole(rotateLabel);
    log->addWidget(m_logOn, 0, 0);
    log->addWidget(m_logPath, 0, 1);
    log->addWidget(m_logBrowse, 0, 2);
    log->addWidget(rotateLabel, 1, 0);
    log->addWidget(m_rotate, 1, 1);
    log->setColumnStretch(1, 1);
    settings->addWidget(logBox);
    connect(m_logBrowse, &QPushButton::clicked, this, &TapWindow::chooseLogFile);
    const auto logChosen = [this](bool on) {
        m_logPath->setEnabled(on);
        m_logBrowse->setEnabled(on);
        m_rotate->setEnabled(on);
    };
    connect(m_logOn, &QCheckBox::toggled, this, logChosen);
    // Run once by hand: the box starts unchecked, and toggled only fires on a change.
    logChosen(false);

    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(tr("开始(&S)"));
    m_start->setObjectName(QStringLiteral("cmdStart"));
    m_stop = new QPushButton(tr("停止(&T)"));
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    auto* monitor = new QPushButton(tr("通讯记录(&M)…"));
    monitor->setObjectName(QStringLiteral("cmdMonitor"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(monitor);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, &TapWindow::cmdStart_Click);
    connect(m_stop, &QPushButton::clicked, this, &TapWindow::cmdStop_Click);
    connect(monitor, &QPushButton::clicked, this, &TapWindow::monitorRequested);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_status->setFrameShape(QFrame::StyledPanel);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("lblNotice"));
    m_notice->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addWidget(m_notice);
}

void TapWindow::fillPortChoices(QComboBox* box, PortRole role)
{
    // Taken before clear(): the edit text, and whether that text named an item of the old list.
    const QString typed = box->currentText();
    const bool wasChoice = box->findText(typed) >= 0;
    box->clear();
    // The pseudo-terminal item is offered on the host side only, and only for forwarding; it is
    // always first there, so index 0 picks it.
    if (role == PortRole::HostSide && m_passThrough->isChecked())
        box->addItem(pseudoTerminalChoice(), TapSettings::pseudoTerminalName());
    for (int port = PortMap::FirstPort; port <= PortMap::LastPort; ++port) {
        box->addItem(portChoice(port), port);
        const QString device = m_comm.deviceFor(port);
        box->setItemData(box->count() - 1, device.isEmpty() ? tr("现在没有设备") : device, Qt::ToolTipRole);
    }
    // What the user typed or chose stays, unless it was a choice this mode does not offer.
    int index = box->findText(typed);
    // Free text that names no item survives as edit text. An item caption this list no longer has,
    // such as the pseudo-terminal entry after switching to passive, is dropped instead.
    if (index < 0 && !wasChoice && !typed.isEmpty()) {
        box->setEditText(typed);
        return;
    }
    if (index < 0)
        index = role == PortRole::HostSide ? 0 : std::min(1, box->count() - 1);
    box->setCurrentIndex(index);
    // An editable box keeps its old text through clear() and an unchanged index.
    box->setEditText(box->itemText(index));
}

void TapWindow::modeChanged()
{
    const bool passive = m_passive->isChecked();
    m_hostLabel->setText(passive ? tr("收主机所发(&H):") : tr("端口 A，接主机(&H):"));
    m_bridgeLabel->setText(passive ? tr("收总线桥所发(&D):") : tr("端口 B，接总线桥(&D):"));
    // Measured again after the text changes, because the minimum width follows the text.
    keepWhole(m_hostLabel);
    keepWhole(m_bridgeLabel);
    fillPortChoices(m_hostPort, PortRole::HostSide);
    fillPortChoices(m_bridgePort, PortRole::BridgeSide);
}

void TapWindow::lengthsChoiceChanged()
{
    const int choice = m_lengthsFrom->currentData().toInt();
    m_profilePath->setEnabled(choice == LengthsFromProfile);
    m_profileBrowse->setEnabled(choice == LengthsFromProfile);
    m_sendLength->setEnabled(choice == LengthsTyped);
    m_replyLength->setEnabled(choice == LengthsTyped);
}

void TapWindow::chooseProfile()
{
    const QString path = FileDialogs::ask({ this, FileDialogs::Mode::Open, tr("选择配置文件"),
        m_profilePath->text(), tr("Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)"), {} });
    if (path.isEmpty())
        return;
    m_profilePath->setText(path);
    // The profile's baud rate is the line's, shown so that it can still be changed.
    const ProfileLoadResult loaded = Profile::load(path);
    if (loaded.profile) {
        const int index = m_baud->findData(loaded.profile->baudRate);
        if (index >= 0)
            m_baud->setCurrentIndex(index);
    }
}

void TapWindow::chooseLogFile()
{
    const QString path = FileDialogs::ask({ this, FileDialogs::Mode::Save, tr("记录到文件"),
        m_logPath->text().isEmpty() ? QStringLiteral("tap.csv") : m_logPath->text(),
        tr("CSV 文件 (*.csv);;所有文件 (*)"), QStringLiteral("csv") });
    // Replacing an existing file is confirmed when the file is chosen; if that is declined, the
    // old path stays.
    if (!path.isEmpty() && FileDialogs::confirmReplace(this, title(), path))
        m_logPath->setText(path);
}

// Gives the device for one side, or fills error and returns nullopt. A listed port maps through
// the MSComm to its device as of now, the pseudo-terminal item gives its marker name, and any
// other non-empty text is taken as a typed device path.
std::optional<QString> TapWindow::deviceOf(const QComboBox* box, PortRole role, QString& error) const
{
    const bool hostSide = role == PortRole::HostSide;
    const QString text = box->currentText().trimmed();
    // Matching uses trimmed text, so text typed to equal a port caption counts as that port.
    const int index = box->findText(text);
    if (index >= 0) {
        const QVariant data = box->itemData(index);
        // The pseudo-terminal item carries a string, not a port number, so it is checked before
        // toInt().
        if (data.toString() == TapSettings::pseudoTerminalName())
            return TapSettings::pseudoTerminalName();
        const int port = data.toInt();
        const QString device = m_comm.deviceFor(port);
        // A numbered port with no device behind it right now is refused, naming the port.
        if (device.isEmpty()) {
            error = (hostSide ? tr("主机侧选的%1现在没有对应的设备。")
                              : tr("总线桥侧选的%1现在没有对应的设备。"))
                        .arg(portChoice(port));
            return std::nullopt;
        }
        return device;
    }
    if (text.isEmpty()) {
        error = hostSide ? tr("请为主机侧选一个端口，或输入设备路径。")
                         : tr("请为总线桥侧选一个端口，或输入设备路径。");
        return std::nullopt;
    }
    return text;
}

std::optional<TapSettings> TapWindow::chosenSettings(QString& error) const
{
    // The checks run in order and the first failure wins: both devices, the two sides differing,
    // clashes with the open port, the lengths, then the log file; error holds the message for that
    // failure.
    TapSettings settings;
    settings.mode = m_passive->isChecked() ? TapSettings::Mode::Passive : TapSettings::Mode::PassThrough;
    const std::optional<QString> host = deviceOf(m_hostPort, PortRole::HostSide, error);
    if (!host)
        return std::nullopt;
    const std::optional<QString> bridge = deviceOf(m_bridgePort, PortRole::BridgeSide, error);
    if (!bridge)
        return std::nullopt;
    settings.hostDevice = *host;
    settings.bridgeDevice = *bridge;
    // The engine refuses one device on both sides too; here the message names the choices.
    if (*host != TapSettings::pseudoTerminalName() && TapSettings::sameDevice(*host, *bridge)) {
        error = tr("主机侧和总线桥侧不能是同一个设备（%1）。").arg(*host);
        return std::nullopt;
    }
    // Applies only while the MSComm holds its port open: neither side may be that port's device.
    if (m_comm.PortOpen()) {
        const QString own = m_comm.deviceFor(m_comm.CommPort());
        for (const QString& device : {*host, *bridge}) {
            if (!own.isEmpty() && device != TapSettings::pseudoTerminalName() && TapSettings::sameDevice(device, own)) {
                error = tr("%1是本工具正在使用的端口（%2），请先关闭它或另选一个端口。")
                            .arg(device, portChoice(m_comm.CommPort()));
                return std::nullopt;
            }
        }
    }

    // Read first so that the profile branch can put back the rate shown after useProfile()
    // replaces the line settings.
    settings.line.baudRate = m_baud->currentData().toInt();
    switch (m_lengthsFrom->currentData().toInt()) {
    case LengthsFromProfile: {
        const QString path = m_profilePath->text().trimmed();
        if (path.isEmpty()) {
            error = tr("请选择配置文件，帧长从中取得。");
            return std::nullopt;
        }
        const ProfileLoadResult loaded = Profile::load(path);
        if (!loaded.profile) {
            error = loaded.error;
            return std::nullopt;
        }
        const qint32 baud = settings.line.baudRate;
        settings.useProfile(*loaded.profile);
        settings.line.baudRate = baud;  // the one shown, which the user may have changed
        // useProfile() switches to the profile's lengths only when it can use them; otherwise the
        // choice is refused here and does not fall back to lengths found on the line.
        if (settings.decoding.lengthSource != TapDecoder::LengthSource::Profile) {
            error = tr("配置文件 %1 中的帧长 SD_in_len 或 SD_out_len 为 0，不能用来解码。").arg(path);
            return std::nullopt;
        }
        break;
    }
    case LengthsTyped:
        settings.useLengths(m_sendLength->value(), m_replyLength->value());
        break;
    // Lengths found on the line: the decoding settings stay as TapSettings made them.
    default:
        break;
    }
    // 0 is the special value, which keeps the decoder's own gap.
    if (m_gap->value() > 0)
        settings.useGapCharacters(m_gap->value());

    if (m_logOn->isChecked()) {
        settings.logPath = m_logPath->text().trimmed();
        if (settings.logPath.isEmpty()) {
            error = tr("请输入记录文件的名字，或不勾选“记录到文件”。");
            return std::nullopt;
        }
        // Widened to qint64 before multiplying: the largest size, 1048576 MiB, is 2^40 bytes and
        // would not fit in an int.
        settings.rotateBytes = qint64(m_rotate->value()) * 1024 * 1024;
    }
    return settings;
}

void TapWindow::cmdStart_Click()
{
    // A second click while running does nothing; the button is disabled then anyway.
    if (m_source->isRunning())
        return;
    QString error;
    std::optional<TapSettings> settings = chosenSettings(error);
    // A failed check and a failed start share one path: clearing settings makes a start failure
    // show its error the same way.
    if (settings) {
        // Attached before the start, so that 通讯记录 sees the ports open.
        if (!m_attached && m_attach) {
            m_attach(*m_source);
            m_attached = true;
        }
        if (!m_source->start(*settings, &error))
            settings.reset();
    }
    if (!settings) {
        MessageBoxes::show({ this, MessageBoxes::Icon::Warning, title(), error });
        // Run on failure too, so that the buttons and status match the source again.
        showRunning();
        return;
    }
    // The notice is cleared only on a successful start; a failed start leaves the last notice in
    // place.
    m_notice->clear();
    showRunning();
}

void TapWindow::cmdStop_Click()
{
    if (!m_source->isRunning())
        return;
    // stop() returns a failure text, which is empty when stopping went well.
    const QString failure = m_source->stop();
    if (!failure.isEmpty())
        tell(failure);
    showRunning();
}

void TapWindow::showRunning()
{
    const bool running = m_source->isRunning();
    m_settingsPart->setEnabled(!running);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    // Empty unless the source has made a pseudo terminal; the text then shows its path so that the
    // host can be pointed at it.
    const QString pty = m_source->pseudoTerminalPath();
    m_pseudoTerminal->setText(pty.isEmpty() ? QString() : tr("虚拟串口：%1").arg(pty));
    if (running)
        m_refresh.start();
    else
        m_refresh.stop();
    refreshStatus();
}

void TapWindow::refreshStatus()
{
    // A snapshot of the decoder's figures; the status line shows only what was taken here.
    const TapDecoder::Figures f = m_source->figures();
    using K = TapDecoder::Kind;
    const QString counts
        = tr("主机→总线桥 %1 字节，总线桥→主机 %2 字节；初始化 %3，帧 %4，应答 %5，超时 %6，异常 %7；"
             "响应时间平均 %8 ms，最长静默 %9 ms")
              .arg(f.bytes[std::size_t(TapDecoder::Side::Host)])
              .arg(f.bytes[std::size_t(TapDecoder::Side::Bridge)])
              .arg(f.count(K::Init))
              .arg(f.count(K::Frame))
              .arg(f.count(K::Reply) + f.count(K::InitReply))
              .arg(f.count(K::TimedOut))
              .arg(f.faults())
              .arg(milliseconds(qint64(f.response.meanUs())))
              .arg(milliseconds(f.longestSilenceUs));
    // A stopped source still shows its last counts, so a finished run can be read.
    if (!m_source->isRunning()) {
        m_status->setText(tr("已停止。%1").arg(counts));
        return;
    }
    const QString log = m_source->logFileName();
    m_status->setText(
        log.isEmpty() ? tr("监听中。%1").arg(counts) : tr("监听中，记录到 %1。%2").arg(log, counts));
}

void TapWindow::tell(const QString& text)
{
    m_notice->setText(text);
    // Refreshed as well, so the counts beside the notice are current even while the timer is
    // stopped.
    refreshStatus();
}

QString TapWindow::statusText() const
{
    // The status line exactly as last drawn by refreshStatus().
    return m_status->text();
}

#include "TapEngine.h"

#include "LineTime.h"
#include "PortLoss.h"
#include "Profile.h"
#include "SharedLinkStatistics.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

using Side = TapDecoder::Side;

namespace {

constexpr std::size_t at(Side side)
{
    return std::size_t(side);
}

constexpr Side other(Side side)
{
    return side == Side::Host ? Side::Bridge : Side::Host;
}

QString milliseconds(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 2);
}

QString lengthsNote(const TapDecoder::Item& item)
{
    QString from;
    switch (item.lengthsFrom) {
    case TapDecoder::LengthSource::None:
        return {};
    case TapDecoder::LengthSource::Initialisation:
        from = QCoreApplication::translate("TapEngine", "初始化报文");
        break;
    case TapDecoder::LengthSource::Profile:
        from = QCoreApplication::translate("TapEngine", "配置文件");
        break;
    case TapDecoder::LengthSource::User:
        from = QCoreApplication::translate("TapEngine", "用户设定");
        break;
    case TapDecoder::LengthSource::Observed:
        from = QCoreApplication::translate("TapEngine", "线路上所见的块长");
        break;
    }
    return QCoreApplication::translate("TapEngine", "帧长取自%1：发送 %2 字节，应答 %3 字节")
        .arg(from)
        .arg(item.sendLength)
        .arg(item.replyLength);
}

QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QCoreApplication::translate("TapEngine", "；"));
}

// Where the device really is, so that two names of one device are one.
QString canonical(const QString& device)
{
    const QString path = device.startsWith(u'/') ? device : QStringLiteral("/dev/") + device;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

void TapSettings::useProfile(const Profile& profile)
{
    line.baudRate = profile.baudRate;
    const int send = profile.sendLength();
    const int reply = profile.replyLength();
    if (send > 0 && reply > 0) {
        decoding.sendLength = send;
        decoding.replyLength = reply;
        decoding.lengthSource = TapDecoder::LengthSource::Profile;
    }
}

void TapSettings::useLengths(int sendLength, int replyLength)
{
    decoding.sendLength = sendLength;
    decoding.replyLength = replyLength;
    decoding.lengthSource = TapDecoder::LengthSource::User;
}

void TapSettings::useGapCharacters(double characters)
{
    decoding.gapUs = std::max<qint64>(1, std::llround(characters * LineBitsPerByte * 1e6 / line.baudRate));
}

bool TapSettings::sameDevice(const QString& a, const QString& b)
{
    return canonical(a) == canonical(b);
}

// One side of the tap: a serial device, or the master of a pseudo-terminal
// the tap made for the host.
struct TapEngine::Port
{
    Side side = Side::Host;
    QString device;
    QString label;
    std::unique_ptr<QSerialPort> serial;
    int master = -1;
    int heldSlave = -1;  // never read: keeps the terminal up while the host program has it closed
    QString slavePath;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    QByteArray backlog;  // passed on, not yet taken by the pseudo-terminal
    bool lost = false;
    PortLossFilter lossFilter;

    bool isOpen() const { return (serial && serial->isOpen()) || master >= 0; }

    void closePseudoTerminal()
    {
        readable.reset();
        writable.reset();
        if (master >= 0)
            ::close(master);
        if (heldSlave >= 0)
            ::close(heldSlave);
        master = -1;
        heldSlave = -1;
        backlog.clear();
    }

    ~Port() { closePseudoTerminal(); }
};

TapEngine::TapEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics,
                     std::shared_ptr<SharedTapFigures> figures)
    : m_post(std::move(post))
    , m_statistics(std::move(statistics))
    , m_figures(std::move(figures))
{
    m_decodeTimer.setSingleShot(true);
    // The gap is a millisecond or two: a coarse timer would stretch every message.
    m_decodeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_decodeTimer, &QTimer::timeout, this, [this] {
        if (!m_decoder)
            return;
        m_decoder->advance(WireEvent::nowUs());
        decoded();
    });
    connect(&m_reopenTimer, &QTimer::timeout, this, &TapEngine::tryReopen);
}

TapEngine::~TapEngine()
{
    const Post post = std::exchange(m_post, [](Note&&) {});
    stop();
    m_post = post;
}

QString TapEngine::sideLabel(Side side, const QString& device)
{
    return side == Side::Host ? QCoreApplication::translate("TapEngine", "主机侧（%1）").arg(device)
                              : QCoreApplication::translate("TapEngine", "总线桥侧（%1）").arg(device);
}

bool TapEngine::start(const TapSettings& settings, QString& error)
{
    stop();
    m_settings = settings;
    const bool hostPseudoTerminal = settings.hostDevice == TapSettings::pseudoTerminalName();
    if (hostPseudoTerminal && settings.mode != TapSettings::Mode::PassThrough) {
        error = QCoreApplication::translate("TapEngine", "只有转发方式才能为主机侧创建伪终端。");
        return false;
    }
    if (settings.hostDevice.isEmpty() || settings.bridgeDevice.isEmpty()) {
        error = QCoreApplication::translate("TapEngine", "请为主机侧和总线桥侧各选一个端口。");
        return false;
    }
    if (!hostPseudoTerminal && TapSettings::sameDevice(settings.hostDevice, settings.bridgeDevice)) {
        error = QCoreApplication::translate("TapEngine", "主机侧和总线桥侧不能是同一个设备（%1）。")
                    .arg(settings.hostDevice);
        return false;
    }

    TapDecoder::Options options = settings.decoding;
    options.baudRate = settings.line.baudRate;
    m_decoder = std::make_unique<TapDecoder>(options);
    m_statistics->setBaudRate(settings.line.baudRate);
    if (options.sendLength > 0 && options.replyLength > 0)
        m_statistics->setFrameLengths(options.sendLength, options.replyLength);

    // A full disk is told once; the capture goes on without the file.
    m_logStartFailed = false;
    if (!settings.logPath.isEmpty() && !m_log.start(settings.logPath, settings.rotateBytes, error)) {
        m_logStartFailed = true;
        m_decoder.reset();
        return false;
    }

    for (const Side side : {Side::Host, Side::Bridge}) {
        auto port = std::make_unique<Port>();
        port->side = side;
        port->device = side == Side::Host ? settings.hostDevice : settings.bridgeDevice;
        m_ports[at(side)] = std::move(port);
    }
    m_running = true;
    for (const Side side : {Side::Host, Side::Bridge}) {
        if (!openSide(side, error)) {
            stop();
            return false;
        }
    }
    return true;
}

QString TapEngine::stop()
{
    m_reopenTimer.stop();
    m_decodeTimer.stop();
    if (m_running && m_decoder) {
        m_decoder->finish(WireEvent::nowUs());
        decoded();
    }
    for (const Side side : {Side::Host, Side::Bridge}) {
        if (m_ports[at(side)])
            closeSide(side, WireEvent::Kind::PortClosed, {});
        m_ports[at(side)].reset();
    }
    m_running = false;
    m_decoder.reset();
    return m_log.stop();
}

QString TapEngine::pseudoTerminalPath() const
{
    const Port* host = m_ports[at(Side::Host)].get();
    return host ? host->slavePath : QString();
}

QString TapEngine::logFileName() const
{
    return m_log.isActive() ? m_log.fileName() : QString();
}

// --- The ports ---------------------------------------------------------------

bool TapEngine::openSide(Side side, QString& error)
{
    Port& port = *m_ports[at(side)];
    const bool passive = m_settings.mode == TapSettings::Mode::Passive;
    if (port.device == TapSettings::pseudoTerminalName()) {
        const auto failed = [&](const char* step) {
            error = QCoreApplication::translate("TapEngine", "无法为主机侧创建伪终端：%1（%2）。")
                        .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
            port.closePseudoTerminal();
            return false;
        };
        port.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (port.master < 0)
            return failed("posix_openpt");
        if (::grantpt(port.master) != 0 || ::unlockpt(port.master) != 0)
            return failed("unlockpt");
        const char* name = ::ptsname(port.master);
        if (!name)
            return failed("ptsname");
        port.slavePath = QString::fromLocal8Bit(name);
        port.heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (port.heldSlave < 0)
            return failed("open");
        // Raw, so that nothing the bridge says is echoed or changed on its way.
        termios raw{};
        if (::tcgetattr(port.heldSlave, &raw) != 0)
            return failed("tcgetattr");
        ::cfmakeraw(&raw);
        if (::tcsetattr(port.heldSlave, TCSANOW, &raw) != 0)
            return failed("tcsetattr");
        port.label = sideLabel(side, port.slavePath);
        port.readable = std::make_unique<QSocketNotifier>(port.master, QSocketNotifier::Read);
        connect(port.readable.get(), &QSocketNotifier::activated, this, [this, side] { onReadable(side); });
        port.writable = std::make_unique<QSocketNotifier>(port.master, QSocketNotifier::Write);
        port.writable->setEnabled(false);
        connect(port.writable.get(), &QSocketNotifier::activated, this, [this, side] { writeBacklog(side); });
    } else {
        port.label = sideLabel(side, port.device);
        port.serial = std::make_unique<QSerialPort>();
        QSerialPort& serial = *port.serial;
        serial.setPortName(port.device);
        // Before opening: a pseudo-terminal refuses parity and data bits once open.
        serial.setBaudRate(m_settings.line.baudRate);
        serial.setDataBits(m_settings.line.dataBits);
        serial.setParity(m_settings.line.parity);
        serial.setStopBits(m_settings.line.stopBits);
        serial.setFlowControl(QSerialPort::NoFlowControl);
        // Passive: the port is not even opened for writing.
        if (!serial.open(passive ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
            QString problem;
            switch (serial.error()) {
            case QSerialPort::DeviceNotFoundError:
                problem = QCoreApplication::translate("TapEngine", "设备不存在。");
                break;
            case QSerialPort::PermissionError:
                problem = QCoreApplication::translate("TapEngine", "没有访问权限，或正被其他程序占用。");
                break;
            default:
                problem = QCoreApplication::translate("TapEngine", "打开失败。");
                break;
            }
            error = QCoreApplication::translate("TapEngine", "无法打开%1：%2（%3）")
                        .arg(port.label, problem, serial.errorString());
            port.serial.reset();
            return false;
        }
        connect(&serial, &QSerialPort::readyRead, this, [this, side] { onReadable(side); });
        connect(&serial, &QSerialPort::errorOccurred, this,
                [this, side](QSerialPort::SerialPortError e) { onPortError(side, int(e)); });
    }
    port.lost = false;
    port.lossFilter = {};
    WireEvent opened;
    opened.kind = WireEvent::Kind::PortOpened;
    opened.timeUs = WireEvent::nowUs();
    opened.baudRate = m_settings.line.baudRate;
    opened.note = QStringLiteral("%1 %2").arg(port.label, m_settings.line.toText());
    postEvent(std::move(opened));
    return true;
}

void TapEngine::closeSide(Side side, WireEvent::Kind kind, const QString& note)
{
    Port& port = *m_ports[at(side)];
    if (!port.isOpen())
        return;
    if (port.serial) {
        port.serial->disconnect(this);
        port.serial->close();
        port.serial.reset();
    }
    port.closePseudoTerminal();
    WireEvent closed;
    closed.kind = kind;
    closed.timeUs = WireEvent::nowUs();
    closed.note
        = note.isEmpty() ? QCoreApplication::translate("TapEngine", "%1已关闭").arg(port.label) : note;
    postEvent(std::move(closed));
}

void TapEngine::onReadable(Side side)
{
    Port& port = *m_ports[at(side)];
    QByteArray bytes;
    if (port.serial) {
        bytes = port.serial->readAll();
    } else if (port.master >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(port.master, chunk, sizeof chunk);
            if (got > 0) {
                bytes.append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
    }
    if (bytes.isEmpty())
        return;
    const qint64 now = WireEvent::nowUs();
    port.lossFilter.bytesRead();
    if (m_settings.mode == TapSettings::Mode::PassThrough)
        passOn(other(side), bytes);
    m_decoder->feed(side, bytes, now);
    decoded();
}

// At once, before anything else is done with the bytes: the tool stands in the line.
void TapEngine::passOn(Side to, const QByteArray& bytes)
{
    Port& port = *m_ports[at(to)];
    if (port.serial && port.serial->isOpen()) {
        port.serial->write(bytes);
        // Qt would write them when this thread's loop comes round; now instead.
        port.serial->flush();
        return;
    }
    if (port.master >= 0) {
        port.backlog += bytes;
        writeBacklog(to);
    }
    // A side that is gone takes nothing; the bytes are still recorded.
}

void TapEngine::writeBacklog(Side side)
{
    Port& port = *m_ports[at(side)];
    while (port.master >= 0 && !port.backlog.isEmpty()) {
        const ssize_t written = ::write(port.master, port.backlog.constData(), size_t(port.backlog.size()));
        if (written > 0) {
            port.backlog.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        break;
    }
    if (port.writable)
        port.writable->setEnabled(!port.backlog.isEmpty());
}

void TapEngine::onPortError(Side side, int code)
{
    const auto error = QSerialPort::SerialPortError(code);
    Port& port = *m_ports[at(side)];
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !port.serial || !port.serial->isOpen())
        return;
    if (port.lossFilter.ignorable(*port.serial, error))
        return;
    lose(side,
        QCoreApplication::translate("TapEngine", "设备已移除或对端已挂断。（%1）")
            .arg(port.serial->errorString()));
}

void TapEngine::lose(Side side, const QString& problem)
{
    Port& port = *m_ports[at(side)];
    const QString text = QCoreApplication::translate("TapEngine", "%1已断开：%2").arg(port.label, problem);
    // Closing at once also ends the error storm Qt 6.4 raises after a hang-up.
    closeSide(side, WireEvent::Kind::PortLost, text);
    port.lost = true;
    Note note;
    note.kind = Note::Kind::PortLost;
    note.text = text + QCoreApplication::translate("TapEngine", "监听继续，设备回来后自动重新打开。");
    m_post(std::move(note));
    if (!m_reopenTimer.isActive())
        m_reopenTimer.start(m_settings.reopenInterval);
}

void TapEngine::tryReopen()
{
    bool stillLost = false;
    for (const Side side : {Side::Host, Side::Bridge}) {
        Port* port = m_ports[at(side)].get();
        if (!port || !port->lost)
            continue;
        QString ignored;
        if (!openSide(side, ignored)) {
            stillLost = true;
            continue;
        }
        Note note;
        note.kind = Note::Kind::PortBack;
        note.text = QCoreApplication::translate("TapEngine", "%1已重新打开。").arg(port->label);
        m_post(std::move(note));
    }
    if (!stillLost)
        m_reopenTimer.stop();
}

// --- What the decoder named --------------------------------------------------

void TapEngine::decoded()
{
    for (const TapDecoder::Item& item : m_decoder->take()) {
        if (item.lengthsFrom != TapDecoder::LengthSource::None)
            m_statistics->setFrameLengths(item.sendLength, item.replyLength);
        postEvent(eventOf(item));
    }
    m_figures->set(m_decoder->figures());
    schedule();
}

void TapEngine::schedule()
{
    const qint64 next = m_decoder ? m_decoder->nextDeadlineUs() : -1;
    if (next < 0) {
        m_decodeTimer.stop();
        return;
    }
    const qint64 waitUs = std::max<qint64>(next - WireEvent::nowUs(), 0);
    m_decodeTimer.start(std::chrono::milliseconds((waitUs + 999) / 1000));
}

void TapEngine::postEvent(WireEvent&& event)
{
    m_statistics->add(event);
    m_log.record(event);
    Note note;
    note.kind = Note::Kind::Wire;
    note.event = std::move(event);
    m_post(std::move(note));
}

WireEvent TapEngine::eventOf(const TapDecoder::Item& item)
{
    using K = TapDecoder::Kind;
    using F = TapDecoder::Fault;
    WireEvent e;
    e.timeUs = item.timeUs;
    e.bytes = item.bytes;
    e.sequence = item.sequence;
    const WireEvent::Purpose answered
        = item.request == K::Init ? WireEvent::Purpose::InitMessage : WireEvent::Purpose::ExchangeFrame;
    QStringList notes{lengthsNote(item)};
    switch (item.kind) {
    case K::Init:
        e.kind = WireEvent::Kind::Written;
        e.purpose = WireEvent::Purpose::InitMessage;
        break;
    case K::Frame:
        e.kind = WireEvent::Kind::Written;
        e.purpose = WireEvent::Purpose::ExchangeFrame;
        if (item.fault == F::FrameChecksumWrong)
            notes << QCoreApplication::translate("TapEngine", "帧校验和错误");
        if (item.cycleUs >= 0)
            notes << QCoreApplication::translate("TapEngine", "周期 %1 ms").arg(milliseconds(item.cycleUs));
        break;
    case K::HostOther:
        e.kind = WireEvent::Kind::Written;
        e.sequence = 0;
        switch (item.fault) {
        case F::ShortFrame:
            notes << QCoreApplication::translate("TapEngine", "短帧：应为 %1 字节").arg(item.expected);
            break;
        case F::LongFrame:
            notes << QCoreApplication::translate("TapEngine", "长帧：应为 %1 字节").arg(item.expected);
            break;
        case F::InitChecksumWrong:
            notes << QCoreApplication::translate("TapEngine", "49 字节但校验和不对，不是初始化报文");
            break;
        case F::UnknownLength:
            notes << QCoreApplication::translate("TapEngine", "帧长未知");
            break;
        case F::Cut:
            notes << QCoreApplication::translate("TapEngine", "报文过长，分段记录");
            break;
        default:
            break;
        }
        break;
    case K::InitReply:
    case K::Reply:
        e.kind = WireEvent::Kind::Reply;
        e.purpose = answered;
        e.reply = item.bytes;
        e.responseUs = item.responseUs;
        notes << QCoreApplication::translate("TapEngine", "首字节 %1 ms").arg(milliseconds(item.firstByteUs));
        break;
    case K::ShortReply:
        e.kind = WireEvent::Kind::TimedOut;
        e.purpose = answered;
        notes << QCoreApplication::translate("TapEngine", "短应答：应为 %1 字节").arg(item.expected);
        break;
    case K::Surplus:
        e.kind = WireEvent::Kind::Stray;
        e.purpose = answered;
        break;
    case K::Stray:
        e.kind = WireEvent::Kind::Stray;
        e.sequence = 0;
        if (item.fault == F::Late)
            notes << QCoreApplication::translate("TapEngine", "时限之后到达");
        else if (item.fault == F::Cut)
            notes << QCoreApplication::translate("TapEngine", "报文过长，分段记录");
        break;
    case K::TimedOut:
        e.kind = WireEvent::Kind::TimedOut;
        e.purpose = answered;
        if (item.fault == F::NotAwaited)
            notes << QCoreApplication::translate("TapEngine", "主机未等应答即发出下一报文");
        else if (item.fault == F::Late)
            notes << QCoreApplication::translate("TapEngine", "应答在时限之后才完整");
        break;
    }
    e.note = joined(notes);
    return e;
}

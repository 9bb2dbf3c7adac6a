#include "EmulatorEngine.h"

#include "SharedLinkStatistics.h"

#include <QMutexLocker>
#include <QSocketNotifier>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 UsPerMs = 1000;

WireEvent::Purpose purposeOf(BridgeModel::MessageKind kind)
{
    if (BridgeModel::isInit(kind))
        return WireEvent::Purpose::InitMessage;
    if (BridgeModel::isFrame(kind))
        return WireEvent::Purpose::ExchangeFrame;
    return WireEvent::Purpose::None;
}

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

EmulatorEngine::EmulatorEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics)
    : m_post(std::move(post))
    , m_statistics(std::move(statistics))
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(BridgeModel::IdleMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &EmulatorEngine::lineIdle);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, &EmulatorEngine::sendDue);
}

EmulatorEngine::~EmulatorEngine()
{
    m_post = [](Note&&) {};
    close();
    stopLog();
}

bool EmulatorEngine::isOpen() const
{
    return m_port || m_master >= 0;
}

bool EmulatorEngine::open(const QString& device, const QString& label, qint32 baudRate, QString& error)
{
    close();
    m_port = new QSerialPort(this);
    m_port->setPortName(device);
    // A pseudo-terminal refuses parity and data bits once open, so they are set before.
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::EvenParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        error = QCoreApplication::translate("EmulatorEngine", "无法打开%1：%2")
                    .arg(label, m_port->errorString());
        delete std::exchange(m_port, nullptr);
        return false;
    }
    m_label = label;
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        const qint64 now = WireEvent::nowUs();
        received(m_port->readAll(), now);
    });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError code) {
        // Anything but a time-out while open is the device going away (see the notes on hang-ups).
        if (code == QSerialPort::NoError || code == QSerialPort::TimeoutError || !m_port || !m_port->isOpen())
            return;
        // A full transmit buffer is no loss: the rest goes when the host reads.
        if (code == QSerialPort::ResourceError && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        lose(m_port->errorString());
    });
    m_model.restart();
    WireEvent opened;
    opened.kind = WireEvent::Kind::PortOpened;
    opened.timeUs = WireEvent::nowUs();
    opened.baudRate = baudRate;
    opened.note = QStringLiteral("%1 %2,e,8,1").arg(device).arg(baudRate);
    postEvent(std::move(opened));
    publish();
    return true;
}

bool EmulatorEngine::openPseudoTerminal(QString& devicePath, QString& error)
{
    close();
#ifdef Q_OS_UNIX
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0
        || ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        error = systemError("pseudo-terminal");
        if (master >= 0)
            ::close(master);
        return false;
    }
    // Raw from the start: nothing the host writes is echoed back before it opens its end.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings {};
    if (slave < 0 || ::tcgetattr(slave, &settings) != 0 || (::cfmakeraw(&settings), false)
        || ::tcsetattr(slave, TCSANOW, &settings) != 0) {
        error = systemError("pseudo-terminal slave");
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_heldSlave = slave;
    devicePath = QString::fromLocal8Bit(name);
    m_label = devicePath;
    m_masterRead = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_masterRead, &QSocketNotifier::activated, this, &EmulatorEngine::readMaster);
    m_masterWrite = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_masterWrite->setEnabled(false);
    connect(m_masterWrite, &QSocketNotifier::activated, this, &EmulatorEngine::flushMaster);
    m_model.restart();
    WireEvent opened;
    opened.kind = WireEvent::Kind::PortOpened;
    opened.timeUs = WireEvent::nowUs();
    opened.note = devicePath;
    postEvent(std::move(opened));
    publish();
    return true;
#else
    Q_UNUSED(devicePath);
    error = QCoreApplication::translate("EmulatorEngine", "本系统没有伪终端。");
    return false;
#endif
}

void EmulatorEngine::close()
{
    if (isOpen())
        closeLine(WireEvent::Kind::PortClosed, {});
}

void EmulatorEngine::closeLine(WireEvent::Kind kind, const QString& note)
{
    m_idleTimer.stop();
    m_replyTimer.stop();
    m_replies.clear();
    if (m_port) {
        m_port->disconnect(this);
        m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }
#ifdef Q_OS_UNIX
    for (QSocketNotifier** notifier : { &m_masterRead, &m_masterWrite }) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_master >= 0)
        ::close(std::exchange(m_master, -1));
    if (m_heldSlave >= 0)
        ::close(std::exchange(m_heldSlave, -1));
#endif
    m_unwritten.clear();
    m_model.restart();
    WireEvent event;
    event.kind = kind;
    event.timeUs = WireEvent::nowUs();
    event.note = note;
    postEvent(std::move(event));
    publish();
}

void EmulatorEngine::lose(const QString& reason)
{
    const QString text = QCoreApplication::translate("EmulatorEngine", "%1已断开（%2）").arg(m_label, reason);
    closeLine(WireEvent::Kind::PortLost, reason);
    Note note;
    note.kind = Note::Kind::PortLost;
    note.text = text;
    m_post(std::move(note));
}

void EmulatorEngine::setSetup(const BridgeModel::Setup& setup)
{
    m_model.setSetup(setup);
    publish();
}

void EmulatorEngine::goOffline()
{
    m_model.goOffline();
    publish();
}

void EmulatorEngine::resetCounts()
{
    m_model.resetCounts();
    m_statistics->reset(WireEvent::nowUs());
    publish();
}

// --- Taking bytes in and answering ------------------------------------------

void EmulatorEngine::received(const QByteArray& bytes, qint64 timeUs)
{
    if (bytes.isEmpty())
        return;
    handle(m_model.feed(bytes, timeUs), timeUs);
    if (!isOpen())
        return;
    if (m_model.hasPending())
        m_idleTimer.start();
    else
        m_idleTimer.stop();
    publish();
}

void EmulatorEngine::lineIdle()
{
    handle(m_model.lineIdle(WireEvent::nowUs()), WireEvent::nowUs());
    publish();
}

void EmulatorEngine::handle(const QList<BridgeModel::Message>& messages, qint64 timeUs)
{
    for (const BridgeModel::Message& message : messages) {
        WireEvent taken;
        taken.kind = WireEvent::Kind::Written;
        taken.purpose = purposeOf(message.kind);
        taken.sequence = taken.purpose == WireEvent::Purpose::None ? 0 : message.sequence;
        taken.timeUs = timeUs;
        taken.bytes = message.received;
        taken.note = message.note();
        postEvent(std::move(taken));

        if (BridgeModel::isInit(message.kind)) {
            m_lastInit = message.received;
            m_lastInitKind = message.kind;
        } else if (BridgeModel::isFrame(message.kind)) {
            m_frameBefore = std::exchange(m_lastFrame, message.received);
        }
        // There is no device to vanish here: the random faults of bridge-sim are not offered.
        if (!message.answered)
            continue;
        if (!message.garbage.isEmpty() && write(message.garbage)) {
            WireEvent noise;
            noise.kind = WireEvent::Kind::Stray;
            noise.timeUs = WireEvent::nowUs();
            noise.bytes = message.garbage;
            noise.note = QCoreApplication::translate("EmulatorEngine", "应答前的干扰字节（故障）");
            postEvent(std::move(noise));
        }
        Reply reply;
        reply.bytes = message.reply;
        reply.purpose = purposeOf(message.kind);
        reply.sequence = message.sequence;
        reply.requestUs = timeUs;
        reply.dueUs = timeUs + qint64(message.delayMs) * UsPerMs;
        // Replies leave in the order of their messages, even when the delay changed in between.
        if (!m_replies.empty())
            reply.dueUs = std::max(reply.dueUs, m_replies.back().dueUs);
        if (m_replies.empty() && message.delayMs <= 0) {
            sendReply(reply);
        } else {
            m_replies.push_back(std::move(reply));
            armReplyTimer();
        }
        if (!isOpen())
            return;
    }
}

void EmulatorEngine::sendDue()
{
    const qint64 now = WireEvent::nowUs();
    while (!m_replies.empty() && m_replies.front().dueUs <= now && isOpen()) {
        const Reply reply = std::move(m_replies.front());
        m_replies.pop_front();
        sendReply(reply);
    }
    armReplyTimer();
    publish();  // the count of replies
}

void EmulatorEngine::armReplyTimer()
{
    if (m_replies.empty()) {
        m_replyTimer.stop();
        return;
    }
    const qint64 waitUs = std::max<qint64>(m_replies.front().dueUs - WireEvent::nowUs(), 0);
    m_replyTimer.start(int((waitUs + UsPerMs - 1) / UsPerMs));
}

void EmulatorEngine::sendReply(const Reply& reply)
{
    if (!write(reply.bytes) || !isOpen())
        return;
    m_model.replySent();
    WireEvent event;
    event.kind = WireEvent::Kind::Reply;
    event.purpose = reply.purpose;
    event.sequence = reply.sequence;
    event.timeUs = WireEvent::nowUs();
    event.bytes = reply.bytes;
    event.reply = reply.bytes;
    event.responseUs = event.timeUs - reply.requestUs;
    postEvent(std::move(event));
}

bool EmulatorEngine::write(const QByteArray& bytes)
{
    if (m_port) {
        return m_port->write(bytes) == bytes.size();
    }
#ifdef Q_OS_UNIX
    if (m_master < 0)
        return false;
    m_unwritten += bytes;
    flushMaster();
    return true;
#else
    return false;
#endif
}

void EmulatorEngine::readMaster()
{
#ifdef Q_OS_UNIX
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        const QString reason = got == 0 ? QStringLiteral("end of file") : systemError("read");
        received(bytes, WireEvent::nowUs());
        lose(reason);
        return;
    }
    received(bytes, WireEvent::nowUs());
#endif
}

void EmulatorEngine::flushMaster()
{
#ifdef Q_OS_UNIX
    while (!m_unwritten.isEmpty() && m_master >= 0) {
        const ssize_t done = ::write(m_master, m_unwritten.constData(), size_t(m_unwritten.size()));
        if (done > 0) {
            m_unwritten.remove(0, done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The host does not read right now: go on when there is room, without spinning.
            m_masterWrite->setEnabled(true);
            return;
        }
        lose(systemError("write"));
        return;
    }
    if (m_masterWrite)
        m_masterWrite->setEnabled(false);
#endif
}

// --- What others see --------------------------------------------------------

void EmulatorEngine::postEvent(WireEvent&& event)
{
    m_statistics->add(event);
    m_log.record(event);
    Note note;
    note.kind = Note::Kind::Wire;
    note.event = std::move(event);
    m_post(std::move(note));
}

void EmulatorEngine::publish()
{
    {
        const QMutexLocker lock(&m_statusMutex);
        m_status.counts = m_model.counts();
        m_status.exchange = m_model.exchangeMode();
        m_status.sendLength = m_model.sendLength();
        m_status.replyLength = m_model.replyLength();
        m_status.lastInit = m_lastInit;
        m_status.lastInitKind = m_lastInitKind;
        m_status.lastFrame = m_lastFrame;
        m_status.frameBefore = m_frameBefore;
        m_status.silentLeft = m_model.setup().faults.silentNext;
        m_status.offlinePending = m_model.offlinePending();
        m_status.offlineUntilUs = m_model.offlineUntilUs();
        ++m_status.revision;
    }
    Note note;
    note.kind = Note::Kind::Status;
    m_post(std::move(note));
}

EmulatorEngine::Status EmulatorEngine::status() const
{
    const QMutexLocker lock(&m_statusMutex);
    return m_status;
}

bool EmulatorEngine::startLog(const QString& path, QString& error)
{
    return m_log.start(path, 0, error);
}

QString EmulatorEngine::stopLog()
{
    return m_log.stop();
}

bool EmulatorEngine::logActive() const
{
    return m_log.isActive();
}

QString EmulatorEngine::logFileName() const
{
    return m_log.fileName();
}

#include "BridgeSimulator.h"

#include "BridgeModel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int BitsPerByte = 11; // start, 8 data, parity, stop
constexpr qint64 NanosecondsPerSecond = 1'000'000'000;

QString goodOrBad(bool good)
{
    return good ? QStringLiteral("good") : QStringLiteral("bad");
}

qint64 monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(
        QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace

struct BridgeSimulator::Private
{
    struct ScheduledReply
    {
        QByteArray bytes;
        QString logLine;
        qint64 due = 0;
    };

    explicit Private(BridgeSimulator* owner)
        : q(owner)
    {
    }

    BridgeSimulator* q; // owner, not owned
    SimOptions m_options;
    QString m_devicePath;
    QString m_errorString;

    FileDescriptor m_device; // pty master or the real device
    FileDescriptor m_heldSlave; // never read: keeps the pty alive while the tool's end is closed
    QSocketNotifier* m_readNotifier = nullptr; // child of q
    QSocketNotifier* m_writeNotifier = nullptr; // child of q
    QByteArray m_unwritten;

    FileDescriptor m_replyTimer; // timerfd: replies that are due later (delay, line pacing)
    QSocketNotifier* m_replyTimerNotifier = nullptr;
    std::deque<ScheduledReply> m_scheduled;

    QTimer* m_idleTimer = nullptr;
    BridgeModel m_model;

    QList<QByteArray> m_initLog;
    QList<QByteArray> m_frameLog;
    QList<QByteArray> m_replyLog;
    QStringList m_faultLog;

    bool m_ownsPseudoTerminal = false; // a vanished device can only come back if we made it
    QString m_linkPath;
    QTimer* m_returnTimer = nullptr;

    void setUpTimers();
    bool attachDevice(FileDescriptor fd, const QString& path);
    void closeDevice();
    void resetProtocolState();

    void applySetup();
    void readAvailable();
    void taken(BridgeModel::MessageKind kind, const QByteArray& received);
    void handle(const QList<BridgeModel::Message>& messages);
    void lineIdle();

    void scheduleReply(const QByteArray& reply, int receivedLength, const QString& logLine, int delayMs);

    void vanish();
    void updateLink();
    void removeLink();
    void sendReply(const ScheduledReply& reply);
    void replyTimerFired();
    void armReplyTimer();

    void write(const QByteArray& bytes);
    void flushWrites();
    void fail(const QString& description);
};

void BridgeSimulator::Private::setUpTimers()
{
    m_idleTimer = new QTimer(q);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setTimerType(Qt::PreciseTimer);
    m_idleTimer->setInterval(BridgeModel::IdleMs);
    QObject::connect(m_idleTimer, &QTimer::timeout, q, [this] { lineIdle(); });

    m_returnTimer = new QTimer(q);
    m_returnTimer->setSingleShot(true);
    QObject::connect(m_returnTimer, &QTimer::timeout, q, [this] {
        if (q->openPseudoTerminal())
            emit q->deviceReturned(m_devicePath);
        else
            emit q->deviceError(m_errorString);
    });

    // A millisecond QTimer would round every paced exchange up to whole milliseconds and spoil rate
    // measurements; an absolute timerfd keeps the due times exact.
    m_replyTimer.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (m_replyTimer.valid()) {
        m_replyTimerNotifier = new QSocketNotifier(m_replyTimer.get(), QSocketNotifier::Read, q);
        QObject::connect(m_replyTimerNotifier, &QSocketNotifier::activated, q, [this] { replyTimerFired(); });
    }
}

bool BridgeSimulator::Private::attachDevice(FileDescriptor fd, const QString& path)
{
    m_device = std::move(fd);
    m_devicePath = path;
    m_errorString.clear();
    resetProtocolState();
    updateLink();

    m_readNotifier = new QSocketNotifier(m_device.get(), QSocketNotifier::Read, q);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, q, [this] { readAvailable(); });
    m_writeNotifier = new QSocketNotifier(m_device.get(), QSocketNotifier::Write, q);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, q, [this] { flushWrites(); });
    return true;
}

void BridgeSimulator::Private::closeDevice()
{
    // The notifiers may be the very senders on whose signal we got here, so they go later; disabled
    // first, they no longer watch the descriptor that is about to be closed.
    for (QSocketNotifier** notifier : { &m_readNotifier, &m_writeNotifier }) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    removeLink();
    m_device.reset();
    m_heldSlave.reset();
    m_ownsPseudoTerminal = false;
    m_unwritten.clear();
    m_scheduled.clear();
    armReplyTimer();
    if (m_idleTimer)
        m_idleTimer->stop();
    m_model.restart();
}

void BridgeSimulator::Private::resetProtocolState()
{
    m_model.restart();
}

static BridgeModel::Setup setupOf(const SimOptions& options, bool mayVanish)
{
    BridgeModel::Setup setup;
    setup.mode = options.replyMode;
    setup.typedData = options.replyData;
    setup.faults.rejectInit = options.reject;
    setup.faults.spoilChecksum = options.badChecksum;
    setup.faults.silent = options.silent;
    setup.faults.silentNext = options.silentNext;
    setup.faults.delayMs = options.replyDelayMs;
    setup.faults.shortBy = options.shortBy;
    setup.faults.surplusBytes = options.surplusBytes;
    setup.faults.garbageBytes = options.garbageBytes;
    setup.faults.offlineMs = options.offlineMs;
    setup.random.enabled = options.randomFaults;
    setup.random.seed = options.faultSeed;
    setup.random.percent = options.faultPercent;
    setup.random.lateReplyMs = options.lateReplyMs;
    setup.random.mayVanish = mayVanish;
    return setup;
}

void BridgeSimulator::Private::applySetup()
{
    m_model.setSetup(setupOf(m_options, m_ownsPseudoTerminal));
}

void BridgeSimulator::Private::readAvailable()
{
    char buffer[4096];
    QByteArray received;
    for (;;) {
        const ssize_t got = ::read(m_device.get(), buffer, sizeof buffer);
        if (got > 0) {
            received.append(buffer, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or EIO: the device is gone. Left enabled, the notifier would fire forever.
        fail(got == 0 ? QStringLiteral("read: end of file") : systemError("read", errno));
        return;
    }
    if (received.isEmpty())
        return;
    emit q->bytesReceived(received);
    handle(m_model.feed(received, monotonicNow() / 1000));
    if (!m_device.valid())
        return;
    if (m_model.hasPending())
        m_idleTimer->start();
    else
        m_idleTimer->stop();
}

void BridgeSimulator::Private::taken(BridgeModel::MessageKind kind, const QByteArray& received)
{
    if (BridgeModel::isInit(kind)) {
        const bool checksumGood = kind != BridgeModel::MessageKind::InitChecksumWrong;
        m_initLog.append(received);
        emit q->logMessage(
            QStringLiteral("rx init %1 checksum %2").arg(received.size()).arg(goodOrBad(checksumGood)));
        emit q->initMessageReceived(received, checksumGood);
    } else {
        m_frameLog.append(received);
        emit q->logMessage(QStringLiteral("rx frame %1 checksum %2")
                               .arg(received.size())
                               .arg(goodOrBad(kind == BridgeModel::MessageKind::Frame)));
        emit q->frameReceived(received);
    }
}

void BridgeSimulator::Private::handle(const QList<BridgeModel::Message>& messages)
{
    using Kind = BridgeModel::MessageKind;
    for (const BridgeModel::Message& message : messages) {
        const QByteArray& received = message.received;
        // Initialisation messages and frames were told of as they were taken (taken()).
        if (!BridgeModel::isInit(message.kind) && !BridgeModel::isFrame(message.kind)) {
            emit q->logMessage(QStringLiteral("drop %1 %2")
                                   .arg(message.kind == Kind::Garbage ? QStringLiteral("garbage")
                                                                      : QStringLiteral("partial"))
                                   .arg(received.size()));
            emit q->partialDropped(received);
            continue;
        }
        if (!message.randomFault.isEmpty()) {
            m_faultLog.append(message.randomFault);
            emit q->logMessage(QStringLiteral("fault %1").arg(message.randomFault));
            emit q->faultInjected(message.randomFault);
        }
        if (message.vanish) {
            vanish();
            return;
        }
        if (message.faults.contains(BridgeModel::FaultKind::Offline))
            emit q->logMessage(QStringLiteral("no reply: offline"));
        else if (message.faults.contains(BridgeModel::FaultKind::Silent))
            emit q->logMessage(QStringLiteral("no reply: silent"));
        if (!message.answered)
            continue;
        if (!message.garbage.isEmpty()) {
            // Noise on the line goes out now, ahead of the reply.
            write(message.garbage);
            if (m_device.valid())
                emit q->logMessage(QStringLiteral("tx garbage %1").arg(message.garbage.size()));
        }
        const QString logLine = BridgeModel::isInit(message.kind)
            ? QStringLiteral("tx init-reply %1 %2")
                  .arg(message.reply.size())
                  .arg(message.kind == Kind::InitAccepted ? QStringLiteral("accepted") : QStringLiteral("rejected"))
            : QStringLiteral("tx reply %1").arg(message.reply.size());
        scheduleReply(message.reply, int(received.size()), logLine, message.delayMs);
        if (!m_device.valid())
            return;
    }
}

void BridgeSimulator::Private::vanish()
{
    // Called while the received bytes are being taken apart; closeDevice() leaves
    // nothing behind that that loop could still reach.
    closeDevice();
    emit q->logMessage(QStringLiteral("vanish %1 ms").arg(m_options.vanishedMs));
    emit q->deviceVanished();
    m_returnTimer->start(std::max(m_options.vanishedMs, 0));
}

void BridgeSimulator::Private::updateLink()
{
    if (m_linkPath.isEmpty() || m_devicePath.isEmpty())
        return;
    // Made beside the link and renamed over it, so an opener never finds the path missing or half made.
    const QByteArray link = m_linkPath.toLocal8Bit();
    const QByteArray temporary = link + ".new";
    ::unlink(temporary.constData());
    if (::symlink(m_devicePath.toLocal8Bit().constData(), temporary.constData()) != 0
        || ::rename(temporary.constData(), link.constData()) != 0) {
        m_errorString = systemError("symlink", errno);
        ::unlink(temporary.constData());
    }
}

void BridgeSimulator::Private::removeLink()
{
    if (!m_linkPath.isEmpty())
        ::unlink(m_linkPath.toLocal8Bit().constData());
}

void BridgeSimulator::Private::lineIdle()
{
    handle(m_model.lineIdle(monotonicNow() / 1000));
}

void BridgeSimulator::Private::scheduleReply(
    const QByteArray& reply, int receivedLength, const QString& logLine, int delayMs)
{
    const qint64 now = monotonicNow();
    qint64 due = now + qint64(std::max(delayMs, 0)) * 1'000'000;
    if (m_options.paceBaud > 0) {
        const qint64 bits = qint64(receivedLength + reply.size()) * BitsPerByte;
        due += (bits * NanosecondsPerSecond + m_options.paceBaud - 1) / m_options.paceBaud;
    }
    // Replies leave in the order their messages came, even if the options changed in between.
    if (!m_scheduled.empty())
        due = std::max(due, m_scheduled.back().due);

    ScheduledReply entry { reply, logLine, due };
    if (m_scheduled.empty() && due <= now) {
        sendReply(entry);
        return;
    }
    m_scheduled.push_back(std::move(entry));
    armReplyTimer();
}

void BridgeSimulator::Private::sendReply(const ScheduledReply& reply)
{
    write(reply.bytes);
    if (!m_device.valid())
        return;
    m_model.replySent();
    m_replyLog.append(reply.bytes);
    emit q->logMessage(reply.logLine);
    emit q->replySent(reply.bytes);
}

void BridgeSimulator::Private::replyTimerFired()
{
    std::uint64_t expirations = 0;
    while (::read(m_replyTimer.get(), &expirations, sizeof expirations) < 0 && errno == EINTR) { }

    const qint64 now = monotonicNow();
    while (!m_scheduled.empty() && m_scheduled.front().due <= now && m_device.valid()) {
        const ScheduledReply reply = std::move(m_scheduled.front());
        m_scheduled.pop_front();
        sendReply(reply);
    }
    armReplyTimer();
}

void BridgeSimulator::Private::armReplyTimer()
{
    if (!m_replyTimer.valid())
        return;
    itimerspec spec {}; // all zero: disarmed
    if (!m_scheduled.empty()) {
        const qint64 due = std::max<qint64>(m_scheduled.front().due, 1);
        spec.it_value.tv_sec = time_t(due / NanosecondsPerSecond);
        spec.it_value.tv_nsec = long(due % NanosecondsPerSecond);
    }
    ::timerfd_settime(m_replyTimer.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void BridgeSimulator::Private::write(const QByteArray& bytes)
{
    if (!m_device.valid())
        return;
    m_unwritten.append(bytes);
    emit q->bytesWritten(bytes);
    flushWrites();
}

void BridgeSimulator::Private::flushWrites()
{
    while (!m_unwritten.isEmpty() && m_device.valid()) {
        const ssize_t done = ::write(m_device.get(), m_unwritten.constData(), size_t(m_unwritten.size()));
        if (done > 0) {
            m_unwritten.remove(0, qsizetype(done));
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody drains the other end right now: go on when there is room, without spinning.
            m_writeNotifier->setEnabled(true);
            return;
        }
        fail(systemError("write", errno));
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void BridgeSimulator::Private::fail(const QString& description)
{
    m_errorString = description;
    closeDevice();
    emit q->deviceError(description);
}

BridgeSimulator::BridgeSimulator(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    d->setUpTimers();
    // The signals come as each message is taken, before its reply is made, so a
    // listener that changes the options there changes that reply.
    d->m_model.setTakenHook(
        [this](BridgeModel::MessageKind kind, const QByteArray& received) { d->taken(kind, received); });
}

BridgeSimulator::~BridgeSimulator()
{
    d->closeDevice();
}

bool BridgeSimulator::openPseudoTerminal()
{
    hangUp();

    FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.valid()) {
        d->m_errorString = systemError("posix_openpt", errno);
        return false;
    }
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        d->m_errorString = systemError("grantpt/unlockpt", errno);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master.get(), name, sizeof name) != 0) {
        d->m_errorString = systemError("ptsname_r", errno);
        return false;
    }
    const int flags = ::fcntl(master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        d->m_errorString = systemError("fcntl", errno);
        return false;
    }

    // Holding the slave open keeps the master free of EIO and hang-up while the tool closes and reopens
    // its end, and raw mode set here means nothing the tool writes is echoed back before it opens.
    FileDescriptor slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) {
        d->m_errorString = systemError("open slave", errno);
        return false;
    }
    termios settings {};
    if (::tcgetattr(slave.get(), &settings) != 0) {
        d->m_errorString = systemError("tcgetattr", errno);
        return false;
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(slave.get(), TCSANOW, &settings) != 0) {
        d->m_errorString = systemError("tcsetattr", errno);
        return false;
    }

    d->m_heldSlave = std::move(slave);
    const bool attached = d->attachDevice(std::move(master), QString::fromLocal8Bit(name));
    d->m_ownsPseudoTerminal = attached;
    d->applySetup();
    return attached;
}

bool BridgeSimulator::openDevice(const QString& path)
{
    hangUp();

    FileDescriptor fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        d->m_errorString = systemError("open", errno);
        return false;
    }
    // The tool's line settings at start (115200 baud, 8 data bits, even parity, 1 stop bit). Best
    // effort: a pseudo-terminal keeps 8N1 whatever it is told, and a plain file has no line at all.
    termios settings {};
    if (::tcgetattr(fd.get(), &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= PARENB | CLOCAL | CREAD;
        settings.c_cflag &= ~(PARODD | CSTOPB);
        ::cfsetspeed(&settings, B115200);
        ::tcsetattr(fd.get(), TCSANOW, &settings);
    }
    const bool attached = d->attachDevice(std::move(fd), path);
    d->applySetup();
    return attached;
}

void BridgeSimulator::hangUp()
{
    d->m_returnTimer->stop();
    d->closeDevice();
}

void BridgeSimulator::setStableLink(const QString& linkPath)
{
    d->removeLink();
    d->m_linkPath = linkPath;
    if (isOpen())
        d->updateLink();
}

QString BridgeSimulator::stableLink() const
{
    return d->m_linkPath;
}

bool BridgeSimulator::isOpen() const
{
    return d->m_device.valid();
}

QString BridgeSimulator::devicePath() const
{
    return d->m_devicePath;
}

QString BridgeSimulator::errorString() const
{
    return d->m_errorString;
}

SimOptions BridgeSimulator::options() const
{
    return d->m_options;
}

void BridgeSimulator::setOptions(const SimOptions& options)
{
    d->m_options = options;
    d->applySetup();
    if (options.offlineMs > 0)
        d->m_model.goOffline(options.offlineAfter);
}

void BridgeSimulator::sendRaw(const QByteArray& bytes)
{
    d->write(bytes);
    if (d->m_device.valid())
        emit logMessage(QStringLiteral("tx raw %1").arg(bytes.size()));
}

QList<QByteArray> BridgeSimulator::initMessagesReceived() const
{
    return d->m_initLog;
}

QList<QByteArray> BridgeSimulator::framesReceived() const
{
    return d->m_frameLog;
}

QList<QByteArray> BridgeSimulator::repliesSent() const
{
    return d->m_replyLog;
}

QStringList BridgeSimulator::faultsInjected() const
{
    return d->m_faultLog;
}

bool BridgeSimulator::exchangeMode() const
{
    return d->m_model.exchangeMode();
}

void BridgeSimulator::resetLog()
{
    d->m_initLog.clear();
    d->m_frameLog.clear();
    d->m_replyLog.clear();
    d->m_faultLog.clear();
}

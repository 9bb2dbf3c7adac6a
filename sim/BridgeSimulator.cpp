#include "BridgeSimulator.h"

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

constexpr int InitLength = 49;
constexpr int InitChecksumIndex = 48;
constexpr int IdleResyncMs = 200;
constexpr int BitsPerByte = 11; // start, 8 data, parity, stop
constexpr char SurplusByte = char(0xEE);
constexpr std::uint8_t StatusAccepted = 0xAA;
constexpr std::uint8_t StatusRejected = 0x55;
constexpr qint64 NanosecondsPerSecond = 1'000'000'000;

// Bounds of the random faults: "slow" stays well inside any reply time limit,
// garbage and surplus are short enough to look like line noise.
constexpr int SlowReplyMaxMs = 50;
constexpr int GarbageMaxBytes = 16;
constexpr int SurplusMaxBytes = 8;

enum class Fault { None, Late, Slow, Silence, Short, Surplus, Garbage, Reject, BadChecksum, Vanish };

// Drawn by index, so the sequence for a seed never depends on a library's distribution code.
constexpr Fault InitFaults[] = { Fault::Late, Fault::Slow, Fault::Silence, Fault::Short, Fault::Surplus,
    Fault::Garbage, Fault::Reject, Fault::BadChecksum, Fault::Vanish };
constexpr Fault FrameFaults[]
    = { Fault::Late, Fault::Slow, Fault::Silence, Fault::Short, Fault::Surplus, Fault::Garbage, Fault::Vanish };

QString faultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QStringLiteral("none");
    case Fault::Late:
        return QStringLiteral("late");
    case Fault::Slow:
        return QStringLiteral("slow");
    case Fault::Silence:
        return QStringLiteral("silence");
    case Fault::Short:
        return QStringLiteral("short");
    case Fault::Surplus:
        return QStringLiteral("surplus");
    case Fault::Garbage:
        return QStringLiteral("garbage");
    case Fault::Reject:
        return QStringLiteral("reject");
    case Fault::BadChecksum:
        return QStringLiteral("bad-checksum");
    case Fault::Vanish:
        return QStringLiteral("vanish");
    }
    return {};
}

// Deliberately not the tool's own checksum code: a simulator sharing it would agree with any
// mistake in it and hide that mistake from every test that talks to the simulator.
std::uint8_t byteSum(const QByteArray& bytes, int first, int last)
{
    int sum = 0;
    for (int i = first; i <= last; ++i)
        sum += static_cast<std::uint8_t>(bytes[i]);
    return static_cast<std::uint8_t>(sum & 0xFF);
}

bool initChecksumGood(const QByteArray& message)
{
    return message.size() == InitLength
        && byteSum(message, 0, InitChecksumIndex - 1)
        == static_cast<std::uint8_t>(message[InitChecksumIndex]);
}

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
    QByteArray m_pending; // received bytes not yet forming a whole message or frame
    bool m_exchange = false;
    int m_inLength = 0; // frame length the host sends
    int m_outLength = 0; // reply length the bridge answers
    int m_frameCount = 0;

    QList<QByteArray> m_initLog;
    QList<QByteArray> m_frameLog;
    QList<QByteArray> m_replyLog;
    QStringList m_faultLog;

    std::mt19937_64 m_random;
    bool m_ownsPseudoTerminal = false; // a vanished device can only come back if we made it
    QString m_linkPath;
    QTimer* m_returnTimer = nullptr;

    void setUpTimers();
    bool attachDevice(FileDescriptor fd, const QString& path);
    void closeDevice();
    void resetProtocolState();

    void readAvailable();
    void processPending();
    void handleInit(const QByteArray& message);
    void handleFrame(const QByteArray& frame);
    void lineIdle();

    QByteArray shaped(QByteArray reply) const;
    void scheduleReply(const QByteArray& reply, int receivedLength, const QString& logLine, int extraDelayMs = 0);

    Fault drawFault(bool initMessage);
    int drawBetween(int lowest, int highest);
    QByteArray randomBytes(int count);
    QByteArray withFault(QByteArray reply, Fault fault, int& extraDelayMs);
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
    m_idleTimer->setInterval(IdleResyncMs);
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
    m_pending.clear();
}

void BridgeSimulator::Private::resetProtocolState()
{
    m_pending.clear();
    m_exchange = false;
    m_inLength = 0;
    m_outLength = 0;
    m_frameCount = 0;
}

void BridgeSimulator::Private::readAvailable()
{
    char buffer[4096];
    const qsizetype pendingBefore = m_pending.size();
    for (;;) {
        const ssize_t got = ::read(m_device.get(), buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, int(got));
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
    if (m_pending.size() > pendingBefore)
        emit q->bytesReceived(m_pending.mid(pendingBefore));
    processPending();
    if (m_pending.isEmpty())
        m_idleTimer->stop();
    else
        m_idleTimer->start();
}

void BridgeSimulator::Private::processPending()
{
    for (;;) {
        const int length = m_exchange ? m_inLength : InitLength;
        if (m_pending.size() < length)
            return;
        const QByteArray unit = m_pending.left(length);
        m_pending.remove(0, length);
        if (m_exchange)
            handleFrame(unit);
        else
            handleInit(unit);
    }
}

void BridgeSimulator::Private::handleInit(const QByteArray& message)
{
    const bool checksumGood = initChecksumGood(message);
    m_initLog.append(message);
    emit q->logMessage(
        QStringLiteral("rx init %1 checksum %2").arg(message.size()).arg(goodOrBad(checksumGood)));
    emit q->initMessageReceived(message, checksumGood);
    if (m_options.silent)
        return;

    const Fault fault = drawFault(true);
    if (fault == Fault::Vanish) {
        vanish();
        return;
    }

    const bool accepted = checksumGood && !m_options.reject && fault != Fault::Reject;
    QByteArray reply(InitLength, '\0');
    reply[0] = message[0];
    reply[1] = message[1];
    reply[3] = char(accepted ? StatusAccepted : StatusRejected);
    const std::uint8_t checksum = byteSum(reply, 0, InitChecksumIndex - 1);
    const bool spoil = m_options.badChecksum || fault == Fault::BadChecksum;
    reply[InitChecksumIndex] = char(spoil ? std::uint8_t(checksum + 1) : checksum);

    if (accepted) {
        m_inLength = static_cast<std::uint8_t>(message[24]);
        m_outLength = static_cast<std::uint8_t>(message[25]);
        // Without both lengths there is no frame to take or to answer: keep waiting for an init message.
        m_exchange = m_inLength > 0 && m_outLength > 0;
        m_frameCount = 0;
    } else {
        m_exchange = false;
    }

    // A reply lost on the line: the bridge has acted on the message all the same.
    if (fault == Fault::Silence)
        return;
    int extraDelayMs = 0;
    const QByteArray sent = withFault(shaped(reply), fault, extraDelayMs);
    scheduleReply(sent, message.size(),
        QStringLiteral("tx init-reply %1 %2")
            .arg(sent.size())
            .arg(accepted ? QStringLiteral("accepted") : QStringLiteral("rejected")),
        extraDelayMs);
}

void BridgeSimulator::Private::handleFrame(const QByteArray& frame)
{
    const int last = frame.size() - 1;
    const bool checksumGood = byteSum(frame, 0, last - 1) == static_cast<std::uint8_t>(frame[last]);
    m_frameLog.append(frame);
    emit q->logMessage(
        QStringLiteral("rx frame %1 checksum %2").arg(frame.size()).arg(goodOrBad(checksumGood)));
    emit q->frameReceived(frame);
    if (m_options.silent)
        return;

    const Fault fault = drawFault(false);
    if (fault == Fault::Vanish) {
        vanish();
        return;
    }

    QByteArray reply(m_outLength, '\0');
    for (int i = 0; i < m_outLength; ++i)
        reply[i] = char((m_frameCount + i) & 0xFF);
    ++m_frameCount;

    if (fault == Fault::Silence)
        return;
    int extraDelayMs = 0;
    const QByteArray sent = withFault(shaped(reply), fault, extraDelayMs);
    scheduleReply(sent, frame.size(), QStringLiteral("tx reply %1").arg(sent.size()), extraDelayMs);
}

Fault BridgeSimulator::Private::drawFault(bool initMessage)
{
    if (!m_options.randomFaults)
        return Fault::None;
    if (int(m_random() % 100) >= m_options.faultPercent)
        return Fault::None;
    Fault fault = initMessage ? InitFaults[m_random() % std::size(InitFaults)]
                              : FrameFaults[m_random() % std::size(FrameFaults)];
    // A real device we did not create cannot be made to come back.
    if (fault == Fault::Vanish && !m_ownsPseudoTerminal)
        fault = Fault::Silence;
    m_faultLog.append(faultName(fault));
    emit q->logMessage(QStringLiteral("fault %1").arg(faultName(fault)));
    emit q->faultInjected(faultName(fault));
    return fault;
}

int BridgeSimulator::Private::drawBetween(int lowest, int highest)
{
    if (highest <= lowest)
        return lowest;
    return lowest + int(m_random() % std::uint64_t(highest - lowest + 1));
}

QByteArray BridgeSimulator::Private::randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(m_random() & 0xFF);
    return bytes;
}

QByteArray BridgeSimulator::Private::withFault(QByteArray reply, Fault fault, int& extraDelayMs)
{
    switch (fault) {
    case Fault::Late:
        extraDelayMs = std::max(m_options.lateReplyMs, 0);
        break;
    case Fault::Slow:
        extraDelayMs = drawBetween(1, SlowReplyMaxMs);
        break;
    case Fault::Short:
        reply.chop(drawBetween(1, int(reply.size())));
        break;
    case Fault::Surplus:
        reply.append(randomBytes(drawBetween(1, SurplusMaxBytes)));
        break;
    case Fault::Garbage: {
        // Noise on the line goes out now, ahead of the reply.
        const QByteArray noise = randomBytes(drawBetween(1, GarbageMaxBytes));
        write(noise);
        if (m_device.valid())
            emit q->logMessage(QStringLiteral("tx garbage %1").arg(noise.size()));
        break;
    }
    case Fault::None:
    case Fault::Silence:
    case Fault::Reject:
    case Fault::BadChecksum:
    case Fault::Vanish:
        break;
    }
    return reply;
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
    if (m_pending.isEmpty())
        return;
    QByteArray partial = std::exchange(m_pending, {});
    // Frames are told apart by count alone, so a user who re-initialises during exchange leaves a
    // 49-byte partial frame behind (frames are longer): taken as an init message, it lets them in again.
    if (m_exchange && partial.size() == InitLength && initChecksumGood(partial)) {
        handleInit(partial);
        return;
    }
    emit q->logMessage(QStringLiteral("drop partial %1").arg(partial.size()));
    emit q->partialDropped(partial);
}

QByteArray BridgeSimulator::Private::shaped(QByteArray reply) const
{
    reply.chop(std::min<qsizetype>(std::max(m_options.shortBy, 0), reply.size()));
    reply.append(std::max(m_options.surplusBytes, 0), SurplusByte);
    return reply;
}

void BridgeSimulator::Private::scheduleReply(
    const QByteArray& reply, int receivedLength, const QString& logLine, int extraDelayMs)
{
    const qint64 now = monotonicNow();
    qint64 due = now + qint64(std::max(m_options.replyDelayMs, 0) + std::max(extraDelayMs, 0)) * 1'000'000;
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
    return d->attachDevice(std::move(fd), path);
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
    // Seeded afresh only when the fault mode starts or gets a new seed, so other
    // option changes during a run keep the fault sequence going.
    const bool reseed = options.randomFaults
        && (!d->m_options.randomFaults || options.faultSeed != d->m_options.faultSeed);
    d->m_options = options;
    if (reseed)
        d->m_random.seed(options.faultSeed);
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
    return d->m_exchange;
}

void BridgeSimulator::resetLog()
{
    d->m_initLog.clear();
    d->m_frameLog.clear();
    d->m_replyLog.clear();
    d->m_faultLog.clear();
}

#include "MSComm.h"

#include "LineTime.h"
#include "SerialLatencyControl.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// The component takes any port number the component of the window design
// takes (1 to 255); the settings dialog and --com offer 1 to 4, and a number
// without a device fails at opening with a message that says so.
constexpr int HighestCommPort = 255;

const QMetaMethod& wireEventSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MSComm::wireEvent);
    return signal;
}

// Pseudo-terminals keep 8 data bits and no parity whatever is asked; a refusal
// there says nothing about the line, so it must not stop the port from working.
bool isPseudoTerminal(const QString& device)
{
    // Through a link too (a stable name pointing at the current /dev/pts/N).
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return (resolved.isEmpty() ? device : resolved).startsWith(QLatin1String("/dev/pts/"));
}

bool isAccessDenied(const QString& device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = device.startsWith(u'/') ? device.toLocal8Bit() : ("/dev/" + device.toLocal8Bit());
    return ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(device);
    return false;
#endif
}

} // namespace

struct MSComm::Private
{
    explicit Private(MSComm* owner, PortMap map)
        : q(owner)
        , portMap(std::move(map))
    {
    }

    QString portLabel(int port, const QString& device) const
    {
        return device.isEmpty() ? QStringLiteral("端口 %1").arg(port)
                                : QStringLiteral("端口 %1（%2）").arg(port).arg(device);
    }

    // The label of the port as it is now: the device in use while open, else
    // the device the port number would open.
    QString currentLabel() const
    {
        return portLabel(commPort, port.isOpen() ? openDevice : portMap.deviceFor(commPort));
    }

    // "(reason)" from the system, only when there is one: right after a good
    // open Qt reports "Unknown error" with NoError.
    QString systemReason() const
    {
        if (port.error() == QSerialPort::NoError)
            return {};
        return QStringLiteral("(%1)").arg(port.errorString());
    }

    void fail(const QString& text) { errorDescription = text; }

    QString openFailureText(const QString& device) const
    {
        QString problem;
        switch (port.error()) {
        case QSerialPort::DeviceNotFoundError:
            problem = QStringLiteral("设备不存在。");
            break;
        case QSerialPort::PermissionError:
            problem = isAccessDenied(device) ? QStringLiteral("没有访问该设备的权限。")
                                             : QStringLiteral("端口正被其他程序占用。");
            break;
        case QSerialPort::UnsupportedOperationError:
            problem = QStringLiteral("设备不接受设置 %1。").arg(settings.toText());
            break;
        default:
            problem = QStringLiteral("打开失败。");
            break;
        }
        return QStringLiteral("无法打开%1：%2%3").arg(portLabel(commPort, device), problem, systemReason());
    }

    // Returns false with a text in `failure` when the port refuses a setting
    // that matters; on a closed port the values are only stored for open().
    bool applySettings(QString& failure)
    {
        const QScopedValueRollback configuring(applyingSettings, true);
        port.clearError();
        const bool tolerateLineFormat = port.isOpen() && isPseudoTerminal(openDevice);
        const auto accepted = [&](bool done, bool lineFormat) {
            if (done)
                return true;
            if (lineFormat && tolerateLineFormat && port.error() == QSerialPort::UnsupportedOperationError) {
                port.clearError();
                return true;
            }
            return false;
        };
        const bool ok = accepted(port.setBaudRate(settings.baudRate), false)
            && accepted(port.setDataBits(settings.dataBits), true)
            && accepted(port.setParity(settings.parity), true)
            && accepted(port.setStopBits(settings.stopBits), false)
            && accepted(port.setFlowControl(QSerialPort::NoFlowControl), false);
        if (!ok) {
            failure = QStringLiteral("%1不接受设置 %2。%3")
                          .arg(portLabel(commPort, openDevice), settings.toText(), systemReason());
        }
        return ok;
    }

    // Without it an FTDI-style adapter holds every reply up to 16 ms before
    // passing it on. Refused by pseudo-terminals, which is fine.
    void askForLowLatency()
    {
        lowLatencySetByUs = false;
        const int descriptor = int(port.handle());
        const std::optional<bool> before = latencyControl->lowLatency(descriptor);
        lowLatencyOn = before.value_or(false);
        if (before && !*before) {
            lowLatencySetByUs = latencyControl->setLowLatency(descriptor, true);
            lowLatencyOn = lowLatencySetByUs;
        }
    }

    // While the descriptor is still open; a device that is gone refuses, which changes nothing.
    void restoreLatency()
    {
        if (lowLatencySetByUs)
            latencyControl->setLowLatency(int(port.handle()), false);
        lowLatencySetByUs = false;
        lowLatencyOn = false;
    }

    void closePort(WireEvent::Kind kind = WireEvent::Kind::PortClosed, const QString& note = {})
    {
        if (!port.isOpen())
            return;
        drainPort();
        restoreLatency();
        {
            const QScopedValueRollback closingNow(closing, true);
            port.close();
            port.clearError();
        }
        // Bytes still queued for the device are gone with it, never written.
        pendingWrites.clear();
        queuedBytes = 0;
        closeDescription = kind == WireEvent::Kind::PortLost
            ? note
            : QStringLiteral("%1已关闭。").arg(portLabel(commPort, openDevice));
        reportUnshown(kind, note);
        dropReceived();
    }

    // --- What observers see -------------------------------------------------

    bool observed() const { return q->isSignalConnected(wireEventSignal()); }

    WireEvent event(WireEvent::Kind kind, qint64 timeUs) const
    {
        WireEvent e;
        e.kind = kind;
        e.timeUs = timeUs;
        e.purpose = context.purpose;
        e.sequence = context.sequence;
        return e;
    }

    // Takes what the port has received into `received`, stamped with the time
    // of its arrival; shown at once as Stray unless a reply is awaited.
    void drainPort()
    {
        if (!port.isOpen() || port.bytesAvailable() <= 0)
            return;
        const QByteArray bytes = port.readAll();
        if (bytes.isEmpty())
            return;
        const qint64 now = WireEvent::nowUs();
        received.append(bytes);
        arrivals.push_back({bytes.size(), now});
        if (awaitingReply == 0)
            reportUnshown(WireEvent::Kind::Stray, {}, now, SkipWhenEmpty::Yes);
    }

    enum class SkipWhenEmpty { No, Yes };

    // One event carrying the received bytes not shown before; they count as shown afterwards.
    void reportUnshown(WireEvent::Kind kind, const QString& note = {}, qint64 timeUs = -1,
                       SkipWhenEmpty skip = SkipWhenEmpty::No)
    {
        const qsizetype from = shown;
        shown = received.size();
        if (!observed() || (skip == SkipWhenEmpty::Yes && from == received.size()))
            return;
        WireEvent e = event(kind, timeUs < 0 ? WireEvent::nowUs() : timeUs);
        e.bytes = received.mid(from);
        e.note = note;
        emit q->wireEvent(e);
    }

    // Removes `count` bytes from the front of `received`; bytes never shown are shown as Stray first.
    QByteArray takeReceived(qsizetype count)
    {
        count = std::min(count, received.size());
        if (shown < count)
            reportUnshown(WireEvent::Kind::Stray);
        const QByteArray taken = received.left(count);
        received.remove(0, count);
        shown -= count;
        for (qsizetype left = count; left > 0 && !arrivals.empty();) {
            Arrival& first = arrivals.front();
            const qsizetype part = std::min(left, first.size);
            first.size -= part;
            left -= part;
            if (first.size == 0)
                arrivals.pop_front();
        }
        return taken;
    }

    // Empties the receive buffer and what the system holds for it, without an event.
    bool discardReceived()
    {
        drainPort();
        dropReceived();
        const QScopedValueRollback configuring(applyingSettings, true);
        port.clearError();
        return port.clear(QSerialPort::Input);
    }

    void dropReceived()
    {
        received.clear();
        arrivals.clear();
        shown = 0;
    }

    // When byte `index` of `received` arrived.
    qint64 arrivalOf(qsizetype index) const
    {
        for (const Arrival& arrival : arrivals) {
            if (index < arrival.size)
                return arrival.timeUs;
            index -= arrival.size;
        }
        return WireEvent::nowUs();
    }

    void queueWritten(const QByteArray& bytes)
    {
        // A copy of its own: a caller's frame may be raw data it changes next.
        pendingWrites.push_back({QByteArray(bytes.constData(), bytes.size()), context.purpose, context.sequence});
        queuedBytes += bytes.size();
    }

    // Written events for whatever left Qt's write queue since the last look.
    void reportWritten()
    {
        qint64 handed = queuedBytes - port.bytesToWrite();
        if (handed <= 0)
            return;
        const qint64 now = WireEvent::nowUs();
        const bool tell = observed();
        while (handed > 0 && !pendingWrites.empty()) {
            PendingWrite& first = pendingWrites.front();
            const qsizetype part = std::min<qint64>(handed, first.bytes.size());
            if (tell) {
                WireEvent e = event(WireEvent::Kind::Written, now);
                e.purpose = first.purpose;
                e.sequence = first.sequence;
                e.bytes = first.bytes.left(part);
                emit q->wireEvent(e);
            }
            first.bytes.remove(0, part);
            handed -= part;
            queuedBytes -= part;
            if (first.bytes.isEmpty())
                pendingWrites.pop_front();
        }
        if (pendingWrites.empty()) {
            queuedBytes = 0;
            lastWrittenUs = now;
        }
    }

    void onPortError(QSerialPort::SerialPortError error)
    {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        if (!port.isOpen() || closing)
            return;
        if (writingNow) {
            // Output() reports nothing but its own refusal: a lost device is
            // news for the event loop, as it would be had the write waited there.
            QMetaObject::invokeMethod(q, [this, error] { onPortError(error); }, Qt::QueuedConnection);
            return;
        }
        // Answers to our own configuration calls, not news about the device.
        if (applyingSettings
            && (error == QSerialPort::UnsupportedOperationError || error == QSerialPort::UnknownError))
            return;

        const QString problem = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
                || error == QSerialPort::WriteError || error == QSerialPort::DeviceNotFoundError
            ? QStringLiteral("设备已移除或对端已挂断。")
            : QStringLiteral("端口出错。");
        const QString text
            = QStringLiteral("%1已断开：%2%3").arg(portLabel(commPort, openDevice), problem, systemReason());
        // Closing here also ends the error storm Qt 6.4 raises after a hang-up.
        closePort(WireEvent::Kind::PortLost, text);
        errorDescription = text;
        emit q->portLost(text);
    }

    void onReadyRead()
    {
        drainPort();
        // Handlers of bytesArrived may wait for more input; inside QSerialPort's
        // readyRead emission that wait would never see another readyRead.
        if (bytesArrivedPending)
            return;
        bytesArrivedPending = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                bytesArrivedPending = false;
                emit q->bytesArrived();
            },
            Qt::QueuedConnection);
    }

    MSComm* q;
    PortMap portMap;
    QSerialPort port;
    LineSettings settings;
    int commPort = 1;
    int inputLen = 0;
    InputModeKind inputMode = InputModeKind::Text;
    QString errorDescription;
    QString openDevice;
    QString closeDescription;  // why the port last closed, for a wait it ended

    std::unique_ptr<SerialLatencyControl> latencyControl = SerialLatencyControl::system();
    bool lowLatencyOn = false;
    bool lowLatencySetByUs = false;  // to be given back when the port closes

    bool applyingSettings = false;
    bool closing = false;
    bool writingNow = false;
    bool bytesArrivedPending = false;

    // Received bytes taken from the port and not yet read, with the arrival
    // time of each chunk; the first `shown` of them observers have seen.
    struct Arrival
    {
        qsizetype size = 0;
        qint64 timeUs = 0;
    };
    QByteArray received;
    std::deque<Arrival> arrivals;
    qsizetype shown = 0;
    int awaitingReply = 0;  // reply transactions in their wait: their bytes wait for its end

    // Bytes handed to QSerialPort that it has not yet passed to the device.
    struct PendingWrite
    {
        QByteArray bytes;
        WireEvent::Purpose purpose = WireEvent::Purpose::None;
        qint64 sequence = 0;
    };
    std::deque<PendingWrite> pendingWrites;
    qint64 queuedBytes = 0;
    qint64 lastWrittenUs = -1;  // when the last queued byte left for the device

    ReplyContext context;  // the reply transaction the events belong to

    // A wait compares these with the values at its start, so that a close and
    // re-open or an abandon inside a nested handler still ends the outer wait.
    quint64 openGeneration = 0;
    quint64 abandonGeneration = 0;
    int waitDepth = 0;
};

MSComm::MSComm(PortMap portMap, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(portMap)))
{
    connect(&d->port, &QSerialPort::errorOccurred, this,
        [this](QSerialPort::SerialPortError error) { d->onPortError(error); });
    connect(&d->port, &QSerialPort::readyRead, this, [this] { d->onReadyRead(); });
    connect(&d->port, &QSerialPort::bytesWritten, this, [this] { d->reportWritten(); });
}

MSComm::~MSComm()
{
    // Observers hear nothing from a component being destroyed: their
    // connections may reach into objects already gone with it.
    const QSignalBlocker silent(this);
    d->closePort();
}

bool MSComm::PortOpen() const
{
    return d->port.isOpen();
}

bool MSComm::SetPortOpen(bool open)
{
    if (open == d->port.isOpen())
        return true;
    if (!open) {
        d->closePort();
        return true;
    }

    const QString device = d->portMap.deviceFor(d->commPort);
    if (device.isEmpty()) {
        d->fail(QStringLiteral("无法打开端口 %1：没有与该端口号对应的串口设备（本机找到 %2 个串口设备）。")
                    .arg(d->commPort)
                    .arg(PortMap::systemDevices().size()));
        return false;
    }

    d->openDevice = device;
    d->port.setPortName(device);
    QString failure;
    d->applySettings(failure); // closed port: values are only stored
    d->port.clearError();
    if (!d->port.open(QIODevice::ReadWrite)) {
        d->fail(d->openFailureText(device));
        d->closePort();
        return false;
    }
    d->port.clearError();
    d->askForLowLatency();
    ++d->openGeneration;
    if (d->observed()) {
        WireEvent e = d->event(WireEvent::Kind::PortOpened, WireEvent::nowUs());
        e.baudRate = d->settings.baudRate;
        e.note = QStringLiteral("%1 %2").arg(device, d->settings.toText());
        emit wireEvent(e);
    }
    return true;
}

int MSComm::CommPort() const
{
    return d->commPort;
}

bool MSComm::SetCommPort(int port)
{
    if (d->port.isOpen()) {
        d->fail(QStringLiteral("%1已打开，不能改为端口 %2；请先关闭端口。").arg(d->currentLabel()).arg(port));
        return false;
    }
    if (port < PortMap::FirstPort || port > HighestCommPort) {
        d->fail(QStringLiteral("端口号 %1 无效：端口号应为 %2 到 %3。")
                    .arg(port)
                    .arg(PortMap::FirstPort)
                    .arg(HighestCommPort));
        return false;
    }
    d->commPort = port;
    return true;
}

QString MSComm::Settings() const
{
    return d->settings.toText();
}

bool MSComm::SetSettings(const QString& text)
{
    const std::optional<LineSettings> parsed = LineSettings::parse(text);
    if (!parsed) {
        d->fail(QStringLiteral("设置“%1”无法使用：%2。").arg(text, LineSettings::problemWith(text)));
        return false;
    }
    d->settings = *parsed;
    if (!d->port.isOpen())
        return true;

    // Kept either way: the next open uses them even if the open port refuses.
    QString failure;
    if (!d->applySettings(failure)) {
        d->fail(failure);
        return false;
    }
    return true;
}

MSComm::InputModeKind MSComm::InputMode() const
{
    return d->inputMode;
}

void MSComm::SetInputMode(InputModeKind mode)
{
    d->inputMode = mode;
}

bool MSComm::Output(const QByteArray& bytes)
{
    if (!d->port.isOpen()) {
        d->fail(QStringLiteral("%1未打开，不能发送数据。").arg(d->currentLabel()));
        return false;
    }
    // A device that is gone shows up as an error from the event loop, which
    // ends in portLost().
    const QScopedValueRollback writing(d->writingNow, true);
    const qint64 written = d->port.write(bytes);
    if (written != bytes.size()) {
        d->fail(QStringLiteral("向%1发送数据失败。%2").arg(d->currentLabel(), d->systemReason()));
        return false;
    }
    d->queueWritten(bytes);
    // QSerialPort would only queue the bytes and write them when the event loop
    // comes round, after whatever it has to do first (a repaint of the grids
    // can take milliseconds); the line time starts now instead. What the device
    // cannot take at once is written from the event loop as before.
    d->port.flush();
    d->reportWritten();
    return true;
}

int MSComm::InBufferCount() const
{
    return d->port.isOpen() ? int(d->received.size() + d->port.bytesAvailable()) : 0;
}

bool MSComm::ClearInBuffer()
{
    if (!d->port.isOpen()) {
        d->fail(QStringLiteral("%1未打开，不能清除接收缓冲区。").arg(d->currentLabel()));
        return false;
    }
    d->drainPort();
    d->reportUnshown(WireEvent::Kind::Cleared);
    // Also what the system holds but the tool has not read yet.
    if (!d->discardReceived()) {
        d->fail(QStringLiteral("%1清除接收缓冲区失败。%2").arg(d->currentLabel(), d->systemReason()));
        return false;
    }
    return true;
}

int MSComm::InputLen() const
{
    return d->inputLen;
}

void MSComm::SetInputLen(int count)
{
    d->inputLen = std::max(count, 0);
}

std::optional<QByteArray> MSComm::Input()
{
    if (!d->port.isOpen()) {
        d->fail(QStringLiteral("%1未打开，不能读取数据。").arg(d->currentLabel()));
        return std::nullopt;
    }
    d->drainPort();
    return d->takeReceived(d->inputLen == 0 ? d->received.size() : d->inputLen);
}

QString MSComm::ErrorDescription() const
{
    return d->errorDescription;
}

bool MSComm::lowLatency() const
{
    return d->port.isOpen() && d->lowLatencyOn;
}

void MSComm::setLatencyControl(std::unique_ptr<SerialLatencyControl> control)
{
    const bool open = d->port.isOpen();
    if (open)
        d->restoreLatency();
    d->latencyControl = control ? std::move(control) : SerialLatencyControl::system();
    if (open)
        d->askForLowLatency();
}

MSComm::WaitResult MSComm::waitForInput(int count, std::chrono::milliseconds limit)
{
    return wait(count, limit, nullptr);
}

void MSComm::WaitStop::request()
{
    requested = true;
    if (loop)
        loop->quit();
}

MSComm::WaitResult MSComm::wait(int count, std::chrono::milliseconds limit, WaitStop* stop)
{
    if (!d->port.isOpen())
        return WaitResult::PortLost;

    const QPointer<MSComm> self(this);
    const quint64 openGeneration = d->openGeneration;
    const quint64 abandonGeneration = d->abandonGeneration;

    QEventLoop loop;
    // Set by every wake-up of ours. The loop ending without one means the
    // application is quitting: from then on every exec() returns at once, so
    // waiting on would spin.
    bool woken = false;
    const auto wake = [&loop, &woken] {
        woken = true;
        loop.quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, wake);
    connect(&d->port, &QSerialPort::readyRead, &loop, wake);
    // Covers a deliberate close inside a nested handler, a loss and our own destruction.
    connect(&d->port, &QSerialPort::aboutToClose, &loop, wake);
    connect(this, &MSComm::portLost, &loop, wake);
    connect(this, &MSComm::waitsAbandoned, &loop, wake);
    timer.start(std::max(limit, std::chrono::milliseconds::zero()));

    QEventLoop* const outerLoop = stop ? std::exchange(stop->loop, &loop) : nullptr;
    ++d->waitDepth;
    WaitResult result = WaitResult::TimedOut;
    // Waits nest: a handler run inside exec() may start its own wait and take
    // the bytes this one saw arrive, so every wake-up re-checks from scratch.
    for (;;) {
        if (d->abandonGeneration != abandonGeneration || (stop && stop->requested)) {
            result = WaitResult::Abandoned;
            break;
        }
        if (!d->port.isOpen() || d->openGeneration != openGeneration) {
            result = WaitResult::PortLost;
            break;
        }
        if (d->received.size() + d->port.bytesAvailable() >= count) {
            result = WaitResult::Ready;
            break;
        }
        if (!timer.isActive()) {
            result = WaitResult::TimedOut;
            break;
        }
        woken = false;
        loop.exec();
        if (!self) {
            if (stop)
                stop->loop = outerLoop;
            return WaitResult::Abandoned; // the component itself went away
        }
        if (!woken) {
            result = WaitResult::Abandoned;
            break;
        }
    }
    --d->waitDepth;
    if (stop)
        stop->loop = outerLoop;
    return result;
}

MSComm::ReplyContext MSComm::beginReplyWait(WireEvent::Purpose purpose, qint64 sequence)
{
    ++d->awaitingReply;
    return std::exchange(d->context, ReplyContext{purpose, sequence});
}

QByteArray MSComm::endReplyWait(WaitResult result, int replyLength, const ReplyContext& outer)
{
    // Still awaiting: whatever the port holds came during this wait.
    d->drainPort();
    const qint64 now = WireEvent::nowUs();
    QByteArray reply;
    switch (result) {
    case WaitResult::Ready: {
        const qsizetype length = std::min<qsizetype>(replyLength, d->received.size());
        if (d->observed()) {
            WireEvent e = d->event(WireEvent::Kind::Reply, now);
            e.reply = d->received.left(length);
            e.earlierBytes = int(std::min(d->shown, length));
            e.bytes = e.reply.mid(e.earlierBytes);
            const qint64 lastArrival = length > 0 ? d->arrivalOf(length - 1) : now;
            if (d->lastWrittenUs >= 0 && lastArrival >= d->lastWrittenUs)
                e.responseUs = lastArrival - d->lastWrittenUs;
            emit wireEvent(e);
        }
        d->shown = std::max(d->shown, length);
        reply = d->takeReceived(length);
        // What came with the reply beyond its length.
        d->reportUnshown(WireEvent::Kind::Stray, {}, now, Private::SkipWhenEmpty::Yes);
        break;
    }
    case WaitResult::TimedOut:
        d->reportUnshown(WireEvent::Kind::TimedOut, {}, now);
        // A partial reply would shift every later reply.
        if (d->port.isOpen())
            d->discardReceived();
        break;
    case WaitResult::Abandoned:
        d->reportUnshown(WireEvent::Kind::Abandoned, {}, now);
        break;
    case WaitResult::PortLost:
        // The close showed what had come. Anything left came after a reopening
        // inside the wait, with no reply awaited on that opening; it goes as a
        // partial reply would.
        d->reportUnshown(WireEvent::Kind::Stray, {}, now, Private::SkipWhenEmpty::Yes);
        if (d->port.isOpen())
            d->discardReceived();
        break;
    }
    --d->awaitingReply;
    d->context = outer;
    return reply;
}

QString MSComm::closeDescription() const
{
    return d->closeDescription;
}

void MSComm::dropShownReceived()
{
    d->takeReceived(d->received.size());
}

void MSComm::abandonWaits()
{
    ++d->abandonGeneration;
    emit waitsAbandoned();
}

bool MSComm::isWaiting() const
{
    return d->waitDepth > 0;
}

std::chrono::milliseconds MSComm::replyTimeLimit(int bytes) const
{
    const qint64 bits = qint64(std::max(bytes, 0)) * LineBitsPerByte * 1000;
    const qint64 baud = std::max<qint64>(d->settings.baudRate, 1);
    return std::chrono::milliseconds((bits + baud - 1) / baud + 1000);
}

const PortMap& MSComm::portMap() const
{
    return d->portMap;
}

QString MSComm::deviceFor(int port) const
{
    return d->portMap.deviceFor(port);
}

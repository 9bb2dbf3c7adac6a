#include "LineEngine.h"

#include "ExchangeFrames.h"

#include "LineTime.h"
#include "SerialLatencyControl.h"
#include "SharedLinkStatistics.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <cerrno>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Pseudo-terminals keep 8 data bits and no parity whatever is asked; a refusal
// there says nothing about the line, so it must not stop the port from working.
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

bool isPseudoTerminal(const QString& device)
{
    // Through a link too (a stable name pointing at the current /dev/pts/N).
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return (resolved.isEmpty() ? device : resolved).startsWith(QLatin1String("/dev/pts/"));
}

} // namespace

LineEngine::LineEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics)
    : m_post(std::move(post))
    , m_statistics(std::move(statistics))
    , m_latencyControl(SerialLatencyControl::system())
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &LineEngine::onPortError);
    connect(&m_port, &QSerialPort::readyRead, this, &LineEngine::onReadyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, &LineEngine::reportWritten);

    m_replyTimer.setSingleShot(true);
    // The default coarse timer may end a wait several milliseconds late.
    m_replyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { endTransaction(End::TimedOut); });
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_writeTimer, &QTimer::timeout, this, &LineEngine::writeTransactionFrame);
}

LineEngine::~LineEngine()
{
    close(Report::Silently);
    stopLog();
}

// --- The port ---------------------------------------------------------------

bool LineEngine::open(const QString& device, const QString& label, const LineSettings& settings, QString& error)
{
    if (m_port.isOpen())
        return true;
    m_device = device;
    m_label = label;
    m_settings = settings;
    m_port.setPortName(device);
    QString ignored;
    applyToPort(ignored);  // closed port: values are only stored
    m_port.clearError();
    if (!m_port.open(QIODevice::ReadWrite)) {
        error = openFailureText();
        m_port.clearError();
        return false;
    }
    m_port.clearError();
    askForLowLatency();
    m_openNow = true;
    WireEvent opened = event(WireEvent::Kind::PortOpened, WireEvent::nowUs());
    opened.baudRate = m_settings.baudRate;
    opened.note = QStringLiteral("%1 %2").arg(device, m_settings.toText());
    postEvent(std::move(opened));
    return true;
}

// "(reason)" from the system, only when there is one: right after a good
// open Qt reports "Unknown error" with NoError.
QString LineEngine::systemReason() const
{
    if (m_port.error() == QSerialPort::NoError)
        return {};
    return QCoreApplication::translate("LineEngine", "(%1)").arg(m_port.errorString());
}

QString LineEngine::openFailureText() const
{
    QString problem;
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        problem = QCoreApplication::translate("LineEngine", "设备不存在。");
        break;
    case QSerialPort::PermissionError:
        problem = isAccessDenied(m_device)
            ? QCoreApplication::translate("LineEngine", "没有访问该设备的权限。")
            : QCoreApplication::translate("LineEngine", "端口正被其他程序占用。");
        break;
    case QSerialPort::UnsupportedOperationError:
        problem = QCoreApplication::translate("LineEngine", "设备不接受设置 %1。").arg(m_settings.toText());
        break;
    default:
        problem = QCoreApplication::translate("LineEngine", "打开失败。");
        break;
    }
    return QCoreApplication::translate("LineEngine", "无法打开%1：%2%3")
        .arg(m_label, problem, systemReason());
}

void LineEngine::close(Report report)
{
    if (report == Report::Silently) {
        const Post post = std::exchange(m_post, [](Note&&) {});
        closePort(WireEvent::Kind::PortClosed, {});
        m_transactions.clear();
        m_post = post;
        return;
    }
    closePort(WireEvent::Kind::PortClosed, {});
}

void LineEngine::setLatencyControl(std::unique_ptr<SerialLatencyControl> control)
{
    const bool open = m_port.isOpen();
    if (open)
        restoreLatency();
    m_latencyControl = control ? std::move(control) : SerialLatencyControl::system();
    if (open)
        askForLowLatency();
}

bool LineEngine::applySettings(const LineSettings& settings, QString& error)
{
    m_settings = settings;
    if (!m_port.isOpen())
        return true;
    return applyToPort(error);
}

// Returns false with a text in `error` when the port refuses a setting that
// matters; on a closed port the values are only stored for open().
bool LineEngine::applyToPort(QString& error)
{
    const QScopedValueRollback configuring(m_applyingSettings, true);
    m_port.clearError();
    const bool tolerateLineFormat = m_port.isOpen() && isPseudoTerminal(m_device);
    const auto accepted = [&](bool done, bool lineFormat) {
        if (done)
            return true;
        if (lineFormat && tolerateLineFormat && m_port.error() == QSerialPort::UnsupportedOperationError) {
            m_port.clearError();
            return true;
        }
        return false;
    };
    const bool ok = accepted(m_port.setBaudRate(m_settings.baudRate), false)
        && accepted(m_port.setDataBits(m_settings.dataBits), true)
        && accepted(m_port.setParity(m_settings.parity), true)
        && accepted(m_port.setStopBits(m_settings.stopBits), false)
        && accepted(m_port.setFlowControl(QSerialPort::NoFlowControl), false);
    if (!ok) {
        error = QCoreApplication::translate("LineEngine", "%1不接受设置 %2。%3")
                    .arg(m_label, m_settings.toText(), systemReason());
    }
    return ok;
}

// Without it an FTDI-style adapter holds every reply up to 16 ms before
// passing it on. Refused by pseudo-terminals, which is fine.
void LineEngine::askForLowLatency()
{
    m_lowLatencySetByUs = false;
    const int descriptor = int(m_port.handle());
    const std::optional<bool> before = m_latencyControl->lowLatency(descriptor);
    m_lowLatencyOn = before.value_or(false);
    if (before && !*before) {
        m_lowLatencySetByUs = m_latencyControl->setLowLatency(descriptor, true);
        m_lowLatencyOn = m_lowLatencySetByUs;
    }
    m_lowLatencyNow = m_lowLatencyOn;
}

// While the descriptor is still open; a device that is gone refuses, which changes nothing.
void LineEngine::restoreLatency()
{
    if (m_lowLatencySetByUs)
        m_latencyControl->setLowLatency(int(m_port.handle()), false);
    m_lowLatencySetByUs = false;
    m_lowLatencyOn = false;
    m_lowLatencyNow = false;
}

void LineEngine::closePort(WireEvent::Kind kind, const QString& note)
{
    if (!m_port.isOpen())
        return;
    drainPort();
    takeUnreadAtClose();
    restoreLatency();
    {
        const QScopedValueRollback closingNow(m_closing, true);
        m_port.close();
        m_port.clearError();
    }
    m_openNow = false;
    // Bytes still queued for the device are gone with it, never written.
    m_pendingWrites.clear();
    m_queuedBytes = 0;
    m_writeTimer.stop();
    m_holdFramesUntilUs = -1;
    m_closeDescription = kind == WireEvent::Kind::PortLost
        ? note
        : QCoreApplication::translate("LineEngine", "%1已关闭。").arg(m_label);
    reportUnshown(kind, note);
    dropReceived();
    // A transaction in progress ends with the port.
    if (!m_transactions.empty()) {
        if (m_transactions.front().written) {
            endTransaction(End::PortLost);
        } else {
            ReplyTransaction::Result result;
            result.outcome = ReplyTransaction::Outcome::WriteRefused;
            result.error = m_closeDescription;
            finishTransaction(std::move(result));
        }
    }
}

// --- What observers see -----------------------------------------------------

WireEvent LineEngine::event(WireEvent::Kind kind, qint64 timeUs) const
{
    WireEvent e;
    e.kind = kind;
    e.timeUs = timeUs;
    if (!m_transactions.empty()) {
        e.purpose = m_transactions.front().request.purpose;
        e.sequence = m_transactions.front().request.sequence;
    }
    return e;
}

void LineEngine::postEvent(WireEvent&& event)
{
    m_statistics->add(event);
    m_log.record(event);
    if (!m_observed.load(std::memory_order_relaxed))
        return;
    Note note;
    note.kind = Note::Kind::Wire;
    note.event = std::move(event);
    m_post(std::move(note));
}

// Takes what the port has received into the buffer, stamped with the time of
// its arrival; shown at once as Stray unless a reply is awaited.
void LineEngine::drainPort()
{
    if (!m_port.isOpen() || m_port.bytesAvailable() <= 0)
        return;
    const QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty())
        return;
    const qint64 now = WireEvent::nowUs();
    m_received.append(bytes);
    m_arrivals.push_back({bytes.size(), now});
    m_lossFilter.bytesRead();
    if (m_transactions.empty())
        reportUnshown(WireEvent::Kind::Stray, {}, now, SkipWhenEmpty::Yes);
}

// What the system still holds for the port, which Qt has not been notified
// of yet: it goes with the close, shown as received last.
void LineEngine::takeUnreadAtClose()
{
#ifdef Q_OS_UNIX
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(int(m_port.handle()), chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    if (bytes.isEmpty())
        return;
    m_received.append(bytes);
    m_arrivals.push_back({bytes.size(), WireEvent::nowUs()});
#endif
}

// One event carrying the received bytes not shown before; they count as shown afterwards.
void LineEngine::reportUnshown(WireEvent::Kind kind, const QString& note, qint64 timeUs, SkipWhenEmpty skip)
{
    const qsizetype from = m_shown;
    m_shown = m_received.size();
    if (skip == SkipWhenEmpty::Yes && from == m_received.size())
        return;
    WireEvent e = event(kind, timeUs < 0 ? WireEvent::nowUs() : timeUs);
    e.bytes = m_received.mid(from);
    e.note = note;
    postEvent(std::move(e));
}

// Removes `count` bytes from the front of the buffer; bytes never shown are shown as Stray first.
QByteArray LineEngine::takeReceived(qsizetype count)
{
    count = std::min(count, m_received.size());
    if (m_shown < count)
        reportUnshown(WireEvent::Kind::Stray);
    const QByteArray taken = m_received.left(count);
    m_received.remove(0, count);
    m_shown -= count;
    for (qsizetype left = count; left > 0 && !m_arrivals.empty();) {
        Arrival& first = m_arrivals.front();
        const qsizetype part = std::min(left, first.size);
        first.size -= part;
        left -= part;
        if (first.size == 0)
            m_arrivals.pop_front();
    }
    return taken;
}

// Empties the receive buffer and what the system holds for it, without an event.
bool LineEngine::discardReceived()
{
    drainPort();
    dropReceived();
    const QScopedValueRollback configuring(m_applyingSettings, true);
    m_port.clearError();
    return m_port.clear(QSerialPort::Input);
}

void LineEngine::dropReceived()
{
    m_received.clear();
    m_arrivals.clear();
    m_shown = 0;
}

// When byte `index` of the buffer arrived.
qint64 LineEngine::arrivalOf(qsizetype index) const
{
    for (const Arrival& arrival : m_arrivals) {
        if (index < arrival.size)
            return arrival.timeUs;
        index -= arrival.size;
    }
    return WireEvent::nowUs();
}

void LineEngine::queueWritten(const QByteArray& bytes)
{
    PendingWrite pending;
    // A copy of its own: a caller's frame may be raw data it changes next.
    pending.bytes = QByteArray(bytes.constData(), bytes.size());
    if (!m_transactions.empty()) {
        pending.purpose = m_transactions.front().request.purpose;
        pending.sequence = m_transactions.front().request.sequence;
    }
    m_pendingWrites.push_back(std::move(pending));
    m_queuedBytes += bytes.size();
    // Until these bytes are out, a reply that is complete was not caused by them.
    m_lastWrittenUs = -1;
}

// Written events for whatever left Qt's write queue since the last look: one
// for each Output() once all of its bytes are handed to the device, however
// many parts the driver took them in.
void LineEngine::reportWritten()
{
    qint64 handed = m_queuedBytes - m_port.bytesToWrite();
    if (handed <= 0)
        return;
    const qint64 now = WireEvent::nowUs();
    while (handed > 0 && !m_pendingWrites.empty()) {
        PendingWrite& first = m_pendingWrites.front();
        const qsizetype part = std::min<qint64>(handed, first.bytes.size() - first.handed);
        first.handed += part;
        handed -= part;
        m_queuedBytes -= part;
        if (first.handed < first.bytes.size())
            break;
        WireEvent e;
        e.kind = WireEvent::Kind::Written;
        e.timeUs = now;
        e.purpose = first.purpose;
        e.sequence = first.sequence;
        e.bytes = std::move(first.bytes);
        postEvent(std::move(e));
        m_pendingWrites.pop_front();
    }
    if (m_pendingWrites.empty()) {
        m_queuedBytes = 0;
        m_lastWrittenUs = now;
        // A frame that waited for the last one to be handed goes now.
        if (!m_transactions.empty() && !m_transactions.front().written && !m_writeTimer.isActive())
            writeTransactionFrame();
    }
}

void LineEngine::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (!m_port.isOpen() || m_closing)
        return;
    // Answers to our own configuration calls, not news about the device.
    if (m_applyingSettings && (error == QSerialPort::UnsupportedOperationError || error == QSerialPort::UnknownError))
        return;
    // A full transmit buffer or a read that found nothing: the device is still there.
    if (m_lossFilter.ignorable(m_port, error))
        return;
    if (m_writing) {
        // output() reports nothing but its own refusal: a lost device is news
        // for the event loop, as it would be had the write waited there.
        QMetaObject::invokeMethod(this, [this, error] { onPortError(error); }, Qt::QueuedConnection);
        return;
    }

    const QString problem = error == QSerialPort::ResourceError || error == QSerialPort::ReadError
            || error == QSerialPort::WriteError || error == QSerialPort::DeviceNotFoundError
        ? QCoreApplication::translate("LineEngine", "设备已移除或对端已挂断。")
        : QCoreApplication::translate("LineEngine", "端口出错。");
    const QString text
        = QCoreApplication::translate("LineEngine", "%1已断开：%2%3").arg(m_label, problem, systemReason());
    // Closing here also ends the error storm Qt 6.4 raises after a hang-up.
    closePort(WireEvent::Kind::PortLost, text);
    Note note;
    note.kind = Note::Kind::PortLost;
    note.text = text;
    m_post(std::move(note));
}

void LineEngine::onReadyRead()
{
    drainPort();
    if (!m_transactions.empty() && m_transactions.front().written)
        checkReply();
    if (m_arrivalsObserved.load(std::memory_order_relaxed) && !m_arrivalPending.exchange(true)) {
        Note note;
        note.kind = Note::Kind::BytesArrived;
        m_post(std::move(note));
    }
}

// --- The receive buffer as the component's operations see it ---------------

bool LineEngine::output(const QByteArray& bytes, QString& error)
{
    if (!m_port.isOpen()) {
        error = QCoreApplication::translate("LineEngine", "%1未打开，不能发送数据。").arg(m_label);
        return false;
    }
    const QScopedValueRollback writing(m_writing, true);
    const qint64 written = m_port.write(bytes);
    if (written != bytes.size()) {
        error
            = QCoreApplication::translate("LineEngine", "向%1发送数据失败。%2").arg(m_label, systemReason());
        return false;
    }
    queueWritten(bytes);
    // QSerialPort would only queue the bytes and write them when this thread's
    // event loop comes round; the line time starts now instead. What the device
    // cannot take at once is written from the event loop (a full transmit
    // buffer is waited out, see onPortError).
    m_port.flush();
    reportWritten();
    return true;
}

bool LineEngine::startLog(const QString& path, QString& error)
{
    return m_log.start(path, 0, error);
}

QString LineEngine::stopLog()
{
    return m_log.stop();
}

bool LineEngine::logActive() const
{
    return m_log.isActive();
}

QString LineEngine::logFileName() const
{
    return m_log.fileName();
}

int LineEngine::inBufferCount() const
{
    return m_port.isOpen() ? int(m_received.size() + m_port.bytesAvailable()) : 0;
}

bool LineEngine::clear(QString& error)
{
    drainPort();
    reportUnshown(WireEvent::Kind::Cleared);
    // Also what the system holds but the tool has not read yet.
    if (!discardReceived()) {
        error = QCoreApplication::translate("LineEngine", "%1清除接收缓冲区失败。%2")
                    .arg(m_label, systemReason());
        return false;
    }
    return true;
}

QByteArray LineEngine::input(int count)
{
    drainPort();
    return takeReceived(count == 0 ? m_received.size() : count);
}

// --- Reply transactions -----------------------------------------------------

bool LineEngine::startTransaction(quint64 id, const ReplyTransaction::Request& request)
{
    Transaction transaction;
    transaction.id = id;
    transaction.request = request;
    m_transactions.push_back(std::move(transaction));
    if (m_transactions.size() > 1)
        return false;
    const QScopedValueRollback starting(m_starting, true);
    m_writtenAtStart = false;
    beginTransaction();
    return m_writtenAtStart;
}

bool LineEngine::abandonTransaction(quint64 id)
{
    if (m_transactions.empty())
        return false;
    if (m_transactions.front().id == id) {
        const bool written = m_transactions.front().written;
        if (written) {
            endTransaction(End::Abandoned);
        } else {
            m_writeTimer.stop();
            finishTransaction({});
        }
        return written;
    }
    std::erase_if(m_transactions, [id](const Transaction& t) { return t.id == id; });
    return false;
}

void LineEngine::beginTransaction()
{
    // From here received bytes are held for the end of the wait instead of
    // being shown as Stray at once.
    writeTransactionFrame();
}

// How many bytes the driver still has to send: a frame is not written before
// the last one has left, so the line is never driven faster than it carries.
qint64 LineEngine::driverQueuedBytes() const
{
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    int queued = 0;
    if (m_port.isOpen() && ::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) == 0)
        return queued;
#endif
    return 0;
}

void LineEngine::writeTransactionFrame()
{
    if (m_transactions.empty() || m_transactions.front().written)
        return;
    Transaction& transaction = m_transactions.front();
    if (m_port.isOpen()) {
        // Bytes Qt has not handed over yet: reportWritten() comes back here.
        if (!m_pendingWrites.empty())
            return;
        if (const qint64 queued = driverQueuedBytes(); queued > 0) {
            const qint64 lineUs = LineTimeUs(queued, m_settings.baudRate);
            m_writeTimer.start(std::chrono::milliseconds(std::max<qint64>(1, (lineUs + 999) / 1000)));
            return;
        }
        if (const qint64 holdUs = m_holdFramesUntilUs - WireEvent::nowUs(); holdUs > 0) {
            m_writeTimer.start(std::chrono::milliseconds((holdUs + 999) / 1000));
            return;
        }
    }
    // Bytes waiting now are the start of this frame's reply: it is complete
    // before the frame is out, or soon after, and the next frame would follow
    // at once, whatever the line carries (a pseudo-terminal has no line time,
    // and kept surplus grows by every reply). The next frame is then held for
    // the line time of this frame and its reply, as a real answer would be.
    const quint64 id = transaction.id;
    drainPort();
    // The read may have found the device gone; the close ended the transaction.
    if (m_transactions.empty() || m_transactions.front().id != id)
        return;
    const bool replyStartsEarly = !m_received.isEmpty();
    const qint64 writeUs = WireEvent::nowUs();
    m_holdFramesUntilUs = -1;
    // Marked first: handing the frame over may bring reportWritten() back here.
    transaction.written = true;
    QString error;
    if (!output(transaction.request.frame, error)) {
        ReplyTransaction::Result result;
        result.outcome = ReplyTransaction::Outcome::WriteRefused;
        result.error = error;
        finishTransaction(std::move(result));
        return;
    }
    if (replyStartsEarly) {
        m_holdFramesUntilUs = writeUs
            + LineTimeUs(
                transaction.request.frame.size() + transaction.request.replyLength, m_settings.baudRate);
    }
    if (m_starting) {
        m_writtenAtStart = true;
    } else {
        Note note;
        note.kind = Note::Kind::Written;
        note.id = transaction.id;
        m_post(std::move(note));
    }

    m_replyTimer.start(std::chrono::milliseconds(ReplyTimeLimitMs(transaction.request.replyLength, m_settings.baudRate)));
    drainPort();
    checkReply();
}

void LineEngine::checkReply()
{
    if (!m_transactions.empty() && m_received.size() >= m_transactions.front().request.replyLength)
        endTransaction(End::Ready);
}

void LineEngine::endTransaction(End end)
{
    if (m_transactions.empty())
        return;
    m_replyTimer.stop();
    // A read may find the device gone, and the close that follows ends the
    // transaction itself (as PortLost): nothing is left to end here then.
    const quint64 id = m_transactions.front().id;
    const auto endedMeanwhile = [this, id] { return m_transactions.empty() || m_transactions.front().id != id; };
    // Still awaiting: whatever the port holds came during this wait.
    drainPort();
    if (endedMeanwhile())
        return;
    const ReplyTransaction::Request request = m_transactions.front().request;
    const qint64 now = WireEvent::nowUs();
    ReplyTransaction::Result result;
    switch (end) {
    case End::Ready: {
        result.outcome = ReplyTransaction::Outcome::Ready;
        const qsizetype length = std::min<qsizetype>(request.replyLength, m_received.size());
        const qint64 lastArrival = length > 0 ? arrivalOf(length - 1) : now;
        if (m_lastWrittenUs >= 0 && lastArrival >= m_lastWrittenUs)
            result.responseUs = lastArrival - m_lastWrittenUs;
        WireEvent e = event(WireEvent::Kind::Reply, now);
        e.reply = m_received.left(length);
        e.earlierBytes = int(std::min(m_shown, length));
        e.bytes = e.reply.mid(e.earlierBytes);
        e.responseUs = result.responseUs;
        postEvent(std::move(e));
        m_shown = std::max(m_shown, length);
        result.reply = takeReceived(length);
        // What came with the reply beyond its length.
        reportUnshown(WireEvent::Kind::Stray, {}, now, SkipWhenEmpty::Yes);
        if (request.surplus == ReplyTransaction::Surplus::Discard)
            takeReceived(m_received.size());
        break;
    }
    case End::TimedOut:
        result.outcome = ReplyTransaction::Outcome::TimedOut;
        result.partialBytes = int(m_received.size());
        reportUnshown(WireEvent::Kind::TimedOut, {}, now);
        // A partial reply would shift every later reply.
        if (m_port.isOpen())
            discardReceived();
        break;
    case End::Abandoned:
        result.outcome = ReplyTransaction::Outcome::Abandoned;
        reportUnshown(WireEvent::Kind::Abandoned, {}, now);
        break;
    case End::PortLost:
        // The close showed what had come.
        result.outcome = ReplyTransaction::Outcome::PortLost;
        result.error = m_closeDescription;
        break;
    }
    if (endedMeanwhile())
        return;
    finishTransaction(std::move(result));
}

void LineEngine::finishTransaction(ReplyTransaction::Result result)
{
    Note note;
    note.kind = Note::Kind::Ended;
    note.id = m_transactions.front().id;
    note.result = std::move(result);
    m_transactions.pop_front();
    // A run goes on past a missing reply, as the bridge may answer the next frame.
    const bool runGoesOn = note.result.outcome == ReplyTransaction::Outcome::Ready
        || note.result.outcome == ReplyTransaction::Outcome::TimedOut;
    if (isRunStep(note.id) && !runGoesOn)
        m_run.reset();
    m_post(std::move(note));
    if (!m_transactions.empty())
        beginTransaction();
    else
        startRunStep();
}

// --- The run ----------------------------------------------------------------

void LineEngine::startRun(const RunPlan& plan)
{
    m_run = plan;
    if (m_transactions.empty())
        startRunStep();
}

quint64 LineEngine::stopRun()
{
    m_run.reset();
    return !m_transactions.empty() && isRunStep(m_transactions.front().id) ? m_transactions.front().id : 0;
}

void LineEngine::startRunStep()
{
    if (!m_run || !m_transactions.empty())
        return;
    RunPlan& run = *m_run;
    AdvanceTestPattern(std::span(reinterpret_cast<std::uint8_t*>(run.frame.data()), std::size_t(run.frame.size())),
                       run.count);
    // Saturates: a count that cannot grow any further stays at its maximum.
    if (run.count < std::numeric_limits<std::int32_t>::max())
        ++run.count;

    Transaction transaction;
    transaction.id = RunStepIds + ++m_runSteps;
    transaction.request.frame = run.frame;
    transaction.request.replyLength = run.replyLength;
    transaction.request.purpose = WireEvent::Purpose::ExchangeFrame;
    transaction.request.sequence = run.count;

    Note note;
    note.kind = Note::Kind::RunStep;
    note.id = transaction.id;
    note.event.bytes = run.frame;
    note.event.sequence = run.count;
    note.generation = run.generation;
    m_post(std::move(note));

    m_transactions.push_back(std::move(transaction));
    beginTransaction();
}

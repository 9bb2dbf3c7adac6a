/*
 * Runs the test of one device on its own thread: start() makes the port, its statistics, a
 * progress timer and the optional log, opens the port and sends the initialisation message through
 * the bridge steps. An accepted reply starts exchanges back to back until the count or the
 * deadline is reached, while observe() checks every wire event for bytes out of step. Faults
 * gather into JSON as they occur. finish() runs once, from stop(), a failed step or the limit: it
 * closes the port, writes the report whole, releases what start() made and emits the summary.
 */
#include "DeviceRun.h"

#include "WholeFile.h"

#include "Checksum.h"
#include "ExchangeFrames.h"
#include "InitMessage.h"
#include "LineSettings.h"
#include "SharedLinkStatistics.h"
#include "MSComm.h"
#include "WireEvent.h"
#include "WireRecord.h"
#include "WireTime.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

QString isoNow()
{
    return QString::fromLatin1(WireTime::isoLocal(WireTime::wallMs(WireTime::nowUs())));
}

// A negative value means nothing was measured and gives null; otherwise microseconds become
// milliseconds with two decimals, e.g. 12345 µs → round(1234.5) = 1235 → 12.35 ms.
QJsonValue millisecondsOrNull(qint64 us)
{
    return us < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(std::round(double(us) / 10.0) / 100.0);
}

QString verdictName(InitReplyVerdict verdict)
{
    switch (verdict) {
    case InitReplyVerdict::ReplyAccepted:
        return QStringLiteral("accepted");
    case InitReplyVerdict::ReplyRejected:
        return QStringLiteral("rejected");
    case InitReplyVerdict::ReplyChecksumError:
        return QStringLiteral("checksum-error");
    }
    return {};
}

// The status codes that finish() and its summary also use: 0 to 3 as named, and any other value,
// such as a status handed to stop(), counts as an interruption.
QString resultName(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("passed");
    case 1:
        return QStringLiteral("bridge-failed");
    case 2:
        return QStringLiteral("output-unusable");
    case 3:
        return QStringLiteral("port-not-opened");
    default:
        return QStringLiteral("interrupted");
    }
}

} // namespace

DeviceRun::DeviceRun(DeviceJob job)
    : m_job(std::move(job))
{
}

// The members made in start() are gone by now (finish() destroys them in the
// run's own thread); only a run that never started has nothing to undo.
DeviceRun::~DeviceRun() = default;

// The port, the statistics and the timer are made here rather than in the constructor, so they
// belong to the thread that calls start(); finish() releases them in that same thread.
void DeviceRun::start()
{
    m_sinceStart.start();
    // Stays "not-sent" in the report when the run ends before the initialisation message goes out.
    m_init = {{QStringLiteral("verdict"), QStringLiteral("not-sent")}};
    m_comm = std::make_unique<MSComm>(m_job.portMap);
    m_statistics = m_comm->statistics();
    m_progressTimer = std::make_unique<QTimer>();
    m_progressTimer->setInterval(ProgressInterval);
    connect(m_progressTimer.get(), &QTimer::timeout, this, &DeviceRun::reportProgress);
    m_progressTimer->start();
    // Reports at once, so the opening phase shows before the first timer tick.
    reportProgress();

    if (!m_job.logPath.isEmpty()) {
        // Written on the line's own thread. Reported once; the run goes on
        // without the log, and the end says so.
        connect(m_comm.get(), &MSComm::logFailed, this, [this](const QString& text) { m_logError = text; });
        // A log that cannot start ends the run with status 2 before the port is opened, with the
        // port's error description as the message.
        if (!m_comm->startLog(m_job.logPath)) {
            finish(2, m_comm->ErrorDescription());
            return;
        }
    }

    // Every wire event passes through observe(), which checks that the stream stays in step with
    // the replies.
    connect(m_comm.get(), &MSComm::wireEvent, this, &DeviceRun::observe);
    m_steps = std::make_unique<BridgeSteps>(*m_comm);
    // Queued: a step's end may finish the run, which destroys the step and the port.
    connect(m_steps.get(), &BridgeSteps::initEnded, this, &DeviceRun::onInitEnded, Qt::QueuedConnection);
    connect(m_steps.get(), &BridgeSteps::frameEnded, this, &DeviceRun::onFrameEnded, Qt::QueuedConnection);
    // Tells stop() whether the current step's bytes went out, so an interrupted exchange can still
    // be counted.
    connect(m_steps.get(), &BridgeSteps::written, this, [this] { m_stepWritten = true; });
    m_comm->SetInputMode(MSComm::InputModeKind::Binary);
    LineSettings settings;  // even parity, 8 data bits, 1 stop bit, as the tool always uses
    settings.baudRate = m_job.baudRate;
    // The first of the three calls to fail ends the run with status 3 and the port's description,
    // and the later ones are skipped.
    if (!m_comm->SetCommPort(m_job.port) || !m_comm->SetSettings(settings.toText()) || !m_comm->SetPortOpen(true)) {
        finish(3, m_comm->ErrorDescription());
        return;
    }
    // As the initialisation window does when it opens: whatever waited from
    // before is no part of the reply.
    m_comm->ClearInBuffer();
    initialise();
}

// Only the first request counts, and none counts after finish(). A step that is still busy is
// abandoned and the run ends here with the given status.
void DeviceRun::stop(int status)
{
    if (m_finished || m_stopStatus)
        return;
    m_stopStatus = status;
    // The handlers return when they receive an Abandoned outcome, so this call is the one place
    // where an interrupted step ends the run.
    if (m_steps && m_steps->isBusy()) {
        m_steps->abandon();
        // A frame that went out counts, answered or not.
        if (m_phase == DeviceProgress::Phase::Exchanging && m_stepWritten)
            ++m_exchanges;
        if (m_phase == DeviceProgress::Phase::Initialising)
            m_init.insert(QStringLiteral("verdict"), QStringLiteral("interrupted"));
        finish(status);
    }
    // Between two exchanges the next one finishes; before start() nothing runs yet.
}

void DeviceRun::observe(const WireEvent& event)
{

    // A gate wants the stream in step: no byte beyond a reply, no reply that
    // begins with bytes from before (the window keeps going on those).
    const std::optional<FaultAt> replyBefore = std::exchange(m_replyJustEnded, std::nullopt);
    // Bytes that arrive with the port's close count like stray bytes; this is how the close in
    // finish() can still show surplus after the last reply.
    const bool received = event.kind == WireEvent::Kind::Stray
        || (event.kind == WireEvent::Kind::PortClosed && !event.bytes.isEmpty());
    if (received && replyBefore) {
        recordFault(FaultKind::SurplusBytes,
                    QStringLiteral("%1 bytes beyond the %2-byte reply")
                        .arg(event.bytes.size())
                        .arg(replyBefore->init ? PubType::InitBlockLength : m_job.replyLength),
                    replyBefore);
    }
    if (event.kind == WireEvent::Kind::Reply && event.purpose != WireEvent::Purpose::None) {
        // The fault names the reply it belongs to, so a fault noticed on a later event still
        // points to the right exchange.
        const FaultAt at{event.purpose == WireEvent::Purpose::InitMessage, event.sequence};
        if (event.earlierBytes > 0) {
            recordFault(FaultKind::OutOfStep,
                        QStringLiteral("the reply began with %1 bytes left over from before").arg(event.earlierBytes),
                        at);
        }
        m_replyJustEnded = at;
    }
}

// Sends the job's initialisation message once; the result comes back through onInitEnded().
void DeviceRun::initialise()
{
    m_phase = DeviceProgress::Phase::Initialising;
    m_state = QStringLiteral("initialising");
    reportProgress();

    m_stepWritten = false;
    m_steps->sendInit(m_job.initMessage);
}

void DeviceRun::onInitEnded(const BridgeSteps::InitResult& init)
{
    const ReplyTransaction::Result& result = init.transaction;
    // Elapsed time since start in milliseconds, cut to 10 µs steps: 1234567 ns → 123 → 1.23 ms.
    m_init.insert(QStringLiteral("atMs"), double(m_sinceStart.nsecsElapsed() / 10'000) / 100.0);

    switch (result.outcome) {
    case ReplyTransaction::Outcome::Abandoned:
        return;  // stop() finishes the run
    // A refused write and a lost port both give the verdict port-lost and end the run with status
    // 1.
    case ReplyTransaction::Outcome::WriteRefused:
    case ReplyTransaction::Outcome::PortLost:
        m_init.insert(QStringLiteral("verdict"), QStringLiteral("port-lost"));
        recordFault(FaultKind::PortLost, result.error);
        finish(1);
        return;
    // The initialisation is not retried: any bytes that came make it a short reply, none make it
    // no reply, and either way the run ends with status 1.
    case ReplyTransaction::Outcome::TimedOut: {
        const bool partial = result.partialBytes > 0;
        m_init.insert(QStringLiteral("verdict"), partial ? QStringLiteral("short-reply") : QStringLiteral("no-reply"));
        recordFault(partial ? FaultKind::ShortReply : FaultKind::NoReply,
                    QStringLiteral("%1 of %2 bytes within the time limit")
                        .arg(result.partialBytes)
                        .arg(PubType::InitBlockLength));
        finish(1);
        return;
    }
    case ReplyTransaction::Outcome::Ready:
        break;
    }

    m_init.insert(QStringLiteral("responseMs"), millisecondsOrNull(result.responseUs));
    const PubType::InitBlock& reply = init.reply;
    const InitReplyVerdict verdict = init.verdict;
    m_init.insert(QStringLiteral("verdict"), verdictName(verdict));
    m_init.insert(QStringLiteral("reply"), QString::fromLatin1(WireRecord::hex(result.reply)));
    // A reply that is not accepted ends the run with status 1; the detail shows either the two
    // status bytes or the received checksum beside the one recomputed over bytes 0 to 47.
    if (verdict != InitReplyVerdict::ReplyAccepted) {
        const bool rejected = verdict == InitReplyVerdict::ReplyRejected;
        const auto hexOf = [](std::uint8_t byte) { return QString::fromLatin1(WireRecord::hex(QByteArray(1, char(byte)))); };
        recordFault(rejected ? FaultKind::InitRejected : FaultKind::InitChecksumError,
                    rejected ? QStringLiteral("status bytes 2 and 3 are %1 %2, not 00 AA")
                                   .arg(hexOf(reply[2]), hexOf(reply[3]))
                             : QStringLiteral("byte 48 is %1, the checksum of bytes 0 to 47 is %2")
                                   .arg(hexOf(reply[PubType::InitChecksum]),
                                        hexOf(ByteSumChecksum(reply, 0, PubType::InitChecksum - 1))));
        finish(1);
        return;
    }

    // The exchange clock and the optional deadline start only now, so the time spent initialising
    // counts toward neither.
    m_phase = DeviceProgress::Phase::Exchanging;
    m_state = QStringLiteral("init accepted");
    m_frame = m_job.sendFrame;
    m_sinceExchanges.start();
    // Seconds become a millisecond deadline, e.g. 2.5 s → 2500 ms.
    if (m_job.durationSeconds)
        m_deadline = QDeadlineTimer(std::chrono::milliseconds(std::llround(*m_job.durationSeconds * 1000)),
                                    Qt::PreciseTimer);
    reportProgress();
    scheduleExchange();
}

// Back to back: the next exchange starts as soon as the event loop comes round
// after the last reply, so a stop request or a progress tick is handled in
// between, but no timer paces the run.
void DeviceRun::scheduleExchange()
{
    // Queued, so the handler returns before the next exchange starts and one exchange never runs
    // inside the call of the one before.
    QMetaObject::invokeMethod(this, &DeviceRun::exchange, Qt::QueuedConnection);
}

// A given exchange count wins over the deadline; a count of 0 is reached at once.
bool DeviceRun::limitReached() const
{
    if (m_job.exchanges)
        return m_exchanges >= *m_job.exchanges;
    return m_deadline.hasExpired();
}

void DeviceRun::exchange()
{
    // A queued call can still arrive after the run finished, when the steps no longer exist.
    if (m_finished)
        return;
    // A stop asked for between two exchanges takes effect here, with its own status.
    if (m_stopStatus) {
        finish(*m_stopStatus);
        return;
    }
    if (limitReached()) {
        // Reaching the limit passes only when no fault was recorded; e.g. 1000 exchanges with one
        // timeout end with status 1.
        finish(m_faultCount > 0 ? 1 : 0);
        return;
    }

    // The count the exchange window passes: exchanges counted before this one.
    const auto counted = std::int32_t(std::min<qint64>(m_exchanges, std::numeric_limits<std::int32_t>::max()));
    if (m_job.sendMode == RunOptions::SendMode::Pattern)
        AdvanceTestPattern(m_frame, counted);

    m_stepWritten = false;
    // The number given to the step is one past the exchanges done, so the first exchange is number
    // 1.
    m_steps->sendFrame(m_frame, m_job.replyLength, m_exchanges + 1);
}

void DeviceRun::onFrameEnded(const ReplyTransaction::Result& result)
{
    if (result.outcome == ReplyTransaction::Outcome::Abandoned)
        return;  // stop() finishes the run
    // Each frame the port took counts as an exchange, answered or not; a refused write is not
    // counted.
    if (result.outcome != ReplyTransaction::Outcome::WriteRefused)
        ++m_exchanges;

    switch (result.outcome) {
    case ReplyTransaction::Outcome::Ready:
    case ReplyTransaction::Outcome::Abandoned:
        break;
    case ReplyTransaction::Outcome::TimedOut:
        // The transaction threw away what came, so the next reply starts clean:
        // the run goes on and the fault counts.
        recordFault(result.partialBytes > 0 ? FaultKind::ShortReply : FaultKind::NoReply,
                    QStringLiteral("%1 of %2 bytes within the time limit")
                        .arg(result.partialBytes)
                        .arg(m_job.replyLength));
        break;
    case ReplyTransaction::Outcome::WriteRefused:
    case ReplyTransaction::Outcome::PortLost:
        recordFault(FaultKind::PortLost, result.error);
        m_state = QStringLiteral("port lost");
        finish(1);
        return;
    }
    // A timeout does not stop the run; only a refused write or a lost port does.
    scheduleExchange();
}

// These names go into the report and, with their hyphens turned into spaces, become the state
// shown in progress.
QString DeviceRun::faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::InitRejected:
        return QStringLiteral("init-rejected");
    case FaultKind::InitChecksumError:
        return QStringLiteral("init-checksum-error");
    case FaultKind::NoReply:
        return QStringLiteral("no-reply");
    case FaultKind::ShortReply:
        return QStringLiteral("short-reply");
    case FaultKind::PortLost:
        return QStringLiteral("port-lost");
    case FaultKind::SurplusBytes:
        return QStringLiteral("surplus-bytes");
    case FaultKind::OutOfStep:
        return QStringLiteral("out-of-step");
    }
    return {};
}

// Every fault counts, but only the first is kept apart and only ListedFaults are listed. Without
// `at`, the phase and the exchange number are taken from the run as it stands.
void DeviceRun::recordFault(FaultKind kind, QString detail, std::optional<FaultAt> at)
{
    ++m_faultCount;
    const bool initialising = at ? at->init : m_phase == DeviceProgress::Phase::Initialising;
    const qint64 exchange = at ? at->exchange : m_exchanges;
    QJsonObject fault{
        {QStringLiteral("kind"), faultName(kind)},
        {QStringLiteral("phase"), initialising ? QStringLiteral("init") : QStringLiteral("exchange")},
        {QStringLiteral("exchange"), initialising ? QJsonValue(QJsonValue::Null) : QJsonValue(exchange)},
        {QStringLiteral("atMs"), double(m_sinceStart.nsecsElapsed() / 10'000) / 100.0},
        {QStringLiteral("time"), isoNow()},
        {QStringLiteral("detail"), detail},
    };
    if (m_firstFault.isEmpty())
        m_firstFault = fault;
    // Later faults still add to the count, so the count in the report can exceed the number of
    // faults listed.
    if (m_faults.size() < ListedFaults)
        m_faults.append(fault);
    m_state = faultName(kind).replace(u'-', u' ');
}

// The phase is a parameter so finish() can report Finished while m_phase keeps the phase the run
// ended in, which the summary needs.
DeviceProgress DeviceRun::currentProgress(DeviceProgress::Phase phase) const
{
    DeviceProgress progress;
    progress.phase = phase;
    progress.exchanges = m_exchanges;
    progress.faults = m_faultCount;
    progress.state = m_state;
    // The statistics exist only from start() until finish() releases them.
    if (m_statistics) {
        const LinkStatistics::Snapshot figures = m_statistics->snapshot(WireEvent::nowUs());
        progress.rateLastSecond = figures.rateLastSecond;
        progress.rateRun = figures.rateRun;
        progress.lastResponseUs = figures.lastResponseUs;
        progress.p99ResponseUs = figures.p99ResponseUs;
    }
    // Elapsed time and fraction exist only once the exchanges have begun.
    if (m_sinceExchanges.isValid()) {
        progress.elapsedSeconds = double(m_sinceExchanges.nsecsElapsed()) / 1e9;
        if (m_job.exchanges)
            progress.fraction = *m_job.exchanges > 0 ? double(m_exchanges) / double(*m_job.exchanges) : 1.0;
        else if (m_job.durationSeconds)
            progress.fraction = progress.elapsedSeconds / *m_job.durationSeconds;
        if (progress.fraction > 1)
            progress.fraction = 1;
    }
    return progress;
}

void DeviceRun::reportProgress()
{
    emit progress(currentProgress(m_phase));
}

// Builds on the job's header fields; a value that is missing is written as null rather than left
// out.
QJsonObject DeviceRun::report(int status, const QString& message) const
{
    QJsonObject report = m_job.reportHeader;
    report.insert(QStringLiteral("device"), m_job.name);
    report.insert(QStringLiteral("baudRate"), m_job.baudRate);
    report.insert(QStringLiteral("status"), status);
    report.insert(QStringLiteral("result"), resultName(status));
    report.insert(QStringLiteral("message"), message.isEmpty() ? QJsonValue() : QJsonValue(message));
    report.insert(QStringLiteral("ended"), isoNow());
    report.insert(QStringLiteral("runMs"), double(m_sinceStart.nsecsElapsed() / 10'000) / 100.0);
    report.insert(QStringLiteral("init"), m_init);
    report.insert(QStringLiteral("exchanges"),
                  QJsonObject{
                      {QStringLiteral("done"), m_exchanges},
                      {QStringLiteral("asked"), m_job.exchanges ? QJsonValue(*m_job.exchanges) : QJsonValue()},
                      {QStringLiteral("durationSeconds"),
                       m_job.durationSeconds ? QJsonValue(*m_job.durationSeconds) : QJsonValue()},
                      {QStringLiteral("exchangingMs"),
                       m_sinceExchanges.isValid()
                           ? QJsonValue(double(m_sinceExchanges.nsecsElapsed() / 10'000) / 100.0)
                           : QJsonValue()},
                  });
    report.insert(QStringLiteral("faultCount"), m_faultCount);
    report.insert(QStringLiteral("firstFault"), m_firstFault.isEmpty() ? QJsonValue() : QJsonValue(m_firstFault));
    report.insert(QStringLiteral("faults"), m_faults);
    if (!m_job.logPath.isEmpty()) {
        report.insert(QStringLiteral("log"),
                      QJsonObject{{QStringLiteral("file"), QFileInfo(m_job.logPath).absoluteFilePath()},
                                  {QStringLiteral("error"), m_logError.isEmpty() ? QJsonValue() : m_logError}});
    }
    report.insert(QStringLiteral("statistics"), m_statistics ? m_statistics->toJson() : QJsonObject());
    return report;
}

// On failure the reason is added to `message`, which the caller then passes on in its result.
bool DeviceRun::writeReport(int status, QString& message) const
{
    WholeFile file(m_job.reportPath);
    const QByteArray json = QJsonDocument(report(status, message)).toJson();
    if (!file.open() || !file.write(json) || !file.commit()) {
        const QString reason = file.errorString(QStringLiteral("short write (disk full?)"));
        const QString failure = QStringLiteral("cannot write the report %1: %2").arg(m_job.reportPath, reason);
        message = message.isEmpty() ? failure : message + u'\n' + failure;
        return false;
    }
    return true;
}

void DeviceRun::finish(int status, QString message)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_progressTimer)
        m_progressTimer->stop();
    // Closing first puts the close into the log and the figures.
    if (m_comm)
        m_comm->SetPortOpen(false);
    // The close can still show surplus of the last reply.
    if (status == 0 && m_faultCount > 0)
        status = 1;
    if (m_comm) {
        // Stopping the log can report a write failure that the run had not yet seen.
        if (const QString failure = m_comm->stopLog(); !failure.isEmpty())
            m_logError = failure;
    }
    // A run whose log or report is missing or cut short proves nothing: it
    // never passes (2, output file unusable), though a worse status or an
    // interruption stays.
    const auto outputFailed = [](int status) { return std::max(status, 2); };
    // A status of 2 at this point only comes from a log that failed to start, whose message is
    // already the port's error description.
    if (!m_logError.isEmpty() && status != 2)
        message = message.isEmpty() ? m_logError : message + u'\n' + m_logError;
    if (!m_logError.isEmpty())
        status = outputFailed(status);

    // Taken before the report is written and before the port and the statistics are released, so
    // the figures and the elapsed time are those at the end.
    const DeviceProgress last = currentProgress(DeviceProgress::Phase::Finished);
    if (!m_job.reportPath.isEmpty() && !writeReport(status, message))
        status = outputFailed(status);

    DeviceResult result;
    result.status = status;
    result.message = message;
    switch (status) {
    case 0:
        result.summary = QStringLiteral("passed");
        break;
    case 1:
        // E.g. a first fault of kind no-reply at exchange 42, with 3 faults in all, gives "FAILED:
        // no-reply at exchange 42 (3 faults)".
        result.summary = QStringLiteral("FAILED: %1").arg(m_firstFault.value(QStringLiteral("kind")).toString());
        if (m_firstFault.value(QStringLiteral("phase")).toString() == QLatin1String("exchange"))
            result.summary += QStringLiteral(" at exchange %1").arg(m_firstFault.value(QStringLiteral("exchange")).toInteger());
        if (m_faultCount > 1)
            result.summary += QStringLiteral(" (%1 faults)").arg(m_faultCount);
        break;
    case 2:
        // A run still in the opening phase never sent anything, so it is "not run" rather than
        // failed.
        result.summary = m_phase == DeviceProgress::Phase::Opening ? QStringLiteral("not run: output file unusable")
                                                                   : QStringLiteral("FAILED: output file unusable");
        break;
    case 3:
        result.summary = QStringLiteral("not run: port not opened");
        break;
    default:
        result.summary = QStringLiteral("stopped");
        break;
    }
    // Shown once the exchanges began, even for a run stopped after them, with rate and time taken
    // from the final figures.
    if (m_phase == DeviceProgress::Phase::Exchanging || m_exchanges > 0) {
        result.summary += QStringLiteral("; %1 exchanges in %2 s, %3/s")
                              .arg(m_exchanges)
                              .arg(last.elapsedSeconds, 0, 'f', 1)
                              .arg(last.rateRun, 0, 'f', 1);
    }

    // What belongs to this thread goes with it.
    m_steps.reset();
    m_comm.reset();
    m_progressTimer.reset();
    m_statistics.reset();

    // The last progress carries the summary as its state and is emitted before finished(), so
    // listeners see it first.
    DeviceProgress ended = last;
    ended.state = result.summary;
    emit progress(ended);
    emit finished(result);
}

/*
 * Runs one lorvik-tap capture, from setup to exit status. plan copies the options into
 * TapSettings, letting an explicit baud rate or lengths override a profile, and refuses output
 * files that would clash. start opens the TapSource and starts the duration and redraw timers.
 * While the capture runs, redraw and message share the output streams and keep an in-place status
 * line below the messages. finish takes effect once, whichever of the timer, stop or a failed
 * start calls it: it stops the source, freezes the figures, settles the status, prints the final
 * line, writes the JSON report and emits finished.
 */
#include "TapCapture.h"

#include "LineTime.h"
#include "Profile.h"
#include "SharedLinkStatistics.h"
#include "Version.h"
#include "WireTime.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QCoreApplication>

#include <cmath>

namespace {

// A timestamp string built by WireTime from the current time, used for the report's started and
// ended fields.
QString isoNow()
{
    return QString::fromLatin1(WireTime::isoLocal(WireTime::wallMs(WireTime::nowUs())));
}

// Turns microseconds into milliseconds rounded to two decimals: 4812 µs gives round(481.2) = 481,
// which becomes 4.81. A negative value is written as JSON null.
QJsonValue ms(qint64 us)
{
    return us < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(std::round(double(us) / 10.0) / 100.0);
}

QJsonValue msOf(double us)
{
    return us < 0 ? QJsonValue(QJsonValue::Null) : ms(std::llround(us));
}

// One timing figure in the report: the number of samples, and the last, smallest, mean and largest
// of them in milliseconds.
QJsonObject spanJson(const TapDecoder::Span& span)
{
    return {{QStringLiteral("count"), span.count}, {QStringLiteral("lastMs"), ms(span.lastUs)},
            {QStringLiteral("minMs"), ms(span.minUs)},  {QStringLiteral("meanMs"), msOf(span.meanUs())},
            {QStringLiteral("maxMs"), ms(span.maxUs)}};
}

// Gives the report's lengthsFrom value. These names are part of the report format, so renaming one
// changes the JSON that readers see. The empty fallback covers a value outside the enumeration.
QString lengthSourceName(TapDecoder::LengthSource source)
{
    switch (source) {
    case TapDecoder::LengthSource::None:
        return QStringLiteral("unknown");
    case TapDecoder::LengthSource::Initialisation:
        return QStringLiteral("initialisation");
    case TapDecoder::LengthSource::Profile:
        return QStringLiteral("profile");
    case TapDecoder::LengthSource::User:
        return QStringLiteral("lengths-option");
    case TapDecoder::LengthSource::Observed:
        return QStringLiteral("observed");
    }
    return {};
}

// Gives the report's result text for an exit status. Any status other than the four named ones,
// such as a status handed to stop, is reported as interrupted.
QString resultName(int status)
{
    switch (status) {
    case TapCapture::Clean:
        return QStringLiteral("clean");
    case TapCapture::FaultsSeen:
        return QStringLiteral("faults-seen");
    case TapCapture::OutputUnusable:
        return QStringLiteral("output-unusable");
    case TapCapture::PortNotOpened:
        return QStringLiteral("port-not-opened");
    default:
        return QStringLiteral("interrupted");
    }
}

// Produces a name for comparing two paths. For an existing file this is the canonical path, with
// links and relative parts resolved. canonicalFilePath is empty for a missing file, so that case
// falls back to the absolute path.
QString identity(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

} // namespace

TapCapture::TapCapture(TapOptions options, View view, std::FILE* out, std::FILE* err, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_view(view)
    , m_out(out)
    , m_err(err)
{
    // The timer is single-shot and precise, so --duration ends the capture once and close to the
    // requested time. Status -1 lets finish choose Clean or FaultsSeen from the figures.
    m_durationTimer.setSingleShot(true);
    m_durationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_durationTimer, &QTimer::timeout, this, [this] { finish(-1, {}); });
    // Refreshes the status line five times a second. redraw itself limits the plain view to one
    // line per PlainIntervalMs.
    m_redrawTimer.setInterval(200);
    connect(&m_redrawTimer, &QTimer::timeout, this, &TapCapture::redraw);
    // Port loss and port return go through message, so that the in-place status line is cleared
    // and redrawn around them.
    connect(&m_source, &TapSource::portLost, this, &TapCapture::message);
    connect(&m_source, &TapSource::portBack, this, &TapCapture::message);
    // A log failure does not stop the tap. Its text is kept so that finish can turn an otherwise
    // clean or faulty result into OutputUnusable.
    connect(&m_source, &WireSource::logFailed, this, [this](const QString& text) {
        m_logFailure = text;
        message(text + QCoreApplication::translate("TapCapture", "（监听继续，不再记录到文件）"));
    });
}

// Layers the settings: 115200 first, then the profile, then an explicit --baud, so the command
// line beats the profile. error must point to a string; it is set on every false return.
bool TapCapture::plan(QString* error)
{
    m_settings.mode = m_options.mode;
    m_settings.hostDevice = m_options.hostDevice;
    m_settings.bridgeDevice = m_options.bridgeDevice;
    m_settings.line.baudRate = 115200;
    if (!m_options.profilePath.isEmpty()) {
        const ProfileLoadResult loaded = Profile::load(m_options.profilePath);
        if (!loaded.profile) {
            *error = loaded.error;
            return false;
        }
        m_settings.useProfile(*loaded.profile);
    }
    if (m_options.baudRate)
        m_settings.line.baudRate = *m_options.baudRate;
    // Lengths are applied only as a pair. TapOptions::parse always sets both or neither.
    if (m_options.sendLength && m_options.replyLength)
        m_settings.useLengths(*m_options.sendLength, *m_options.replyLength);
    if (m_options.gapCharacters)
        m_settings.useGapCharacters(*m_options.gapCharacters);
    m_settings.logPath = m_options.logPath;
    m_settings.rotateBytes = m_options.rotateBytes;

    // Two outputs in one file, or an output on the profile, would destroy one of them.
    if (!m_options.logPath.isEmpty() && !m_options.reportPath.isEmpty()
        && identity(m_options.logPath) == identity(m_options.reportPath)) {
        *error = QStringLiteral("--log and --report name the same file %1").arg(m_options.reportPath);
        return false;
    }
    for (const QString& output : {m_options.logPath, m_options.reportPath}) {
        if (!output.isEmpty() && !m_options.profilePath.isEmpty() && identity(output) == identity(m_options.profilePath)) {
            *error = QStringLiteral("%1 is the profile").arg(output);
            return false;
        }
    }
    // QSaveFile writes a temporary file in the report's folder and renames it at the end, so that
    // folder must exist and be writable. Checking here fails before any capture time is spent.
    if (!m_options.reportPath.isEmpty()) {
        const QFileInfo report(m_options.reportPath);
        const QFileInfo folder(report.absolutePath());
        if (report.isDir() || !folder.isDir() || !folder.isWritable()) {
            *error = QStringLiteral("cannot write the report %1: no such folder, or not writable").arg(m_options.reportPath);
            return false;
        }
    }
    return true;
}

void TapCapture::start()
{
    // The clock and the start stamp are set before the source starts, so even a failed start
    // yields a report with a start time and a run time.
    m_clock.start();
    m_started = isoNow();
    QString error;
    // On failure, finish runs at once inside start and emits finished before start returns, so the
    // caller must connect to finished before calling start.
    if (!m_source.start(m_settings, &error)) {
        // The log file is tried first: a file that cannot be started is an output problem.
        finish(m_source.logStartFailed() ? OutputUnusable : PortNotOpened, error);
        return;
    }
    if (!m_source.pseudoTerminalPath().isEmpty()) {
        // First line of the output, at once: a script waits for it to start its host program.
        std::fprintf(m_out, "%s\n", qPrintable(m_source.pseudoTerminalPath()));
        std::fflush(m_out);
    }
    if (m_options.durationSeconds)
        m_durationTimer.start(std::chrono::milliseconds(std::llround(*m_options.durationSeconds * 1000.0)));
    // In the quiet view the redraw timer never starts, so m_lineDrawn stays false and message
    // prints plainly.
    if (m_view != View::Quiet)
        m_redrawTimer.start();
}

void TapCapture::stop(int status)
{
    finish(status, {});
}

QString TapCapture::statusText(const TapDecoder::Figures& f, qint64 elapsedMs)
{
    using K = TapDecoder::Kind;
    QString text = QStringLiteral("%1 s  host %2 B  bridge %3 B  %4 init (%5 accepted)  %6 frames  %7 replies  "
                                  "%8 time-outs  %9 faults")
                       .arg(QString::number(double(elapsedMs) / 1000.0, 'f', 1))
                       .arg(f.bytes[0])
                       .arg(f.bytes[1])
                       .arg(f.count(K::Init))
                       .arg(f.initsAccepted)
                       .arg(f.count(K::Frame))
                       .arg(f.count(K::Reply))
                       .arg(f.count(K::TimedOut))
                       .arg(f.faults());
    if (f.response.count > 0)
        text += QStringLiteral("  response %1 ms").arg(QString::number(f.response.lastUs / 1000.0, 'f', 2));
    if (f.cycle.count > 0)
        text += QStringLiteral("  cycle %1 ms").arg(QString::number(f.cycle.lastUs / 1000.0, 'f', 2));
    return text;
}

void TapCapture::redraw()
{
    const QString text = statusText(m_source.figures(), m_clock.elapsed());
    // In a terminal the line is rewritten in place: a carriage return, the text, then ESC[K to
    // erase whatever a longer earlier line left behind.
    if (m_view == View::Terminal) {
        std::fprintf(m_out, "\r%s\x1b[K", qPrintable(text));
        std::fflush(m_out);
        m_lineDrawn = true;
    } else if (m_view == View::Plain && m_clock.elapsed() - m_lastPlainMs >= PlainIntervalMs) {
        m_lastPlainMs = m_clock.elapsed();
        std::fprintf(m_out, "%s\n", qPrintable(text));
        std::fflush(m_out);
    }
}

void TapCapture::message(const QString& text)
{
    // A drawn status line is erased before the message so the message does not land in its middle.
    // It is redrawn afterwards so it stays below the newest message.
    if (m_lineDrawn) {
        std::fputs("\r\x1b[K", m_out);
        std::fflush(m_out);
    }
    std::fprintf(m_err, "lorvik-tap: %s\n", qPrintable(text));
    std::fflush(m_err);
    if (m_lineDrawn)
        redraw();
}

void TapCapture::finish(int status, const QString& text)
{
    // finish can be reached from the duration timer, from stop and from a failed start; this flag
    // makes only the first call count.
    if (m_finished)
        return;
    m_finished = true;
    // The timers stop first, so no redraw can slip in after the final status line.
    m_durationTimer.stop();
    m_redrawTimer.stop();
    QString messageText = text;
    if (m_source.isRunning()) {
        // Stopping the source can still report a log failure, and that text replaces any earlier
        // one.
        const QString failure = m_source.stop();
        if (!failure.isEmpty())
            m_logFailure = failure;
    }
    // The figures are frozen here, and both the final status line and the report use this copy.
    m_final = m_source.figures();
    m_ended = isoNow();
    // A negative status means none was imposed, so the figures decide: 0 faults gives Clean, 3
    // faults gives FaultsSeen.
    if (status < 0)
        status = m_final.faults() > 0 ? FaultsSeen : Clean;
    // A log that was not written in full outranks the line's own verdict, but not a port failure
    // or an interruption. Its text becomes the message that is shown.
    if (!m_logFailure.isEmpty() && (status == Clean || status == FaultsSeen)) {
        status = OutputUnusable;
        messageText = m_logFailure;
    }
    if (m_view != View::Quiet) {
        if (m_lineDrawn)
            std::fputs("\r\x1b[K", m_out);
        std::fprintf(m_out, "%s\n", qPrintable(statusText(m_final, m_clock.elapsed())));
        std::fflush(m_out);
    }
    if (!messageText.isEmpty())
        std::fprintf(m_err, "lorvik-tap: %s\n", qPrintable(messageText));
    // The report is written last, with the status already settled. If the report cannot be
    // written, a clean or faulty result becomes OutputUnusable and the reason is printed.
    if (!m_options.reportPath.isEmpty()) {
        QString failure;
        if (!writeReport(status, failure)) {
            std::fprintf(m_err, "lorvik-tap: %s\n", qPrintable(failure));
            if (status == Clean || status == FaultsSeen)
                status = OutputUnusable;
        }
    }
    std::fflush(m_err);
    emit finished(status);
}

QJsonObject TapCapture::report(int status, const QString& messageText) const
{
    using K = TapDecoder::Kind;
    // The report is built from the snapshot in m_final, which finish fills, and from the settings.
    const TapDecoder::Figures& f = m_final;
    QJsonObject decoding{
        {QStringLiteral("hostBytes"), f.bytes[0]},
        {QStringLiteral("bridgeBytes"), f.bytes[1]},
        {QStringLiteral("inits"), f.count(K::Init)},
        {QStringLiteral("initsAccepted"), f.initsAccepted},
        {QStringLiteral("initsRejected"), f.initsRejected},
        {QStringLiteral("initsChecksumWrong"), f.initsChecksumWrong},
        {QStringLiteral("frames"), f.count(K::Frame)},
        {QStringLiteral("framesChecksumWrong"), f.framesChecksumWrong},
        {QStringLiteral("replies"), f.count(K::Reply)},
        {QStringLiteral("shortReplies"), f.count(K::ShortReply)},
        {QStringLiteral("surplus"), f.count(K::Surplus)},
        {QStringLiteral("timeouts"), f.count(K::TimedOut)},
        {QStringLiteral("stray"), f.count(K::Stray)},
        {QStringLiteral("hostOther"), f.count(K::HostOther)},
        {QStringLiteral("faults"), f.faults()},
        {QStringLiteral("response"), spanJson(f.response)},
        {QStringLiteral("firstByte"), spanJson(f.firstByte)},
        {QStringLiteral("cycle"), spanJson(f.cycle)},
        {QStringLiteral("longestSilenceMs"), ms(f.longestSilenceUs)},
    };
    // A gap of 0 in the settings means the decoder's default for the baud rate, and that default
    // is what the report shows. Lengths of 0 are unknown and written as null. runMs is 0 when the
    // clock never started.
    QJsonObject object{
        {QStringLiteral("format"), QStringLiteral("lorvik-tap-report")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("program"), QStringLiteral("lorvik-tap %1").arg(QLatin1String(Lorvik::Version))},
        {QStringLiteral("mode"),
         m_settings.mode == TapSettings::Mode::Passive ? QStringLiteral("passive") : QStringLiteral("pass-through")},
        {QStringLiteral("host"), m_settings.hostDevice},
        {QStringLiteral("bridge"), m_settings.bridgeDevice},
        {QStringLiteral("baudRate"), m_settings.line.baudRate},
        {QStringLiteral("gapUs"), m_settings.decoding.gapUs > 0 ? m_settings.decoding.gapUs
                                                                : TapDecoder::defaultGapUs(m_settings.line.baudRate)},
        {QStringLiteral("sendLength"), f.sendLength > 0 ? QJsonValue(f.sendLength) : QJsonValue()},
        {QStringLiteral("replyLength"), f.replyLength > 0 ? QJsonValue(f.replyLength) : QJsonValue()},
        {QStringLiteral("lengthsFrom"), lengthSourceName(f.lengthSource)},
        {QStringLiteral("started"), m_started},
        {QStringLiteral("ended"), m_ended},
        {QStringLiteral("runMs"), m_clock.isValid() ? m_clock.elapsed() : 0},
        {QStringLiteral("status"), status},
        {QStringLiteral("result"), resultName(status)},
        {QStringLiteral("message"), messageText.isEmpty() ? QJsonValue() : QJsonValue(messageText)},
        {QStringLiteral("decoding"), decoding},
        {QStringLiteral("statistics"), m_source.statistics()->toJson()},
    };
    // The log block appears only when --log was given. Its error field is null unless writing the
    // log failed.
    if (!m_options.logPath.isEmpty()) {
        object.insert(QStringLiteral("log"),
                      QJsonObject{{QStringLiteral("file"), QFileInfo(m_options.logPath).absoluteFilePath()},
                                  {QStringLiteral("rotateBytes"), m_options.rotateBytes},
                                  {QStringLiteral("error"),
                                   m_logFailure.isEmpty() ? QJsonValue() : QJsonValue(m_logFailure)}});
    }
    return object;
}

bool TapCapture::writeReport(int status, QString& failure) const
{
    // QSaveFile replaces the report only on commit, so a failed write leaves any earlier report at
    // this path as it was.
    QSaveFile file(m_options.reportPath);
    const QByteArray json = QJsonDocument(report(status, {})).toJson();
    // Comparing the written count with the data size catches a short write that reports no error
    // of its own.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(json) != json.size() || !file.commit()) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : QStringLiteral("short write (disk full?)");
        // cancelWriting discards the temporary file, so nothing half-written is left behind.
        file.cancelWriting();
        failure = QStringLiteral("cannot write the report %1: %2").arg(m_options.reportPath, reason);
        return false;
    }
    return true;
}

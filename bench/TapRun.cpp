/*
 * Measures the line tap in two ways. runTapPassThrough starts the tap program as a child between
 * pseudo-terminals the bench drives itself. It times single blocks through the tap in each
 * direction against a direct pseudo-terminal pair, then streams both directions at the line rate
 * and divides the tap's CPU time, read from /proc, by wall time. runCompressedTap uses no ports:
 * it feeds timestamped synthetic bytes into a TapDecoder and hands each decoded item to the
 * statistics, a log and a MonitorWindow, sampling resident memory as it goes.
 */
#include "TapRun.h"

#include "Checksum.h"
#include "LineTime.h"
#include "MonitorWindow.h"
#include "ProcessStats.h"
#include "SharedLinkStatistics.h"
#include "SimProcess.h"
#include "TapDecoder.h"
#include "TapEngine.h"
#include "WireLog.h"
#include "WireSource.h"
#include "WireTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int BlockBytes = 50;
constexpr int FaultEvery = 500;
// The event loop runs once for every 4096 delivered events, so the window handles its queued work
// in batches rather than once per row.
constexpr int EventsPerTurn = 4096;

qint64 nowUs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

bool makeRaw(int fd)
{
    termios raw{};
    if (::tcgetattr(fd, &raw) != 0)
        return false;
    ::cfmakeraw(&raw);
    return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

// A pseudo-terminal pair: the master here, the slave held open (raw) so that
// nothing is echoed and the master never sees a hang-up.
struct Pair
{
    int master = -1;
    int slave = -1;
    QString slavePath;

    bool open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        const char* name = ::ptsname(master);
        if (!name)
            return false;
        slavePath = QString::fromLocal8Bit(name);
        slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        return slave >= 0 && makeRaw(slave);
    }
    ~Pair()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // A full buffer gets one second to take more bytes; a poll that times out or fails
            // ends the write as failed.
            if (::poll(&p, 1, 1000) <= 0)
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

qint64 drain(int fd)
{
    char chunk[4096];
    qint64 total = 0;
    for (;;) {
        // Reads until the descriptor has nothing left, reaches end of file or fails, and returns
        // the number of bytes read. The bytes themselves are thrown away, since only counts are
        // compared.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            total += n;
        else if (!(n < 0 && errno == EINTR))
            return total;
    }
}

// Waits until `count` bytes were read from `fd`; false after a second without them.
bool readCount(int fd, qint64 count)
{
    qint64 got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        // Each poll gets a fresh second, so the limit applies to each wait for new bytes, not to
        // the whole count.
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        got += drain(fd);
    }
    return true;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void sleepUntil(qint64 us)
{
    const timespec t{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
    // The deadline is absolute, so a sleep interrupted by a signal resumes toward the same moment
    // instead of sleeping a full extra span.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

QByteArray block(qint64 k)
{
    QByteArray bytes(BlockBytes, '\0');
    // The content depends on k, so consecutive blocks differ. For example, k = 1 starts 7, 8, 9,
    // and k = 37 wraps because 259 & 0xFF is 3.
    for (int i = 0; i < BlockBytes; ++i)
        bytes[i] = char((k * 7 + i) & 0xFF);
    return bytes;
}

QByteArray sealed(QByteArray bytes)
{
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             std::size_t(bytes.size()));
    bytes[bytes.size() - 1] = char(ByteSumChecksum(view, 0, int(bytes.size()) - 2));
    return bytes;
}

// The tap as a source of 通讯记录, without ports or a thread.
class ScriptedTap : public WireSource
{
    Q_OBJECT

public:
    using WireSource::WireSource;
    QString sourceName() const override { return QStringLiteral("线路监听"); }
    std::shared_ptr<SharedLinkStatistics> statistics() const override { return m_statistics; }
    void tell(const WireEvent& event) { emit wireEvent(event); }

private:
    std::shared_ptr<SharedLinkStatistics> m_statistics = std::make_shared<SharedLinkStatistics>();
};

} // namespace

std::optional<TapPassThroughRun> runTapPassThrough(const QString& tapProgram, int exchanges, double loadSeconds,
                                                   int baud, QString* error)
{
    // bridge stands in for the bridge device that the tap opens; direct is the reference line,
    // with no tap in between.
    Pair bridge;
    Pair direct;
    if (!bridge.open() || !direct.open()) {
        *error = QStringLiteral("no pseudo-terminal");
        return std::nullopt;
    }
    SimProcess tap(tapProgram, {QStringLiteral("--host"), QStringLiteral("pty"), QStringLiteral("--bridge"),
                                bridge.slavePath, QStringLiteral("--baud"), QString::number(baud),
                                QStringLiteral("--quiet")});
    if (!tap.start(error))
        return std::nullopt;
    const int host = ::open(tap.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (host < 0 || !makeRaw(host)) {
        *error = QStringLiteral("cannot open the tap's pseudo-terminal %1").arg(tap.devicePath());
        return std::nullopt;
    }
    const auto closeHost = qScopeGuard([host] { ::close(host); });
    // The tap's start (its ports, the first decoding) is not what is measured.
    ::usleep(200'000);

    TapPassThroughRun run;
    // This is the time one block takes on the line at this baud rate; all pacing below is in
    // multiples of it.
    const qint64 lineUs = LineTimeUs(BlockBytes, baud);
    const auto through = [&](int from, int to, std::vector<qint64>& times, qint64 k) {
        const qint64 start = nowUs();
        // Latency runs from just before the write until all of the block's bytes have been read on
        // the far side.
        if (!writeAll(from, block(k)) || !readCount(to, BlockBytes))
            return false;
        times.push_back(nowUs() - start);
        return true;
    };
    qint64 next = nowUs();
    for (int k = 0; k < exchanges; ++k) {
        // Paced as a 50/50 exchange on the line: the blocks are apart by more than the tap's gap.
        if (!through(host, bridge.master, run.hostToBridgeUs, k)) {
            *error = QStringLiteral("a frame did not come through the tap");
            return std::nullopt;
        }
        // The reply goes out half a block time after the frame has fully arrived.
        sleepUntil(nowUs() + lineUs / 2);
        if (!through(bridge.master, host, run.bridgeToHostUs, k)) {
            *error = QStringLiteral("a reply did not come through the tap");
            return std::nullopt;
        }
        if (!through(direct.master, direct.slave, run.directUs, k)) {
            *error = QStringLiteral("the direct pseudo-terminal lost bytes");
            return std::nullopt;
        }
        next += 2 * lineUs;
        // Keeps one cycle per two block times. When a round runs late, the wait shrinks but stays
        // at least half a block time, so the tap still sees a gap.
        sleepUntil(std::max(next, nowUs() + lineUs / 2));
    }

    // Both directions at once, each at the line rate: a block every block time.
    drain(host);
    drain(bridge.master);
    const double cpuBefore = processCpuSeconds(tap.processId());
    const qint64 startUs = nowUs();
    const qint64 endUs = startUs + qint64(loadSeconds * 1e6);
    qint64 passedToBridge = 0;
    qint64 passedToHost = 0;
    qint64 sent = 0;
    // Uses a fixed schedule in which block k is due at startUs + k·lineUs. For example, lineUs =
    // 5000 with loadSeconds = 2 gives 400 rounds.
    for (qint64 k = 0, at = startUs; at < endUs; ++k, at += lineUs) {
        sleepUntil(at);
        // The bridge side sends block k + 1, so the two directions carry different bytes in the
        // same round.
        if (!writeAll(host, block(k)) || !writeAll(bridge.master, block(k + 1))) {
            *error = QStringLiteral("the tap stopped taking bytes");
            return std::nullopt;
        }
        sent += BlockBytes;
        // Reads whatever has arrived each round, so received bytes are counted while the load
        // runs.
        passedToBridge += drain(bridge.master);
        passedToHost += drain(host);
    }
    const qint64 wallUs = nowUs() - startUs;
    const double cpuAfter = processCpuSeconds(tap.processId());
    for (int wait = 0; wait < 100 && (passedToBridge < sent || passedToHost < sent); ++wait) {
        ::usleep(10'000);
        passedToBridge += drain(bridge.master);
        passedToHost += drain(host);
    }
    // Both directions must deliver exactly what was sent; a failed /proc read also ends the run
    // with this message.
    if (passedToBridge != sent || passedToHost != sent || cpuBefore < 0 || cpuAfter < 0) {
        *error = QStringLiteral("at the line rate %1 of %2 bytes came to the bridge, %3 to the host")
                     .arg(passedToBridge)
                     .arg(sent)
                     .arg(passedToHost);
        return std::nullopt;
    }
    run.lineRateSeconds = double(wallUs) / 1e6;
    // This is the core share: for example, 0.3 s of tap CPU over 2 s of wall time gives 0.15 of
    // one core.
    run.lineRateCoreShare = (cpuAfter - cpuBefore) / run.lineRateSeconds;
    run.lineRateBytes = sent;
    return run;
}

std::optional<CompressedTapRun> runCompressedTap(double hours, QString* error,
                                                 const std::function<void(const QString&)>& progress)
{
    constexpr int Baud = 115200;
    MonitorWindow window;
    ScriptedTap source;
    window.attach(source);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        *error = QStringLiteral("the monitor window was never shown");
        return std::nullopt;
    }
    WireLog log;
    if (!log.start(QStringLiteral("/dev/null"))) {
        *error = QStringLiteral("cannot log to /dev/null");
        return std::nullopt;
    }
    QApplication::processEvents();

    CompressedTapRun result;
    result.rowCap = window.model().store().cap();
    ProcessStats::resetPeak();
    result.residentBeforeKiB = ProcessStats::memory().residentKiB;

    TapDecoder::Options options;
    options.baudRate = Baud;
    TapDecoder decoder(options);
    const std::shared_ptr<SharedLinkStatistics> statistics = source.statistics();
    statistics->setBaudRate(Baud);
    qint64 events = 0;
    qint64 nextTurn = EventsPerTurn;
    // Hands every item the decoder has finished to the same consumers in the same order: frame
    // lengths and the event go to statistics, then the event goes to the log, then to the window
    // through source.
    const auto deliver = [&] {
        for (const TapDecoder::Item& item : decoder.take()) {
            if (item.lengthsFrom != TapDecoder::LengthSource::None)
                statistics->setFrameLengths(item.sendLength, item.replyLength);
            const WireEvent event = TapEngine::eventOf(item);
            statistics->add(event);
            log.record(event);
            source.tell(event);
            ++events;
        }
        // Runs the event loop at most once per call when events pass the next multiple of
        // EventsPerTurn; a jump past several multiples is caught up one turn per later call.
        if (events >= nextTurn) {
            QApplication::processEvents();
            nextTurn += EventsPerTurn;
        }
        if (result.residentAtCapKiB == 0 && window.model().storedRows() >= result.rowCap)
            result.residentAtCapKiB = ProcessStats::memory().residentKiB;
    };

    const qint64 blockUs = LineTimeUs(BlockBytes, Baud);
    const qint64 gapUs = TapDecoder::defaultGapUs(Baud);
    // The reply starts a little after the frame's gap; the next frame after the reply's.
    const qint64 turnUs = 2 * gapUs;
    // Line time starts at the wall clock but then advances only by computed amounts, so the run
    // lasts as long as the decoding takes, not the hours it models.
    qint64 t = WireTime::nowUs();
    QByteArray init(49, '\0');
    init[0] = 0x13;
    init[24] = char(BlockBytes);
    init[25] = char(BlockBytes);
    QByteArray accepted(49, '\0');
    accepted[3] = char(0xAA);
    // Sealed frames carry a valid checksum in their last byte; the exchange blocks below are fed
    // unsealed.
    decoder.feed(TapDecoder::Side::Host, sealed(init), t);
    t += turnUs + LineTimeUs(49, Baud);
    decoder.feed(TapDecoder::Side::Bridge, sealed(accepted), t);
    t += turnUs;
    deliver();

    // Counts the exchanges that fit in the requested hours, each being a frame and a reply of one
    // block plus one turn. With blockUs 5000 and turnUs 1000, one hour is 3.6e9 / 12000 = 300000
    // exchanges.
    const qint64 exchanges = qint64(hours * 3600e6 / double(2 * (blockUs + turnUs)));
    const qint64 reportEvery = std::max<qint64>(exchanges / 12, 1);
    QElapsedTimer wall;
    wall.start();
    for (qint64 k = 0; k < exchanges; ++k) {
        t += blockUs;
        decoder.advance(t);
        decoder.feed(TapDecoder::Side::Host, sealed(block(k)), t);
        t += turnUs + blockUs;
        decoder.advance(t);
        // Every 500th exchange (k = 499, 999, …) gets no reply in time.
        if (k % FaultEvery == FaultEvery - 1) {
            // No answer: the time-out, then bytes nobody waits for.
            t += TapDecoder::replyLimitUs(BlockBytes, Baud);
            decoder.advance(t);
            decoder.feed(TapDecoder::Side::Bridge, block(k).left(BlockBytes / 2), t);
            t += turnUs;
            decoder.advance(t);
        } else {
            // The normal reply carries the next block's bytes, so it differs from the frame just
            // sent.
            decoder.feed(TapDecoder::Side::Bridge, block(k + 1), t);
        }
        t += turnUs;
        deliver();
        if ((k + 1) % reportEvery == 0) {
            progress(QStringLiteral("  %1 h of line time: %2 rows, %3 kept, resident %4 KiB")
                         .arg(double(k + 1) / double(exchanges) * hours, 0, 'f', 1)
                         .arg(events)
                         .arg(window.model().storedRows())
                         .arg(ProcessStats::memory().residentKiB));
        }
    }
    decoder.finish(t + 10'000'000);
    deliver();
    window.model().publish();
    QApplication::processEvents();
    log.stop();
    result.rows = events;
    result.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const ProcessStats::Memory end = ProcessStats::memory();
    result.residentAtEndKiB = end.residentKiB;
    result.peakKiB = end.peakKiB;
    return result;
}

#include "TapRun.moc"

// lorvik-bench: how fast and how cheaply the exchange window exchanges with a
// bridge, measured on the real window against the bridge-sim program on a
// pseudo-terminal, next to a bare write/poll/read loop on the same simulator.

#include "BridgeEmulator.h"
#include "EmulatorLoop.h"
#include "Fonts.h"
#include "GridRefresh.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "LinkStatistics.h"
#include "MSComm.h"
#include "LogOpen.h"
#include "MemoryWalk.h"
#include "MessageBoxes.h"
#include "MonitorRun.h"
#include "TapRun.h"
#include "MonitorWindow.h"
#include "ProcessStats.h"
#include "PromptWakeups.h"
#include "StatisticsPane.h"
#include "Profile.h"
#include "PubType.h"
#include "PortLoop.h"
#include "RawLoop.h"
#include "RunPlan.h"
#include "ReplyTransaction.h"
#include "RunTransaction.h"
#include "SimProcess.h"
#include "ToolRig.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QSet>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef LORVIK_BRIDGE_SIM
#define LORVIK_BRIDGE_SIM "bridge-sim"
#endif
#ifndef LORVIK_TAP
#define LORVIK_TAP "lorvik-tap"
#endif
#ifndef LORVIK_RUN
#define LORVIK_RUN "lorvik-run"
#endif

namespace {

// The baud rate the simulator is paced at with --baud in every paced case, and the rate each line
// limit is worked out from.
constexpr int LineBaud = 115200;
// Bits charged on the wire for each byte when a line limit is worked out. A 50/50 exchange is 100
// bytes or 1,100 bits, so 115200 / 1100 ≈ 104.7 exchanges a second; 255/255 is 5,610 bits, about
// 20.5 a second.
constexpr int BitsPerByte = 11;
// unpacedRate divides its median rate by this, so 950 exchanges a second give a ratio of 0.95,
// which meets the 0.9 target.
constexpr double TimerCeiling = 1000.0;  // one exchange per 1 ms tick
// memory() compares its growth with this. The growth is resident memory after memoryLast exchanges
// minus resident memory after memoryFirst, so the default plan spreads it over 9,000 exchanges.
constexpr qint64 MemoryNoiseKiB = 256;   // allocator and page jitter, about 29 bytes an exchange over 9,000
// Growth of resident memory allowed once the monitor holds as many rows as its
// cap: the row store trims in batches and frees whole chunks, so only the
// allocator's own slack remains.
constexpr qint64 MonitorGrowthKiB = 16 * 1024;

// How long each measurement runs; --quick shrinks everything to a smoke run.
struct Plan
{
    // Every measurement reports the median over this many runs. --runs sets this field and
    // silentRuns together.
    int runs = 5;
    // Kept apart from runs because each silent-bridge run spends its rig and must start a fresh
    // simulator.
    int silentRuns = 3;
    int pacedCount = 200;        // about 1.9 s a run at the line limit
    // At the 1000 /s timer ceiling, 2000 unpaced 50/50 exchanges take about two seconds.
    int unpacedCount = 2000;
    int fullGridCount = 1000;
    double silentSeconds = 5;
    // memory() takes its baseline after this many exchanges and samples every this many after it.
    // The defaults sample at 1000, 2000, …, 10000.
    int memoryFirst = 1000;
    int memoryLast = 10000;
    // Also the measured count of each reply-transaction run in measurement 13.
    int rawCount = 2000;
    // Unmeasured exchanges before each measured run. Measurement 20 also drops this many leading
    // reply times from each side's run.
    int warmUp = 50;
    // Size of measurement 10's made-up event list, counting its opening PortOpened event.
    int statisticsEvents = 1'000'000;
    double monitorHours = 24;     // of line time, compressed
    double runnerSeconds = 3;     // of exchanges, each lorvik-run
    // Number of bridges run together in measurement 12. quick() leaves it alone.
    int runnerDevices = 4;
    // Refreshes measured back to back in measurement 14, after refreshWarmUp refreshes that are
    // not measured.
    int refreshCount = 500;
    int refreshWarmUp = 256;
    int idleRefreshCount = 100;  // 14b: 45 ms apart, about 5 s
    int dialogCount = 400; // 16: about 4 s a run at the line limit
    qint64 logRows = 5'000'000; // 19: a generated log of about 1 GB
    double dialogSeconds = 3; // 16: how long the file dialog stays open in a run
    int tapExchanges = 1000;   // 19: blocks timed through the tap, each direction
    double tapLoadSeconds = 10; // 19b: both directions at the line rate
    double tapHours = 24;      // 19c: of line time, compressed
    int emulatorCount = 1000; // 20: exchanges a run, 2 ms apart: about 3 s, three busy spells

    // Shrinks every field except runnerDevices, so each measurement still runs its whole path,
    // only briefly.
    static Plan quick()
    {
        Plan plan;
        plan.runs = 1;
        plan.silentRuns = 1;
        plan.pacedCount = 20;
        plan.unpacedCount = 100;
        plan.fullGridCount = 50;
        plan.silentSeconds = 0.5;
        plan.memoryFirst = 50;
        // With memoryFirst 50, samples fall at 50, 100, …, 300, and the growth figure covers 250
        // exchanges.
        plan.memoryLast = 300;
        plan.rawCount = 100;
        plan.statisticsEvents = 20'000;
        plan.warmUp = 5;
        plan.monitorHours = 0.1;
        plan.runnerSeconds = 0.5;
        plan.refreshCount = 20;
        plan.refreshWarmUp = 5;
        plan.idleRefreshCount = 5;
        plan.dialogCount = 30;
        plan.dialogSeconds = 0.1;
        plan.tapExchanges = 20;
        plan.tapLoadSeconds = 0.5;
        plan.tapHours = 0.05;
        plan.emulatorCount = 50;
        plan.logRows = 20'000;
        return plan;
    }
};

// One line of the printed table. Its five fields fill the table's columns in this order, and each
// already holds formatted text.
struct Row
{
    QString id;
    QString what;
    QString figure;
    // A bound such as "<= 1 ms", or "floor" or "figure" for rows that only report.
    QString target;
    QString verdict;  // "met", "MISSED" or empty for figures without a target
};

// Takes its values by copy, so sorting leaves the caller's vector in its own order. An empty
// vector gives 0, which is why the ratio computations below check for a median above 0 before
// dividing by it.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An odd count returns the middle value, for example index 2 of five. An even count averages
    // the two middle values: {4,1,3,2} sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Every row with a target gets one of these two words. Report-only rows leave the verdict empty.
QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

// Progress goes to stderr and is flushed line by line, so it shows while the run is going. The
// table goes to stdout at the end.
void progress(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Nearest rank: the smallest value that at least `perMille` thousandths of
// the values do not exceed. `sorted` is ascending and not empty.
qint64 percentile(const std::vector<qint64>& sorted, int perMille)
{
    // Rounds up to the next whole rank. With 200 values, perMille 990 gives (198000 + 999) / 1000
    // = 198, the 198th value (index 197); perMille 500 gives rank 100 (index 99).
    const std::size_t rank = (sorted.size() * std::size_t(perMille) + 999) / 1000;
    // A rank of 0, for example from perMille 0, is raised to 1 so that the first value is returned
    // rather than reading before the vector.
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// The initialisation message the tool sends for n and m, built by its own
// rules; nullopt when they refuse it.
std::optional<QByteArray> initMessageFor(int n, int m)
{
    // The result is read back from PubType::InitMessage after the texts are confirmed.
    // PubType::Reset runs first so each call starts from the reset state, not from whatever an
    // earlier call for other lengths left there.
    PubType::Reset();
    QStringList texts = DefaultInitTexts();
    // n and m are cast to a single byte each, so the message can carry lengths only up to 255.
    texts[PubType::SD_in_len] = FormatHexByte(std::uint8_t(n));
    texts[PubType::SD_out_len] = FormatHexByte(std::uint8_t(m));
    // If the tool's own confirmation rejects the texts, callers get nullopt and report
    // "initialisation message refused".
    if (!ConfirmInitMessage(texts).ok())
        return std::nullopt;
    // Copies the bytes out, so the caller keeps its message even after a later call resets
    // PubType.
    return QByteArray(
        reinterpret_cast<const char*>(PubType::InitMessage.data()), qsizetype(PubType::InitMessage.size()));
}

// The frame of the exchange window's default send fields, checksum last.
QByteArray defaultFrame(int n)
{
    // Starts with n zero bytes. Bytes 0 to n-2 are then set to their own index, and the last byte
    // holds the checksum.
    QByteArray frame(n, '\0');
    int sum = 0;
    // The checksum is the low byte of the sum of the indexes. For n = 50 the bytes are 0..48 and
    // the sum is 1176, whose low byte is 152. For n = 255 the sum is 32131, whose low byte is 131.
    for (int i = 0; i < n - 1; ++i) {
        frame[i] = char(i);
        sum += i;
    }
    frame[n - 1] = char(sum & 0xFF);
    return frame;
}

// Waits by spinning rather than sleeping, so the calling thread is held and a core stays busy for
// the whole span.
void spinFor(std::chrono::milliseconds busy)
{
    const auto end = std::chrono::steady_clock::now() + busy;
    while (std::chrono::steady_clock::now() < end) { }
}

// Keeps the window thread busy for `busy` once every `period`, as a window
// doing heavy work now and then would: nothing else runs on that thread
// meanwhile.
class WindowThreadLoad
{
public:
    // The precise timer keeps each spin close to its period. With the timer as the connection's
    // context, the spin runs on the thread that owns the timer (the window thread when built
    // there) and is dropped along with the timer.
    WindowThreadLoad(std::chrono::milliseconds period, std::chrono::milliseconds busy)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(period);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, busy] {
            spinFor(busy);
            // Never reset by start or stop, so the count covers every loaded run of the
            // measurement. It is printed once at the end.
            ++m_spins;
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    int spins() const { return m_spins; }

private:
    QTimer m_timer;
    int m_spins = 0;
};

// The same load on a thread of its own: what taking a core away costs the
// line on this machine, apart from holding up the window thread.
class SideThreadLoad
{
public:
    SideThreadLoad(std::chrono::milliseconds period, std::chrono::milliseconds busy)
        : m_period(period)
        , m_busy(busy)
    {
    }
    ~SideThreadLoad() { stop(); }

    // m_stopping is cleared before the new thread starts; otherwise the predicate would end a
    // restarted load at once. An earlier thread has already been joined by stop(), so assigning a
    // new one here replaces a thread that is no longer joinable.
    void start()
    {
        m_stopping = false;
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // Deadlines advance by whole periods from the start rather than from the end of each
            // spin. With 1000 ms and 200 ms, spins begin near 1 s, 2 s, 3 s and so on.
            auto next = std::chrono::steady_clock::now() + m_period;
            // wait_until with a predicate returns false only at a deadline with the flag still
            // clear, which triggers one spin. It returns true as soon as stop() sets the flag,
            // which ends the thread.
            while (!m_wake.wait_until(lock, next, [this] { return m_stopping; })) {
                // The lock is released during the spin so stop() can set the flag at once. The
                // thread then exits after this spin, at the predicate check that follows.
                lock.unlock();
                spinFor(m_busy);
                lock.lock();
                next += m_period;
            }
        });
    }
    // Sets the flag under the mutex so a wait in progress cannot miss it, wakes the thread and
    // joins it. Without a thread, joinable() is false and only the flag changes; the destructor
    // and every side in busyWindowThread call it this way.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::chrono::milliseconds m_period;
    std::chrono::milliseconds m_busy;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

// Each measurement method appends its rows and returns true. On trouble it records the failure
// through failed() and returns false. Figures from measurements 2 and 3 are kept for measurement
// 6.
class Bench
{
public:
    Bench(QString simProgram, Plan plan)
        : m_simProgram(std::move(simProgram))
        , m_plan(plan)
    {
    }

    bool pacedRate();
    bool unpacedRate();
    bool fullGrid();
    bool silentBridge();
    bool memory();
    bool rawLoop();
    bool statisticsEngine();
    bool statisticsPane();
    bool monitorRate();
    bool monitorCpu();
    bool monitorMemory();
    bool runnerParallel();
    bool transactionLoop();
    bool gridRefresh();
    bool busyWindowThread();
    bool modalFileDialog();
    bool unpacedAgainstStack();
    bool pacedCoreShare();
    bool lineTap();
    bool emulatorReply();
    bool recordedLog();

    const std::vector<Row>& rows() const { return m_rows; }
    const QStringList& failures() const { return m_failures; }

private:
    // Medians over the plan's runs, each quantity taken separately, so the three may come from
    // different runs.
    struct ToolFigures
    {
        double rate = 0;
        double cpuPerExchange = 0;
        double typicalInterval = 0;  // median time between two replies
    };

    std::optional<ToolFigures> toolRuns(const QString& name, int n, int m, int paceBaud, int count);
    // The same runs on two tools at once, one without the monitor and one with
    // it, taking turns, so both see the same machine.
    struct SideBySide
    {
        ToolFigures closed;
        ToolFigures open;
    };
    std::optional<SideBySide> sideBySide(const QString& name, int n, int m, int paceBaud, int count,
                                         ToolRig::Monitor monitor);
    // Collects "measurement: error" for the "not measured" list printed after the table, echoes it
    // as progress, and returns false so a caller can simply return its result.
    bool failed(const QString& measurement, const QString& error)
    {
        m_failures << QStringLiteral("%1: %2").arg(measurement, error);
        progress(QStringLiteral("  FAILED: %1").arg(error));
        return false;
    }

    QString m_simProgram;
    Plan m_plan;
    std::vector<Row> m_rows;
    QStringList m_failures;
    // Set by unpacedRate and fullGrid, and read by rawLoop. Measurement 6 follows 2 and 3 in the
    // fixed order, so these stay empty only when --only leaves out 2 or 3. In that case row 6 has
    // no tool-against-loop ratio.
    std::optional<double> m_toolCpu50;   // unpaced 50/50, seconds per exchange
    std::optional<double> m_toolCpu255;  // unpaced 255/255
};

// One rig is started once and carries every run; each run does its own warm-up before the measured
// exchanges. The first failure ends the measurement with nullopt.
std::optional<Bench::ToolFigures> Bench::toolRuns(const QString& name, int n, int m, int paceBaud, int count)
{
    // Fills simProgram, n, m and paceBaud in declaration order. The rest of Setup keeps its
    // defaults: monitor closed, no reply delay, no response times.
    ToolRig rig({m_simProgram, n, m, paceBaud});
    QString error;
    if (!rig.start(&error)) {
        failed(name, error);
        return std::nullopt;
    }
    std::vector<double> rates;
    std::vector<double> cpu;
    std::vector<double> intervals;
    for (int run = 0; run < m_plan.runs; ++run) {
        const std::optional<ToolRig::Span> span = rig.continuous(m_plan.warmUp, count, &error);
        if (!span) {
            failed(name, error);
            return std::nullopt;
        }
        rates.push_back(span->rate());
        cpu.push_back(span->cpuPerExchange());
        intervals.push_back(span->medianIntervalSeconds);
        // The rate and CPU figures come from Span's helpers, which give 0 rather than dividing by
        // zero wall time or zero exchanges.
        progress(QStringLiteral("  run %1: %2 exchanges in %3 s, %4 /s, %5 ms CPU each, typical exchange %6 ms")
                     .arg(run + 1)
                     .arg(span->exchanges)
                     .arg(span->wallSeconds, 0, 'f', 3)
                     .arg(span->rate(), 0, 'f', 1)
                     .arg(span->cpuPerExchange() * 1e3, 0, 'f', 3)
                     .arg(span->medianIntervalSeconds * 1e3, 0, 'f', 3));
    }
    return ToolFigures{median(rates), median(cpu), median(intervals)};
}

// Both rigs exist at once, each with its own simulator and window. When the closed rig fails to
// start, the second one is never started, and the first error is reported.
std::optional<Bench::SideBySide> Bench::sideBySide(const QString& name, int n, int m, int paceBaud, int count,
                                                  ToolRig::Monitor monitor)
{
    ToolRig closed({m_simProgram, n, m, paceBaud, ToolRig::Monitor::Closed});
    ToolRig open({m_simProgram, n, m, paceBaud, monitor});
    QString error;
    if (!closed.start(&error) || !open.start(&error)) {
        failed(name, error);
        return std::nullopt;
    }
    std::vector<double> rates[2];
    std::vector<double> cpu[2];
    std::vector<double> intervals[2];
    for (int run = 0; run < m_plan.runs; ++run) {
        // Within each run the closed rig goes first and the open rig right after, so a slow spell
        // on the machine tends to reach both sides of the same run.
        for (int side = 0; side < 2; ++side) {
            const std::optional<ToolRig::Span> span = (side == 0 ? closed : open).continuous(m_plan.warmUp, count, &error);
            if (!span) {
                failed(name, error);
                return std::nullopt;
            }
            rates[side].push_back(span->rate());
            cpu[side].push_back(span->cpuPerExchange());
            intervals[side].push_back(span->medianIntervalSeconds);
            progress(QStringLiteral("  run %1, monitor %2: %3 /s, %4 ms CPU each")
                         .arg(run + 1)
                         .arg(side == 0 ? QStringLiteral("closed") : QStringLiteral("open"))
                         .arg(span->rate(), 0, 'f', 1)
                         .arg(span->cpuPerExchange() * 1e3, 0, 'f', 4));
        }
    }
    // Each side's three medians are taken separately over its own runs.
    const auto figures = [&](int side) {
        return ToolFigures{median(rates[side]), median(cpu[side]), median(intervals[side])};
    };
    return SideBySide{figures(0), figures(1)};
}

bool Bench::monitorRate()
{
    progress(QStringLiteral("7: continuous 50/50 paced at %1 baud, monitor closed and open side by side").arg(LineBaud));
    const auto figures = sideBySide(QStringLiteral("7"), 50, 50, LineBaud, m_plan.pacedCount, ToolRig::Monitor::Open);
    if (!figures)
        return false;
    // For example, 103.9 /s open against 104.5 /s closed gives 0.994, which meets 0.99. A closed
    // rate of 0 gives a ratio of 0, so the row reads MISSED.
    const double ratio = figures->closed.rate > 0 ? figures->open.rate / figures->closed.rate : 0;
    m_rows.push_back({QStringLiteral("7"), QStringLiteral("continuous 50/50, paced: rate with the monitor open / closed"),
                      QStringLiteral("%1 (%2 /s open, %3 /s closed)")
                          .arg(ratio, 0, 'f', 3)
                          .arg(figures->open.rate, 0, 'f', 1)
                          .arg(figures->closed.rate, 0, 'f', 1),
                      QStringLiteral(">= 0.99"), verdict(ratio >= 0.99)});
    return true;
}

bool Bench::monitorCpu()
{
    struct Case
    {
        int length;
        int count;
        double targetMs;
    };
    // The 255/255 case runs fullGridCount exchanges and is allowed 0.05 ms added per exchange,
    // against 0.02 ms for 50/50.
    const Case cases[]{{50, m_plan.unpacedCount, 0.02}, {255, m_plan.fullGridCount, 0.05}};
    for (const Case& unpaced : cases) {
        progress(QStringLiteral("8: continuous %1/%1 unpaced, monitor closed and open with its log file, side by side")
                     .arg(unpaced.length));
        const auto figures = sideBySide(QStringLiteral("8"), unpaced.length, unpaced.length, 0, unpaced.count,
                                        ToolRig::Monitor::OpenWithLog);
        if (!figures)
            return false;
        // A difference of two medians, which can come out negative when the open side happens to
        // cost less. A negative figure meets the target.
        const double addedMs = (figures->open.cpuPerExchange - figures->closed.cpuPerExchange) * 1e3;
        m_rows.push_back({QStringLiteral("8"),
                          QStringLiteral("continuous %1/%1, unpaced: CPU per exchange added by monitor + log").arg(unpaced.length),
                          QStringLiteral("%1 ms (%2 ms open, %3 ms closed)")
                              .arg(addedMs, 0, 'f', 4)
                              .arg(figures->open.cpuPerExchange * 1e3, 0, 'f', 4)
                              .arg(figures->closed.cpuPerExchange * 1e3, 0, 'f', 4),
                          QStringLiteral("<= %1 ms").arg(unpaced.targetMs), verdict(addedMs <= unpaced.targetMs)});
    }
    return true;
}

bool Bench::pacedRate()
{
    // 50/50 is the measurement; a full grid shows whether the size of the grids
    // costs line time.
    struct Case
    {
        QString id;
        int length;
        int count;
        double cpuTargetMs;
    };
    // The full grid runs a fifth of the count, but at least 2. The default 200 gives 40 exchanges,
    // about two seconds at 20.5 /s.
    const Case cases[]{{QStringLiteral("1"), 50, m_plan.pacedCount, 0.3},
                       {QStringLiteral("1b"), 255, std::max(m_plan.pacedCount / 5, 2), 1.5}};
    for (const Case& paced : cases) {
        progress(QStringLiteral("%1: continuous %2/%2, simulator paced at %3 baud").arg(paced.id).arg(paced.length).arg(LineBaud));
        // The ceiling the paced simulator allows: 104.7 /s for 50/50 and 20.5 /s for 255/255.
        const double lineLimit = double(LineBaud) / (BitsPerByte * (paced.length + paced.length));
        const auto figures = toolRuns(paced.id, paced.length, paced.length, LineBaud, paced.count);
        if (!figures)
            return false;
        // For example, 102 /s against 104.7 /s gives 0.974, which meets 0.97. The typical-interval
        // part of the figure turns the median interval into a rate: 9.6 ms is 104.2 /s, or 0.995
        // of the limit.
        const double ratio = figures->rate / lineLimit;
        m_rows.push_back({paced.id, QStringLiteral("continuous %1/%1, paced 115200 baud: rate").arg(paced.length),
                          QStringLiteral("%1 /s = %2 of line limit %3 /s (typical exchange %4 ms = %5)")
                              .arg(figures->rate, 0, 'f', 1)
                              .arg(ratio, 0, 'f', 3)
                              .arg(lineLimit, 0, 'f', 1)
                              .arg(figures->typicalInterval * 1e3, 0, 'f', 2)
                              .arg(1.0 / figures->typicalInterval / lineLimit, 0, 'f', 3),
                          QStringLiteral(">= 0.97"), verdict(ratio >= 0.97)});
        // What keeping pace costs: mostly showing the frames and replies.
        const double cpuMs = figures->cpuPerExchange * 1e3;
        m_rows.push_back({paced.id, QStringLiteral("continuous %1/%1, paced 115200 baud: tool CPU per exchange").arg(paced.length),
                          QStringLiteral("%1 ms").arg(cpuMs, 0, 'f', 3),
                          QStringLiteral("<= %1 ms").arg(paced.cpuTargetMs), verdict(cpuMs <= paced.cpuTargetMs)});
    }
    return true;
}

bool Bench::unpacedRate()
{
    progress(QStringLiteral("2: continuous 50/50, unpaced"));
    // paceBaud 0 starts the simulator without --baud, so it answers at once and only the tool
    // limits the rate.
    const auto figures = toolRuns(QStringLiteral("2"), 50, 50, 0, m_plan.unpacedCount);
    if (!figures)
        return false;
    // Kept for row 6, where it is divided by the bare loop's CPU for the same lengths.
    m_toolCpu50 = figures->cpuPerExchange;
    const double ratio = figures->rate / TimerCeiling;
    m_rows.push_back({QStringLiteral("2"), QStringLiteral("continuous 50/50, unpaced: rate"),
                      QStringLiteral("%1 /s = %2 of 1 ms timer ceiling (CPU %3 ms each)")
                          .arg(figures->rate, 0, 'f', 0)
                          .arg(ratio, 0, 'f', 2)
                          .arg(figures->cpuPerExchange * 1e3, 0, 'f', 3),
                      QStringLiteral(">= 0.9"), verdict(ratio >= 0.9)});
    return true;
}

bool Bench::fullGrid()
{
    progress(QStringLiteral("3: continuous 255/255, unpaced"));
    const auto figures = toolRuns(QStringLiteral("3"), 255, 255, 0, m_plan.fullGridCount);
    if (!figures)
        return false;
    // Kept for row 6's 255/255 ratio.
    m_toolCpu255 = figures->cpuPerExchange;
    const double ms = figures->cpuPerExchange * 1e3;
    m_rows.push_back({QStringLiteral("3"), QStringLiteral("continuous 255/255, unpaced: tool CPU per exchange"),
                      QStringLiteral("%1 ms (rate %2 /s)").arg(ms, 0, 'f', 3).arg(figures->rate, 0, 'f', 0),
                      QStringLiteral("<= 1 ms"), verdict(ms <= 1.0)});
    return true;
}

bool Bench::silentBridge()
{
    progress(QStringLiteral("4: silent bridge, %1 s of waiting").arg(m_plan.silentSeconds));
    std::vector<double> runShares;
    std::vector<double> singleShares;
    int timeOuts = 0;
    double singleSeconds = 0;
    for (int run = 0; run < m_plan.silentRuns; ++run) {
        // The bridge is frozen for good, so every run needs a rig of its own.
        ToolRig rig({m_simProgram, 50, 50, 0});
        QString error;
        if (!rig.start(&error))
            return failed(QStringLiteral("4"), error);
        // The first 20 exchanges are answered before the simulator goes silent. The run's span
        // then counts time-outs as exchanges.
        const auto waited = rig.silentWait(20, m_plan.silentSeconds, &error);
        if (!waited)
            return failed(QStringLiteral("4"), error);
        // CPU seconds over wall seconds as a share of one core. For example, 0.05 s of CPU over 5
        // s is 1 %, which is under the 2 % target.
        const double runShare = waited->run.cpuSeconds / waited->run.wallSeconds * 100;
        const double singleShare = waited->single.cpuSeconds / waited->single.wallSeconds * 100;
        runShares.push_back(runShare);
        singleShares.push_back(singleShare);
        // The row text shows the time-out count and the single wait of the last run. Only the two
        // shares are medians.
        timeOuts = waited->run.exchanges;
        singleSeconds = waited->single.wallSeconds;
        progress(QStringLiteral("  run %1: %2 % over %3 s of a run (%4 time-outs); %5 % over a single wait of %6 s")
                     .arg(run + 1)
                     .arg(runShare, 0, 'f', 2)
                     .arg(waited->run.wallSeconds, 0, 'f', 2)
                     .arg(waited->run.exchanges)
                     .arg(singleShare, 0, 'f', 2)
                     .arg(waited->single.wallSeconds, 0, 'f', 2));
    }
    const double runShare = median(runShares);
    const double singleShare = median(singleShares);
    m_rows.push_back({QStringLiteral("4"), QStringLiteral("silent bridge in a run: CPU while waiting"),
                      QStringLiteral("%1 % of one core over %2 s (%3 time-outs)")
                          .arg(runShare, 0, 'f', 2)
                          .arg(m_plan.silentSeconds)
                          .arg(timeOuts),
                      QStringLiteral("< 2 %"), verdict(runShare < 2.0)});
    m_rows.push_back({QStringLiteral("4b"), QStringLiteral("silent bridge, a single exchange: CPU while waiting"),
                      QStringLiteral("%1 % of one core over its %2 s wait")
                          .arg(singleShare, 0, 'f', 2)
                          .arg(singleSeconds, 0, 'f', 2),
                      QStringLiteral("< 2 %"), verdict(singleShare < 2.0)});
    return true;
}

bool Bench::memory()
{
    progress(QStringLiteral("5: resident memory over %1 exchanges 255/255").arg(m_plan.memoryLast));
    ToolRig rig({m_simProgram, 255, 255, 0});
    QString error;
    if (!rig.start(&error))
        return failed(QStringLiteral("5"), error);
    // If the peak cannot be reset, the row marks its peak as "(since start)", meaning it includes
    // everything the bench did before this measurement.
    const bool peakReset = ProcessStats::resetPeak();
    ProcessStats::Memory atFirst;
    // Samples fall at every multiple of memoryFirst from memoryFirst itself. The guard against 0
    // keeps the modulo from dividing by zero.
    const int step = std::max(m_plan.memoryFirst, 1);
    const auto sample = [&](int done) {
        if (done < m_plan.memoryFirst || done % step != 0)
            return;
        const ProcessStats::Memory now = ProcessStats::memory();
        // Only the sample at exactly memoryFirst becomes the baseline. Later samples are printed
        // as progress only.
        if (done == m_plan.memoryFirst)
            atFirst = now;
        progress(QStringLiteral("  after %1: resident %2 KiB").arg(done).arg(now.residentKiB));
    };
    // A single warm-up exchange, so the sampled totals count nearly every exchange of the rig.
    if (!rig.continuous(1, m_plan.memoryLast, &error, sample))
        return failed(QStringLiteral("5"), error);
    const ProcessStats::Memory atLast = ProcessStats::memory();
    const qint64 growth = atLast.residentKiB - atFirst.residentKiB;
    // In bytes: for example, 128 KiB of growth over 9,000 exchanges is 131072 / 9000 ≈ 14.6 B an
    // exchange.
    const double perExchange = double(growth) * 1024 / (m_plan.memoryLast - m_plan.memoryFirst);
    m_rows.push_back({QStringLiteral("5"),
                      QStringLiteral("%1 exchanges 255/255: resident memory").arg(m_plan.memoryLast),
                      QStringLiteral("peak %1 MiB%2; %3 -> %4 KiB after %5 -> %6 (%7%8 KiB, %9 B/exchange)")
                          .arg(double(atLast.peakKiB) / 1024, 0, 'f', 1)
                          .arg(peakReset ? QString() : QStringLiteral(" (since start)"))
                          .arg(atFirst.residentKiB)
                          .arg(atLast.residentKiB)
                          .arg(m_plan.memoryFirst)
                          .arg(m_plan.memoryLast)
                          .arg(growth >= 0 ? QStringLiteral("+") : QString())
                          .arg(growth)
                          .arg(perExchange, 0, 'f', 1),
                      QStringLiteral("growth <= %1 KiB").arg(MemoryNoiseKiB), verdict(growth <= MemoryNoiseKiB)});
    return true;
}

bool Bench::rawLoop()
{
    progress(QStringLiteral("6: bare write/poll/read loop on the same simulator"));
    struct Lengths
    {
        int n;
        int m;
        int paceBaud;
        int count;
        std::optional<double> toolCpu;
        double ratioTarget;  // the tool's CPU per exchange as a multiple of the loop's
    };
    // The two paced cases give floors for rows 1 and 1b and carry no tool figure. The unpaced
    // cases compare against measurements 2 and 3, with targets of 2.5 and 5 times the loop's CPU.
    const Lengths cases[]{
        {50, 50, LineBaud, m_plan.pacedCount, std::nullopt, 0},
        {255, 255, LineBaud, std::max(m_plan.pacedCount / 5, 2), std::nullopt, 0},
        {50, 50, 0, m_plan.rawCount, m_toolCpu50, 2.5},
        {255, 255, 0, m_plan.rawCount, m_toolCpu255, 5},
    };
    for (const Lengths& lengths : cases) {
        const QString label = QStringLiteral("%1/%2").arg(lengths.n).arg(lengths.m);
        // Each pair of lengths needs its own message, so one is built per case.
        const std::optional<QByteArray> initMessage = initMessageFor(lengths.n, lengths.m);
        if (!initMessage)
            return failed(QStringLiteral("6"), QStringLiteral("initialisation message refused"));
        const std::vector<std::uint8_t> init(initMessage->cbegin(), initMessage->cend());
        const QByteArray portFrame = defaultFrame(lengths.n);
        const std::vector<std::uint8_t> frame(portFrame.cbegin(), portFrame.cend());

        // --baud is passed only for the paced cases. An unpaced simulator answers at once.
        SimProcess sim(m_simProgram, lengths.paceBaud > 0
                                         ? QStringList{QStringLiteral("--baud"), QString::number(lengths.paceBaud)}
                                         : QStringList{});
        QString error;
        if (!sim.start(&error))
            return failed(QStringLiteral("6"), error);
        RawLoop loop;
        std::string rawError;
        // The bare loop sends the initialisation message as it opens, so the measured runs start
        // with the simulator already set for these lengths.
        if (!loop.open(sim.devicePath().toStdString(), init, &rawError))
            return failed(QStringLiteral("6"), QString::fromStdString(rawError));
        // QSerialPort alone takes turns with the bare loop, on a simulator of
        // its own paced the same way.
        SimProcess portSim(m_simProgram, lengths.paceBaud > 0
                                             ? QStringList{QStringLiteral("--baud"), QString::number(lengths.paceBaud)}
                                             : QStringList{});
        PortLoop portLoop;
        if (!portSim.start(&error) || !portLoop.open(portSim.devicePath(), *initMessage, &error))
            return failed(QStringLiteral("6"), error);
        std::vector<double> rates;
        std::vector<double> cpu;
        std::vector<double> intervals;
        std::vector<double> portRates;
        std::vector<double> portCpu;
        // Within each run, the bare loop goes first and QSerialPort right after it, each on its
        // own simulator.
        for (int run = 0; run < m_plan.runs; ++run) {
            const auto span = loop.run(frame, lengths.m, m_plan.warmUp, lengths.count, &rawError);
            if (!span)
                return failed(QStringLiteral("6"), QString::fromStdString(rawError));
            // Unlike ToolRig's Span, these quotients have no zero guard.
            rates.push_back(span->exchanges / span->wallSeconds);
            cpu.push_back(span->cpuSeconds / span->exchanges);
            intervals.push_back(span->medianIntervalSeconds);
            progress(QStringLiteral("  %1 run %2: %3 /s, %4 us CPU each")
                         .arg(label)
                         .arg(run + 1)
                         .arg(rates.back(), 0, 'f', 0)
                         .arg(cpu.back() * 1e6, 0, 'f', 1));
            const auto portSpan = portLoop.run(portFrame, lengths.m, m_plan.warmUp, lengths.count, &error);
            if (!portSpan)
                return failed(QStringLiteral("6"), error);
            portRates.push_back(portSpan->exchanges / portSpan->wallSeconds);
            portCpu.push_back(portSpan->cpuSeconds / portSpan->exchanges);
            progress(QStringLiteral("  %1 QSerialPort alone run %2: %3 /s, %4 us CPU each")
                         .arg(label)
                         .arg(run + 1)
                         .arg(portRates.back(), 0, 'f', 0)
                         .arg(portCpu.back() * 1e6, 0, 'f', 1));
        }
        const double rawCpu = median(cpu);
        // Paced cases give only floor rows for comparison, without a verdict, and skip the tool
        // ratio.
        if (lengths.paceBaud > 0) {
            // The paced floors of rows 1 and 1b: each exchange wakes the loop
            // after the line time, with what the machine charges for that.
            const double lineLimit = double(lengths.paceBaud) / (BitsPerByte * (lengths.n + lengths.m));
            m_rows.push_back({QStringLiteral("6"), QStringLiteral("bare loop %1, paced %2 baud").arg(label).arg(lengths.paceBaud),
                              QStringLiteral("%1 /s = %2 of line limit (typical exchange %3 ms = %4), %5 ms CPU per exchange")
                                  .arg(median(rates), 0, 'f', 1)
                                  .arg(median(rates) / lineLimit, 0, 'f', 3)
                                  .arg(median(intervals) * 1e3, 0, 'f', 2)
                                  .arg(1.0 / median(intervals) / lineLimit, 0, 'f', 3)
                                  .arg(rawCpu * 1e3, 0, 'f', 3),
                              QStringLiteral("floor"), QString()});
            m_rows.push_back({QStringLiteral("6"), QStringLiteral("QSerialPort alone %1, paced %2 baud (no window)").arg(label).arg(lengths.paceBaud),
                              QStringLiteral("%1 /s, %2 ms CPU per exchange")
                                  .arg(median(portRates), 0, 'f', 1)
                                  .arg(median(portCpu) * 1e3, 0, 'f', 3),
                              QStringLiteral("floor of the stack"), QString()});
            continue;
        }
        m_rows.push_back({QStringLiteral("6"), QStringLiteral("bare loop %1, unpaced").arg(label),
                          QStringLiteral("%1 /s, %2 ms CPU per exchange")
                              .arg(median(rates), 0, 'f', 0)
                              .arg(rawCpu * 1e3, 0, 'f', 3),
                          QStringLiteral("floor"), QString()});
        // With no bare-loop CPU to divide by, the QSerialPort row and the tool ratio are left out.
        if (rawCpu > 0) {
            m_rows.push_back({QStringLiteral("6"), QStringLiteral("QSerialPort alone %1, unpaced (no window)").arg(label),
                              QStringLiteral("%1 /s, %2 ms CPU per exchange = %3 x bare loop")
                                  .arg(median(portRates), 0, 'f', 0)
                                  .arg(median(portCpu) * 1e3, 0, 'f', 3)
                                  .arg(median(portCpu) / rawCpu, 0, 'f', 1),
                              QStringLiteral("floor of the stack"), QString()});
        }
        if (lengths.toolCpu && rawCpu > 0) {
            // For example, 0.12 ms of tool CPU against 0.04 ms for the loop is 3.0 ×, above the
            // 2.5 × allowed for 50/50.
            const double ratio = *lengths.toolCpu / rawCpu;
            m_rows.push_back({QStringLiteral("6"), QStringLiteral("tool CPU per exchange / bare loop, %1").arg(label),
                              QStringLiteral("%1 x (%2 ms vs %3 ms)")
                                  .arg(ratio, 0, 'f', 1)
                                  .arg(*lengths.toolCpu * 1e3, 0, 'f', 3)
                                  .arg(rawCpu * 1e3, 0, 'f', 3),
                              QStringLiteral("<= %1 x").arg(lengths.ratioTarget), verdict(ratio <= lengths.ratioTarget)});
        }
    }
    return true;
}

// What the console runner does: ReplyTransaction on MSComm in a loop, no
// window, once with nobody watching the line and once with an observer of
// every WireEvent, to show what observing costs and that not observing costs
// nothing beyond the transaction itself.
bool Bench::transactionLoop()
{
    const QString id = QStringLiteral("13");
    constexpr int Length = 50;
    progress(QStringLiteral("13: reply transaction %1/%1, unpaced, without and with a wire observer").arg(Length));
    const std::optional<QByteArray> initMessage = initMessageFor(Length, Length);
    if (!initMessage)
        return failed(id, QStringLiteral("initialisation message refused"));

    SimProcess sim(m_simProgram, {});
    QString error;
    if (!sim.start(&error))
        return failed(id, error);
    // The port map gives port number 1 the simulator's device before MSComm is built from it.
    PortMap map;
    map.setDevice(1, sim.devicePath());
    MSComm comm(map);
    if (!comm.SetPortOpen(true))
        return failed(id, comm.ErrorDescription());
    ReplyTransaction transaction(comm);
    ReplyTransaction::Request request;
    request.frame = *initMessage;
    // The initialisation exchange runs once before any measured run, and expects a reply of
    // PubType::InitBlockLength bytes.
    request.replyLength = PubType::InitBlockLength;
    request.purpose = WireEvent::Purpose::InitMessage;
    if (runToEnd(transaction, request).outcome != ReplyTransaction::Outcome::Ready)
        return failed(id, QStringLiteral("no initialisation reply from the simulator"));

    // The same request is reused for every exchange that follows; only its frame, reply length and
    // purpose change here.
    request.frame = defaultFrame(Length);
    request.replyLength = Length;
    request.purpose = WireEvent::Purpose::ExchangeFrame;

    std::optional<double> cpuUnobserved;
    // The unobserved pass goes first, so the observed row can give its CPU as a multiple of the
    // unobserved median.
    for (const bool observed : {false, true}) {
        qint64 bytesSeen = 0;
        QMetaObject::Connection observer;
        // Counting bytes gives evidence that the observer really received events. A count of 0
        // after the observed runs fails the measurement.
        if (observed)
            observer = QObject::connect(&comm, &MSComm::wireEvent, &comm,
                                        [&bytesSeen](const WireEvent& event) { bytesSeen += event.bytes.size(); });
        std::vector<double> rates;
        std::vector<double> cpu;
        for (int run = 0; run < m_plan.runs; ++run) {
            double cpuStart = 0;
            QElapsedTimer clock;
            // Each run does warmUp unmeasured exchanges, then rawCount measured ones. The clock
            // and the CPU reading start at index warmUp, so with warmUp 0 they start before the
            // first exchange.
            for (int i = 0; i < m_plan.warmUp + m_plan.rawCount; ++i) {
                if (i == m_plan.warmUp) {
                    cpuStart = ProcessStats::cpuSeconds();
                    clock.start();
                }
                // Each exchange gets its own sequence number, 1 upward, counting the warm-up ones.
                request.sequence = i + 1;
                if (runToEnd(transaction, request).outcome != ReplyTransaction::Outcome::Ready)
                    return failed(id, QStringLiteral("exchange %1 got no reply").arg(i + 1));
            }
            const double wall = clock.nsecsElapsed() / 1e9;
            rates.push_back(m_plan.rawCount / wall);
            cpu.push_back((ProcessStats::cpuSeconds() - cpuStart) / m_plan.rawCount);
            progress(QStringLiteral("  %1 run %2: %3 /s, %4 us CPU each")
                         .arg(observed ? QStringLiteral("observed") : QStringLiteral("unobserved"))
                         .arg(run + 1)
                         .arg(rates.back(), 0, 'f', 0)
                         .arg(cpu.back() * 1e6, 0, 'f', 1));
        }
        // In the unobserved pass the connection is empty, and disconnecting it changes nothing.
        QObject::disconnect(observer);
        if (observed && bytesSeen == 0)
            return failed(id, QStringLiteral("the observer saw nothing"));
        const double cpuEach = median(cpu);
        QString figure = QStringLiteral("%1 /s, %2 ms CPU per exchange").arg(median(rates), 0, 'f', 0).arg(cpuEach * 1e3, 0, 'f', 3);
        if (observed && cpuUnobserved && *cpuUnobserved > 0)
            figure += QStringLiteral(" (%1 x unobserved)").arg(cpuEach / *cpuUnobserved, 0, 'f', 2);
        m_rows.push_back({observed ? QStringLiteral("13b") : id,
                          QStringLiteral("reply transaction %1/%1, no window, unpaced, %2")
                              .arg(Length)
                              .arg(observed ? QStringLiteral("observed") : QStringLiteral("unobserved")),
                          figure, QStringLiteral("figure"), QString()});
        if (!observed)
            cpuUnobserved = cpuEach;
    }
    return true;
}

bool Bench::statisticsEngine()
{
    progress(QStringLiteral("10: statistics engine, %1 wire events").arg(m_plan.statisticsEvents));
    // A continuous 50/50 run as the serial layer reports it: frame and reply,
    // a time-out every 500 exchanges and surplus bytes every 100. The byte
    // blocks are shared, as the events of a run share nothing but their size.
    const QByteArray frame(50, '\x01');
    const QByteArray reply(50, '\x02');
    std::vector<WireEvent> events;
    events.reserve(std::size_t(m_plan.statisticsEvents) + 1);
    WireEvent opened;
    opened.kind = WireEvent::Kind::PortOpened;
    opened.baudRate = LineBaud;
    // The clock starts at 1 s, and every later event's time is worked forward from it in
    // microseconds.
    opened.timeUs = 1'000'000;
    events.push_back(opened);
    qint64 now = opened.timeUs;
    int exchanges = 0;
    // Each pass adds two events, or three on every hundredth exchange, so the list ends at or just
    // above statisticsEvents. With the default 1,000,000 that is about 497,500 exchanges.
    while (int(events.size()) < m_plan.statisticsEvents) {
        WireEvent written;
        written.kind = WireEvent::Kind::Written;
        written.purpose = WireEvent::Purpose::ExchangeFrame;
        written.timeUs = now;
        written.bytes = frame;
        written.sequence = ++exchanges;
        events.push_back(written);
        WireEvent end;
        end.purpose = WireEvent::Purpose::ExchangeFrame;
        end.sequence = exchanges;
        // Every 500th exchange times out instead of being answered. The clock jumps 1,005,000 µs
        // and the event carries no reply.
        if (exchanges % 500 == 0) {
            now += 1'005'000;
            end.kind = WireEvent::Kind::TimedOut;
        } else {
            // Response times cycle over 9550 to 9646 µs. For example, exchange 98 gives 98 % 97 =
            // 1, so 9551 µs.
            const qint64 response = 9'550 + exchanges % 97;
            now += response;
            end.kind = WireEvent::Kind::Reply;
            end.bytes = end.reply = reply;
            end.responseUs = response;
        }
        end.timeUs = now;
        events.push_back(end);
        // Three surplus bytes follow every hundredth exchange, stamped at the same moment as its
        // end event.
        if (exchanges % 100 == 0) {
            WireEvent stray;
            stray.kind = WireEvent::Kind::Stray;
            stray.bytes = QByteArray(3, '\x03');
            stray.timeUs = now;
            events.push_back(stray);
        }
        // A 400 µs gap before the next frame.
        now += 400;
    }

    std::vector<double> cpu;
    std::vector<double> refresh;
    for (int run = 0; run < m_plan.runs; ++run) {
        // A fresh engine for each run, so each run feeds it the same events from empty.
        LinkStatistics statistics;
        const qint64 residentBefore = ProcessStats::memory().residentKiB;
        const double start = ProcessStats::cpuSeconds();
        for (const WireEvent& event : events)
            statistics.add(event);
        // Divided by exchanges, not by events, so the figure is per exchange, including its share
        // of time-outs and surplus bytes.
        cpu.push_back((ProcessStats::cpuSeconds() - start) / exchanges);
        const qint64 residentAfter = ProcessStats::memory().residentKiB;

        // What the pane's timer asks for at each refresh: figures, ten minutes of points, the distribution.
        constexpr int Refreshes = 200;
        const double refreshStart = ProcessStats::cpuSeconds();
        // The sum only tells the progress line whether any figures came back.
        qint64 seen = 0;
        for (int i = 0; i < Refreshes; ++i) {
            const LinkStatistics::Snapshot snapshot = statistics.snapshot(now);
            // 600,000,000 µs before the last event is ten minutes of series points.
            seen += snapshot.answered + statistics.series(now - 600'000'000).size()
                + statistics.responseDistribution(40).counts.size();
        }
        refresh.push_back((ProcessStats::cpuSeconds() - refreshStart) / Refreshes);
        progress(QStringLiteral("  run %1: %2 us CPU an exchange, %3 ms a refresh, resident %4 -> %5 KiB (%6)")
                     .arg(run + 1)
                     .arg(cpu.back() * 1e6, 0, 'f', 3)
                     .arg(refresh.back() * 1e3, 0, 'f', 3)
                     .arg(residentBefore)
                     .arg(residentAfter)
                     .arg(seen > 0 ? QStringLiteral("figures read") : QStringLiteral("no figures")));
    }
    // Printed in microseconds, per exchange. The target is 0.01 ms, that is 10 µs.
    const double perExchangeMs = median(cpu) * 1e3;
    m_rows.push_back({QStringLiteral("10"),
                      QStringLiteral("statistics engine: CPU per exchange (%1 events)").arg(events.size()),
                      QStringLiteral("%1 us a 50/50 exchange; %2 ms a pane refresh; engine %3 KiB, fixed")
                          .arg(perExchangeMs * 1e3, 0, 'f', 3)
                          .arg(median(refresh) * 1e3, 0, 'f', 3)
                          .arg(double(sizeof(LinkStatistics) + 3600 * sizeof(LinkStatistics::SeriesPoint)) / 1024, 0, 'f', 0),
                      QStringLiteral("<= 0.01 ms"), verdict(perExchangeMs <= 0.01)});
    return true;
}

bool Bench::statisticsPane()
{
    // Runs without any observer of the line and runs with the 统计 pane shown
    // and following it take turns on the same window and simulator.
    struct Case
    {
        QString id;
        int paceBaud;
        int count;
    };
    // The paced case is judged on rate and the unpaced one on added CPU; both use the same 50/50
    // lengths.
    const Case cases[] {{QStringLiteral("11"), LineBaud, m_plan.pacedCount},
                        {QStringLiteral("11b"), 0, m_plan.unpacedCount}};
    for (const Case& measured : cases) {
        progress(QStringLiteral("%1: continuous 50/50%2, 统计 pane shown and not")
                     .arg(measured.id, measured.paceBaud > 0 ? QStringLiteral(", paced") : QStringLiteral(", unpaced")));
        // One rig per case. Within a run, its closed and shown runs take turns on this rig.
        ToolRig rig({m_simProgram, 50, 50, measured.paceBaud});
        QString error;
        if (!rig.start(&error))
            return failed(measured.id, error);
        std::vector<double> closedRates;
        std::vector<double> shownRates;
        std::vector<double> closedCpu;
        std::vector<double> shownCpu;
        for (int run = 0; run < m_plan.runs; ++run) {
            const std::optional<ToolRig::Span> closed = rig.continuous(m_plan.warmUp, measured.count, &error);
            if (!closed)
                return failed(measured.id, error);
            std::optional<ToolRig::Span> shown;
            {
                StatisticsPane pane;
                pane.attach(rig.comm());
                pane.resize(1040, 760);
                pane.show();
                // Shown and drawn once before the run, as a pane the user has open.
                QEventLoop settle;
                QTimer::singleShot(300, &settle, &QEventLoop::quit);
                settle.exec();
                shown = rig.continuous(m_plan.warmUp, measured.count, &error);
            }
            if (!shown)
                return failed(measured.id, error);
            closedRates.push_back(closed->rate());
            shownRates.push_back(shown->rate());
            closedCpu.push_back(closed->cpuPerExchange());
            shownCpu.push_back(shown->cpuPerExchange());
            progress(QStringLiteral("  run %1: %2 /s and %3 ms CPU each without, %4 /s and %5 ms with the pane")
                         .arg(run + 1)
                         .arg(closed->rate(), 0, 'f', 1)
                         .arg(closed->cpuPerExchange() * 1e3, 0, 'f', 3)
                         .arg(shown->rate(), 0, 'f', 1)
                         .arg(shown->cpuPerExchange() * 1e3, 0, 'f', 3));
        }
        if (measured.paceBaud > 0) {
            // A zero closed median gives 0 and reads MISSED.
            const double ratio = median(closedRates) > 0 ? median(shownRates) / median(closedRates) : 0;
            m_rows.push_back({measured.id, QStringLiteral("continuous 50/50, paced: rate with the 统计 pane shown"),
                              QStringLiteral("%1 of the rate without it (%2 /s vs %3 /s)")
                                  .arg(ratio, 0, 'f', 3)
                                  .arg(median(shownRates), 0, 'f', 1)
                                  .arg(median(closedRates), 0, 'f', 1),
                              QStringLiteral(">= 0.99"), verdict(ratio >= 0.99)});
        } else {
            // Can come out negative when the shown runs cost less. A negative figure meets the
            // target.
            const double addedMs = (median(shownCpu) - median(closedCpu)) * 1e3;
            m_rows.push_back({measured.id, QStringLiteral("continuous 50/50, unpaced: CPU the 统计 pane adds"),
                              QStringLiteral("%1 ms per exchange (%2 ms vs %3 ms)")
                                  .arg(addedMs, 0, 'f', 4)
                                  .arg(median(shownCpu) * 1e3, 0, 'f', 3)
                                  .arg(median(closedCpu) * 1e3, 0, 'f', 3),
                              QStringLiteral("<= 0.01 ms"), verdict(addedMs <= 0.01)});
        }
    }
    return true;
}

bool Bench::monitorMemory()
{
    CompressedMonitorRun::Setup setup;
    setup.hours = m_plan.monitorHours;
    progress(QStringLiteral("9: the monitor over %1 h of 50/50 at %2 baud, compressed").arg(setup.hours).arg(LineBaud));
    QString error;
    // progress is passed along, so the compressed run reports its own steps on stderr.
    const auto run = runCompressedMonitor(setup, &error, progress);
    if (!run)
        return failed(QStringLiteral("9"), error);
    // A resident size of 0 at the cap means the run never held as many rows as its cap. Then the
    // growth is set to 0 and the row reads "cap not reached" instead of a verdict.
    const bool capReached = run->residentAtCapKiB > 0;
    const qint64 growth = capReached ? run->residentAtEndKiB - run->residentAtCapKiB : 0;
    progress(QStringLiteral("  %1 rows in %2 s (%3 us CPU a row); resident %4 -> %5 -> %6 KiB")
                 .arg(run->rows)
                 .arg(run->wallSeconds, 0, 'f', 1)
                 .arg(run->cpuSecondsPerRow * 1e6, 0, 'f', 2)
                 .arg(run->residentBeforeKiB)
                 .arg(run->residentAtCapKiB)
                 .arg(run->residentAtEndKiB));
    m_rows.push_back(
        {QStringLiteral("9"),
         QStringLiteral("monitor + log, %1 h of 50/50 compressed: resident memory").arg(setup.hours),
         QStringLiteral("%1 rows, %2 kept (cap %3); %4 -> %5 MiB at the cap -> %6 MiB at the end (%7%8 MiB), "
                        "peak %9 MiB; store %10 MiB")
             .arg(run->rows)
             .arg(run->rowsKept)
             .arg(run->rowCap)
             .arg(double(run->residentBeforeKiB) / 1024, 0, 'f', 1)
             .arg(capReached ? QString::number(double(run->residentAtCapKiB) / 1024, 'f', 1) : QStringLiteral("-"))
             .arg(double(run->residentAtEndKiB) / 1024, 0, 'f', 1)
             .arg(growth >= 0 ? QStringLiteral("+") : QString())
             .arg(double(growth) / 1024, 0, 'f', 1)
             .arg(double(run->peakKiB) / 1024, 0, 'f', 1)
             .arg(double(run->storeBytes) / (1024 * 1024), 0, 'f', 1),
         QStringLiteral("growth after the cap <= %1 MiB").arg(MonitorGrowthKiB / 1024),
         capReached ? verdict(growth <= MonitorGrowthKiB) : QStringLiteral("cap not reached")});
    return true;
}

// The line tap: what passing a line through lorvik-tap adds to each byte's
// way, what it takes of a core with both directions at the line rate, and the
// memory of a day's capture in 通讯记录.
bool Bench::lineTap()
{
    progress(QStringLiteral("19: lorvik-tap passing %1 blocks of 50 each way, then both directions at %2 baud for %3 s")
                 .arg(m_plan.tapExchanges)
                 .arg(LineBaud)
                 .arg(m_plan.tapLoadSeconds));
    QString error;
    const auto run = runTapPassThrough(QStringLiteral(LORVIK_TAP), m_plan.tapExchanges, m_plan.tapLoadSeconds,
                                       LineBaud, &error);
    if (!run)
        return failed(QStringLiteral("19"), error);
    // Takes a copy and returns it sorted, because percentile() expects ascending values.
    const auto sorted = [](std::vector<qint64> values) {
        std::sort(values.begin(), values.end());
        return values;
    };
    const std::vector<qint64> direct = sorted(run->directUs);
    // Median of the same blocks passed through one pseudo-terminal with no tap. It is subtracted
    // from each tap percentile to give the latency the tap adds.
    const qint64 directMedian = percentile(direct, 500);
    for (const auto& [name, times] : {std::pair{QStringLiteral("host -> bridge"), sorted(run->hostToBridgeUs)},
                                      std::pair{QStringLiteral("bridge -> host"), sorted(run->bridgeToHostUs)}}) {
        // In milliseconds: a tap p50 of 180 µs against a direct 60 µs gives 0.120 ms added.
        const double p50 = double(percentile(times, 500) - directMedian) / 1000.0;
        const double p99 = double(percentile(times, 990) - directMedian) / 1000.0;
        m_rows.push_back({QStringLiteral("19"),
                          QStringLiteral("pass-through %1, 50-byte blocks: added latency").arg(name),
                          QStringLiteral("p50 %1 ms, p99 %2 ms (through the tap %3 / %4 us, one pseudo-terminal alone %5 us)")
                              .arg(p50, 0, 'f', 3)
                              .arg(p99, 0, 'f', 3)
                              .arg(percentile(times, 500))
                              .arg(percentile(times, 990))
                              .arg(directMedian),
                          QStringLiteral("p50 <= 1 ms, p99 <= 2 ms"), verdict(p50 <= 1.0 && p99 <= 2.0)});
    }
    m_rows.push_back({QStringLiteral("19b"),
                      QStringLiteral("pass-through, both directions at %1 baud line rate: lorvik-tap CPU").arg(LineBaud),
                      QStringLiteral("%1 % of one core over %2 s (%3 bytes each way, all passed on)")
                          .arg(run->lineRateCoreShare * 100, 0, 'f', 2)
                          .arg(run->lineRateSeconds, 0, 'f', 1)
                          .arg(run->lineRateBytes),
                      QStringLiteral("<= 5 %"), verdict(run->lineRateCoreShare <= 0.05)});

    progress(QStringLiteral("19c: a tap capture of %1 h of 50/50 at %2 baud, compressed, into 通讯记录")
                 .arg(m_plan.tapHours)
                 .arg(LineBaud));
    const auto capture = runCompressedTap(m_plan.tapHours, &error, progress);
    if (!capture)
        return failed(QStringLiteral("19c"), error);
    // Same rule as measurement 9: no resident figure at the cap means the row reports "cap not
    // reached" instead of a verdict.
    const bool capReached = capture->residentAtCapKiB > 0;
    const qint64 growth = capReached ? capture->residentAtEndKiB - capture->residentAtCapKiB : 0;
    m_rows.push_back(
        {QStringLiteral("19c"),
         QStringLiteral("tap capture, %1 h of 50/50 compressed, into 通讯记录: resident memory").arg(m_plan.tapHours),
         QStringLiteral("%1 rows in %2 s (cap %3); %4 -> %5 MiB at the cap -> %6 MiB at the end (%7%8 MiB), peak %9 MiB")
             .arg(capture->rows)
             .arg(capture->wallSeconds, 0, 'f', 0)
             .arg(capture->rowCap)
             .arg(double(capture->residentBeforeKiB) / 1024, 0, 'f', 1)
             .arg(capReached ? QString::number(double(capture->residentAtCapKiB) / 1024, 'f', 1) : QStringLiteral("-"))
             .arg(double(capture->residentAtEndKiB) / 1024, 0, 'f', 1)
             .arg(growth >= 0 ? QStringLiteral("+") : QString())
             .arg(double(growth) / 1024, 0, 'f', 1)
             .arg(double(capture->peakKiB) / 1024, 0, 'f', 1),
         QStringLiteral("growth after the cap <= %1 MiB").arg(MonitorGrowthKiB / 1024),
         capReached ? verdict(growth <= MonitorGrowthKiB) : QStringLiteral("cap not reached")});
    return true;
}

// lorvik-run with one simulated bridge, then with several in parallel (a
// production line), each bridge paced at the line's baud rate as real ones
// are. Each device's rate is the report's own (answered exchanges from the
// first frame to the last reply); a device in parallel should lose next to
// nothing against one alone.
bool Bench::runnerParallel()
{
    const int devices = m_plan.runnerDevices;
    progress(QStringLiteral("12: lorvik-run, 1 and %1 bridges paced at %2 baud, %3 s each")
                 .arg(devices)
                 .arg(LineBaud)
                 .arg(m_plan.runnerSeconds));
    // Holds the profile and every run's reports, and is removed when this method returns.
    QTemporaryDir directory;
    if (!directory.isValid())
        return failed(QStringLiteral("12"), QStringLiteral("no temporary directory"));
    const QString profile = directory.filePath(QStringLiteral("default.json"));
    QString error;
    if (!Profile::defaults().save(profile, &error))
        return failed(QStringLiteral("12"), error);

    // The simulators are started once and shared by every run. The single-device run uses the
    // first one, and the parallel run uses the first `devices` of them.
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < devices; ++i) {
        sims.push_back(std::make_unique<SimProcess>(m_simProgram, QStringList{"--baud", QString::number(LineBaud)}));
        if (!sims.back()->start(&error))
            return failed(QStringLiteral("12"), error);
    }

    // Rates of the devices of one lorvik-run, in the order given.
    const auto runOnce = [&](int count, int run) -> std::optional<std::vector<double>> {
        // A separate report directory per device count and run, so an old report can never be read
        // as a new run's result.
        const QString reports = directory.filePath(QStringLiteral("reports-%1-%2").arg(count).arg(run));
        QStringList arguments{"--profile", profile, "--duration", QString::number(m_plan.runnerSeconds), "--quiet",
                              "--report", reports + u'/'};
        for (int i = 0; i < count; ++i)
            arguments << QStringLiteral("--device") << sims[std::size_t(i)]->devicePath();
        QProcess runner;
        runner.start(QStringLiteral(LORVIK_RUN), arguments);
        // Allows 30 s beyond the run's own duration: 3 s of exchanges gives a 33,000 ms limit. A
        // time-out and a non-zero exit are both reported with the runner's stderr.
        if (!runner.waitForFinished(int(m_plan.runnerSeconds * 1000) + 30000) || runner.exitCode() != 0) {
            error = QStringLiteral("lorvik-run ended with %1: %2")
                        .arg(runner.exitCode())
                        .arg(QString::fromUtf8(runner.readAllStandardError()));
            return std::nullopt;
        }
        std::vector<double> rates;
        for (int i = 0; i < count; ++i) {
            // Each device's report is named from RunPlan::fileNameFor of its device path plus
            // ".json", inside that run's directory.
            QFile file(QDir(reports).filePath(RunPlan::fileNameFor(sims[std::size_t(i)]->devicePath()) + ".json"));
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("no report %1").arg(file.fileName());
                return std::nullopt;
            }
            const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
            rates.push_back(report.value("statistics").toObject().value("rate").toObject().value("run").toDouble());
        }
        return rates;
    };

    std::vector<double> single;
    std::vector<double> worstShare;
    std::vector<double> parallelMean;
    for (int run = 0; run < m_plan.runs; ++run) {
        const auto alone = runOnce(1, run);
        if (!alone)
            return failed(QStringLiteral("12"), error);
        const auto together = runOnce(devices, run);
        if (!together)
            return failed(QStringLiteral("12"), error);
        // The slowest parallel device decides the row. For example, 101.5 /s against 104.0 /s
        // alone gives 0.976, which meets 0.95.
        const double worst = *std::min_element(together->begin(), together->end());
        double sum = 0;
        for (double rate : *together)
            sum += rate;
        single.push_back(alone->front());
        parallelMean.push_back(sum / devices);
        // A lone rate of 0 gives a share of 0, which reads MISSED.
        worstShare.push_back(alone->front() > 0 ? worst / alone->front() : 0);
        progress(QStringLiteral("  run %1: alone %2/s; in parallel %3/s on average, slowest %4/s (%5)")
                     .arg(run + 1)
                     .arg(alone->front(), 0, 'f', 1)
                     .arg(parallelMean.back(), 0, 'f', 1)
                     .arg(worst, 0, 'f', 1)
                     .arg(worstShare.back(), 0, 'f', 3));
    }
    const double share = median(worstShare);
    m_rows.push_back({QStringLiteral("12"),
                      QStringLiteral("lorvik-run, %1 paced bridges (%2 baud): slowest / one alone")
                          .arg(devices)
                          .arg(LineBaud),
                      QStringLiteral("%1 (alone %2/s, in parallel %3/s on average)")
                          .arg(share, 0, 'f', 3)
                          .arg(median(single), 0, 'f', 1)
                          .arg(median(parallelMean), 0, 'f', 1),
                      QStringLiteral(">= 0.95"), verdict(share >= 0.95)});
    return true;
}

bool Bench::gridRefresh()
{
    progress(QStringLiteral("14: one refresh of both 255-field grids, every text changed, %1 times").arg(m_plan.refreshCount));
    GridRefresh refresh;
    QString error;
    if (!refresh.start(&error))
        return failed(QStringLiteral("14"), error);
    // Every byte value once in every field before measuring: what a window
    // keeps from showing frames is part of its steady state.
    const auto cpu = refresh.measure(m_plan.refreshWarmUp, m_plan.refreshCount, std::chrono::milliseconds(0), &error);
    if (!cpu)
        return failed(QStringLiteral("14"), error);
    // The same refreshes with the thread idle in between, as in a paced run:
    // what the caches and the machine lose meanwhile is paid at each refresh.
    progress(QStringLiteral("14b: the same, 45 ms idle before each, %1 times").arg(m_plan.idleRefreshCount));
    // No warm-up here: the grids are still warm from row 14, and only the 45 ms idle before each
    // refresh differs.
    const auto idleCpu = refresh.measure(0, m_plan.idleRefreshCount, std::chrono::milliseconds(45), &error);
    if (!idleCpu)
        return failed(QStringLiteral("14b"), error);
    // What of 14b is the machine's: a walk over memory, without Qt, timed the same two ways.
    progress(QStringLiteral("14c: a walk over 1 MiB of memory, back to back and 45 ms idle before each"));
    MemoryWalk memoryWalk;
    // Both walks use the same counts and idle time as 14 and 14b, so their ratio can be set beside
    // row 14b's.
    const std::vector<double> walkBusy = memoryWalk.measure(m_plan.refreshCount, std::chrono::milliseconds(0));
    const std::vector<double> walkIdle = memoryWalk.measure(m_plan.idleRefreshCount, std::chrono::milliseconds(45));

    struct Spread
    {
        double median;
        double p90;
    };
    // The 90th percentile is the value at index size * 9 / 10: 450 of 500, or 4 of 5, the largest.
    // Both figures are returned in milliseconds.
    auto spread = [](std::vector<double> sorted) {
        std::sort(sorted.begin(), sorted.end());
        return Spread{median(sorted) * 1e3, sorted[sorted.size() * 9 / 10] * 1e3};
    };
    const Spread busy = spread(*cpu);
    const Spread idle = spread(*idleCpu);
    progress(QStringLiteral("  median %1 ms, 90th percentile %2 ms; after idle %3 ms, %4 ms")
                 .arg(busy.median, 0, 'f', 3)
                 .arg(busy.p90, 0, 'f', 3)
                 .arg(idle.median, 0, 'f', 3)
                 .arg(idle.p90, 0, 'f', 3));
    m_rows.push_back({QStringLiteral("14"), QStringLiteral("one full refresh of both 255-field grids: CPU"),
                      QStringLiteral("%1 ms (90th percentile %2 ms; GUI thread, %3 refreshes)")
                          .arg(busy.median, 0, 'f', 3)
                          .arg(busy.p90, 0, 'f', 3)
                          .arg(cpu->size()),
                      QStringLiteral("<= 1 ms"), verdict(busy.median <= 1.0)});
    m_rows.push_back({QStringLiteral("14b"), QStringLiteral("the same refresh after 45 ms idle, as in a paced run"),
                      QStringLiteral("%1 ms (90th percentile %2 ms; %3 refreshes; %4 x row 14)")
                          .arg(idle.median, 0, 'f', 3)
                          .arg(idle.p90, 0, 'f', 3)
                          .arg(idleCpu->size())
                          .arg(idle.median / busy.median, 0, 'f', 1),
                      QStringLiteral("figure"), QString()});
    const double walkBusyMs = median(walkBusy) * 1e3;
    const double walkIdleMs = median(walkIdle) * 1e3;
    m_rows.push_back({QStringLiteral("14c"), QStringLiteral("a walk over 1 MiB of memory (no Qt): after 45 ms idle"),
                      QStringLiteral("%1 ms against %2 ms back to back = %3 x, the machine's own")
                          .arg(walkIdleMs, 0, 'f', 3)
                          .arg(walkBusyMs, 0, 'f', 3)
                          .arg(walkIdleMs / walkBusyMs, 0, 'f', 1),
                      QStringLiteral("figure"), QString()});
    return true;
}

// A window that is busy now and then must not hold up the line: the same
// paced runs against a bridge that answers after 20 ms, with the window thread
// quiet, with a timer on it that spins 200 ms once a second, with that load
// on a thread of its own instead (what taking a core away costs on this
// machine), and quiet once more (how far the figures move between runs by
// themselves), taking turns on one window and simulator; and a bare loop on a
// simulator of its own taking its turn beside them. Response times are the
// wire events' own, stamped on the line's thread, exact to the microsecond:
// the statistics' histogram buckets are 256 us wide around 30 ms, half the
// allowed difference.
bool Bench::busyWindowThread()
{
    const QString id = QStringLiteral("15");
    constexpr int DelayMs = 20;
    constexpr auto Period = std::chrono::milliseconds(1000);
    constexpr auto Busy = std::chrono::milliseconds(200);
    // Each of p50, p99 and max under load must stay within 0.5 ms of the quiet figure.
    constexpr double ResponseToleranceMs = 0.5;
    progress(QStringLiteral(
        "15: continuous 50/50, paced at %1 baud, bridge answering after %2 ms; window thread "
        "quiet, busy %3 ms a second, that load on a thread of its own, quiet again; a bare loop")
                 .arg(LineBaud)
                 .arg(DelayMs)
                 .arg(Busy.count()));
    // A bare write/poll/read loop on a simulator of its own takes its turn too:
    // the tail the simulator, the pseudo-terminal and this machine give any host.
    const std::optional<QByteArray> initMessage = initMessageFor(50, 50);
    if (!initMessage)
        return failed(id, QStringLiteral("initialisation message refused"));
    const QByteArray bareFrame = defaultFrame(50);
    // The bare loop's simulator gets the same pace and reply delay as the tool's rig gets through
    // replyDelayMs.
    SimProcess bareSim(m_simProgram,
        { QStringLiteral("--baud"), QString::number(LineBaud), QStringLiteral("--delay"),
            QString::number(DelayMs) });
    RawLoop bareLoop;
    QString error;
    std::string bareError;
    if (!bareSim.start(&error))
        return failed(id, error);
    if (!bareLoop.open(bareSim.devicePath().toStdString(),
            std::vector<std::uint8_t>(initMessage->cbegin(), initMessage->cend()), &bareError))
        return failed(id, QString::fromStdString(bareError));

    ToolRig::Setup setup { m_simProgram, 50, 50, LineBaud };
    setup.replyDelayMs = DelayMs;
    // Asks the rig to fill Span::responseUs, the times toolRun reads.
    setup.responseTimes = true;
    ToolRig rig(setup);
    if (!rig.start(&error))
        return failed(id, error);

    // The second quiet side tells how far the figures move between runs without any load.
    enum Side
    {
        Quiet,
        WindowBusy,
        SideBusy,
        QuietAgain,
        BareLoop,
        Sides
    };
    const QString sideNames[Sides] { QStringLiteral("window thread quiet"),
        QStringLiteral("window thread busy"), QStringLiteral("load on its own thread"),
        QStringLiteral("quiet again"), QStringLiteral("bare loop") };
    // Built here on the window thread, so its spins run on that thread between the rig's events.
    WindowThreadLoad windowLoad(Period, Busy);
    SideThreadLoad sideLoad(Period, Busy);
    // One run of a side: its rate, and its response times in microseconds.
    struct Run
    {
        double rate = 0;
        std::vector<qint64> times;
    };
    const auto toolRun = [&]() -> std::optional<Run> {
        const std::optional<ToolRig::Span> span = rig.continuous(m_plan.warmUp, m_plan.pacedCount, &error);
        if (!span)
            return std::nullopt;
        Run result { span->rate(), {} };
        // -1 marks a reply that was complete before its frame was out; those entries are dropped.
        // A run with no times left fails the measurement.
        std::copy_if(span->responseUs.cbegin(), span->responseUs.cend(), std::back_inserter(result.times),
            [](qint64 us) { return us >= 0; });
        if (result.times.empty()) {
            error = QStringLiteral("no response times in the wire events");
            return std::nullopt;
        }
        return result;
    };
    const auto bareRun = [&]() -> std::optional<Run> {
        const std::vector<std::uint8_t> frame(bareFrame.cbegin(), bareFrame.cend());
        const auto span = bareLoop.run(frame, 50, m_plan.warmUp, m_plan.pacedCount, &bareError);
        if (!span) {
            error = QString::fromStdString(bareError);
            return std::nullopt;
        }
        Run result { span->exchanges / span->wallSeconds, {} };
        // The loop's intervals are in seconds and are rounded to whole microseconds: 0.02034 s
        // becomes 20340.
        for (const double seconds : span->intervalsSeconds)
            result.times.push_back(qint64(std::llround(seconds * 1e6)));
        return result;
    };
    std::vector<double> rates[Sides];
    std::vector<qint64> responses[Sides]; // pooled over the runs
    for (int run = 0; run < m_plan.runs; ++run) {
        for (int side = Quiet; side < Sides; ++side) {
            // Only the side's own load is started. Both loads are stopped after every side, and
            // stopping a load that is not running does nothing.
            if (side == WindowBusy)
                windowLoad.start();
            else if (side == SideBusy)
                sideLoad.start();
            // Steal time is read around each run and printed only, as context for late replies.
            const double stealBefore = ProcessStats::stealSeconds();
            std::optional<Run> measured = side == BareLoop ? bareRun() : toolRun();
            const double stealMs = (ProcessStats::stealSeconds() - stealBefore) * 1e3;
            windowLoad.stop();
            sideLoad.stop();
            if (!measured)
                return failed(id, error);
            std::vector<qint64>& times = measured->times;
            rates[side].push_back(measured->rate);
            responses[side].insert(responses[side].end(), times.cbegin(), times.cend());
            std::sort(times.begin(), times.end());
            // Replies more than 2 ms later than the run's median, and the time the
            // host took the processors away meanwhile (the kernel counts it in
            // 10 ms steps, so a few milliseconds of it may not show).
            const qint64 lateFrom = percentile(times, 500) + 2000;
            const auto late
                = std::count_if(times.cbegin(), times.cend(), [&](qint64 us) { return us > lateFrom; });
            progress(QStringLiteral(
                "  run %1, %2: %3 /s; response p50 %4, p99 %5, max %6 ms; %7 late by over 2 ms; "
                "steal %8 ms")
                         .arg(run + 1)
                         .arg(sideNames[side])
                         .arg(measured->rate, 0, 'f', 1)
                         .arg(percentile(times, 500) / 1e3, 0, 'f', 2)
                         .arg(percentile(times, 990) / 1e3, 0, 'f', 2)
                         .arg(times.back() / 1e3, 0, 'f', 2)
                         .arg(late)
                         .arg(stealMs, 0, 'f', 0));
        }
    }
    progress(QStringLiteral("  the window thread spun %1 times").arg(windowLoad.spins()));

    struct Figures
    {
        double p50;
        double p99;
        double max;
        double rate;
    };
    Figures figures[Sides];
    // Each side's figures come from its response times pooled over all runs and sorted once, with
    // the rate as the median of the run rates.
    for (int side = Quiet; side < Sides; ++side) {
        std::vector<qint64>& times = responses[side];
        std::sort(times.begin(), times.end());
        figures[side] = { percentile(times, 500) / 1e3, percentile(times, 990) / 1e3, times.back() / 1e3,
            median(rates[side]) };
    }
    const auto signedMs
        = [](double ms) { return (ms >= 0 ? QStringLiteral("+") : QString()) + QString::number(ms, 'f', 2); };
    const Figures& quiet = figures[Quiet];
    // The loaded figures against the quiet ones: a text, and whether all three are within the tolerance.
    const auto compared = [&](const Figures& loaded, bool* within) {
        const double differences[] { loaded.p50 - quiet.p50, loaded.p99 - quiet.p99, loaded.max - quiet.max };
        *within = std::all_of(std::begin(differences), std::end(differences),
            [&](double difference) { return std::abs(difference) <= ResponseToleranceMs; });
        return QStringLiteral("%1 / %2 / %3 ms against %4 / %5 / %6 ms quiet (%7 / %8 / %9 ms)")
            .arg(loaded.p50, 0, 'f', 2)
            .arg(loaded.p99, 0, 'f', 2)
            .arg(loaded.max, 0, 'f', 2)
            .arg(quiet.p50, 0, 'f', 2)
            .arg(quiet.p99, 0, 'f', 2)
            .arg(quiet.max, 0, 'f', 2)
            .arg(signedMs(differences[0]), signedMs(differences[1]), signedMs(differences[2]));
    };
    // A quiet rate of 0 gives a ratio of 0.
    const auto rateRatio
        = [&](const Figures& loaded) { return quiet.rate > 0 ? loaded.rate / quiet.rate : 0; };

    const QString what
        = QStringLiteral("continuous 50/50, paced, bridge answering after %1 ms, window thread busy %2 ms "
                         "a second")
              .arg(DelayMs)
              .arg(Busy.count());
    bool responsesMet = false;
    // Only the window-busy side is judged. The load-on-its-own-thread, quiet-again and bare-loop
    // rows only report, and their flags do not decide any verdict.
    const QString responseText = compared(figures[WindowBusy], &responsesMet);
    m_rows.push_back({ id, what + QStringLiteral(": response time p50 / p99 / max"),
        responseText + QStringLiteral("; %1 replies each").arg(responses[WindowBusy].size()),
        QStringLiteral("each within %1 ms").arg(ResponseToleranceMs), verdict(responsesMet) });
    const double ratio = rateRatio(figures[WindowBusy]);
    m_rows.push_back({ id, what + QStringLiteral(": rate"),
        QStringLiteral("%1 of the rate without the load (%2 /s vs %3 /s)")
            .arg(ratio, 0, 'f', 3)
            .arg(figures[WindowBusy].rate, 0, 'f', 1)
            .arg(quiet.rate, 0, 'f', 1),
        QStringLiteral(">= 0.97"), verdict(ratio >= 0.97) });
    bool sideWithin = false;
    const QString sideText = compared(figures[SideBusy], &sideWithin);
    m_rows.push_back({ id, QStringLiteral("the same load on a thread of its own: response time; rate"),
        sideText + QStringLiteral("; rate %1 of quiet").arg(rateRatio(figures[SideBusy]), 0, 'f', 3),
        QStringLiteral("figure"), QString() });
    bool quietWithin = false;
    const QString quietText = compared(figures[QuietAgain], &quietWithin);
    m_rows.push_back(
        { id, QStringLiteral("no load, in runs of its own taking the same turns: response time; rate"),
            quietText + QStringLiteral("; rate %1 of quiet").arg(rateRatio(figures[QuietAgain]), 0, 'f', 3),
            QStringLiteral("figure"), QString() });
    bool bareWithin = false;
    const QString bareText = compared(figures[BareLoop], &bareWithin);
    m_rows.push_back({ id,
        QStringLiteral(
            "a bare write/poll/read loop on a simulator of its own, taking the same turns: response "
            "time; rate"),
        bareText + QStringLiteral("; rate %1 of quiet").arg(rateRatio(figures[BareLoop]), 0, 'f', 3),
        QStringLiteral("figure"), QString() });
    return true;
}

// The bridge emulator answers on a thread of its own: its reply must start
// within 1 ms (p99 2 ms) of the request's last byte, also while the window
// thread is busy 200 ms in every second. A host thread with bare write, poll
// and read on the emulator's pseudo-terminal sends 50-byte frames 2 ms apart
// and takes the time from the request's last byte written to the first reply
// byte readable, which includes the pseudo-terminal both ways and the host's
// own wake-up: an upper bound of what the emulator takes. The emulator's own
// figure (wire events' responseUs: request read to reply handed to the device)
// is given beside it. Runs with the window thread quiet and busy take turns.
bool Bench::emulatorReply()
{
    const QString id = QStringLiteral("20");
    constexpr int Length = 50;
    constexpr int GapUs = 2000;
    constexpr auto Period = std::chrono::milliseconds(1000);
    constexpr auto Busy = std::chrono::milliseconds(200);
    progress(QStringLiteral("20: bridge emulator on a pseudo-terminal, 50/50 frames %1 ms apart; window thread "
                            "quiet and busy %2 ms a second")
                 .arg(GapUs / 1000)
                 .arg(Busy.count()));
    const std::optional<QByteArray> init = initMessageFor(Length, Length);
    if (!init)
        return failed(id, QStringLiteral("the tool refuses the 50/50 initialisation message"));
    BridgeEmulator emulator;
    if (!emulator.openPseudoTerminal())
        return failed(id, emulator.errorString());
    // Cleared before each side, then read after that side's run, so it holds only that side's
    // replies.
    std::vector<qint64> ownTimes;  // the emulator's responseUs, of the side being run
    QObject::connect(&emulator, &BridgeEmulator::wireEvent, [&ownTimes](const WireEvent& event) {
        // Only replies to exchange frames count; the initialisation reply is left out.
        if (event.kind == WireEvent::Kind::Reply && event.purpose == WireEvent::Purpose::ExchangeFrame)
            ownTimes.push_back(event.responseUs);
    });
    EmulatorHost host;
    QString error;
    if (!host.open(emulator.devicePath(), *init, &error))
        return failed(id, error);

    enum Side { Quiet, WindowBusy, Sides };
    const QString sideNames[Sides]{QStringLiteral("window thread quiet"), QStringLiteral("window thread busy")};
    WindowThreadLoad windowLoad(Period, Busy);
    std::vector<qint64> hostTimes[Sides];
    std::vector<qint64> emulatorTimes[Sides];
    const QByteArray frame = defaultFrame(Length);
    for (int run = 0; run < m_plan.runs; ++run) {
        for (int side = Quiet; side < Sides; ++side) {
            // The window thread runs its event loop (and, busy, the load) while the host works.
            QEventLoop loop;
            std::optional<std::vector<std::int64_t>> starts;
            QString runError;
            ownTimes.clear();
            if (side == WindowBusy)
                windowLoad.start();
            // The host runs on its own thread while this thread runs the event loop, so the
            // emulator's events and the window load are handled meanwhile.
            std::thread worker([&] {
                starts = host.run(frame, Length, m_plan.warmUp + m_plan.emulatorCount, GapUs, &runError);
                // Posted as a queued call, so the quit waits in the event queue and is still
                // handled when the worker ends before exec() begins.
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            loop.exec();
            worker.join();
            windowLoad.stop();
            // The wire events of the last replies may still be on their way.
            QCoreApplication::processEvents();
            if (!starts)
                return failed(id, runError);
            // Drops the first warmUp host times. The emulator's own times are skipped the same
            // way, and only when there are more than warmUp of them.
            std::vector<qint64> times(starts->begin() + m_plan.warmUp, starts->end());
            hostTimes[side].insert(hostTimes[side].end(), times.cbegin(), times.cend());
            if (qsizetype(ownTimes.size()) > m_plan.warmUp)
                emulatorTimes[side].insert(emulatorTimes[side].end(), ownTimes.cbegin() + m_plan.warmUp, ownTimes.cend());
            std::sort(times.begin(), times.end());
            progress(QStringLiteral("  run %1, %2: reply start p50 %3, p99 %4, max %5 ms")
                         .arg(run + 1)
                         .arg(sideNames[side])
                         .arg(percentile(times, 500) / 1e3, 0, 'f', 3)
                         .arg(percentile(times, 990) / 1e3, 0, 'f', 3)
                         .arg(times.back() / 1e3, 0, 'f', 3));
        }
    }
    progress(QStringLiteral("  the window thread spun %1 times").arg(windowLoad.spins()));

    for (int side = Quiet; side < Sides; ++side) {
        std::vector<qint64>& times = hostTimes[side];
        std::vector<qint64>& own = emulatorTimes[side];
        std::sort(times.begin(), times.end());
        std::sort(own.begin(), own.end());
        // Taken from the host times pooled over all runs. These host-side times are the ones the
        // verdict is based on; the emulator's own figures only appear in the text.
        const double p50 = percentile(times, 500) / 1e3;
        const double p99 = percentile(times, 990) / 1e3;
        const QString ownText = own.empty() ? QStringLiteral("none")
                                            : QStringLiteral("%1 / %2 / %3 ms")
                                                  .arg(percentile(own, 500) / 1e3, 0, 'f', 3)
                                                  .arg(percentile(own, 990) / 1e3, 0, 'f', 3)
                                                  .arg(own.back() / 1e3, 0, 'f', 3);
        m_rows.push_back({id,
                          QStringLiteral("bridge emulator, 50/50 on a pseudo-terminal, %1: reply start after the "
                                         "request's last byte, p50 / p99 / max")
                              .arg(sideNames[side]),
                          QStringLiteral("%1 / %2 / %3 ms, %4 replies (the emulator's own: %5)")
                              .arg(p50, 0, 'f', 3)
                              .arg(p99, 0, 'f', 3)
                              .arg(times.back() / 1e3, 0, 'f', 3)
                              .arg(times.size())
                              .arg(ownText),
                          QStringLiteral("p50 <= 1 ms, p99 <= 2 ms"), verdict(p50 <= 1.0 && p99 <= 2.0)});
    }
    return true;
}

// A modal file dialog over 通讯记录 runs an event loop of its own: a run must
// go on under it. The monitor's own 开始记录到文件... opens the tool's file
// dialog as a user gets it; a timer cancels it after a few seconds. Runs with
// and without it take turns on one window and simulator; the dialog opens
// with the first measured exchange, so its opening and closing are measured
// too.
bool Bench::modalFileDialog()
{
    const QString id = QStringLiteral("16");
    progress(QStringLiteral(
        "16: continuous 50/50 paced at %1 baud, 通讯记录 open, a modal file dialog over it for %2 s "
        "and none")
                 .arg(LineBaud)
                 .arg(m_plan.dialogSeconds));
    ToolRig rig({ m_simProgram, 50, 50, LineBaud, ToolRig::Monitor::Open });
    QString error;
    if (!rig.start(&error))
        return failed(id, error);
    MonitorWindow* monitor = rig.monitor();
    // Found by its object name. If it is missing or disabled, the measurement fails before any
    // run.
    QAction* logAction = monitor->findChild<QAction*>(QStringLiteral("logAction"));
    if (!logAction || !logAction->isEnabled())
        return failed(id, QStringLiteral("the monitor has no 开始记录到文件... to click"));

    std::vector<double> rates[2];
    for (int run = 0; run < m_plan.runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            bool dialogShown = false;
            QTimer closer;
            closer.setSingleShot(true);
            // Fires inside the dialog's own event loop. It records whether the dialog was modal,
            // then rejects it so trigger() returns.
            QObject::connect(&closer, &QTimer::timeout, monitor, [&] {
                auto* dialog = monitor->findChild<QFileDialog*>();
                if (!dialog || !dialog->isVisible())
                    return;
                dialogShown = dialog->isModal();
                dialog->reject();
            });
            // Opened from the event loop, not from inside the exchange's signal.
            QTimer opener;
            opener.setSingleShot(true);
            // A zero-delay timer moves the click out of the exchange's callback into the event
            // loop. The closer is started first, because trigger() does not return until the
            // dialog closes.
            QObject::connect(&opener, &QTimer::timeout, monitor, [&] {
                closer.start(std::chrono::milliseconds(qint64(m_plan.dialogSeconds * 1000)));
                logAction->trigger(); // returns when the dialog is closed
            });
            // Only the dialog side starts the opener, once the callback reports a total of 1.
            const auto completed = [&](int measured) {
                if (side == 1 && measured == 1)
                    opener.start(0);
            };
            const std::optional<ToolRig::Span> span
                = rig.continuous(m_plan.warmUp, m_plan.dialogCount, &error, completed);
            if (!span)
                return failed(id, error);
            // If the closer never found a visible dialog, dialogShown stays false and the
            // measurement fails rather than reporting a rate with no dialog.
            if (side == 1 && !dialogShown)
                return failed(id, QStringLiteral("no modal file dialog showed over the monitor"));
            rates[side].push_back(span->rate());
            progress(QStringLiteral("  run %1, %2: %3 /s over %4 s")
                         .arg(run + 1)
                         .arg(side == 0 ? QStringLiteral("no dialog") : QStringLiteral("file dialog"))
                         .arg(span->rate(), 0, 'f', 1)
                         .arg(span->wallSeconds, 0, 'f', 2));
        }
    }
    const double ratio = median(rates[0]) > 0 ? median(rates[1]) / median(rates[0]) : 0;
    m_rows.push_back(
        { id, QStringLiteral("continuous 50/50, paced: rate with a modal file dialog over 通讯记录"),
            QStringLiteral("%1 of the rate without it (%2 /s vs %3 /s; open %4 s of a %5-exchange run)")
                .arg(ratio, 0, 'f', 3)
                .arg(median(rates[1]), 0, 'f', 1)
                .arg(median(rates[0]), 0, 'f', 1)
                .arg(m_plan.dialogSeconds)
                .arg(m_plan.dialogCount),
            QStringLiteral(">= 0.97"), verdict(ratio >= 0.97) });
    return true;
}

// What the tool spends on an unpaced exchange beyond what the serial stack
// itself costs: the exchange window's runs and "QSerialPort alone" (as in
// row 6) take turns, each on a simulator of its own.
bool Bench::unpacedAgainstStack()
{
    const QString id = QStringLiteral("17");
    constexpr double Target = 1.5;
    struct Case
    {
        int length;
        int count;
    };
    const Case cases[] { { 50, m_plan.unpacedCount }, { 255, m_plan.fullGridCount } };
    for (const Case& unpaced : cases) {
        const QString label = QStringLiteral("%1/%1").arg(unpaced.length);
        progress(QStringLiteral("17: continuous %1 unpaced, the tool and QSerialPort alone taking turns")
                     .arg(label));
        const std::optional<QByteArray> initMessage = initMessageFor(unpaced.length, unpaced.length);
        if (!initMessage)
            return failed(id, QStringLiteral("initialisation message refused"));
        // The QSerialPort loop and the rig each start their own simulator, both unpaced.
        SimProcess portSim(m_simProgram, {});
        PortLoop portLoop;
        QString error;
        if (!portSim.start(&error) || !portLoop.open(portSim.devicePath(), *initMessage, &error))
            return failed(id, error);
        ToolRig rig({ m_simProgram, unpaced.length, unpaced.length, 0 });
        if (!rig.start(&error))
            return failed(id, error);
        const QByteArray frame = defaultFrame(unpaced.length);

        std::vector<double> toolCpu;
        std::vector<double> stackCpu;
        // In each run the tool goes first, then the QSerialPort loop, for the same count and
        // warm-up.
        for (int run = 0; run < m_plan.runs; ++run) {
            const std::optional<ToolRig::Span> tool = rig.continuous(m_plan.warmUp, unpaced.count, &error);
            if (!tool)
                return failed(id, error);
            const auto stack = portLoop.run(frame, unpaced.length, m_plan.warmUp, unpaced.count, &error);
            if (!stack)
                return failed(id, error);
            toolCpu.push_back(tool->cpuPerExchange());
            stackCpu.push_back(stack->cpuSeconds / stack->exchanges);
            progress(QStringLiteral(
                "  run %1: tool %2 /s, %3 us CPU each; QSerialPort alone %4 /s, %5 us CPU each")
                         .arg(run + 1)
                         .arg(tool->rate(), 0, 'f', 0)
                         .arg(toolCpu.back() * 1e6, 0, 'f', 1)
                         .arg(stack->exchanges / stack->wallSeconds, 0, 'f', 0)
                         .arg(stackCpu.back() * 1e6, 0, 'f', 1));
        }
        const double ratio = median(stackCpu) > 0 ? median(toolCpu) / median(stackCpu) : 0;
        m_rows.push_back({ id,
            QStringLiteral("continuous %1, unpaced: tool CPU per exchange / QSerialPort alone").arg(label),
            QStringLiteral("%1 x (%2 ms vs %3 ms, taking turns)")
                .arg(ratio, 0, 'f', 2)
                .arg(median(toolCpu) * 1e3, 0, 'f', 3)
                .arg(median(stackCpu) * 1e3, 0, 'f', 3),
            QStringLiteral("<= %1 x").arg(Target), verdict(ratio > 0 && ratio <= Target) });
    }
    return true;
}

// The paced CPU as what it takes of the machine: CPU per exchange times the
// exchanges a second the line carries at most, as a share of one core.
bool Bench::pacedCoreShare()
{
    const QString id = QStringLiteral("18");
    constexpr double TargetPercent = 10;
    struct Case
    {
        int length;
        int count;
    };
    const Case cases[] { { 50, m_plan.pacedCount }, { 255, std::max(m_plan.pacedCount / 5, 2) } };
    for (const Case& paced : cases) {
        const QString label = QStringLiteral("%1/%1").arg(paced.length);
        progress(QStringLiteral("18: continuous %1, simulator paced at %2 baud: CPU as a share of one core")
                     .arg(label)
                     .arg(LineBaud));
        const double lineLimit = double(LineBaud) / (BitsPerByte * (paced.length + paced.length));
        const auto figures = toolRuns(id, paced.length, paced.length, LineBaud, paced.count);
        if (!figures)
            return false;
        // CPU per exchange times the line limit, as a percentage of one core: 0.3 ms × 104.7 /s ≈
        // 3.1 %, within 10 %.
        const double percent = figures->cpuPerExchange * lineLimit * 100;
        m_rows.push_back(
            { id, QStringLiteral("continuous %1, paced 115200 baud: tool CPU at the line limit").arg(label),
                QStringLiteral("%1 % of one core (%2 ms per exchange x %3 /s; ran at %4 /s)")
                    .arg(percent, 0, 'f', 1)
                    .arg(figures->cpuPerExchange * 1e3, 0, 'f', 3)
                    .arg(lineLimit, 0, 'f', 1)
                    .arg(figures->rate, 0, 'f', 1),
                QStringLiteral("<= %1 % of a core").arg(TargetPercent), verdict(percent <= TargetPercent) });
    }
    return true;
}

bool Bench::recordedLog()
{
    progress(QStringLiteral("21: a generated log of %1 rows opened in its window").arg(m_plan.logRows));
    QString error;
    const auto figures = measureLogOpen(m_plan.logRows, &error);
    // Records the failure without the FAILED progress line that failed() prints.
    if (!figures) {
        m_failures << QStringLiteral("21: %1").arg(error);
        return false;
    }
    progress(QStringLiteral("  %1 MiB written in %2 s; %3 faults")
                 .arg(double(figures->fileBytes) / (1 << 20), 0, 'f', 0)
                 .arg(figures->writeSeconds, 0, 'f', 1)
                 .arg(figures->faults));
    const QString size = QStringLiteral("%1 rows, %2 MiB")
                             .arg(figures->rows)
                             .arg(double(figures->fileBytes) / (1 << 20), 0, 'f', 0);
    m_rows.push_back({QStringLiteral("21"), QStringLiteral("a recorded log opened: first rows drawn"),
                      QStringLiteral("%1 ms (%2)").arg(figures->firstRowsMs, 0, 'f', 1).arg(size),
                      QStringLiteral("<= 1000 ms"), verdict(figures->firstRowsMs <= 1000)});
    m_rows.push_back({QStringLiteral("21"), QStringLiteral("a recorded log opened: full index"),
                      QStringLiteral("%1 s (%2)").arg(figures->indexSeconds, 0, 'f', 2).arg(size),
                      QStringLiteral("<= 15 s for 1 GB"), verdict(figures->indexSeconds <= 15)});
    m_rows.push_back({QStringLiteral("21"), QStringLiteral("a recorded log, indexed: next-fault jump, drawn"),
                      QStringLiteral("%1 ms slowest, %2 ms median of %3; next gap over 1 h (none): %4 ms")
                          .arg(figures->jumpMaxMs, 0, 'f', 2)
                          .arg(figures->jumpMedianMs, 0, 'f', 2)
                          .arg(figures->jumps)
                          .arg(figures->gapJumpMaxMs, 0, 'f', 2),
                      QStringLiteral("<= 100 ms"), verdict(std::max(figures->jumpMaxMs, figures->gapJumpMaxMs) <= 100)});
    m_rows.push_back({QStringLiteral("21"), QStringLiteral("a recorded log, indexed: index bytes a row"),
                      QStringLiteral("%1 B").arg(figures->indexBytesPerRow, 0, 'f', 1), QStringLiteral("<= 64 B"),
                      verdict(figures->indexBytesPerRow <= 64)});
    return true;
}

void printTable(const std::vector<Row>& rows)
{
    const QStringList headings{QStringLiteral("#"), QStringLiteral("measurement"), QStringLiteral("median"),
                               QStringLiteral("target"), QStringLiteral("result")};
    std::vector<QStringList> lines{headings};
    for (const Row& row : rows)
        lines.push_back({row.id, row.what, row.figure, row.target, row.verdict});
    // Widths in characters; the table is printed as Markdown so it can go into the README as it stands.
    std::vector<qsizetype> widths(headings.size(), 0);
    for (const QStringList& line : lines)
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], line[i].size());
    auto print = [&](const QStringList& line) {
        QString text = QStringLiteral("|");
        // Cells are padded to the column width between "| " and " |"; the row of dashes under the
        // headings makes it a Markdown table.
        for (qsizetype i = 0; i < line.size(); ++i)
            text += u' ' + line[i].leftJustified(widths[std::size_t(i)]) + QStringLiteral(" |");
        std::printf("%s\n", text.toUtf8().constData());
    };
    print(lines.front());
    QStringList rule;
    for (qsizetype width : widths)
        rule << QString(width, u'-');
    print(rule);
    for (std::size_t i = 1; i < lines.size(); ++i)
        print(lines[i]);
}

} // namespace

// Runs the chosen measurements in their fixed order, then prints the machine line, the load
// averages, the table and any failures. Exits with 2 for bad arguments, 1 if any measurement
// failed, and 0 otherwise.
int main(int argc, char* argv[])
{
    // No display is needed: the windows are drawn offscreen as in the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's remarks about window hints would only bury the progress lines.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorvik-bench"));
    InstallFontSubstitutions();
    // The window thread gives way as the tool's does.
    PromptWakeups::giveWayForThisThread();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures the exchange window against the simulated bridge.\n"
        "Measurements: 1 paced rate 50/50, 2 unpaced rate 50/50, 3 CPU per exchange 255/255,\n"
        "4 CPU while waiting on a silent bridge, 5 resident memory over 10,000 exchanges,\n"
        "6 a bare write/poll/read loop as the floor, 7 paced rate 50/50 with the monitor open\n"
        "against closed, 8 CPU per exchange the monitor and its log add (50/50, 255/255),\n"
        "9 the monitor's resident memory over a compressed 24-hour run, 10 the statistics engine's\n"
        "CPU per exchange, 11 continuous runs with the statistics pane shown and not, 12 lorvik-run\n"
        "with 4 bridges in parallel against one alone, 13 the reply transaction without a window,\n"
        "unobserved and with a wire observer, 14 one refresh of both full exchange grids,\n"
        "15 paced runs with the window thread busy 200 ms a second against quiet, 16 paced runs\n"
        "with a modal file dialog over the monitor against none, 17 unpaced CPU per exchange against\n"
        "QSerialPort alone, 18 paced CPU as a share of one core at the line limit, 19 the line tap:\n"
        "added latency, CPU at the line rate and a compressed day's capture, 20 the bridge emulator's\n"
        "reply start with the window thread quiet and busy 200 ms a second, 21 a generated log of\n"
        "about 1 GB opened in its window: first rows, full index, next-fault jump, index size."));
    parser.addHelpOption();
    const QCommandLineOption onlyOption(QStringLiteral("only"),
                                        QStringLiteral("Run only these measurements, e.g. 1,3,6."),
                                        QStringLiteral("list"));
    const QCommandLineOption quickOption(QStringLiteral("quick"),
                                         QStringLiteral("Short runs, one of each: a smoke run, not figures."));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Repeat each measurement this many times (median)."),
                                        QStringLiteral("count"));
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("The bridge-sim program."),
                                       QStringLiteral("path"), QStringLiteral(LORVIK_BRIDGE_SIM));
    parser.addOptions({onlyOption, quickOption, runsOption, simOption});
    parser.process(app);

    // --quick picks the shrunk plan; --runs, when given, then overrides its run counts.
    Plan plan = parser.isSet(quickOption) ? Plan::quick() : Plan{};
    if (parser.isSet(runsOption)) {
        bool ok = false;
        const int runs = parser.value(runsOption).toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "lorvik-bench: --runs wants a count of at least 1\n");
            return 2;
        }
        // Silent-bridge runs follow the same count, since each one needs a rig of its own.
        plan.runs = plan.silentRuns = runs;
    }

    Bench bench(parser.value(simOption), plan);
    const std::vector<std::pair<QString, std::function<bool()>>> measurements {
        { QStringLiteral("1"), [&] { return bench.pacedRate(); } },
        { QStringLiteral("2"), [&] { return bench.unpacedRate(); } },
        { QStringLiteral("3"), [&] { return bench.fullGrid(); } },
        { QStringLiteral("4"), [&] { return bench.silentBridge(); } },
        { QStringLiteral("5"), [&] { return bench.memory(); } },
        { QStringLiteral("6"), [&] { return bench.rawLoop(); } },
        { QStringLiteral("7"), [&] { return bench.monitorRate(); } },
        { QStringLiteral("8"), [&] { return bench.monitorCpu(); } },
        { QStringLiteral("9"), [&] { return bench.monitorMemory(); } },
        { QStringLiteral("10"), [&] { return bench.statisticsEngine(); } },
        { QStringLiteral("11"), [&] { return bench.statisticsPane(); } },
        { QStringLiteral("12"), [&] { return bench.runnerParallel(); } },
        { QStringLiteral("13"), [&] { return bench.transactionLoop(); } },
        { QStringLiteral("14"), [&] { return bench.gridRefresh(); } },
        { QStringLiteral("15"), [&] { return bench.busyWindowThread(); } },
        { QStringLiteral("16"), [&] { return bench.modalFileDialog(); } },
        { QStringLiteral("17"), [&] { return bench.unpacedAgainstStack(); } },
        { QStringLiteral("18"), [&] { return bench.pacedCoreShare(); } },
        { QStringLiteral("19"), [&] { return bench.lineTap(); } },
        { QStringLiteral("20"), [&] { return bench.emulatorReply(); } },
        { QStringLiteral("21"), [&] { return bench.recordedLog(); } },
    };
    QSet<QString> chosen;
    if (parser.isSet(onlyOption)) {
        // Empty items are skipped and ids are trimmed, so "1, 3,,6" picks 1, 3 and 6.
        for (const QString& id : parser.value(onlyOption).split(u',', Qt::SkipEmptyParts))
            chosen.insert(id.trimmed());
        for (const QString& id : chosen) {
            const bool known = std::any_of(measurements.cbegin(), measurements.cend(),
                                           [&](const auto& measurement) { return measurement.first == id; });
            if (!known) {
                std::fprintf(stderr, "lorvik-bench: no measurement '%s' (1 to 19)\n", qPrintable(id));
                return 2;
            }
        }
    }

    // Nothing may stop the run for an answer; a box would mean a failure the
    // measurement reports anyway.
    MessageBoxes::setInterceptor([](const MessageBoxes::Request& request) {
        progress(QStringLiteral("  message box: %1: %2").arg(request.title, request.text));
        // Every box is answered Ok at once and logged as progress, so no dialog waits for a user.
        return MessageBoxes::Answer::Ok;
    });

    const double loadBefore = ProcessStats::loadAverage();
    for (const auto& [id, measure] : measurements) {
        // The measurement list decides the order, not the order of --only. With no --only, all of
        // them run.
        if (chosen.isEmpty() || chosen.contains(id))
            measure();
    }
    const double loadAfter = ProcessStats::loadAverage();

    std::printf("\nlorvik-bench%s: %s\n", parser.isSet(quickOption) ? " --quick (smoke run, not figures)" : "",
                qPrintable(ProcessStats::machineSummary()));
    std::printf("load average (1 min): %.2f before, %.2f after; medians over %d runs (silent bridge: %d)\n\n",
                loadBefore, loadAfter, plan.runs, plan.silentRuns);
    printTable(bench.rows());
    const int cores = int(std::thread::hardware_concurrency());
    // A load average above half the cores marks the figures as taken on a busy machine. With 8
    // cores, a load over 4.0 prints the warning.
    if (std::max(loadBefore, loadAfter) > 0.5 * cores)
        std::printf("\nThe machine was busy (load above half its cores): take the figures again on a quiet machine.\n");
    for (const QString& failure : bench.failures())
        std::printf("not measured: %s\n", qPrintable(failure));
    std::fflush(stdout);
    // Failures decide the exit code; MISSED verdicts do not.
    return bench.failures().isEmpty() ? 0 : 1;
}

#include "MonitorRun.h"

#include "MonitorWindow.h"
#include "ProcessStats.h"
#include "WireEvent.h"
#include "WireTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

constexpr int BitsPerByte = 11;
constexpr int FaultEvery = 500;  // exchanges between two time-outs
constexpr int EventsPerTurn = 4096;  // events fed between two turns of the event loop

} // namespace

std::optional<CompressedMonitorRun> runCompressedMonitor(const CompressedMonitorRun::Setup& setup, QString* error,
                                                         const std::function<void(const QString&)>& progress)
{
    auto window = setup.rowCap > 0 ? std::make_unique<MonitorWindow>(setup.rowCap)
                                   : std::make_unique<MonitorWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        *error = QStringLiteral("the monitor window was never shown");
        return std::nullopt;
    }
    if (!window->startLogging(QStringLiteral("/dev/null"))) {
        *error = QStringLiteral("cannot log to /dev/null");
        return std::nullopt;
    }
    QApplication::processEvents();

    CompressedMonitorRun result;
    result.rowCap = window->model().store().cap();
    ProcessStats::resetPeak();
    result.residentBeforeKiB = ProcessStats::memory().residentKiB;

    const qint64 frameUs = qint64(setup.n) * BitsPerByte * 1'000'000 / setup.baud;
    const qint64 replyUs = qint64(setup.m) * BitsPerByte * 1'000'000 / setup.baud;
    const qint64 exchanges = qint64(setup.hours * 3600e6 / double(frameUs + replyUs));
    const qint64 reportEvery = std::max<qint64>(exchanges / 12, 1);

    WireEvent frame;
    frame.kind = WireEvent::Kind::Written;
    frame.purpose = WireEvent::Purpose::ExchangeFrame;
    frame.bytes = QByteArray(setup.n, '\0');
    WireEvent reply;
    reply.kind = WireEvent::Kind::Reply;
    reply.purpose = WireEvent::Purpose::ExchangeFrame;
    reply.bytes = QByteArray(setup.m, '\0');
    WireEvent timedOut;
    timedOut.kind = WireEvent::Kind::TimedOut;
    timedOut.bytes = QByteArray(setup.m / 2, '\x55');
    WireEvent stray;
    stray.kind = WireEvent::Kind::Stray;
    stray.bytes = QByteArray(setup.m - setup.m / 2, '\x55');

    QElapsedTimer wall;
    wall.start();
    const double cpuAtStart = ProcessStats::cpuSeconds();
    qint64 t = WireTime::nowUs();
    qint64 events = 0;
    qint64 nextTurn = EventsPerTurn;
    for (qint64 k = 0; k < exchanges; ++k) {
        for (int i = 0; i < setup.n; ++i)
            frame.bytes[i] = char((k + i) & 0xFF);
        frame.sequence = k + 1;
        frame.timeUs = t;
        window->record(frame);
        t += frameUs;
        if (k % FaultEvery == FaultEvery - 1) {
            t += 1'000'000;
            timedOut.timeUs = t;
            window->record(timedOut);
            stray.timeUs = t + 1000;
            window->record(stray);
            events += 3;
        } else {
            for (int i = 0; i < setup.m; ++i)
                reply.bytes[i] = char((k + i) & 0xFF);
            reply.timeUs = t + replyUs;
            reply.responseUs = replyUs;
            window->record(reply);
            events += 2;
        }
        t += replyUs;

        if (events >= nextTurn) {
            // Lets the window take its batches and repaint, as it would between exchanges.
            QApplication::processEvents();
            nextTurn += EventsPerTurn;
        }
        if (result.residentAtCapKiB == 0 && window->model().storedRows() >= result.rowCap)
            result.residentAtCapKiB = ProcessStats::memory().residentKiB;
        if ((k + 1) % reportEvery == 0) {
            progress(QStringLiteral("  %1 h of line time: %2 rows, %3 kept, resident %4 KiB")
                         .arg(double(k + 1) * double(frameUs + replyUs) / 3600e6, 0, 'f', 1)
                         .arg(events)
                         .arg(window->model().storedRows())
                         .arg(ProcessStats::memory().residentKiB));
        }
    }
    window->model().publish();
    QApplication::processEvents();

    if (!window->log().isActive()) {
        *error = QStringLiteral("the log stopped during the run");
        return std::nullopt;
    }
    result.rows = events;
    result.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    result.cpuSecondsPerRow = (ProcessStats::cpuSeconds() - cpuAtStart) / double(std::max<qint64>(events, 1));
    const ProcessStats::Memory end = ProcessStats::memory();
    result.residentAtEndKiB = end.residentKiB;
    result.peakKiB = end.peakKiB;
    result.storeBytes = window->model().store().memoryBytes();
    result.rowsKept = window->model().storedRows();
    return result;
}

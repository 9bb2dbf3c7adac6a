#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The line tap (lorvik-tap, a process of its own) passing a line through:
// bridge-side a pseudo-terminal the bench holds, host-side the one the tap
// makes. The bench plays both devices.
struct TapPassThroughRun
{
    // Write to read through the tap, per direction, and the same write to read
    // over one pseudo-terminal without it (the floor), microseconds.
    std::vector<qint64> hostToBridgeUs;
    std::vector<qint64> bridgeToHostUs;
    std::vector<qint64> directUs;
    // Both directions at the line rate: the tap's CPU time over wall time.
    double lineRateCoreShare = 0;
    double lineRateSeconds = 0;
    qint64 lineRateBytes = 0;  // each direction, passed on and seen on the far side
};

std::optional<TapPassThroughRun> runTapPassThrough(const QString& tapProgram, int exchanges, double loadSeconds,
                                                   int baud, QString* error);

// A long tap capture compressed in time: the bytes of `hours` of 50/50
// exchanges at 115200 baud (a time-out and stray bytes every 500), with their
// line times, go through the tap's own path (TapDecoder, its rows, the
// statistics, a log to /dev/null) into the 通讯记录 window as a source, fed as
// fast as they go. Only the ports and the tap's thread are left out.
struct CompressedTapRun
{
    qint64 rows = 0;
    qint64 rowCap = 0;
    double wallSeconds = 0;
    qint64 residentBeforeKiB = 0;
    qint64 residentAtCapKiB = 0;
    qint64 residentAtEndKiB = 0;
    qint64 peakKiB = 0;
};

std::optional<CompressedTapRun> runCompressedTap(double hours, QString* error,
                                                 const std::function<void(const QString&)>& progress);

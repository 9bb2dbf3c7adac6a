#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// A long run of the line compressed in time: the events of `hours` of
// continuous n/m exchanges at `baud` (with a time-out and stray bytes now and
// then) fed as fast as they can be into the 通讯记录 window, shown and
// following the newest row, with its log file on (to /dev/null, so the disk is
// not measured). Shows whether resident memory stays within what the row cap
// allows once the cap is reached.
struct CompressedMonitorRun
{
    struct Setup
    {
        double hours = 24;
        int n = 50;
        int m = 50;
        int baud = 115200;
        qint64 rowCap = 0;  // 0: the window's own
    };

    qint64 rows = 0;               // events fed
    qint64 rowCap = 0;
    double wallSeconds = 0;
    double cpuSecondsPerRow = 0;
    qint64 residentBeforeKiB = 0;  // the window open and empty
    qint64 residentAtCapKiB = 0;   // when the store first reached its cap
    qint64 residentAtEndKiB = 0;
    qint64 peakKiB = 0;
    qint64 storeBytes = 0;         // the row store's own count at the end
    qint64 rowsKept = 0;
};

std::optional<CompressedMonitorRun> runCompressedMonitor(const CompressedMonitorRun::Setup& setup, QString* error,
                                                         const std::function<void(const QString&)>& progress);

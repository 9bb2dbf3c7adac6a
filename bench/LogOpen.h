#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A recorded log opened in its window: a generated log of `rows` rows
// (50/50 exchanges, with a time-out, stray bytes and a long pause now and
// then) written to a temporary folder and removed afterwards.
struct LogOpenFigures
{
    qint64 rows = 0;
    qint64 fileBytes = 0;
    double writeSeconds = 0;       // generating the file (not a target)
    double firstRowsMs = 0;        // open() to the first rows in the view, drawn
    double indexSeconds = 0;       // open() to the index complete
    double jumpMaxMs = 0;          // the slowest of the next-fault jumps
    double jumpMedianMs = 0;
    int jumps = 0;
    double gapJumpMaxMs = 0;       // next gap over a threshold no row reaches: a whole pass
    double indexBytesPerRow = 0;
    qint64 faults = 0;
};

std::optional<LogOpenFigures> measureLogOpen(qint64 rows, QString* error);

#pragma once

#include "WireLogReader.h"
#include "WireRecord.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <vector>

class SharedLinkStatistics;

// What is kept of each row of an opened log: where its line is, and what the
// view, the filters and the jumps need without reading the line again.
struct WireLogEntry
{
    qint64 offset = 0;          // where the line begins in the file
    qint64 elapsedUs = 0;
    qint64 wallMs = 0;
    qint32 responseUs = -1;     // replies only
    quint32 lineBytes = 0;      // without the line end
    quint32 previousInGroup = 0;  // rows back to the row its bytes are compared with; 0 none
    quint16 earlierBytes = 0;
    WireRecord::Kind kind = WireRecord::Kind::Stray;
    WireRecord::Direction direction = WireRecord::Direction::None;
    WireRecord::Verdict verdict = WireRecord::Verdict::None;
    quint8 faults = 0;          // WireLogFault bits
};

// What went wrong on the line, as a row shows it; the jumps go by these.
enum WireLogFault : quint8 {
    TimeoutFault = 1,   // a reply that did not come in time
    StrayFault = 2,     // stray or discarded bytes
    PortFault = 4,      // the port closed or lost
    InitFault = 8,      // an initialisation rejected or with a bad checksum
};
inline constexpr int WireLogFaultCount = 4;
quint8 faultsOf(WireRecord::Kind kind, WireRecord::Verdict verdict);

// A line of the file that could not be taken as it stands.
struct WireLogProblem
{
    qint64 line = 0;  // 1-based
    QString text;
};

// Reads a log's text front to back, a slice of rows at a time, so a worker can
// stop between slices. The text is either whole (the constructor) or handed
// over a piece at a time (setPiece), so a file is read, never mapped: a mapped
// file that another program cuts short ends the process. The text must outlive
// the scanning of it.
class WireLogScanner
{
public:
    // Only the first problems are kept word for word; the rest are counted.
    static constexpr int KeptProblems = 200;
    // Lines read without a single row before the file is taken for no log at all.
    static constexpr int GiveUpLines = 100;
    // A line left open at the end of a piece waits for the next piece unless it
    // is already this long: no row is, so it is taken as it stands.
    static constexpr qsizetype MaxPendingBytes = 1024 * 1024;

    explicit WireLogScanner(QByteArrayView text);
    // For pieces: nothing to read until setPiece.
    WireLogScanner();

    // The text from file offset `pieceOffset` on; it must begin where the
    // previous piece was used up (pieceUsed()), and `last` says the file ends with it.
    void setPiece(QByteArrayView piece, qint64 pieceOffset, bool last);
    // Bytes of the current piece taken; the rest belongs to the next piece.
    qsizetype pieceUsed() const { return m_at; }
    // The current piece is read up to a line it does not hold whole.
    bool needsPiece() const { return !atEnd() && m_waiting; }

    // Reads up to `maxRows` more rows into `out`; events go into `statistics`
    // when given. False once the end is reached (or the file is no log) or the
    // piece is used up (needsPiece()).
    bool scan(std::vector<WireLogEntry>& out, qsizetype maxRows, SharedLinkStatistics* statistics = nullptr);

    bool atEnd() const { return (m_last && m_at >= m_text.size()) || m_notALog; }
    qint64 position() const { return m_base + m_at; }
    qint64 rows() const { return m_rows; }
    qint64 lines() const { return m_line; }
    // Neither the header nor any row among the first lines.
    bool notALog() const { return m_notALog; }
    bool headerMissing() const { return m_headerMissing; }
    const QList<WireLogProblem>& problems() const { return m_problems; }
    qint64 problemCount() const { return m_problemCount; }
    // Wall clock minus elapsed time of the first row, in microseconds: what
    // turns the log's elapsed time into moments.
    qint64 epochOffsetUs() const { return m_epochOffsetUs; }

private:
    void problem(qint64 line, const QString& text);

    QByteArrayView m_text;
    qint64 m_base = 0;  // file offset of m_text
    qsizetype m_at = 0;
    bool m_last = true;
    bool m_waiting = false;
    qint64 m_line = 0;
    qint64 m_rows = 0;
    qint64 m_previousElapsedUs = 0;
    qint64 m_epochOffsetUs = 0;
    std::array<qint64, 4> m_lastInGroup{-1, -1, -1, -1};
    WireLogReader::EventRebuilder m_events;
    QList<WireLogProblem> m_problems;
    qint64 m_problemCount = 0;
    bool m_headerMissing = false;
    bool m_notALog = false;
};

// The rows of an opened log and what finds its faults fast: a list of rows per
// kind of fault, and per block of rows the longest gap and response time, so a
// jump looks at a few blocks rather than every row.
class WireLogIndex
{
public:
    enum class Direction { Forward, Backward };
    static constexpr qint64 BlockRows = 256;

    void append(const std::vector<WireLogEntry>& rows);
    // Room for this many rows, so a large log does not grow the index by doubling.
    void reserve(qint64 rows) { m_rows.reserve(std::size_t(std::max<qint64>(rows, 0))); }
    void clear();

    qint64 size() const { return qint64(m_rows.size()); }
    const WireLogEntry& at(qint64 row) const { return m_rows[std::size_t(row)]; }
    // Time since the row before (0 for the first, or when time went back).
    qint64 gapUs(qint64 row) const;

    // The next row after `from` (or before it, backwards) with one of the
    // faults of `mask`; -1 when there is none. `from` may be -1 or size().
    qint64 nextFault(qint64 from, quint8 mask, Direction direction) const;
    qint64 nextGapOver(qint64 from, qint64 thresholdUs, Direction direction) const;
    qint64 nextResponseOver(qint64 from, qint64 thresholdUs, Direction direction) const;
    // The row whose line holds byte `offset` of the file (the last to begin at
    // or before it); -1 before the first.
    qint64 rowAtOffset(qint64 offset) const;
    // The first row at or after `wallMs`; size() when none is.
    qint64 rowAtWallMs(qint64 wallMs) const;
    // Rows with a fault of the bit `fault`, in order.
    const std::vector<quint32>& faultRows(int faultBit) const { return m_faultRows[std::size_t(faultBit)]; }

    // Heap held, approximately.
    qint64 memoryBytes() const;

private:
    template<typename Over>
    qint64 scanBlocks(qint64 from, Direction direction, const std::vector<qint64>& blockMax, qint64 threshold,
                      Over over) const;

    std::vector<WireLogEntry> m_rows;
    std::array<std::vector<quint32>, WireLogFaultCount> m_faultRows;
    std::vector<qint64> m_blockGapUs;       // the longest gap in each block
    std::vector<qint64> m_blockResponseUs;  // the longest response time in each block
    bool m_timeMonotonic = true;
};

#include "WireLogIndex.h"

#include "SharedLinkStatistics.h"

#include <algorithm>
#include <limits>
#include <QCoreApplication>

static_assert(sizeof(WireLogEntry) <= 48, "an indexed row must stay small: logs run to millions of rows");

quint8 faultsOf(WireRecord::Kind kind, WireRecord::Verdict verdict)
{
    using K = WireRecord::Kind;
    switch (kind) {
    case K::Timeout:
        return TimeoutFault;
    case K::Stray:
    case K::Discarded:
        return StrayFault;
    case K::PortClose:
    case K::PortLost:
        return PortFault;
    case K::InitReply:
        return verdict == WireRecord::Verdict::Rejected || verdict == WireRecord::Verdict::ChecksumError ? InitFault
                                                                                                         : 0;
    default:
        return 0;
    }
}

WireLogScanner::WireLogScanner(QByteArrayView text)
    : m_text(text)
{
    // A byte-order mark (a spreadsheet saved it) is no reason to refuse the file.
    if (m_text.startsWith("\xEF\xBB\xBF"))
        m_at = 3;
}

WireLogScanner::WireLogScanner()
    : m_last(false)
    , m_waiting(true)
{
}

void WireLogScanner::setPiece(QByteArrayView piece, qint64 pieceOffset, bool last)
{
    m_text = piece;
    m_base = pieceOffset;
    m_at = 0;
    m_last = last;
    m_waiting = false;
    if (pieceOffset == 0 && m_line == 0 && m_text.startsWith("\xEF\xBB\xBF"))
        m_at = 3;
}

void WireLogScanner::problem(qint64 line, const QString& text)
{
    ++m_problemCount;
    if (m_problems.size() < KeptProblems)
        m_problems.append({line, text});
}

bool WireLogScanner::scan(std::vector<WireLogEntry>& out, qsizetype maxRows, SharedLinkStatistics* statistics)
{
    qsizetype taken = 0;
    while (taken < maxRows && !atEnd()) {
        if (m_at >= m_text.size()) {
            m_waiting = true;
            return true;
        }
        const WireLogReader::Line line = WireLogReader::lineAt(m_text, m_at);
        if (!line.complete && !m_last && m_text.size() - line.begin <= MaxPendingBytes) {
            m_waiting = true;
            return true;
        }
        m_at = line.next;
        const qint64 lineNumber = ++m_line;
        const QByteArrayView text = m_text.sliced(line.begin, line.end - line.begin);
        if (lineNumber == 1) {
            if (text == WireLogReader::headerLine())
                continue;
            m_headerMissing = true;
            problem(1,
                QCoreApplication::translate("WireLogIndex", "第 1 行不是通讯记录的表头（应为 %1）")
                    .arg(QLatin1StringView(WireLogReader::headerLine())));
        }
        WireLogReader::Row row;
        QString why;
        if (!WireLogReader::parse(text, row, &why)) {
            if (!line.complete)
                problem(lineNumber,
                    QCoreApplication::translate(
                        "WireLogIndex", "第 %1 行不完整（文件在行中结束）：%2，已略去")
                        .arg(lineNumber)
                        .arg(why));
            else
                problem(lineNumber,
                    QCoreApplication::translate("WireLogIndex", "第 %1 行无法读取：%2，已略去")
                        .arg(lineNumber)
                        .arg(why));
            if (m_rows == 0 && m_headerMissing && lineNumber >= GiveUpLines)
                m_notALog = true;
            continue;
        }
        if (!line.complete)
            problem(lineNumber,
                QCoreApplication::translate("WireLogIndex", "第 %1 行没有行尾，文件可能不完整")
                    .arg(lineNumber));
        if (m_rows == 0)
            m_epochOffsetUs = row.wallMs * 1000 - row.elapsedUs;
        else if (row.elapsedUs < m_previousElapsedUs)
            problem(lineNumber,
                QCoreApplication::translate("WireLogIndex", "第 %1 行的时间比上一行早 %2 微秒")
                    .arg(lineNumber)
                    .arg(m_previousElapsedUs - row.elapsedUs));
        m_previousElapsedUs = row.elapsedUs;

        const QByteArray bytes = WireLogReader::bytesOf(row);
        WireLogEntry entry;
        entry.offset = m_base + line.begin;
        entry.elapsedUs = row.elapsedUs;
        entry.wallMs = row.wallMs;
        entry.responseUs = qint32(std::min<qint64>(row.responseUs, std::numeric_limits<qint32>::max()));
        entry.lineBytes = quint32(line.end - line.begin);
        entry.earlierBytes = quint16(WireLogReader::earlierBytesOf(row));
        entry.kind = row.kind;
        entry.direction = row.direction;
        entry.verdict = WireLogReader::verdictOf(row, bytes);
        entry.faults = faultsOf(entry.kind, entry.verdict);
        const int group = WireRecord::comparisonGroup(row.kind);
        if (group >= 0) {
            const qint64 previous = m_lastInGroup[std::size_t(group)];
            if (previous >= 0 && m_rows - previous <= std::numeric_limits<quint32>::max())
                entry.previousInGroup = quint32(m_rows - previous);
            m_lastInGroup[std::size_t(group)] = m_rows;
        }
        out.push_back(entry);
        if (statistics)
            statistics->add(m_events.eventOf(row, bytes));
        ++m_rows;
        ++taken;
    }
    if (!atEnd() && m_at >= m_text.size() && !m_last)
        m_waiting = true;
    return !atEnd();
}

void WireLogIndex::clear()
{
    *this = WireLogIndex();
}

void WireLogIndex::append(const std::vector<WireLogEntry>& rows)
{
    for (const WireLogEntry& entry : rows) {
        const qint64 row = size();
        const qint64 gap = row == 0 ? 0 : entry.elapsedUs - m_rows.back().elapsedUs;
        if (gap < 0)
            m_timeMonotonic = false;
        if (row % BlockRows == 0) {
            m_blockGapUs.push_back(0);
            m_blockResponseUs.push_back(-1);
        }
        m_blockGapUs.back() = std::max(m_blockGapUs.back(), gap);
        m_blockResponseUs.back() = std::max<qint64>(m_blockResponseUs.back(), entry.responseUs);
        for (int bit = 0; bit < WireLogFaultCount; ++bit) {
            if (entry.faults & (1u << bit))
                m_faultRows[std::size_t(bit)].push_back(quint32(row));
        }
        m_rows.push_back(entry);
    }
}

qint64 WireLogIndex::gapUs(qint64 row) const
{
    if (row <= 0 || row >= size())
        return 0;
    return std::max<qint64>(at(row).elapsedUs - at(row - 1).elapsedUs, 0);
}

qint64 WireLogIndex::nextFault(qint64 from, quint8 mask, Direction direction) const
{
    qint64 best = -1;
    for (int bit = 0; bit < WireLogFaultCount; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const std::vector<quint32>& rows = m_faultRows[std::size_t(bit)];
        if (direction == Direction::Forward) {
            const auto next = std::upper_bound(rows.begin(), rows.end(), from, [](qint64 value, quint32 row) {
                return value < qint64(row);
            });
            if (next != rows.end() && (best < 0 || qint64(*next) < best))
                best = *next;
        } else {
            const auto next = std::lower_bound(rows.begin(), rows.end(), from, [](quint32 row, qint64 value) {
                return qint64(row) < value;
            });
            if (next != rows.begin() && qint64(*std::prev(next)) > best)
                best = *std::prev(next);
        }
    }
    return best;
}

template<typename Over>
qint64 WireLogIndex::scanBlocks(qint64 from, Direction direction, const std::vector<qint64>& blockMax,
                                qint64 threshold, Over over) const
{
    const bool forward = direction == Direction::Forward;
    qint64 row = forward ? std::max<qint64>(from + 1, 0) : std::min(from - 1, size() - 1);
    while (row >= 0 && row < size()) {
        const qint64 block = row / BlockRows;
        if (blockMax[std::size_t(block)] <= threshold) {
            // Nothing in this block: on to the next one.
            row = forward ? (block + 1) * BlockRows : block * BlockRows - 1;
            continue;
        }
        if (over(row))
            return row;
        row += forward ? 1 : -1;
    }
    return -1;
}

qint64 WireLogIndex::nextGapOver(qint64 from, qint64 thresholdUs, Direction direction) const
{
    return scanBlocks(from, direction, m_blockGapUs, thresholdUs,
                      [&](qint64 row) { return gapUs(row) > thresholdUs; });
}

qint64 WireLogIndex::nextResponseOver(qint64 from, qint64 thresholdUs, Direction direction) const
{
    return scanBlocks(from, direction, m_blockResponseUs, thresholdUs,
                      [&](qint64 row) { return at(row).responseUs > thresholdUs; });
}

qint64 WireLogIndex::rowAtOffset(qint64 offset) const
{
    const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), offset,
                                        [](qint64 value, const WireLogEntry& e) { return value < e.offset; });
    return qint64(after - m_rows.begin()) - 1;
}

qint64 WireLogIndex::rowAtWallMs(qint64 wallMs) const
{
    if (m_timeMonotonic) {
        const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), wallMs,
                                            [](const WireLogEntry& e, qint64 ms) { return e.wallMs < ms; });
        return qint64(found - m_rows.begin());
    }
    // Times that go back: the first row that reaches the moment.
    for (qint64 row = 0; row < size(); ++row) {
        if (at(row).wallMs >= wallMs)
            return row;
    }
    return size();
}

qint64 WireLogIndex::memoryBytes() const
{
    qint64 total = qint64(m_rows.capacity() * sizeof(WireLogEntry));
    for (const auto& rows : m_faultRows)
        total += qint64(rows.capacity() * sizeof(quint32));
    total += qint64((m_blockGapUs.capacity() + m_blockResponseUs.capacity()) * sizeof(qint64));
    return total;
}

// The log reader on any bytes: it never crashes or hangs, every row it takes
// lies inside the text and reads back as a row, a row it takes is written by
// WireLog in the same words, and every problem names its line.

#include "FuzzInput.h"

#include "SharedLinkStatistics.h"
#include "WireLog.h"
#include "WireLogIndex.h"
#include "WireLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SharedLinkStatistics statistics;
    WireLogScanner scanner(text);
    std::vector<WireLogEntry> rows;
    while (scanner.scan(rows, 3, &statistics)) {
    }
    FUZZ_CHECK(scanner.rows() == qint64(rows.size()));
    for (const WireLogProblem& problem : scanner.problems())
        FUZZ_CHECK(problem.line >= 1 && problem.line <= scanner.lines());

    // Read in pieces as the window reads a file: the same rows, wherever the pieces cut.
    {
        const qsizetype piece = size > 0 ? 1 + data[0] % 61 : 1;
        WireLogScanner pieces;
        std::vector<WireLogEntry> again;
        QByteArray buffer;
        qint64 bufferOffset = 0;
        qsizetype readTo = 0;
        while (true) {
            if (pieces.needsPiece()) {
                buffer.remove(0, pieces.pieceUsed());
                bufferOffset += pieces.pieceUsed();
                const qsizetype n = std::min(piece, text.size() - readTo);
                buffer += text.sliced(readTo, n);
                readTo += n;
                pieces.setPiece(buffer, bufferOffset, readTo == text.size());
            }
            if (!pieces.scan(again, 3) && !pieces.needsPiece())
                break;
        }
        FUZZ_CHECK(again.size() == rows.size());
        for (std::size_t i = 0; i < rows.size() && i < again.size(); ++i)
            FUZZ_CHECK(again[i].offset == rows[i].offset && again[i].lineBytes == rows[i].lineBytes);
        FUZZ_CHECK(pieces.problemCount() == scanner.problemCount());
    }

    WireLogIndex index;
    index.append(rows);
    for (const WireLogEntry& entry : rows) {
        FUZZ_CHECK(entry.offset >= 0 && entry.offset + entry.lineBytes <= size);
        WireLogReader::Row row;
        FUZZ_CHECK(WireLogReader::parse(text.sliced(entry.offset, entry.lineBytes), row));
        FUZZ_CHECK(row.kind == entry.kind && row.elapsedUs == entry.elapsedUs);
        const QByteArray bytes = WireLogReader::bytesOf(row);
        FUZZ_CHECK(bytes.size() == row.length);
        // Written again and read again: the same row.
        const QByteArray line = WireLog::formatRow(
            {row.wallMs, row.elapsedUs, row.direction, row.kind, bytes, row.responseUs, WireLogReader::noteOf(row)});
        WireLogReader::Row again;
        FUZZ_CHECK(WireLogReader::parse(QByteArrayView(line).chopped(2), again));
        FUZZ_CHECK(WireLogReader::bytesOf(again) == bytes && WireLogReader::noteOf(again) == WireLogReader::noteOf(row));
        FUZZ_CHECK(again.elapsedUs == row.elapsedUs && again.responseUs == row.responseUs);
    }
    const qint64 n = index.size();
    for (const auto direction : {WireLogIndex::Direction::Forward, WireLogIndex::Direction::Backward}) {
        const qint64 fault = index.nextFault(direction == WireLogIndex::Direction::Forward ? -1 : n, 0xFF, direction);
        FUZZ_CHECK(fault >= -1 && fault < n);
        const qint64 gap = index.nextGapOver(direction == WireLogIndex::Direction::Forward ? -1 : n, 0, direction);
        FUZZ_CHECK(gap == -1 || index.gapUs(gap) > 0);
    }
    return 0;
}

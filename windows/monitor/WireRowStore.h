#pragma once

#include "WireEvent.h"
#include "WireRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <deque>
#include <map>

// The rows of the monitor, kept compactly: a fixed 40 bytes a row plus its
// bytes, which sit one after the other in large chunks rather than in a
// QByteArray each; texts are made when a row is shown. Rows are numbered by an
// id that only grows, so a row keeps its id when older rows go.
//
// At most `cap` rows are kept: when one more arrives, the oldest `cap / 20` go
// at once (one removal for the view instead of one per row).
class WireRowStore
{
public:
    // An hour and a half of a 50/50 continuous run at 115200 baud, about 90 MB;
    // 310 MB with 255-byte frames. After the first trim at least 1,000,000 rows
    // are always there.
    static constexpr qint64 DefaultCap = 1'050'000;

    struct Row
    {
        qint64 timeUs = 0;
        quint32 chunk = 0;          // where the bytes are: chunk id and offset in it
        quint32 offset = 0;
        qint32 length = 0;
        qint32 responseUs = -1;     // replies only
        qint32 previousInGroup = 0; // rows back to the one this row's bytes are compared with; 0 none
        quint32 sequence = 0;
        quint16 earlierBytes = 0;
        WireRecord::Kind kind = WireRecord::Kind::Stray;
        WireRecord::Direction direction = WireRecord::Direction::None;
        WireRecord::Verdict verdict = WireRecord::Verdict::None;
        quint8 flags = 0;
        quint8 source = 0;          // which line the row came from (the model names them)
    };

    explicit WireRowStore(qint64 cap = DefaultCap);

    // Returns the id of the new row. Rows of one source are compared and
    // told apart from those of the others (surplus after a reply, changed bytes).
    qint64 append(const WireEvent& event, quint8 source = 0);
    // Drops the oldest rows if the store is over its cap; returns how many.
    qint64 trim();
    void clear();

    qint64 cap() const { return m_cap; }
    qint64 firstId() const { return m_firstId; }
    qint64 endId() const { return m_firstId + qint64(m_rows.size()); }
    qint64 size() const { return qint64(m_rows.size()); }
    bool contains(qint64 id) const { return id >= m_firstId && id < endId(); }

    const Row& row(qint64 id) const { return m_rows[std::size_t(id - m_firstId)]; }
    QByteArrayView bytes(qint64 id) const;
    WireRecord::Facts facts(qint64 id) const;
    // The row this one's bytes are compared with (the previous reply of the
    // same kind, the previous frame), or -1.
    qint64 comparedWith(qint64 id) const;
    // Which of the row's bytes differ from the row it is compared with.
    QList<bool> differences(qint64 id) const;

    // Heap held by the rows, their bytes and their texts, approximately.
    qint64 memoryBytes() const;

private:
    enum Flag : quint8 { Surplus = 1, HasText = 2 };
    static constexpr qsizetype ChunkSize = 256 * 1024;
    static constexpr int GroupCount = WireRecord::ComparisonGroups;

    quint32 store(QByteArrayView bytes, quint32& offset);

    qint64 m_cap;
    qint64 m_firstId = 0;
    std::deque<Row> m_rows;
    std::deque<QByteArray> m_chunks;
    quint32 m_firstChunk = 0;
    std::map<qint64, QString> m_texts;  // the few rows with words of their own
    struct SourceState
    {
        qint64 lastInGroup[GroupCount] = {-1, -1, -1, -1};
        bool lastWasReply = false;
    };
    std::array<SourceState, 256> m_sources {};
};

/*
 * Keeps each event as a compact Row in a deque and its bytes back to back in large chunks,
 * addressed by chunk id and offset. append fills a row from the facts WireRecord derives, using
 * per-source state to link it to the last row of its comparison group; trim drops the oldest rows
 * with their texts and every chunk before the first kept row's chunk. Ids and chunk ids only grow,
 * so an id's row is found by subtracting m_firstId and a chunk by subtracting m_firstChunk.
 */
#include "WireRowStore.h"

#include <algorithm>
#include <limits>

static_assert(sizeof(WireRowStore::Row) <= 40, "a row of the monitor must stay small");

WireRowStore::WireRowStore(qint64 cap)
    : m_cap(std::max<qint64>(cap, 1))
{
}

quint32 WireRowStore::store(QByteArrayView bytes, quint32& offset)
{
    // A new chunk starts when none exists or the bytes would pass the chunk's size; a frame larger
    // than ChunkSize gets a chunk reserved to its own length.
    if (m_chunks.empty() || m_chunks.back().size() + bytes.size() > std::max(m_chunks.back().capacity(), ChunkSize)) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(ChunkSize, bytes.size()));
    }
    QByteArray& chunk = m_chunks.back();
    offset = quint32(chunk.size());
    chunk.append(bytes.data(), bytes.size());
    return m_firstChunk + quint32(m_chunks.size() - 1);
}

qint64 WireRowStore::append(const WireEvent& event, quint8 source)
{
    SourceState& state = m_sources[source];
    const WireRecord::Facts facts = WireRecord::factsOf(event, state.lastWasReply);
    state.lastWasReply = event.kind == WireEvent::Kind::Reply;

    Row row;
    row.timeUs = event.timeUs;
    row.length = qint32(event.bytes.size());
    row.chunk = store(event.bytes, row.offset);
    if (event.kind == WireEvent::Kind::Reply && event.responseUs >= 0)
        row.responseUs = qint32(std::min<qint64>(event.responseUs, std::numeric_limits<qint32>::max()));
    // Values are clamped to their fields' ranges, so a wide value saturates instead of wrapping.
    row.sequence = quint32(std::clamp<qint64>(facts.sequence, 0, std::numeric_limits<quint32>::max()));
    row.earlierBytes = quint16(std::clamp(facts.earlierBytes, 0, int(std::numeric_limits<quint16>::max())));
    row.kind = facts.kind;
    row.direction = facts.direction;
    row.verdict = facts.verdict;
    row.flags = (facts.surplus ? Surplus : 0) | (facts.text.isEmpty() ? 0 : HasText);
    row.source = source;

    const qint64 id = endId();
    const int group = WireRecord::comparisonGroup(facts.kind);
    if (group >= 0) {
        const qint64 previous = state.lastInGroup[group];
        // Linked only if that earlier row is still stored and the distance fits the 32-bit field.
        if (previous >= m_firstId && id - previous <= std::numeric_limits<qint32>::max())
            row.previousInGroup = qint32(id - previous);
        state.lastInGroup[group] = id;
    }
    if (!facts.text.isEmpty())
        m_texts.emplace(id, facts.text);
    m_rows.push_back(row);
    return id;
}

qint64 WireRowStore::trim()
{
    if (size() <= m_cap)
        return 0;
    // Example with cap 100: at 101 rows it drops 1 + 100 / 20 = 6, leaving 95.
    const qint64 drop = std::min(size(), size() - m_cap + m_cap / 20);
    m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
    m_firstId += drop;
    m_texts.erase(m_texts.begin(), m_texts.lower_bound(m_firstId));
    // With no rows left, keepFrom is one past the last chunk, so every chunk goes.
    const quint32 keepFrom = m_rows.empty() ? m_firstChunk + quint32(m_chunks.size()) : m_rows.front().chunk;
    while (m_firstChunk < keepFrom && !m_chunks.empty()) {
        m_chunks.pop_front();
        ++m_firstChunk;
    }
    if (m_rows.empty())
        m_chunks.clear();
    return drop;
}

void WireRowStore::clear()
{
    // Ids go on from the old end, so none is reused; per-source links kept from before now point
    // below the first id, and append ignores them.
    m_firstId = endId();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_chunks.clear();
    m_firstChunk = 0;
    m_texts.clear();
}

QByteArrayView WireRowStore::bytes(qint64 id) const
{
    const Row& r = row(id);
    if (r.length == 0)
        return {};
    return QByteArrayView(m_chunks[r.chunk - m_firstChunk]).sliced(r.offset, r.length);
}

WireRecord::Facts WireRowStore::facts(qint64 id) const
{
    const Row& r = row(id);
    WireRecord::Facts facts;
    facts.kind = r.kind;
    facts.direction = r.direction;
    facts.verdict = r.verdict;
    facts.surplus = r.flags & Surplus;
    facts.length = r.length;
    facts.earlierBytes = r.earlierBytes;
    facts.sequence = r.sequence;
    if (r.flags & HasText) {
        const auto text = m_texts.find(id);
        if (text != m_texts.end())
            facts.text = text->second;
    }
    return facts;
}

qint64 WireRowStore::comparedWith(qint64 id) const
{
    const Row& r = row(id);
    // 0 means no link; a linked row trimmed since then gives -1 as well.
    if (r.previousInGroup == 0)
        return -1;
    const qint64 previous = id - r.previousInGroup;
    return contains(previous) ? previous : -1;
}

QList<bool> WireRowStore::differences(qint64 id) const
{
    const Row& r = row(id);
    const qint64 previous = comparedWith(id);
    if (previous < 0)
        return QList<bool>(r.length, false);
    return WireRecord::differences(bytes(id), r.earlierBytes, bytes(previous), row(previous).earlierBytes);
}

qint64 WireRowStore::memoryBytes() const
{
    qint64 total = qint64(m_rows.size()) * qint64(sizeof(Row));
    for (const QByteArray& chunk : m_chunks)
        total += chunk.capacity();
    for (const auto& [id, text] : m_texts)
        total += 64 + text.size() * 2;
    return total;
}

/*
 * Keeps every event in a WireRowStore at once and tells the view about new rows in batches.
 * recordFrom appends and trims, then starts a single-shot timer whose publish hands the view every
 * id taken since m_publishedEnd. Without a filter the view's rows are the contiguous ids from
 * m_viewFirst, m_viewCount of them; with any kind, direction or source filter they are the ids
 * listed in m_visible, in ascending order. Trimming removes the oldest rows from the view straight
 * away, and a changed filter rebuilds the view from the store, limited to ids already published.
 */
#include "WireRecordModel.h"

#include "WireTime.h"

#include <QColor>

#include <algorithm>
#include <limits>

using WireRecord::Direction;
using WireRecord::Kind;

WireRecordModel::WireRecordModel(qint64 cap, QObject* parent)
    : RecordTableModel(parent)
    , m_store(cap)
{
    // Single-shot and started only when idle, so the first event of a burst sets the deadline and
    // the rest wait for it: at most one batch each PublishInterval, however fast events arrive.
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(PublishInterval);
    connect(&m_publishTimer, &QTimer::timeout, this, &WireRecordModel::publish);
}

int WireRecordModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(filtering() ? qint64(m_visible.size()) : m_viewCount);
}

int WireRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

qint64 WireRecordModel::idAt(int row) const
{
    // Rows outside the view give -1, which the row lookups below take as no row;
    // SincePreviousColumn relies on this for row 0.
    if (row < 0 || row >= rowCount())
        return -1;
    return filtering() ? m_visible[std::size_t(row)] : m_viewFirst + row;
}

bool WireRecordModel::passes(const WireRowStore::Row& row) const
{
    // A row shows when the bit of its kind and the bit of its direction are both set and, with a
    // source chosen, it came from that source.
    return (m_kindMask & (1u << int(row.kind))) && (m_directionMask & (1u << int(row.direction)))
        && (m_sourceFilter < 0 || row.source == m_sourceFilter);
}

void WireRecordModel::record(const WireEvent& event)
{
    recordFrom(event, 0);
}

void WireRecordModel::recordFrom(const WireEvent& event, int source)
{
    // The store keeps the source in one byte, so a number outside 0 to MaxSources - 1 is clamped
    // to the nearer end.
    m_store.append(event, quint8(std::clamp(source, 0, MaxSources - 1)));
    // Trimmed rows must leave the view now, not at the next batch: the view's rows point at store
    // ids that no longer have rows.
    if (m_store.trim() > 0)
        dropTrimmed();
    if (!m_publishTimer.isActive())
        m_publishTimer.start();
}

void WireRecordModel::dropTrimmed()
{
    const qint64 first = m_store.firstId();
    if (filtering()) {
        // m_visible is in ascending id order, so every id before the first one still stored is
        // gone; e.g. visible {4, 9, 15} with firstId 10 removes the top two rows.
        const auto kept = std::lower_bound(m_visible.begin(), m_visible.end(), first);
        const int gone = int(kept - m_visible.begin());
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            m_visible.erase(m_visible.begin(), kept);
            endRemoveRows();
        }
    } else {
        // Example: the view shows ids 100 to 149 (first 100, count 50) and the store now starts at
        // 120, so the top 20 rows go and 120 to 149 remain; the clamp keeps gone within what the
        // view has.
        const int gone = int(std::clamp<qint64>(first - m_viewFirst, 0, m_viewCount));
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            m_viewFirst += gone;
            m_viewCount -= gone;
            endRemoveRows();
        }
        if (m_viewCount == 0)
            m_viewFirst = std::max(m_viewFirst, first);
    }
    // Dropped ids that were never published must not be published later, so the published mark
    // never falls below the store's first id.
    m_publishedEnd = std::max(m_publishedEnd, first);
}

void WireRecordModel::publish()
{
    // Called directly (on resume, from tests) while a batch waits, this cancels the pending
    // timeout so no second, empty batch follows.
    m_publishTimer.stop();
    const qint64 from = std::max(m_publishedEnd, m_store.firstId());
    const qint64 to = m_store.endId();
    // Paused or with nothing new, nothing is inserted, but the counts may still have changed
    // (pendingRows grows while paused), so the signal goes out either way.
    if (m_paused || from >= to) {
        emit countsChanged();
        return;
    }
    // Marked before inserting: ids from here on are what the next batch considers, whether or not
    // they pass the filter.
    m_publishedEnd = to;
    if (filtering()) {
        std::vector<qint64> fresh;
        for (qint64 id = from; id < to; ++id) {
            if (passes(m_store.row(id)))
                fresh.push_back(id);
        }
        if (!fresh.empty()) {
            const int at = int(m_visible.size());
            beginInsertRows({}, at, at + int(fresh.size()) - 1);
            m_visible.insert(m_visible.end(), fresh.begin(), fresh.end());
            endInsertRows();
        }
    } else {
        // After a clear or a trim that emptied the view, the contiguous range restarts at the
        // first new id.
        if (m_viewCount == 0)
            m_viewFirst = from;
        const int at = int(m_viewCount);
        beginInsertRows({}, at, at + int(to - from) - 1);
        m_viewCount += to - from;
        endInsertRows();
    }
    emit countsChanged();
}

void WireRecordModel::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Resuming hands over at once everything taken while paused, rather than waiting for the next
    // event to start the timer.
    if (!m_paused)
        publish();
}

void WireRecordModel::clear()
{
    beginResetModel();
    // The store keeps counting ids after a clear, so the view's start and the published mark are
    // set to its new, empty range rather than to zero.
    m_store.clear();
    m_visible.clear();
    m_visible.shrink_to_fit();
    m_viewFirst = m_store.firstId();
    m_viewCount = 0;
    m_publishedEnd = m_store.endId();
    endResetModel();
    emit countsChanged();
}

void WireRecordModel::rebuild()
{
    beginResetModel();
    m_visible.clear();
    const qint64 first = m_store.firstId();
    // Only ids already published are rebuilt: rows held back by a pause or a waiting batch stay
    // pending and come with the next publish. The max keeps end from falling below first.
    const qint64 end = std::max(std::min(m_publishedEnd, m_store.endId()), first);
    if (filtering()) {
        for (qint64 id = first; id < end; ++id) {
            if (passes(m_store.row(id)))
                m_visible.push_back(id);
        }
    } else {
        m_visible.shrink_to_fit();
        m_viewFirst = first;
        m_viewCount = end - first;
    }
    endResetModel();
    emit countsChanged();
}

void WireRecordModel::setMasks(quint32 kinds, quint32 directions)
{
    // An unchanged mask skips the reset and, when filtering, the scan of every stored row.
    if (kinds == m_kindMask && directions == m_directionMask)
        return;
    m_kindMask = kinds;
    m_directionMask = directions;
    rebuild();
}

void WireRecordModel::setKindShown(Kind kind, bool shown)
{
    const quint32 bit = 1u << int(kind);
    setMasks(shown ? m_kindMask | bit : m_kindMask & ~bit, m_directionMask);
}

bool WireRecordModel::isKindShown(Kind kind) const
{
    return m_kindMask & (1u << int(kind));
}

void WireRecordModel::setDirectionShown(Direction direction, bool shown)
{
    const quint32 bit = 1u << int(direction);
    setMasks(m_kindMask, shown ? m_directionMask | bit : m_directionMask & ~bit);
}

bool WireRecordModel::isDirectionShown(Direction direction) const
{
    return m_directionMask & (1u << int(direction));
}

void WireRecordModel::showAll()
{
    setMasks(AllKinds, AllDirections);
}

void WireRecordModel::showOnlyDirection(std::optional<Direction> direction)
{
    setMasks(m_kindMask, direction ? 1u << int(*direction) : AllDirections);
}

int WireRecordModel::addSource(const QString& name)
{
    const auto known = std::find(m_sourceNames.begin(), m_sourceNames.end(), name);
    if (known != m_sourceNames.end())
        return int(known - m_sourceNames.begin());
    // Names come from the tool's own windows, a handful at most; past the
    // store's limit the last one is shared rather than a row being lost.
    if (sourceCount() == MaxSources)
        return MaxSources - 1;
    m_sourceNames.push_back(name);
    return sourceCount() - 1;
}

QString WireRecordModel::sourceName(int source) const
{
    return source >= 0 && source < sourceCount() ? m_sourceNames[std::size_t(source)] : QString();
}

void WireRecordModel::showOnlySource(std::optional<int> source)
{
    const int filter = source ? *source : -1;
    if (filter == m_sourceFilter)
        return;
    m_sourceFilter = filter;
    rebuild();
}

std::optional<int> WireRecordModel::shownSource() const
{
    return m_sourceFilter < 0 ? std::nullopt : std::optional<int>(m_sourceFilter);
}

int WireRecordModel::find(const QByteArray& needle, int start, SearchDirection direction) const
{
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    // Any start is folded into the rows: with 10 rows, -1 becomes 9 and 12 becomes 2.
    const int row = ((start % rows) + rows) % rows;
    // Backward starts from the largest offset, which findMatch lowers to the last place the needle
    // fits, so the whole start row is searched.
    const qsizetype offset = direction == SearchDirection::Forward ? 0 : std::numeric_limits<qsizetype>::max();
    return findMatch(needle, row, offset, direction).row;
}

WireRecordModel::Match WireRecordModel::findMatch(QByteArrayView needle, int row, qsizetype offset,
                                                  SearchDirection direction) const
{
    Match match;
    const int rows = rowCount();
    if (needle.isEmpty() || rows == 0)
        return match;
    const bool forward = direction == SearchDirection::Forward;
    int at = row;
    qsizetype from = offset;
    // A row outside the view starts at the first row (past the end) or the last (before the
    // start), searched whole.
    if (at >= rows || at < 0) {
        at = at >= rows ? 0 : rows - 1;
        from = forward ? 0 : std::numeric_limits<qsizetype>::max();
    }
    // One more visit than rows: the start row again, for what lies before the start in it.
    for (int visit = 0; visit <= rows; ++visit) {
        const QByteArrayView bytes = m_store.bytes(idAt(at));
        qsizetype found = -1;
        if (forward) {
            const qsizetype start = visit == 0 ? std::max<qsizetype>(from, 0) : 0;
            if (start <= bytes.size())
                found = bytes.indexOf(needle, start);
        } else {
            // last is the highest offset where the needle fits; it is negative when the needle is
            // longer than the row, and that row is then skipped.
            const qsizetype last = bytes.size() - needle.size();
            const qsizetype start = visit == 0 ? std::min(from, last) : last;
            if (start >= 0)
                found = bytes.lastIndexOf(needle, start);
        }
        if (found >= 0) {
            match.row = at;
            match.offset = found;
            // A match is wrapped when it lies behind the start in the search direction. Example:
            // forward from row 3, offset 5, in 5 rows visits rows 3, 4, 0, 1, 2, 3; a match in row
            // 1, or in row 3 at offset 2 on the last visit, is wrapped.
            match.wrapped = forward ? (at < row || (at == row && found < offset))
                                    : (at > row || (at == row && found > offset));
            return match;
        }
        at = forward ? (at + 1) % rows : (at + rows - 1) % rows;
    }
    return match;
}

WireLogRow WireRecordModel::logRow(int row, qint64 originUs) const
{
    const qint64 id = idAt(row);
    const WireRowStore::Row& r = m_store.row(id);
    return {WireTime::wallMs(r.timeUs), r.timeUs - originUs, r.direction, r.kind, m_store.bytes(id),
            r.responseUs, WireRecord::note(m_store.facts(id))};
}

QString WireRecordModel::displayText(int row, int column) const
{
    const qint64 id = idAt(row);
    // An id the view still holds may already be trimmed from the store; such a row gives empty
    // text.
    if (id < 0 || !m_store.contains(id))
        return {};
    const WireRowStore::Row& r = m_store.row(id);
    switch (column) {
    case TimeColumn:
        return QString::fromLatin1(WireTime::timeOfDay(WireTime::wallMs(r.timeUs)));
    case SincePreviousColumn: {
        // The previous row of the view, not of the store: with a filter this is the gap since the
        // previous shown row.
        const qint64 previous = idAt(row - 1);
        return previous < 0 ? QString() : milliseconds(r.timeUs - m_store.row(previous).timeUs, 3);
    }
    case SourceColumn:
        return sourceName(r.source);
    case DirectionColumn:
        return WireRecord::displayName(r.direction);
    case KindColumn:
        return WireRecord::displayName(r.kind);
    case LengthColumn:
        return QString::number(r.length);
    case ResponseColumn:
        return r.responseUs >= 0 ? milliseconds(r.responseUs, 2) : QString();
    case NoteColumn:
        return WireRecord::note(m_store.facts(id));
    case BytesColumn:
        return QString::fromLatin1(WireRecord::hex(m_store.bytes(id)));
    default:
        return {};
    }
}

QColor WireRecordModel::rowColour(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    const WireRowStore::Row& r = m_store.row(id);
    return colourOf(r.kind, r.direction, r.verdict);
}

QByteArrayView WireRecordModel::bytesAt(int row) const
{
    const qint64 id = idAt(row);
    return id < 0 ? QByteArrayView() : m_store.bytes(id);
}

QList<bool> WireRecordModel::differencesAt(int row) const
{
    const qint64 id = idAt(row);
    return id < 0 ? QList<bool>() : m_store.differences(id);
}

QVariant WireRecordModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const qint64 id = idAt(row);
    if (id < 0 || !m_store.contains(id))
        return {};
    const WireRowStore::Row& r = m_store.row(id);

    switch (role) {
    case Qt::DisplayRole:
        // The length goes out as a number rather than as text, unlike the other columns.
        if (index.column() == LengthColumn)
            return r.length;
        return displayText(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == BytesColumn && r.length > 0)
            return hexLines(m_store.bytes(id));
        if (index.column() == NoteColumn)
            return WireRecord::note(m_store.facts(id));
        return {};
    case Qt::TextAlignmentRole:
        return alignment(index.column());
    case Qt::ForegroundRole: {
        const QColor colour = rowColour(row);
        // No colour gives no foreground value, so the view keeps its default text colour.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case BytesRole:
        return m_store.bytes(id).toByteArray();
    case DifferencesRole:
        return QVariant::fromValue(m_store.differences(id));
    case KindRole:
        return int(r.kind);
    case DirectionRole:
        return int(r.direction);
    default:
        return {};
    }
}

QVariant WireRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return columnTitle(section);
}

#include "LogRecordModel.h"

#include <algorithm>
#include <functional>
#include <limits>

using WireRecord::Direction;
using WireRecord::Kind;

LogRecordModel::LogRecordModel(QObject* parent)
    : RecordTableModel(parent)
{
}

bool LogRecordModel::setFile(const QString& path)
{
    beginResetModel();
    m_file.close();
    m_file.setFileName(path);
    const bool opened = m_file.open(QIODevice::ReadOnly);
    m_fileSize = opened ? m_file.size() : 0;
    m_firstChanged = -1;
    m_index.clear();
    m_visible.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    endResetModel();
    return opened;
}

void LogRecordModel::appendRows(const std::vector<WireLogEntry>& rows)
{
    if (rows.empty())
        return;
    const qint64 first = m_index.size();
    if (!filtering()) {
        beginInsertRows({}, int(first), int(first + qint64(rows.size()) - 1));
        m_index.append(rows);
        endInsertRows();
        return;
    }
    m_index.append(rows);
    std::vector<quint32> fresh;
    for (qint64 id = first; id < m_index.size(); ++id) {
        if (shows(id))
            fresh.push_back(quint32(id));
    }
    if (fresh.empty())
        return;
    const int at = int(m_visible.size());
    beginInsertRows({}, at, at + int(fresh.size()) - 1);
    m_visible.insert(m_visible.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

int LogRecordModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(std::min<qint64>(filtering() ? qint64(m_visible.size()) : m_index.size(),
                                std::numeric_limits<int>::max()));
}

int LogRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

qint64 LogRecordModel::idAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return filtering() ? qint64(m_visible[std::size_t(row)]) : row;
}

int LogRecordModel::rowOf(qint64 id, Placement placement) const
{
    if (id < 0 || id >= m_index.size())
        return -1;
    if (!filtering())
        return int(id);
    const auto at = std::lower_bound(m_visible.begin(), m_visible.end(), id,
                                     [](quint32 shown, qint64 wanted) { return qint64(shown) < wanted; });
    if (at == m_visible.end() || (placement == Placement::Exact && qint64(*at) != id))
        return -1;
    return int(at - m_visible.begin());
}

bool LogRecordModel::shows(qint64 id) const
{
    const WireLogEntry& e = m_index.at(id);
    return (m_kindMask & (1u << int(e.kind))) && (m_directionMask & (1u << int(e.direction)));
}

const LogRecordModel::Parsed& LogRecordModel::parsed(qint64 id) const
{
    const auto found = m_cache.find(id);
    if (found != m_cache.end())
        return found->second;
    while (m_cacheOrder.size() >= CachedRows) {
        m_cache.erase(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
    const WireLogEntry& e = m_index.at(id);
    Parsed parsed;
    // The indexer read this line as a row, but the file may have changed since.
    if (m_file.seek(e.offset))
        parsed.line = m_file.read(e.lineBytes);
    parsed.ok = parsed.line.size() == qsizetype(e.lineBytes) && WireLogReader::parse(parsed.line, parsed.row)
        && parsed.row.kind == e.kind && parsed.row.elapsedUs == e.elapsedUs;
    if (parsed.ok) {
        parsed.bytes = WireLogReader::bytesOf(parsed.row);
    } else {
        parsed.row = {};
        if (m_firstChanged < 0) {
            // Cut short: the first row gone is the one the file now ends in
            // (or after), whichever row was drawn first.
            const qint64 size = m_file.size();
            m_firstChanged = id;
            if (e.offset + qint64(e.lineBytes) > size) {
                const qint64 at = std::max<qint64>(m_index.rowAtOffset(size), 0);
                const WireLogEntry& last = m_index.at(at);
                m_firstChanged = std::min(id, last.offset + qint64(last.lineBytes) <= size ? at + 1 : at);
            }
            auto* self = const_cast<LogRecordModel*>(this);
            QMetaObject::invokeMethod(self, [self] { emit self->fileChanged(self->changedText()); }, Qt::QueuedConnection);
        }
    }
    m_cacheOrder.push_back(id);
    return m_cache.emplace(id, std::move(parsed)).first->second;
}

QByteArray LogRecordModel::bytesOf(qint64 id) const
{
    return parsed(id).bytes;
}

QString LogRecordModel::noteOf(qint64 id) const
{
    const Parsed& p = parsed(id);
    return p.ok ? WireLogReader::noteOf(p.row) : QString();
}

QByteArray LogRecordModel::timeTextOf(qint64 id) const
{
    return parsed(id).row.time.toByteArray();
}

QString LogRecordModel::changedText() const
{
    if (m_firstChanged < 0)
        return {};
    return tr("通讯记录文件 %1 在打开后被改变或截短：第 %2 行起的内容已无法读取，只显示索引中的信息。"
              "请重新打开此文件。")
        .arg(m_file.fileName())
        .arg(m_firstChanged + 1);
}

qint64 LogRecordModel::hexOffsetOf(qint64 id) const
{
    const Parsed& p = parsed(id);
    if (!p.ok)
        return -1;
    return m_index.at(id).offset + (p.row.hex.data() - p.line.constData());
}

qint64 LogRecordModel::searchFile(const QByteArray& text, qint64 from, qint64 to, bool forward,
                                  const std::function<bool(qint64)>& accept) const
{
    // Hits at from..to (forward) or from down to to (backward), both inclusive.
    constexpr qint64 Piece = 4 * 1024 * 1024;
    const qint64 n = text.size();
    if (n == 0 || n > Piece / 2 || (forward ? to < from : from < to))
        return -1;
    from = std::clamp<qint64>(from, 0, m_fileSize);
    to = std::clamp<qint64>(to, 0, m_fileSize);
    if (forward) {
        for (qint64 at = from; at <= to && at + n <= m_fileSize; at += Piece - n + 1) {
            const qint64 want = std::min(Piece, m_fileSize - at);
            if (!m_file.seek(at))
                return -1;
            const QByteArray piece = m_file.read(want);
            for (qsizetype hit = piece.indexOf(text); hit >= 0 && at + hit <= to; hit = piece.indexOf(text, hit + 1)) {
                if (accept(at + hit))
                    return at + hit;
            }
            if (piece.size() < want)
                return -1;  // the file is shorter than it was
        }
        return -1;
    }
    for (qint64 end = std::min(from + n, m_fileSize); end - n >= to && end >= n; end -= Piece - n + 1) {
        const qint64 at = std::max<qint64>(end - Piece, 0);
        if (!m_file.seek(at))
            return -1;
        const QByteArray piece = m_file.read(end - at);
        for (qsizetype hit = piece.lastIndexOf(text); hit >= 0 && at + hit >= to;
             hit = hit == 0 ? -1 : piece.lastIndexOf(text, hit - 1)) {
            if (accept(at + hit))
                return at + hit;
        }
        if (at == 0)
            return -1;
    }
    return -1;
}

QString LogRecordModel::displayText(int row, int column) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    const WireLogEntry& e = m_index.at(id);
    switch (column) {
    case TimeColumn:
        // The file's own time of day: "14:03:22.123" from its ISO time.
        return parsed(id).ok ? QString::fromLatin1(parsed(id).row.time.sliced(11, 12)) : QString();
    case SincePreviousColumn: {
        const qint64 previous = idAt(row - 1);
        return previous < 0 ? QString() : milliseconds(e.elapsedUs - m_index.at(previous).elapsedUs, 3);
    }
    case DirectionColumn:
        return WireRecord::displayName(e.direction);
    case KindColumn:
        return WireRecord::displayName(e.kind);
    case LengthColumn:
        return parsed(id).ok ? QString::number(parsed(id).row.length) : QString();
    case ResponseColumn:
        return e.responseUs >= 0 ? milliseconds(e.responseUs, 2) : QString();
    case NoteColumn:
        return parsed(id).ok ? noteOf(id) : tr("（文件已改变，此行无法读取）");
    case BytesColumn:
        return QString::fromLatin1(WireRecord::hex(parsed(id).bytes));
    default:
        return {};
    }
}

QColor LogRecordModel::rowColour(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    const WireLogEntry& e = m_index.at(id);
    return colourOf(e.kind, e.direction, e.verdict);
}

QByteArrayView LogRecordModel::bytesAt(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    // The delegate asks for the differences next: the row they are compared
    // with is read first, so reading it cannot push this row out of the cache.
    const WireLogEntry& e = m_index.at(id);
    if (e.previousInGroup > 0 && qint64(e.previousInGroup) <= id)
        parsed(id - e.previousInGroup);
    return QByteArrayView(parsed(id).bytes);
}

QList<bool> LogRecordModel::differencesAt(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    const WireLogEntry& e = m_index.at(id);
    const QByteArray now = parsed(id).bytes;
    if (e.previousInGroup == 0 || qint64(e.previousInGroup) > id)
        return QList<bool>(now.size(), false);
    const qint64 previous = id - e.previousInGroup;
    return WireRecord::differences(now, e.earlierBytes, parsed(previous).bytes, m_index.at(previous).earlierBytes);
}

RecordTableModel::Match LogRecordModel::findMatch(QByteArrayView needle, int row, qsizetype offset,
                                                  SearchDirection direction) const
{
    // The file holds every byte as two upper-case digits and a space: the
    // needle is looked for in the text itself, at the speed of a plain search,
    // and a hit counts where it lies on a byte of a row's bytes column.
    Match match;
    const int rows = rowCount();
    if (needle.isEmpty() || rows == 0)
        return match;
    const bool forward = direction == SearchDirection::Forward;
    const QByteArray text = WireRecord::hex(needle);
    bool startWrapped = false;
    if (row >= rows || row < 0) {
        row = row >= rows ? 0 : rows - 1;
        offset = forward ? 0 : std::numeric_limits<qsizetype>::max();
        startWrapped = true;
    }
    const qint64 firstId = idAt(row);
    const qint64 firstHex = hexOffsetOf(firstId);
    const qint64 start = firstHex < 0 ? m_index.at(firstId).offset
                                      : firstHex + std::clamp<qsizetype>(offset, -1, parsed(firstId).row.length) * 3;

    const auto accept = [&](qsizetype hit) {
        const qint64 id = m_index.rowAtOffset(hit);
        if (id < 0 || !shows(id))
            return false;
        const qint64 hexStart = hexOffsetOf(id);
        if (hexStart < 0)
            return false;
        const qint64 within = hit - hexStart;
        if (within < 0 || within % 3 != 0 || within + text.size() > parsed(id).row.hex.size())
            return false;
        match.row = rowOf(id);
        match.offset = within / 3;
        return true;
    };
    const qint64 last = m_fileSize;
    for (int pass = 0; pass < 2; ++pass) {
        qint64 hit = -1;
        if (pass == 0)
            hit = forward ? searchFile(text, std::max<qint64>(start, 0), last, true, accept)
                          : (start < 0 ? -1 : searchFile(text, start, 0, false, accept));
        else
            hit = forward ? searchFile(text, 0, start - 1, true, accept)
                          : searchFile(text, last, start + 1, false, accept);
        if (hit >= 0) {
            match.wrapped = pass == 1 || startWrapped;
            return match;
        }
    }
    return {};
}

void LogRecordModel::setMasks(quint32 kinds, quint32 directions)
{
    if (kinds == m_kindMask && directions == m_directionMask)
        return;
    beginResetModel();
    m_kindMask = kinds;
    m_directionMask = directions;
    m_visible.clear();
    if (filtering()) {
        for (qint64 id = 0; id < m_index.size(); ++id) {
            if (shows(id))
                m_visible.push_back(quint32(id));
        }
    } else {
        m_visible.shrink_to_fit();
    }
    endResetModel();
}

void LogRecordModel::setKindShown(Kind kind, bool shown)
{
    const quint32 bit = 1u << int(kind);
    setMasks(shown ? m_kindMask | bit : m_kindMask & ~bit, m_directionMask);
}

bool LogRecordModel::isKindShown(Kind kind) const
{
    return m_kindMask & (1u << int(kind));
}

void LogRecordModel::showOnlyDirection(std::optional<Direction> direction)
{
    setMasks(m_kindMask, direction ? 1u << int(*direction) : AllDirections);
}

QVariant LogRecordModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const qint64 id = idAt(row);
    if (id < 0)
        return {};
    const WireLogEntry& e = m_index.at(id);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == LengthColumn && parsed(id).ok)
            return parsed(id).row.length;
        return displayText(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == BytesColumn && !parsed(id).bytes.isEmpty())
            return hexLines(parsed(id).bytes);
        if (index.column() == NoteColumn)
            return displayText(row, NoteColumn);
        return {};
    case Qt::TextAlignmentRole:
        return alignment(index.column());
    case Qt::ForegroundRole: {
        const QColor colour = rowColour(row);
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case BytesRole:
        return parsed(id).bytes;
    case DifferencesRole:
        return QVariant::fromValue(differencesAt(row));
    case KindRole:
        return int(e.kind);
    case DirectionRole:
        return int(e.direction);
    default:
        return {};
    }
}

QVariant LogRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return columnTitle(section);
}

qint64 LogRecordModel::memoryBytes() const
{
    return m_index.memoryBytes() + qint64(m_visible.capacity() * sizeof(quint32));
}

#pragma once

#include "RecordTableModel.h"
#include "WireLogIndex.h"
#include "WireLogReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

// The rows of an opened log, read-only: the index holds where each line is and
// what the filters and jumps need; the text of the rows in sight is read from
// the file (a line at a time, never whole) when they are drawn. Rows are
// numbered by their place in the file's rows (the id), whatever the filter
// shows. A file changed or cut short since it was indexed is no crash: its
// rows that are gone show what the index knows, and fileChanged() says so once.
class LogRecordModel : public RecordTableModel
{
    Q_OBJECT

public:
    explicit LogRecordModel(QObject* parent = nullptr);

    // The file the rows are read from; false when it cannot be opened.
    bool setFile(const QString& path);
    QString fileError() const { return m_file.errorString(); }
    // Rows the indexer read, in the file's order.
    void appendRows(const std::vector<WireLogEntry>& rows);
    void reserve(qint64 rows) { m_index.reserve(rows); }
    const WireLogIndex& logIndex() const { return m_index; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    qint64 idAt(int row) const override;
    // The row of the view that shows `id`; with a filter, the first shown row
    // at or after it (`exact` false) or -1 when it is hidden (`exact` true).
    enum class Placement { Exact, AtOrAfter };
    int rowOf(qint64 id, Placement placement = Placement::Exact) const;
    QString displayText(int row, int column) const override;
    QColor rowColour(int row) const override;
    QByteArrayView bytesAt(int row) const override;
    QList<bool> differencesAt(int row) const override;
    Match findMatch(QByteArrayView needle, int row, qsizetype offset, SearchDirection direction) const override;

    void setKindShown(WireRecord::Kind kind, bool shown) override;
    bool isKindShown(WireRecord::Kind kind) const override;
    void showOnlyDirection(std::optional<WireRecord::Direction> direction) override;
    bool filtering() const { return m_kindMask != AllKinds || m_directionMask != AllDirections; }
    bool shows(qint64 id) const;

    // The bytes, note and time column of a row by id, read from the file;
    // empty when the line is no longer there as it was indexed.
    QByteArray bytesOf(qint64 id) const;
    QString noteOf(qint64 id) const;
    QByteArray timeTextOf(qint64 id) const;
    // The first row found changed since indexing, -1 while none; and its message.
    qint64 firstChangedRow() const { return m_firstChanged; }
    QString changedText() const;

signals:
    // A row could not be read back as indexed (the file shrank or was rewritten).
    // Once per file; queued, since it is found while painting.
    void fileChanged(const QString& text);

public:

    // Heap held by the index and the filter, approximately (not the mapped file).
    qint64 memoryBytes() const;

private:
    struct Parsed
    {
        QByteArray line;       // the row's views point into it
        WireLogReader::Row row;
        QByteArray bytes;
        bool ok = false;
    };
    const Parsed& parsed(qint64 id) const;
    // Where the bytes column of row `id` begins in the file; -1 when unreadable.
    qint64 hexOffsetOf(qint64 id) const;
    // The first place of `text` in the file from `from` towards `to` (both
    // inclusive) that `accept` takes, read a piece at a time; -1 when none.
    qint64 searchFile(const QByteArray& text, qint64 from, qint64 to, bool forward,
                      const std::function<bool(qint64)>& accept) const;
    void setMasks(quint32 kinds, quint32 directions);

    static constexpr quint32 AllKinds = (1u << WireRecord::KindCount) - 1;
    static constexpr quint32 AllDirections = (1u << WireRecord::DirectionCount) - 1;
    // Rows read from the file and kept: far more than a screen, so the bytes of
    // a row stay valid while a paint also reads the row it is compared with.
    static constexpr std::size_t CachedRows = 2048;

    mutable QFile m_file;
    qint64 m_fileSize = 0;
    mutable qint64 m_firstChanged = -1;
    WireLogIndex m_index;
    std::vector<quint32> m_visible;  // ids shown, while filtering
    quint32 m_kindMask = AllKinds;
    quint32 m_directionMask = AllDirections;
    mutable std::unordered_map<qint64, Parsed> m_cache;
    mutable std::deque<qint64> m_cacheOrder;
};

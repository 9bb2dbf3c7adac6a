#pragma once

#include "WireEvent.h"
#include "WireLog.h"
#include "WireRecord.h"
#include "RecordTableModel.h"
#include "WireRowStore.h"

#include <QColor>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

// The monitor's table: every event of the line as a row, newest at the bottom.
// Events are taken at once; the view learns of new rows in batches (at most
// every PublishInterval), not once per event, and not at all while paused.
// A filter by kind and direction chooses the rows the view shows.
class WireRecordModel : public RecordTableModel
{
    Q_OBJECT

public:
    // Often enough to watch, rarely enough that a view following a fast
    // exchange costs little: every batch repaints all rows in sight.
    static constexpr int PublishInterval = 100;  // ms
    // Sources a row can name (one byte a row).
    static constexpr int MaxSources = 256;

    explicit WireRecordModel(qint64 cap = WireRowStore::DefaultCap, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Events taken so far and not yet cleared or dropped, whether shown or not.
    qint64 storedRows() const { return m_store.size(); }
    // Events taken but not yet in the view (paused, or waiting for the batch).
    qint64 pendingRows() const { return m_store.endId() - std::max(m_publishedEnd, m_store.firstId()); }
    const WireRowStore& store() const { return m_store; }

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Tests and a resumed view: hand everything taken to the view now.
    void publish();
    void clear();

    void setKindShown(WireRecord::Kind kind, bool shown) override;
    bool isKindShown(WireRecord::Kind kind) const override;
    void setDirectionShown(WireRecord::Direction direction, bool shown);
    bool isDirectionShown(WireRecord::Direction direction) const;
    // Every kind, every direction.
    void showAll();
    // One direction only; nullopt: every direction.
    void showOnlyDirection(std::optional<WireRecord::Direction> direction) override;

    // The lines whose rows are recorded (the tool's port, a tap, the emulator),
    // numbered in the order they were first named. A name given again is the
    // same source, so a window opened anew goes on with its rows.
    int addSource(const QString& name);
    int sourceCount() const { return int(m_sourceNames.size()); }
    QString sourceName(int source) const;
    // The rows of one source only; nullopt: every source.
    void showOnlySource(std::optional<int> source);
    std::optional<int> shownSource() const;

    // The store's id of a row of the view.
    qint64 idAt(int row) const override;
    QString displayText(int row, int column) const override;
    QColor rowColour(int row) const override;
    QByteArrayView bytesAt(int row) const override;
    QList<bool> differencesAt(int row) const override;
    // The first row from `start` on (backwards with `forward` false), wrapping
    // round, whose bytes contain `needle`; -1 when none does.
    int find(const QByteArray& needle, int start, SearchDirection direction) const;
    Match findMatch(QByteArrayView needle, int row, qsizetype offset, SearchDirection direction) const override;

    // The row as the log file writes it; elapsed from `originUs`.
    WireLogRow logRow(int row, qint64 originUs) const;

public slots:
    // An event of the first source (the tool's own port).
    void record(const WireEvent& event);
    void recordFrom(const WireEvent& event, int source);

signals:
    // The counts of rows shown, stored or held back changed (at most every
    // PublishInterval while events come in).
    void countsChanged();

private:
    bool passes(const WireRowStore::Row& row) const;
    bool filtering() const
    {
        return m_kindMask != AllKinds || m_directionMask != AllDirections || m_sourceFilter >= 0;
    }
    void setMasks(quint32 kinds, quint32 directions);
    void rebuild();
    void dropTrimmed();

    static constexpr quint32 AllKinds = (1u << WireRecord::KindCount) - 1;
    static constexpr quint32 AllDirections = (1u << WireRecord::DirectionCount) - 1;

    WireRowStore m_store;
    // Ids of the rows the view has, when a filter is set (without a filter,
    // row r is simply id m_viewFirst + r).
    std::vector<qint64> m_visible;
    qint64 m_viewFirst = 0;
    qint64 m_viewCount = 0;
    qint64 m_publishedEnd = 0;  // ids below this were considered for the view
    quint32 m_kindMask = AllKinds;
    quint32 m_directionMask = AllDirections;
    int m_sourceFilter = -1;  // -1: every source
    std::vector<QString> m_sourceNames;
    bool m_paused = false;
    QTimer m_publishTimer;
};

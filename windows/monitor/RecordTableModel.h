#pragma once

#include "WireRecord.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// A table of the record of the line, from wherever its rows come (the live
// line, an opened log): what the delegate paints and what the windows' find,
// filters and copy work on. One set of columns and one look for all of them.
class RecordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, SincePreviousColumn, SourceColumn, DirectionColumn, KindColumn, LengthColumn, ResponseColumn, NoteColumn, BytesColumn, ColumnCount };
    enum Role {
        BytesRole = Qt::UserRole + 1,  // QByteArray: the row's bytes
        DifferencesRole,               // QList<bool>: which bytes differ from the row compared with
        KindRole,                      // int: WireRecord::Kind
        DirectionRole,                 // int: WireRecord::Direction
    };
    enum class SearchDirection { Forward, Backward };
    // Where a byte sequence lies: row of the view and byte in it.
    struct Match
    {
        int row = -1;  // -1: nowhere
        qsizetype offset = -1;
        bool wrapped = false;  // found only after passing the end (or the top)
    };

    using QAbstractTableModel::QAbstractTableModel;

    // A stable id of a row of the view (it keeps it when other rows go or are filtered), -1 for none.
    virtual qint64 idAt(int row) const = 0;
    // What data() gives, without the QVariant, for painting many cells fast.
    virtual QString displayText(int row, int column) const = 0;
    virtual QColor rowColour(int row) const = 0;  // invalid: the view's own
    // Valid at least until the bytes of another row are asked for.
    virtual QByteArrayView bytesAt(int row) const = 0;
    virtual QList<bool> differencesAt(int row) const = 0;
    // Where `needle` lies next, from byte `offset` of `row` on (that one
    // included; backwards: starting there or before), wrapping round past
    // either end. A start past the last row (or before the first) begins at
    // the other end and counts as wrapped.
    virtual Match findMatch(QByteArrayView needle, int row, qsizetype offset, SearchDirection direction) const = 0;

    virtual void setKindShown(WireRecord::Kind kind, bool shown) = 0;
    virtual bool isKindShown(WireRecord::Kind kind) const = 0;
    // One direction only; nullopt: every direction.
    virtual void showOnlyDirection(std::optional<WireRecord::Direction> direction) = 0;

    // The row as text: the columns separated by tabs, every byte in full.
    QString rowText(int row) const;
    // Every byte in hex, 16 a line, for tooltips and the text export.
    static QString hexLines(QByteArrayView bytes, const QString& indent = {});

    // The look shared by every record table.
    static QVariant columnTitle(int column);
    static int alignment(int column);
    static QColor colourOf(WireRecord::Kind kind, WireRecord::Direction direction, WireRecord::Verdict verdict);
    // Microseconds as milliseconds with `decimals` places (3 or 2), rounded half up.
    static QString milliseconds(qint64 us, int decimals);
};

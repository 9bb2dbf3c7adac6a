#pragma once

#include "RecordDelegate.h"
#include "RecordTableModel.h"

#include <QString>

class QComboBox;
class QTableView;
class QToolButton;
class QWidget;

// What the live record window and a log's window share around their table:
// its set-up and column layout, the filters by kind and direction, find and
// copy. Each works on a RecordTableModel, wherever its rows come from.
namespace RecordViewParts {

// A view of `model` painted by a new RecordDelegate (returned), rows of one
// height, the columns laid out for the record.
RecordDelegate* setUpTable(QTableView* view, RecordTableModel& model);

// 类型: a menu of the kinds, each to show or hide.
QToolButton* makeKindFilter(QWidget* parent, RecordTableModel& model);
// 全部方向, 发送, 接收, —（事件）.
QComboBox* makeDirectionFilter(QWidget* parent, RecordTableModel& model);

// More than this goes through an export: the clipboard would hold the text
// of a million rows twice over.
inline constexpr int CopyLimit = 100'000;
// Copies the selected rows as text; returns what the status line says.
QString copySelection(QTableView* view, const RecordTableModel& model);

// Finds the bytes `text` names after (or before) the match in sight or the
// current row, selects the row and marks the bytes; returns the status line.
struct FindResult
{
    bool found = false;
    RecordDelegate::Match match;
    QString status;
};
FindResult find(QTableView* view, const RecordTableModel& model, const RecordDelegate::Match& shown,
                const QString& text, RecordTableModel::SearchDirection direction);

} // namespace RecordViewParts

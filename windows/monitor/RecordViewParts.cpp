/*
 * Gathers the setup shared by record table windows. setUpTable joins a view to a RecordTableModel
 * through a RecordDelegate and sizes the columns. The two filter builders return widgets that push
 * choices into the model. copySelection puts the selected rows on the clipboard as text. find
 * searches the rows' bytes for a hex sequence; it takes the RecordDelegate::Match currently shown,
 * to know where to go on from, and returns the new one for the caller to hand to the delegate.
 * Every widget and delegate created here has a Qt parent.
 */
#include "RecordViewParts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <limits>

using WireRecord::Direction;
using WireRecord::Kind;

namespace RecordViewParts {

RecordDelegate* setUpTable(QTableView* view, RecordTableModel& model)
{
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->setCornerButtonEnabled(false);
    view->verticalHeader()->hide();
    // Rows of one height: the view then never measures a million rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    auto* delegate = new RecordDelegate(model, view->font(), view);
    view->setItemDelegate(delegate);
    view->verticalHeader()->setDefaultSectionSize(delegate->rowHeight());

    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    const QFontMetrics metrics(view->font());
    // Every column gets the text's width plus 16 px of padding.
    const auto widthOf = [&](const QString& sample) { return metrics.horizontalAdvance(sample) + 16; };
    const auto title = [](int column) { return RecordTableModel::columnTitle(column).toString(); };
    // Wide enough for a time of the form hh:mm:ss.mmm.
    header->resizeSection(RecordTableModel::TimeColumn, widthOf(QStringLiteral("00:00:00.000")));
    // The column title plus two digits.
    header->resizeSection(RecordTableModel::SincePreviousColumn,
        widthOf(title(RecordTableModel::SincePreviousColumn) + QStringLiteral("99")));
    // Source names are the lines' own; the widest the tool gives, or the title in a language wider than it.
    header->resizeSection(RecordTableModel::SourceColumn,
        std::max(widthOf(QStringLiteral("模拟总线桥")), widthOf(title(RecordTableModel::SourceColumn))));
    // The widest of the title and each direction's name, so the delegate never elides a direction.
    int direction = widthOf(title(RecordTableModel::DirectionColumn));
    for (const Direction d : { Direction::Tx, Direction::Rx, Direction::None })
        direction = std::max(direction, widthOf(WireRecord::displayName(d)));
    header->resizeSection(RecordTableModel::DirectionColumn, direction);
    int kind = widthOf(title(RecordTableModel::KindColumn));
    // Relies on kinds being numbered 0 to KindCount - 1, as the kind filter does too.
    for (int k = 0; k < WireRecord::KindCount; ++k)
        kind = std::max(kind, widthOf(WireRecord::displayName(Kind(k))));
    header->resizeSection(RecordTableModel::KindColumn, kind);
    header->resizeSection(RecordTableModel::LengthColumn, widthOf(title(RecordTableModel::LengthColumn)));
    header->resizeSection(RecordTableModel::ResponseColumn, widthOf(title(RecordTableModel::ResponseColumn)));
    // Room for a long note; longer ones are cut, with the whole as the tooltip.
    header->resizeSection(RecordTableModel::NoteColumn,
        widthOf(QCoreApplication::translate("RecordViewParts", "应答超时：已收到 49 字节，丢弃")));
    return delegate;
}

QToolButton* makeKindFilter(QWidget* parent, RecordTableModel& model)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("kindFilter"));
    button->setText(QCoreApplication::translate("RecordViewParts", "类型"));
    button->setToolTip(QCoreApplication::translate("RecordViewParts", "只显示选中的类型"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* kindMenu = new QMenu(button);
    QAction* all = kindMenu->addAction(QCoreApplication::translate("RecordViewParts", "全部类型"));
    all->setObjectName(QStringLiteral("kindAll"));
    kindMenu->addSeparator();
    QList<QAction*> kindActions;
    for (int k = 0; k < WireRecord::KindCount; ++k) {
        const auto kind = Kind(k);
        QAction* item = kindMenu->addAction(WireRecord::displayName(kind));
        item->setObjectName(QStringLiteral("kind_%1").arg(QLatin1StringView(WireRecord::csvName(kind))));
        item->setCheckable(true);
        item->setChecked(true);
        // After each toggle, every kind is checked in the model: the button reads "filtered" while
        // any kind is hidden.
        QObject::connect(item, &QAction::toggled, button, [button, &model, kind](bool shown) {
            model.setKindShown(kind, shown);
            bool everything = true;
            for (int i = 0; i < WireRecord::KindCount; ++i)
                everything = everything && model.isKindShown(Kind(i));
            button->setText(everything ? QCoreApplication::translate("RecordViewParts", "类型")
                                       : QCoreApplication::translate("RecordViewParts", "类型（已筛选）"));
        });
        kindActions << item;
    }
    // Checks every kind. Only the actions that were unchecked emit toggled, so the model gets one
    // call for each hidden kind.
    QObject::connect(all, &QAction::triggered, button, [kindActions] {
        for (QAction* item : kindActions)
            item->setChecked(true);
    });
    button->setMenu(kindMenu);
    return button;
}

QComboBox* makeDirectionFilter(QWidget* parent, RecordTableModel& model)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("directionFilter"));
    box->addItem(QCoreApplication::translate("RecordViewParts", "全部方向"));
    // Each direction carries its value as item data. The "all" item has none, so its invalid
    // QVariant becomes nullopt.
    box->addItem(WireRecord::displayName(Direction::Tx), int(Direction::Tx));
    box->addItem(WireRecord::displayName(Direction::Rx), int(Direction::Rx));
    box->addItem(QCoreApplication::translate("RecordViewParts", "—（事件）"), int(Direction::None));
    box->setToolTip(QCoreApplication::translate("RecordViewParts", "只显示一个方向"));
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, &model](int index) {
        const QVariant value = box->itemData(index);
        model.showOnlyDirection(value.isValid() ? std::optional(Direction(value.toInt())) : std::nullopt);
    });
    return box;
}

QString copySelection(QTableView* view, const RecordTableModel& model)
{
    // selectedRows gives one index per fully selected row, in selection order, hence the sort by
    // row below.
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return QCoreApplication::translate("RecordViewParts", "没有选中的行。");
    // Refuses before building any text, so a huge selection costs nothing.
    if (rows.size() > CopyLimit)
        return QCoreApplication::translate(
            "RecordViewParts", "选中了 %1 行，复制最多 %2 行；更多的行请用“导出”。")
            .arg(rows.size())
            .arg(CopyLimit);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex& row : rows)
        lines << model.rowText(row.row());
    // Each row ends with a newline, the last included.
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    return QCoreApplication::translate("RecordViewParts", "已复制 %1 行。").arg(rows.size());
}

// Returns the shown match unchanged when the hex does not parse, so the mark stays where it was.
FindResult find(QTableView* view, const RecordTableModel& model, const RecordDelegate::Match& shown,
                const QString& text, RecordTableModel::SearchDirection direction)
{
    FindResult result;
    bool ok = false;
    const QByteArray needle = WireRecord::parseHex(text, &ok);
    if (!ok) {
        result.match = shown;
        result.status = QCoreApplication::translate(
            "RecordViewParts", "查找内容无效：请输入十六进制字节，每字节两位，例如 A5 5A。");
        return result;
    }
    const bool forward = direction == RecordTableModel::SearchDirection::Forward;
    const QModelIndex current = view->currentIndex();
    // From the match in sight on (a row may hold more than one), else from the row after the current one.
    int row = forward ? 0 : model.rowCount() - 1;
    qsizetype offset = forward ? 0 : std::numeric_limits<qsizetype>::max();
    if (current.isValid()) {
        // When the current row holds the shown match, the search resumes one byte past it (or
        // before it). For A5 A5 sought in A5 A5 A5 found at 0, the next search starts at 1 and
        // finds the overlapping copy at offset 1.
        if (shown.id >= 0 && model.idAt(current.row()) == shown.id) {
            row = current.row();
            offset = shown.offset + (forward ? 1 : -1);
        } else {
            // Otherwise it starts at the neighbouring row, which may be -1 or rowCount();
            // findMatch begins such a start at the other end and counts it as wrapped.
            row = current.row() + (forward ? 1 : -1);
        }
    }
    const RecordTableModel::Match match = model.findMatch(needle, row, offset, direction);
    const QString hex = QString::fromLatin1(WireRecord::hex(needle));
    if (match.row < 0) {
        result.status = QCoreApplication::translate("RecordViewParts", "未找到 %1。").arg(hex);
        return result;
    }
    result.found = true;
    // The new mark is keyed by the row's stable id, with the needle's length as its span.
    result.match = {model.idAt(match.row), match.offset, needle.size()};
    const QModelIndex index = model.index(match.row, RecordTableModel::BytesColumn);
    // The found row becomes the only selection and the current index, so the next find goes on
    // from it.
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Whole sentences, so that a language can put the words in its own order.
    QString where;
    if (!match.wrapped)
        where = QCoreApplication::translate("RecordViewParts", "在第 %1 行第 %2 字节处找到 %3。");
    else if (forward)
        where = QCoreApplication::translate(
            "RecordViewParts", "已从头开始查找。在第 %1 行第 %2 字节处找到 %3。");
    else
        where = QCoreApplication::translate(
            "RecordViewParts", "已从末尾开始查找。在第 %1 行第 %2 字节处找到 %3。");
    // Row and byte are shown counting from 1.
    result.status = where.arg(match.row + 1).arg(match.offset + 1).arg(hex);
    return result;
}

} // namespace RecordViewParts

#include "HexBytesDelegate.h"

#include "WireRecord.h"
#include "WireRecordModel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

HexBytesDelegate::HexBytesDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    m_font.setStyleHint(QFont::Monospace);
}

QColor HexBytesDelegate::differenceColour()
{
    return QColor(0xD0, 0x00, 0x70);
}

void HexBytesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QByteArray bytes = index.data(WireRecordModel::BytesRole).toByteArray();
    if (bytes.isEmpty())
        return;
    const QList<bool> differs = index.data(WireRecordModel::DifferencesRole).value<QList<bool>>();

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    const QFontMetrics metrics(m_font);
    const int charWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
    const QString ellipsis = QStringLiteral("…");
    const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);

    // Bytes that fit whole: "XX " each, the last without its blank.
    qsizetype shown = std::min<qsizetype>(bytes.size(), (area.width() + charWidth) / (3 * charWidth));
    if (shown < bytes.size())
        shown = std::max<qsizetype>(0, (area.width() - ellipsisWidth) / (3 * charWidth));

    const bool selected = opt.state & QStyle::State_Selected;
    const QColor normal = selected ? opt.palette.color(QPalette::HighlightedText)
        : index.data(Qt::ForegroundRole).canConvert<QColor>() ? index.data(Qt::ForegroundRole).value<QColor>()
                                                               : opt.palette.color(QPalette::Text);
    const QColor different = selected ? QColor(0xFF, 0xE0, 0x60) : differenceColour();

    painter->save();
    painter->setFont(m_font);
    painter->setClipRect(area);
    int x = area.left();
    qsizetype at = 0;
    while (at < shown) {
        const bool runDiffers = differs.value(at, false);
        qsizetype end = at + 1;
        while (end < shown && differs.value(end, false) == runDiffers)
            ++end;
        QByteArray text = WireRecord::hex(QByteArrayView(bytes).sliced(at, end - at));
        if (end < bytes.size())
            text += ' ';
        painter->setPen(runDiffers ? different : normal);
        const QRect run(x, area.top(), int(text.size()) * charWidth, area.height());
        painter->drawText(run, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(text));
        x += run.width();
        at = end;
    }
    if (shown < bytes.size()) {
        painter->setPen(normal);
        painter->drawText(QRect(x, area.top(), ellipsisWidth + charWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          ellipsis);
    }
    painter->restore();
}

QSize HexBytesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), QFontMetrics(m_font).height() + 4));
    return size;
}

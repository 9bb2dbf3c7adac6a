#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Paints the bytes column: every byte in hex in a monospace face, bytes that
// differ from the row compared with in another colour, cut with "…" where the
// column ends (the tooltip has them all).
class HexBytesDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit HexBytesDelegate(QObject* parent = nullptr);

    static QColor differenceColour();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const QFont& hexFont() const { return m_font; }

private:
    QFont m_font;
};

#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRawFont>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>

class RecordTableModel;

// Paints every cell of the record: a view that follows a fast exchange
// repaints all its rows ten times a second, so this draws plain text straight
// from the model, without the style's general item machinery. The bytes column
// is hex in a monospace face, bytes that differ from the row compared with in
// another colour, cut with "…" where the column ends (the tooltip has them all).
class RecordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    RecordDelegate(const RecordTableModel& model, const QFont& textFont, QObject* parent = nullptr);

    static QColor differenceColour();
    static QColor matchBackground();

    // Bytes to draw marked: what a search found. By the store's id, so the
    // mark stays on its row when rows are filtered or trimmed.
    struct Match
    {
        qint64 id = -1;
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    void setMatch(const Match& match) { m_match = match; }
    const Match& match() const { return m_match; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const QFont& hexFont() const { return m_hexFont; }
    int rowHeight() const;

private:
    // The glyphs of the few characters numbers and hex are written with, looked
    // up once: such text is drawn glyph by glyph, with no shaping.
    class GlyphTable
    {
    public:
        GlyphTable(const QFont& font, QStringView characters);
        // Width of `text`, or -1 when it has a character not in the table.
        qreal width(QStringView text) const;
        void draw(QPainter* painter, QPointF at, QStringView text) const;

    private:
        QRawFont m_font;
        std::array<quint32, 128> m_glyph{};
        std::array<qreal, 128> m_advance{};
        std::array<bool, 128> m_known{};
    };

    void paintBytes(QPainter* painter, const QRect& area, int row, const QColor& normal, bool selected) const;
    void drawText(QPainter* painter, const QRect& area, int column, const QString& text) const;

    const RecordTableModel& m_model;
    QFont m_textFont;
    QFont m_hexFont;
    QFontMetrics m_textMetrics;
    QFontMetrics m_hexMetrics;
    int m_hexCharWidth = 1;
    GlyphTable m_numberGlyphs;
    GlyphTable m_hexGlyphs;
    // Directions and kinds: a handful of words, laid out once.
    mutable QHash<QString, QStaticText> m_words;
    Match m_match;
};

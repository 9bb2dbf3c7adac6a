/*
 * Paints record table cells straight from RecordTableModel instead of through
 * QStyledItemDelegate's own painting. paint picks the pen from the selection state, the model's
 * row colour or the palette. It then sends the bytes column to paintBytes and every other column
 * to drawText. Both try a GlyphTable first, which draws ASCII characters as a raw glyph run with
 * stored advances, and fall back to QStaticText or QPainter::drawText when a character is unknown
 * or the text does not fit. The fonts, metrics and glyph tables are built once in the constructor;
 * paintBytes also reads the Match given to setMatch.
 */
#include "RecordDelegate.h"

#include "WireRecord.h"
#include "RecordTableModel.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// Padding in pixels on each side of a cell: paint shrinks the cell by it, and sizeHint adds it
// twice.
constexpr int Margin = 3;

QFont monospaceFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    return font;
}

int baseline(const QRect& rect, const QFontMetrics& metrics)
{
    // Centres the ascent-plus-descent box in the rect. With top 10, height 20, ascent 12 and
    // descent 4, the baseline is 10 + (20 + 12 - 4) / 2 = 24, which leaves 2 px free above the
    // ascent and 2 px below the descent.
    return rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
}

} // namespace

// Looks up each character's glyph index and horizontal advance in the raw font once, storing them
// in 128-entry arrays indexed by the character code.
RecordDelegate::GlyphTable::GlyphTable(const QFont& font, QStringView characters)
    : m_font(QRawFont::fromFont(font))
{
    const QString text = characters.toString();
    const QList<quint32> glyphs = m_font.glyphIndexesForString(text);
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs);
    // When the lookups do not give one glyph and one advance per UTF-16 unit, the table stays
    // empty, so width returns -1 for every non-empty text and callers take the general text path.
    if (glyphs.size() != text.size() || advances.size() != text.size())
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A face without the glyph would show a box: leave it to the full text path.
        if (c >= 128 || glyphs[i] == 0)
            continue;
        m_glyph[c] = glyphs[i];
        m_advance[c] = advances[i].x();
        m_known[c] = true;
    }
}

// Sums the stored advances. The first non-ASCII or unknown character returns -1, which callers
// read as "draw another way"; an empty text gives 0.
qreal RecordDelegate::GlyphTable::width(QStringView text) const
{
    qreal total = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 128 || !m_known[u])
            return -1;
        total += m_advance[u];
    }
    return total;
}

// Places the glyphs side by side from x = 0 with the stored advances, with no kerning or shaping,
// and draws the run with `at` as its baseline origin. The tables are read unchecked, so each
// caller first makes sure, through width, that every character is known.
void RecordDelegate::GlyphTable::draw(QPainter* painter, QPointF at, QStringView text) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        glyphs << m_glyph[u];
        positions << QPointF(x, 0);
        x += m_advance[u];
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter->drawGlyphRun(at, run);
}

// The metrics, the hex character width and both glyph tables are built from the fonts in this
// list, so the fonts must be declared before them in the header. The hex width is clamped to at
// least 1 because paintBytes divides by it when glyphs are not used.
RecordDelegate::RecordDelegate(const RecordTableModel& model, const QFont& textFont, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_textFont(textFont)
    , m_hexFont(monospaceFont())
    , m_textMetrics(m_textFont)
    , m_hexMetrics(m_hexFont)
    , m_hexCharWidth(std::max(m_hexMetrics.horizontalAdvance(QLatin1Char('0')), 1))
    , m_numberGlyphs(m_textFont, u"0123456789.:- ")
    , m_hexGlyphs(m_hexFont, u"0123456789ABCDEF ")
{
}

QColor RecordDelegate::differenceColour()
{
    return QColor(0xD0, 0x00, 0x70);
}

QColor RecordDelegate::matchBackground()
{
    return QColor(0xFF, 0xD8, 0x40);
}

int RecordDelegate::rowHeight() const
{
    // The taller of the two faces plus 4 px, so text rows and hex rows share the one fixed height
    // that setUpTable gives the vertical header.
    return std::max(m_textMetrics.height(), m_hexMetrics.height()) + 4;
}

void RecordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // An unfocused window draws its selection in the inactive highlight colours.
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    // Pen colour: highlighted text on a selected row; otherwise the model's row colour; otherwise,
    // when the model returns an invalid colour, the palette's text colour.
    const QColor rowColour = m_model.rowColour(index.row());
    const QColor normal = selected ? option.palette.color(group, QPalette::HighlightedText)
        : rowColour.isValid()      ? rowColour
                                   : option.palette.color(group, QPalette::Text);
    const QRect area = option.rect.adjusted(Margin, 0, -Margin, 0);

    // The bytes column takes its own colours for differing and matched bytes, so `normal` is only
    // its default.
    if (index.column() == RecordTableModel::BytesColumn) {
        paintBytes(painter, area, index.row(), normal, selected);
        return;
    }
    const QString text = m_model.displayText(index.row(), index.column());
    if (text.isEmpty())
        return;
    painter->setPen(normal);
    drawText(painter, area, index.column(), text);
}

// Tries three ways, cheapest first: the number glyph table, then a cached QStaticText for
// direction and kind words, then measuring with QFontMetrics, eliding and calling drawText.
void RecordDelegate::drawText(QPainter* painter, const QRect& area, int column, const QString& text) const
{
    // The same three columns that RecordTableModel::alignment aligns right.
    const bool rightAligned = column == RecordTableModel::SincePreviousColumn || column == RecordTableModel::LengthColumn
        || column == RecordTableModel::ResponseColumn;
    const int y = baseline(area, m_textMetrics);

    // Numbers and times: straight from the glyph table, when they fit.
    const qreal numberWidth = m_numberGlyphs.width(text);
    // Text such as "12.35" or "00:00:01.500" uses only table characters. A width of -1, such as
    // for a note with letters, falls through to the other paths.
    if (numberWidth >= 0 && numberWidth <= area.width()) {
        // QRect::right is the last pixel inside the rect, hence + 1: with an area from 3 to 96,
        // text 40 wide starts at 57 and ends flush at 97.
        m_numberGlyphs.draw(painter, QPointF(rightAligned ? area.right() + 1 - numberWidth : area.left(), y), text);
        return;
    }
    if (column == RecordTableModel::DirectionColumn || column == RecordTableModel::KindColumn) {
        // m_words is mutable because paint is const. It gains one entry for each distinct word
        // ever drawn.
        auto word = m_words.find(text);
        if (word == m_words.end()) {
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), m_textFont);
            word = m_words.insert(text, laidOut);
        }
        // A word wider than the cell falls through to the eliding path.
        if (word->size().width() <= area.width()) {
            painter->setFont(m_textFont);
            // drawStaticText places the text's top-left corner, hence the baseline minus the
            // ascent.
            painter->drawStaticText(QPointF(area.left(), y - m_textMetrics.ascent()), *word);
            return;
        }
    }
    QString shown = text;
    int width = m_textMetrics.horizontalAdvance(shown);
    if (width > area.width()) {
        // The width is measured again after eliding so that right-aligned text ends exactly at the
        // right edge.
        shown = m_textMetrics.elidedText(shown, Qt::ElideRight, area.width());
        width = m_textMetrics.horizontalAdvance(shown);
    }
    painter->setFont(m_textFont);
    painter->drawText(QPoint(rightAligned ? area.right() + 1 - width : area.left(), y), shown);
}

// Each byte takes three character cells, two hex digits and a blank, so byte i starts at
// 3·i·charWidth from the left edge. The match background and the ellipsis use this same pitch.
void RecordDelegate::paintBytes(QPainter* painter, const QRect& area, int row, const QColor& normal, bool selected) const
{
    const QByteArrayView bytes = m_model.bytesAt(row);
    // A row without bytes draws nothing, not even a match background.
    if (bytes.isEmpty())
        return;
    // `differs` may be shorter than `bytes`. value(at, false) treats a byte with no entry as not
    // differing.
    const QList<bool> differs = m_model.differencesAt(row);
    const QString ellipsis = QStringLiteral("…");
    const qreal ellipsisWidth = m_hexMetrics.horizontalAdvance(ellipsis);
    // The glyphs' own advance, fractions included, so runs and "…" meet where they should.
    const qreal glyphWidth = m_hexGlyphs.width(u"0");
    // The glyph path is used only when the table knows every hex digit and the blank; otherwise
    // drawText uses the integer width.
    const bool glyphs = glyphWidth > 0 && m_hexGlyphs.width(u"0123456789ABCDEF ") >= 0;
    const qreal charWidth = glyphs ? glyphWidth : qreal(m_hexCharWidth);

    // Bytes that fit whole: "XX " each, the last without its blank.
    qsizetype shown = std::min<qsizetype>(bytes.size(), qsizetype((area.width() + charWidth) / (3 * charWidth)));
    if (shown < bytes.size())
        shown = std::max<qsizetype>(0, qsizetype((area.width() - ellipsisWidth) / (3 * charWidth)));

    // The bytes a search found: on a background of their own, in the colours of an unselected row.
    qsizetype matchFrom = 0;
    qsizetype matchTo = 0;
    // The mark applies only to the row whose stable id matches, whatever its position in the view.
    if (m_match.id >= 0 && m_match.length > 0 && m_model.idAt(row) == m_match.id) {
        // Clamping keeps the range inside the row's bytes. An offset past the end gives an empty
        // range, so nothing is marked.
        matchFrom = std::clamp<qsizetype>(m_match.offset, 0, bytes.size());
        matchTo = std::clamp<qsizetype>(m_match.offset + m_match.length, matchFrom, bytes.size());
    }
    const auto inMatch = [&](qsizetype index) { return index >= matchFrom && index < matchTo; };
    // Shaded only when at least one matched byte is shown.
    if (matchFrom < std::min(matchTo, shown)) {
        const qreal left = area.left() + qreal(matchFrom) * 3 * charWidth;
        // From byte 2 to 4 with w = 7: left = 42 px in, width = 2·21 - 7 = 35 px, since the last
        // blank is dropped. The rectangle then grows half a cell on each side.
        const qreal width = qreal(std::min(matchTo, shown) - matchFrom) * 3 * charWidth - charWidth;
        painter->fillRect(QRectF(left - charWidth / 2, area.top() + 1, width + charWidth, area.height() - 2),
                          matchBackground());
    }

    // On a selected row, differing bytes get a colour that stands out from the highlight.
    const QColor different = selected ? QColor(0xFF, 0xE0, 0x60) : differenceColour();
    painter->setFont(m_hexFont);
    const qreal y = baseline(area, m_hexMetrics);
    qreal x = area.left();
    qsizetype at = 0;
    // Splits the shown bytes into runs in which both "differs" and "in match" stay the same,
    // drawing each run with one pen and one call.
    while (at < shown) {
        const bool runDiffers = differs.value(at, false);
        const bool runMatched = inMatch(at);
        qsizetype end = at + 1;
        while (end < shown && differs.value(end, false) == runDiffers && inMatch(end) == runMatched)
            ++end;
        const QString text = QString::fromLatin1(WireRecord::hex(bytes.sliced(at, end - at)));
        // Matched bytes use the colours of an unselected row even on a selected row, since they
        // sit on the match background.
        if (runMatched)
            painter->setPen(runDiffers ? differenceColour() : QColor(Qt::black));
        else
            painter->setPen(runDiffers ? different : normal);
        if (glyphs)
            m_hexGlyphs.draw(painter, QPointF(x, y), text);
        else
            painter->drawText(QPointF(x, y), text);
        // Moves on by the fixed three-cell pitch per byte, so each run starts where the layout
        // arithmetic above expects it.
        x += qreal(end - at) * 3 * charWidth;
        at = end;
    }
    if (shown < bytes.size()) {
        // A match cut off by the column's end: the "…" stands for it.
        if (matchTo > shown) {
            painter->fillRect(QRectF(x, area.top() + 1, ellipsisWidth, area.height() - 2), matchBackground());
            painter->setPen(QColor(Qt::black));
        } else {
            painter->setPen(normal);
        }
        painter->drawText(QPointF(x, y), ellipsis);
    }
}

// Width is the model's display text measured in the column's face, plus both margins. Height is
// the shared row height, so the option's own values are not used.
QSize RecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    const QString text = m_model.displayText(index.row(), index.column());
    const QFontMetrics& metrics = index.column() == RecordTableModel::BytesColumn ? m_hexMetrics : m_textMetrics;
    return QSize(metrics.horizontalAdvance(text) + 2 * Margin, rowHeight());
}

#pragma once

#include <QLineEdit>

#include <optional>

class GridFrame;

// A QLineEdit for grids of many fields. Placed directly in a GridFrame it is
// painted by the frame while it is still (see GridFrame) and paints itself as
// any QLineEdit as soon as the user works in it: focus, a selection, or the
// mouse over it in a style that shows hovering. Everything else (text, editing,
// focus and tab order, accessibility) is QLineEdit's own.
//
// A still field can also hold a text: the frame paints it at once, while the
// line edit takes it (text(), textChanged, accessibility) only when the text is
// released. Giving a line edit its text lays the text out again, which costs
// far more than painting a picture of it, so a field refreshed many times a
// second is cheaper held. A held text is released before the field is worked
// in or stops being still.
//
// For the same reason a still field's line edit lays out no text at all: it is
// put in NoEcho mode, so setText keeps the text (text(), signals, validation)
// without shaping it, and the frame paints pictures drawn in the field's own
// mode (ownEchoMode). The mode comes back before the field is worked in, drawn
// or read by a screen reader. Meanwhile QLineEdit treats the field as one that
// echoes nothing: code that calls undo() or redo() on it (the user cannot
// without focusing it) gives it the focus first, or undo() clears the text.
class GridField : public QLineEdit
{
    Q_OBJECT

public:
    explicit GridField(QWidget* parent = nullptr);
    ~GridField() override;

    // Painted by its frame right now.
    bool isStill() const { return m_still; }

    // Shows text as setText does, dropping a held text. An unchanged text
    // repaints nothing.
    void showText(const QString& value);
    // Shows text at once; the line edit takes it when released. A field that is
    // not still, or read by a screen reader, takes it at once.
    void holdText(const QString& value);
    void releaseText();
    // What the field shows: the held text, else the line edit's.
    QString shownText() const { return m_held ? *m_held : text(); }
    bool holdsText() const { return m_held.has_value(); }
    // The echo mode the field shows its text in; echoMode() reads NoEcho
    // while a still field lays out no text.
    EchoMode ownEchoMode() const { return textAsleep() ? Normal : echoMode(); }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class GridFrame;
    class ScreenReaderWatch;

    GridFrame* frame() const;
    // Over a child of the frame that the frame cannot paint beneath it.
    void setCoversOthers(bool covers);
    // Still or not, as the field's state asks.
    void settle();
    void repaintStill(const QRect& area);
    void forgetLook() { m_lookIndex = -1; }
    // The field as QLineEdit paints it now, on a transparent ground.
    QPixmap ownPicture();
    // A text that fits is drawn the same wherever the cursor stands; a longer
    // one scrolls with the cursor.
    bool showsWhole(const QString& text) const;
    // Ready to be worked in: the text shown is the line edit's, laid out.
    void wake();
    // The line edit's text laid out or not (see the class comment). Only a
    // field in Normal mode sleeps, and none while a screen reader listens.
    void sleepText();
    void wakeText();
    bool textAsleep() const { return m_textAsleep && echoMode() == NoEcho; }
    void setEchoModeKeepingHints(EchoMode mode);

    bool m_still = false;
    bool m_coversOthers = false;
    std::optional<QString> m_held;
    bool m_releasing = false;
    bool m_textAsleep = false;
    // Which of the frame's looks this field has, valid while the frame's
    // generation is unchanged; -1 when not known.
    int m_lookIndex = -1;
    int m_lookGeneration = -1;
};

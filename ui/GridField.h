#pragma once

#include <QLineEdit>

class GridFrame;

// A QLineEdit for grids of many fields. Placed directly in a GridFrame it is
// painted by the frame while it is still (see GridFrame) and paints itself as
// any QLineEdit as soon as the user works in it: focus, a selection, or the
// mouse over it in a style that shows hovering. Everything else (text, editing,
// focus and tab order, accessibility) is QLineEdit's own.
class GridField : public QLineEdit
{
    Q_OBJECT

public:
    explicit GridField(QWidget* parent = nullptr);
    ~GridField() override;

    // Painted by its frame right now.
    bool isStill() const { return m_still; }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class GridFrame;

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

    bool m_still = false;
    bool m_coversOthers = false;
    // Which of the frame's looks this field has, valid while the frame's
    // generation is unchanged; -1 when not known.
    int m_lookIndex = -1;
    int m_lookGeneration = -1;
};

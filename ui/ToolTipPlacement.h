#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QWidget;

// Keeps the tooltips of one window off its buttons. A tooltip is a window of
// its own above the one it explains: where it lies over a button, the click
// meant for the button lands on the tooltip and is lost. Qt puts a tooltip
// under the mouse pointer, which near a row of buttons is on them; this moves
// it to free room (above the widget it explains, below it, or beside it).
//
// Lives as long as the window it is made for (its parent).
class ToolTipPlacement : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipPlacement(QWidget* window);

    // Where a tooltip goes: `proposed` (Qt's choice) if it covers none of
    // `obstacles`, else the first of above, below, right of and left of
    // `anchor` that covers none, each kept inside `screen`. Failing all, just
    // above the highest obstacle it covered. All rectangles in global coordinates.
    static QRect place(const QRect& proposed, const QRect& anchor, const QList<QRect>& obstacles,
                       const QRect& screen);

    // The tooltip shown now, or null.
    static QWidget* shownToolTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QRect> buttonRects() const;

    QWidget* m_window = nullptr;
    bool m_delivering = false;
};

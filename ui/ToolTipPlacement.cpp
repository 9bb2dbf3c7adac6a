#include "ToolTipPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Between a tooltip and what it must not touch.
constexpr int Gap = 2;

QRect globalRect(const QWidget* widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QRect keptInside(QRect rect, const QRect& screen)
{
    if (screen.isEmpty())
        return rect;
    if (rect.right() > screen.right())
        rect.moveRight(screen.right());
    if (rect.left() < screen.left())
        rect.moveLeft(screen.left());
    if (rect.bottom() > screen.bottom())
        rect.moveBottom(screen.bottom());
    if (rect.top() < screen.top())
        rect.moveTop(screen.top());
    return rect;
}

bool coversAny(const QRect& rect, const QList<QRect>& obstacles)
{
    return std::any_of(obstacles.begin(), obstacles.end(),
                       [&rect](const QRect& obstacle) { return rect.intersects(obstacle); });
}

} // namespace

ToolTipPlacement::ToolTipPlacement(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // Tooltip events go to the widget under the pointer, any of the window's descendants.
    qApp->installEventFilter(this);
}

QRect ToolTipPlacement::place(const QRect& proposed, const QRect& anchor, const QList<QRect>& obstacles,
                              const QRect& screen)
{
    if (!coversAny(proposed, obstacles))
        return proposed;

    QRect above = proposed;
    above.moveBottom(anchor.top() - Gap);
    QRect below = proposed;
    below.moveTop(anchor.bottom() + Gap);
    QRect right = proposed;
    right.moveTopLeft(QPoint(anchor.right() + Gap, anchor.top()));
    QRect left = proposed;
    left.moveTopRight(QPoint(anchor.left() - Gap, anchor.top()));
    for (const QRect& candidate : {above, below, right, left}) {
        const QRect kept = keptInside(candidate, screen);
        if (!coversAny(kept, obstacles))
            return kept;
    }

    int highest = proposed.bottom();
    for (const QRect& obstacle : obstacles) {
        if (obstacle.intersects(proposed))
            highest = std::min(highest, obstacle.top());
    }
    QRect lifted = proposed;
    lifted.moveBottom(highest - Gap);
    return lifted;
}

QWidget* ToolTipPlacement::shownToolTip()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->objectName() == QLatin1String("qtooltip_label"))
            return window;
    }
    return nullptr;
}

QList<QRect> ToolTipPlacement::buttonRects() const
{
    QList<QRect> rects;
    const QList<QAbstractButton*> buttons = m_window->findChildren<QAbstractButton*>();
    for (const QAbstractButton* button : buttons) {
        if (button->isVisible())
            rects << globalRect(button);
    }
    return rects;
}

bool ToolTipPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || m_delivering || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return false;

    // Let the widget show its tooltip as it always does, then move it.
    m_delivering = true;
    watched->event(event);
    m_delivering = false;
    QWidget* tip = event->isAccepted() ? shownToolTip() : nullptr;
    if (tip) {
        const QScreen* screen = widget->screen();
        const QRect placed = place(tip->geometry(), globalRect(widget), buttonRects(),
                                   screen ? screen->availableGeometry() : QRect());
        if (placed != tip->geometry())
            tip->move(placed.topLeft());
    }
    return true;
}

#include "GridField.h"

#include "GridFrame.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <utility>

namespace {

// QLineEdit keeps this many pixels between its contents edge and the text.
constexpr int TextMargin = 2;
// Beyond the width QLineEdit needs (its text layout's width may round the
// other way), so that rounding never decides.
constexpr int FitSlack = 2;

} // namespace

// Whether a screen reader listens. The platform says so when one comes or
// goes; asking it each time would cost more than the text it saves.
class GridField::ScreenReaderWatch final : public QAccessible::ActivationObserver
{
public:
    static bool listening()
    {
        static ScreenReaderWatch watch;
        if (!watch.m_installed) {
            watch.m_listening = QAccessible::isActive();
            QAccessible::installActivationObserver(&watch);
            watch.m_installed = true;
            // Qt's list of observers goes with the application.
            qAddPostRoutine([] {
                QAccessible::removeActivationObserver(&watch);
                watch.m_installed = false;
            });
        }
        return watch.m_listening;
    }

    void accessibilityActiveChanged(bool active) override
    {
        m_listening = active;
        if (!active)
            return;
        // It reads what the line edits have, from now on.
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget* widget : widgets) {
            if (auto* field = qobject_cast<GridField*>(widget))
                field->wake();
        }
    }

private:
    bool m_installed = false;
    bool m_listening = false;
};

GridField::GridField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::selectionChanged, this, &GridField::settle);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Whoever sets a text directly replaces a held one.
        m_held.reset();
        if (!m_releasing)
            repaintStill(geometry());
    });
    settle();
}

GridField::~GridField()
{
    // While the frame itself is being destroyed it is no GridFrame any more.
    repaintStill(geometry());
}

GridFrame* GridField::frame() const
{
    return qobject_cast<GridFrame*>(parentWidget());
}

void GridField::showText(const QString& value)
{
    const bool heldOtherText = m_held && *m_held != value;
    m_held.reset();
    if (text() != value)
        setText(value);
    else if (heldOtherText)
        repaintStill(geometry());
}

void GridField::holdText(const QString& value)
{
    // A screen reader reads what the line edit has.
    if (!m_still || ScreenReaderWatch::listening()) {
        showText(value);
        return;
    }
    if (shownText() == value)
        return;
    if (text() == value)
        m_held.reset(); // back to the line edit's own text
    else
        m_held = value;
    repaintStill(geometry());
}

void GridField::releaseText()
{
    if (!m_held)
        return;
    // The frame shows this text already.
    m_releasing = true;
    setText(*std::exchange(m_held, std::nullopt));
    m_releasing = false;
}

void GridField::setCoversOthers(bool covers)
{
    m_coversOthers = covers;
    settle();
}

void GridField::settle()
{
    GridFrame* grid = frame();
    // Child widgets (a clear button, actions) would not be in the frame's picture.
    const bool still = grid && !m_coversOthers && !hasFocus() && !hasSelectedText()
        && !(testAttribute(Qt::WA_Hover) && underMouse())
        && !findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (still == m_still)
        return;
    if (!still)
        wake();
    m_still = still;
    // Qt paints a widget whose updates are off neither by itself nor along with
    // its parent: the frame does. Turning them on again repaints the field at once.
    setUpdatesEnabled(!still);
    if (still) {
        sleepText();
        grid->repaintField(geometry());
    }
}

void GridField::wake()
{
    releaseText();
    wakeText();
}

void GridField::sleepText()
{
    if (m_textAsleep || echoMode() != Normal || ScreenReaderWatch::listening())
        return;
    m_textAsleep = true;
    setEchoModeKeepingHints(NoEcho);
}

void GridField::wakeText()
{
    if (!m_textAsleep)
        return;
    m_textAsleep = false;
    // A mode set meanwhile by someone else stays.
    if (echoMode() == NoEcho)
        setEchoModeKeepingHints(Normal);
}

void GridField::setEchoModeKeepingHints(EchoMode mode)
{
    // QLineEdit sets input method hints for the mode; the field's own stay.
    const Qt::InputMethodHints hints = inputMethodHints();
    setEchoMode(mode);
    setInputMethodHints(hints);
}

void GridField::repaintStill(const QRect& area)
{
    if (!m_still || isHidden())
        return;
    if (GridFrame* grid = frame())
        grid->repaintField(area);
}

QPixmap GridField::ownPicture()
{
    const bool asleep = textAsleep();
    if (asleep)
        wakeText();
    const qreal ratio = devicePixelRatio();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    if (asleep)
        sleepText();
    return picture;
}

bool GridField::showsWhole(const QString& text) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents
        = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const int needed = fontMetrics().horizontalAdvance(text) + 1 + 2 * TextMargin + FitSlack;
    return needed <= contents.width();
}

bool GridField::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        repaintStill(geometry());
        break;
    case QEvent::ParentChange:
        forgetLook();
        settle();
        repaintStill(geometry());
        break;
    case QEvent::ZOrderChange:
        // Still fields are painted in their stacking order.
        if (GridFrame* grid = frame())
            grid->forgetFieldOrder();
        repaintStill(geometry());
        break;
    default:
        break;
    }
    const bool handled = QLineEdit::event(event);
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && !palette().isEqual(QPalette::Active, QPalette::Inactive))
        repaintStill(geometry());
    return handled;
}

void GridField::focusInEvent(QFocusEvent* event)
{
    // Focus by Tab selects the whole text: the one shown.
    wake();
    QLineEdit::focusInEvent(event);
    settle();
}

void GridField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    settle();
}

void GridField::enterEvent(QEnterEvent* event)
{
    if (testAttribute(Qt::WA_Hover))
        wake();
    QLineEdit::enterEvent(event);
    if (testAttribute(Qt::WA_Hover))
        settle();
}

void GridField::dragEnterEvent(QDragEnterEvent* event)
{
    // A drop goes into the text where the cursor is: the one shown.
    wake();
    QLineEdit::dragEnterEvent(event);
}

void GridField::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    if (testAttribute(Qt::WA_Hover))
        settle();
}

void GridField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::StyleChange:
        GridFrame::forgetLooks();
        [[fallthrough]];
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ReadOnlyChange:
        forgetLook();
        repaintStill(geometry());
        break;
    default:
        break;
    }
}

void GridField::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    repaintStill(QRect(event->oldPos(), size()));
    repaintStill(geometry());
}

void GridField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    forgetLook();
    repaintStill(QRect(pos(), event->oldSize()));
    repaintStill(geometry());
}

void GridField::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    repaintStill(geometry());
}

void GridField::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    // isHidden() is already true here, so the frame is told directly.
    if (GridFrame* grid = frame(); grid && m_still)
        grid->repaintField(geometry());
}

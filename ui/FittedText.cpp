#include "FittedText.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

namespace FittedText {

void setCaption(QWidget* control, const QString& caption, const QString& whole)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(caption);
    else
        Q_ASSERT_X(false, "FittedText::setCaption", "no caption on this kind of control");
    if (whole != caption) {
        control->setToolTip(whole);
        control->setAccessibleDescription(whole);
    }
}

void setCaption(QAction* action, const QString& caption, const QString& whole)
{
    action->setText(caption);
    if (whole != caption)
        action->setToolTip(whole);
}

} // namespace FittedText

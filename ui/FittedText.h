#pragma once

#include <QString>

class QAction;
class QWidget;

// The designed windows keep their geometry in every language. Where a
// translated caption had to be shortened to fit its control, the whole wording
// is looked up as a second entry of the same source with the disambiguation
// "tooltip" and shown as the control's tooltip:
//     FittedText::setCaption(button, tr("数据确认"), tr("数据确认", "tooltip"));
// In Chinese both lookups give the same text, so the control gets no tooltip
// and the window stays as it is.
namespace FittedText {

// For a button, label or group box.
void setCaption(QWidget* control, const QString& caption, const QString& whole);
void setCaption(QAction* action, const QString& caption, const QString& whole);

} // namespace FittedText

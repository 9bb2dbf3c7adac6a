#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

// Small helpers the windows share for their controls.
namespace Controls {

// objectName of element `index` of a control array, e.g. "Text1_5".
inline QString elementName(const char* array, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index);
}

// Through the palette (not a style sheet), so the font and colours of the
// parent still reach the widget and tests can read the colour back.
inline void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace Controls

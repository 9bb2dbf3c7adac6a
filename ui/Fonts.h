#pragma once

#include <QFont>

// The windows name the Windows Song face (SimSun, 宋体) and MS Sans Serif.
// Map them to faces that exist here, so Chinese text never shows as boxes.
void InstallFontSubstitutions();

// The Song face the windows' Chinese text is set in, at `pointSize` points.
QFont SongFont(qreal pointSize);

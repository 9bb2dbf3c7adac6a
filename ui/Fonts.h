#pragma once

// The windows name the Windows Song face (SimSun, 宋体) and MS Sans Serif.
// Map them to faces that exist here, so Chinese text never shows as boxes.
void InstallFontSubstitutions();

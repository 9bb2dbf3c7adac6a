#pragma once

#include <QString>

// Where the tool keeps what it remembers between runs (an INI file in the
// user's configuration folder): the recent profiles and the chosen language.
namespace SettingsLocation {

inline const QString Organization = QStringLiteral("Lorvik");
inline const QString Application = QStringLiteral("lorvik");

} // namespace SettingsLocation

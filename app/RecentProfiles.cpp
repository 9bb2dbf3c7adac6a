#include "RecentProfiles.h"

#include "SettingsLocation.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString RecentKey = QStringLiteral("profiles/recent");

} // namespace

QStringList RecentProfiles::files() const
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, SettingsLocation::Organization,
        SettingsLocation::Application);
    return settings.value(RecentKey).toStringList().mid(0, MaxCount);
}

void RecentProfiles::add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = files();
    list.removeAll(absolute);
    list.prepend(absolute);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, SettingsLocation::Organization,
        SettingsLocation::Application);
    settings.setValue(RecentKey, list.mid(0, MaxCount));
}

#include "RecentProfiles.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString RecentKey = QStringLiteral("profiles/recent");

const QString Organization = QStringLiteral("Lorvik");
const QString Application = QStringLiteral("lorvik");

} // namespace

QStringList RecentProfiles::files() const
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organization, Application);
    return settings.value(RecentKey).toStringList().mid(0, MaxCount);
}

void RecentProfiles::add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = files();
    list.removeAll(absolute);
    list.prepend(absolute);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organization, Application);
    settings.setValue(RecentKey, list.mid(0, MaxCount));
}

#pragma once

#include <QString>
#include <QStringList>

// The profiles last opened or saved, newest first, kept in the user's settings
// (QSettings, "Lorvik"/"lorvik"). Only add() writes them, and the tool calls it
// only when the user opens or saves a profile: a run without profiles stores
// nothing.
class RecentProfiles
{
public:
    static constexpr int MaxCount = 6;

    QStringList files() const;
    void add(const QString& path);
};

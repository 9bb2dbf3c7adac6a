#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading a file that is meant to be small (a profile, a GSD file) without
// trusting the path: only a regular file is read, and never more than a limit.
// A FIFO would block the open until someone writes to it and /dev/zero would
// fill memory, so anything but a regular file is refused before a byte is read.
struct SmallFile
{
    enum class Problem
    {
        None,
        Unreadable, // missing, no permission, a read error: `systemError` says which
        NotRegular, // a directory, a FIFO, a device
        TooLarge, // more than the limit
    };

    Problem problem = Problem::None;
    QByteArray content; // the whole file when problem is None
    QString systemError; // the system's reason, for Unreadable

    static SmallFile read(const QString& path, qint64 maxBytes);
};

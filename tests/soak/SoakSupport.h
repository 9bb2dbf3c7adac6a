#pragma once

#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the window named `objectName` once it is the active modal window
// (looked for every 10 ms: exec() may not have shown it yet when a zero timer
// fires). Gives up silently after `timeoutMs`.
inline void whenWindowShows(const QString& objectName, std::function<void(QWidget*)> action, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, objectName, action = std::move(action), timeoutMs] {
        *elapsed += 10;
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && modal->objectName() == objectName;
        if (found || *elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (found)
                action(modal);
        }
    });
    timer->start();
}

// Resident memory of this process in kilobytes, from /proc/self/status.
inline qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file reports size 0, so it is read whole rather than line by line.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What the main window shows about the port (lamp and the menu's check mark),
// compared with the port itself. Empty when they agree.
inline QString portStateMismatch(frmMain& main)
{
    const bool open = main.MSComm1().PortOpen();
    const QAction* menuItem = main.findChild<QAction*>(QStringLiteral("mnuPortOpen"));
    QString problems;
    if (main.lampShowsConnected() != open)
        problems += QStringLiteral("lamp shows %1 ").arg(open ? "closed" : "open");
    if (!menuItem || menuItem->isChecked() != open)
        problems += QStringLiteral("menu check shows %1 ").arg(open ? "closed" : "open");
    return problems.isEmpty() ? QString() : problems + QStringLiteral("while the port is %1").arg(open ? "open" : "closed");
}

inline bool builtWithAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

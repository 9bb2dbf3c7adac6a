#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// This process's standard error goes to a file while one of these lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // The lines written so far that begin with `prefix` (Qt may write its own).
    QStringList lines(const QString& prefix)
    {
        std::fflush(stderr);
        QFile file(m_file.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList found;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(u'\n')) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

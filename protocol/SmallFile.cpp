#include "SmallFile.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace {

SmallFile failed(SmallFile::Problem problem, const QString& systemError = {})
{
    SmallFile file;
    file.problem = problem;
    file.systemError = systemError;
    return file;
}

} // namespace

SmallFile SmallFile::read(const QString& path, qint64 maxBytes)
{
    QFile device;
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the descriptor itself, so a FIFO
    // put in place after a look at the path cannot hang the open either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(Problem::Unreadable, qt_error_string(errno));
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        const QString error = qt_error_string(errno);
        ::close(fd);
        return failed(Problem::Unreadable, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return failed(Problem::NotRegular);
    }
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(Problem::Unreadable, device.errorString());
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failed(Problem::NotRegular);
    device.setFileName(path);
    if (!device.open(QIODevice::ReadOnly))
        return failed(Problem::Unreadable, device.errorString());
#endif
    if (device.size() > maxBytes)
        return failed(Problem::TooLarge);
    // One byte past the limit, in case the file grew since its size was taken.
    SmallFile file;
    file.content = device.read(maxBytes + 1);
    if (device.error() != QFileDevice::NoError)
        return failed(Problem::Unreadable, device.errorString());
    if (file.content.size() > maxBytes)
        return failed(Problem::TooLarge);
    return file;
}

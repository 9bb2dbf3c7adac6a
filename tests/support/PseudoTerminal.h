#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal for tests: the code under test opens slavePath() as if it
// were a serial device, and the test plays the far end on the master.
//
// The fixture keeps a slave descriptor of its own, in raw mode, for its whole
// life: nothing is echoed back before the code under test opens its end, and the
// master does not see a hang-up when that code closes and re-opens the device.
// The fixture never reads from that descriptor.
class PseudoTerminal
{
public:
    PseudoTerminal() { openPair(); }
    ~PseudoTerminal() { hangUp(); }

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isValid() const { return m_master >= 0 && m_heldSlave >= 0; }
    QString errorString() const { return m_errorString; }
    // The device the code under test opens, /dev/pts/N.
    QString slavePath() const { return m_slavePath; }
    int masterDescriptor() const { return m_master; }

    // The slave's line settings as the kernel holds them (shared by every
    // descriptor of the slave, so this shows what the code under test set).
    std::optional<termios> slaveSettings() const
    {
        termios settings {};
        if (m_heldSlave < 0 || ::tcgetattr(m_heldSlave, &settings) != 0)
            return std::nullopt;
        return settings;
    }

    // Writes every byte to the master (as the far end sending).
    bool write(const QByteArray& bytes, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const QDeadlineTimer deadline(limit);
        qsizetype done = 0;
        while (m_master >= 0 && done < bytes.size()) {
            const ssize_t written = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (written > 0) {
                done += written;
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno != EAGAIN)
                return false;
            pollfd writable { m_master, POLLOUT, 0 };
            if (::poll(&writable, 1, remainingMs(deadline)) <= 0)
                return false;
        }
        return m_master >= 0;
    }

    // What the code under test sent: waits, running the Qt event loop so the
    // sender can make progress, until `count` bytes arrived or `limit` passed.
    // Returns what arrived, possibly fewer bytes (or more if more were waiting
    // in the same read).
    QByteArray read(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        QByteArray received = readAvailable();
        if (received.size() >= count || m_master < 0)
            return received;

        QEventLoop loop;
        QSocketNotifier notifier(m_master, QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
            received += readAvailable();
            if (received.size() >= count || m_lastReadFailed)
                loop.quit();
        });
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        return received;
    }

    // Everything the master can read right now, without waiting.
    QByteArray readAvailable()
    {
        QByteArray received;
        m_lastReadFailed = false;
        char chunk[4096];
        while (m_master >= 0) {
            const ssize_t got = ::read(m_master, chunk, sizeof chunk);
            if (got > 0) {
                received.append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // EAGAIN: nothing more; EIO: no slave open at all.
            m_lastReadFailed = got < 0 && errno != EAGAIN;
            break;
        }
        return received;
    }

    // Blocks until bytes written to the master can be read at the slave, so a
    // test knows they reached the system's input queue of the device.
    bool waitUntilSlaveReadable(std::chrono::milliseconds limit = std::chrono::seconds(5)) const
    {
        if (m_heldSlave < 0)
            return false;
        pollfd readable { m_heldSlave, POLLIN, 0 };
        return ::poll(&readable, 1, int(limit.count())) == 1 && (readable.revents & POLLIN);
    }

    // The far end goes away: the code under test sees a hang-up on its end.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_heldSlave >= 0)
            ::close(m_heldSlave);
        m_master = -1;
        m_heldSlave = -1;
    }

private:
    bool openPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0)
            return fail("posix_openpt");
        if (::grantpt(m_master) != 0)
            return fail("grantpt");
        if (::unlockpt(m_master) != 0)
            return fail("unlockpt");
        const char* name = ::ptsname(m_master);
        if (name == nullptr)
            return fail("ptsname");
        m_slavePath = QString::fromLocal8Bit(name);

        const int flags = ::fcntl(m_master, F_GETFL);
        if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
            return fail("fcntl(master, O_NONBLOCK)");

        m_heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_heldSlave < 0)
            return fail("open(slave)");
        termios settings {};
        if (::tcgetattr(m_heldSlave, &settings) != 0)
            return fail("tcgetattr(slave)");
        ::cfmakeraw(&settings);
        if (::tcsetattr(m_heldSlave, TCSANOW, &settings) != 0)
            return fail("tcsetattr(slave)");
        return true;
    }

    bool fail(const char* step)
    {
        m_errorString
            = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
        hangUp();
        return false;
    }

    static int remainingMs(const QDeadlineTimer& deadline)
    {
        return int(std::max<qint64>(deadline.remainingTime(), 0));
    }

    int m_master = -1;
    int m_heldSlave = -1;
    bool m_lastReadFailed = false;
    QString m_slavePath;
    QString m_errorString;
};

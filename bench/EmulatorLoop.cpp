#include "EmulatorLoop.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ReplyLimitMs = 5000;

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

EmulatorHost::~EmulatorHost()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool EmulatorHost::open(const QString& device, const QByteArray& initMessage, QString* error)
{
    m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = systemError("open");
        return false;
    }
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0) {
        *error = systemError("tcgetattr");
        return false;
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0) {
        *error = systemError("tcsetattr");
        return false;
    }
    std::int64_t ignored = 0;
    return exchange(initMessage, int(initMessage.size()), &ignored, error);
}

std::optional<std::vector<std::int64_t>> EmulatorHost::run(const QByteArray& frame, int replyLength, int count,
                                                           int gapUs, QString* error)
{
    std::vector<std::int64_t> starts;
    starts.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        std::int64_t startUs = 0;
        if (!exchange(frame, replyLength, &startUs, error))
            return std::nullopt;
        starts.push_back(startUs);
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    }
    return starts;
}

bool EmulatorHost::exchange(const QByteArray& request, int replyLength, std::int64_t* startUs, QString* error)
{
    qsizetype written = 0;
    while (written < request.size()) {
        const ssize_t done = ::write(m_fd, request.constData() + written, std::size_t(request.size() - written));
        if (done > 0) {
            written += done;
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && errno == EAGAIN) {
            pollfd ready{m_fd, POLLOUT, 0};
            ::poll(&ready, 1, ReplyLimitMs);
            continue;
        }
        *error = systemError("write");
        return false;
    }
    const std::int64_t lastByteUs = nowUs();

    char buffer[512];
    int got = 0;
    bool first = true;
    while (got < replyLength) {
        pollfd ready{m_fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, ReplyLimitMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            *error = QStringLiteral("no reply within %1 ms").arg(ReplyLimitMs);
            return false;
        }
        if (first) {
            *startUs = nowUs() - lastByteUs;
            first = false;
        }
        const ssize_t done = ::read(m_fd, buffer, sizeof buffer);
        if (done > 0) {
            got += int(done);
            continue;
        }
        if (done < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        *error = done == 0 ? QStringLiteral("end of file") : systemError("read");
        return false;
    }
    return true;
}

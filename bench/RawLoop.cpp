/*
 * Drives one pseudo-terminal with plain POSIX calls. open sets the descriptor raw and completes
 * the initialisation exchange. run repeats exchange warmUp plus count times, recording
 * steady-clock intervals and process CPU time. exchange writes the whole frame, then reads exactly
 * replyLength bytes, waiting in poll whenever a call would block.
 */
#include "RawLoop.h"

#include "ProcessStats.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ReplyLimitMs = 5000;

std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

RawLoop::~RawLoop()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawLoop::open(const std::string& device, const std::vector<std::uint8_t>& initMessage, std::string* error)
{
    // The descriptor is non-blocking, so every wait happens in poll with a limit. If a step below
    // fails, the descriptor stays open until the destructor closes it.
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
    return exchange(initMessage.data(), initMessage.size(), int(initMessage.size()), error);
}

std::optional<RawLoop::Span> RawLoop::run(const std::vector<std::uint8_t>& frame, int replyLength, int warmUp,
                                          int count, std::string* error)
{
    for (int i = 0; i < warmUp; ++i) {
        if (!exchange(frame.data(), frame.size(), replyLength, error))
            return std::nullopt;
    }
    std::vector<double> intervals(std::size_t(count), 0.0);
    // The first measured interval starts here, after the warm-up, and runs to the end of the first
    // measured exchange.
    const double wallAtStart = monotonicSeconds();
    const double cpuAtStart = ProcessStats::cpuSeconds();
    double last = wallAtStart;
    for (int i = 0; i < count; ++i) {
        if (!exchange(frame.data(), frame.size(), replyLength, error))
            return std::nullopt;
        const double now = monotonicSeconds();
        intervals[std::size_t(i)] = now - last;
        last = now;
    }
    const double cpu = ProcessStats::cpuSeconds() - cpuAtStart;
    std::vector<double> sorted = intervals;
    // Sorts a copy partially, so intervals keeps its exchange order. Index size/2 is the median
    // for odd counts (5 intervals give index 2) and the upper middle value for even counts.
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    return Span { count, last - wallAtStart, cpu, sorted[sorted.size() / 2], std::move(intervals) };
}

bool RawLoop::exchange(const std::uint8_t* frame, std::size_t frameLength, int replyLength, std::string* error)
{
    std::size_t written = 0;
    while (written < frameLength) {
        const ssize_t done = ::write(m_fd, frame + written, frameLength - written);
        if (done > 0) {
            written += std::size_t(done);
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

    // The reply buffer is kept between exchanges, so repeated exchanges of the same length do not
    // allocate again.
    m_reply.resize(std::size_t(replyLength));
    int got = 0;
    while (got < replyLength) {
        const ssize_t done = ::read(m_fd, m_reply.data() + got, std::size_t(replyLength - got));
        if (done > 0) {
            got += int(done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && errno == EAGAIN) {
            pollfd ready{m_fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, ReplyLimitMs);
            // Only a poll that times out ends the read; a poll error falls through to another read
            // attempt.
            if (polled == 0) {
                *error = "no reply within " + std::to_string(ReplyLimitMs) + " ms";
                return false;
            }
            continue;
        }
        *error = done == 0 ? std::string("end of file") : systemError("read");
        return false;
    }
    return true;
}

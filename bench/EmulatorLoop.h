#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A host on the far end of the bridge emulator's pseudo-terminal, on a thread
// of its own with nothing but write, poll and read: it sends a request, and
// takes the time from the request's last byte handed to the line to the first
// byte of the reply readable here. No Qt on that thread, so a busy window
// thread cannot hold the host up, only the emulator.
class EmulatorHost
{
public:
    EmulatorHost() = default;
    ~EmulatorHost();
    EmulatorHost(const EmulatorHost&) = delete;
    EmulatorHost& operator=(const EmulatorHost&) = delete;

    // Opens the device raw and initialises; true once the 49-byte reply is in.
    bool open(const QString& device, const QByteArray& initMessage, QString* error);
    // `count` exchanges of `frame` (replies of `replyLength`), `gapUs` apart
    // (from one reply to the next request). The microseconds to each reply's
    // start, in order; nullopt with *error when a reply fails.
    std::optional<std::vector<std::int64_t>> run(const QByteArray& frame, int replyLength, int count, int gapUs,
                                                 QString* error);

private:
    bool exchange(const QByteArray& request, int replyLength, std::int64_t* startUs, QString* error);

    int m_fd = -1;
};

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The least a host can do per exchange on a pseudo-terminal: write the frame,
// poll and read until the reply is complete. No Qt, no event loop, no window;
// what it costs is the floor the tool is compared with.
class RawLoop
{
public:
    struct Span
    {
        int exchanges = 0;
        double wallSeconds = 0;
        double cpuSeconds = 0;
        double medianIntervalSeconds = 0;
        // From the end of one exchange to the end of the next, in order: a
        // paced exchange's response time, as the frame goes out at once.
        std::vector<double> intervalsSeconds;
    };

    RawLoop() = default;
    ~RawLoop();
    RawLoop(const RawLoop&) = delete;
    RawLoop& operator=(const RawLoop&) = delete;

    // Opens the device raw and sends the initialisation message; true once the
    // 49-byte reply is in.
    bool open(const std::string& device, const std::vector<std::uint8_t>& initMessage, std::string* error);

    std::optional<Span> run(const std::vector<std::uint8_t>& frame, int replyLength, int warmUp, int count,
                            std::string* error);

private:
    bool exchange(const std::uint8_t* frame, std::size_t frameLength, int replyLength, std::string* error);

    int m_fd = -1;
    std::vector<std::uint8_t> m_reply;
};

#pragma once

#include <memory>
#include <optional>

// The driver's low-latency flag of an open serial device (on Linux
// ASYNC_LOW_LATENCY, read and written with TIOCGSERIAL and TIOCSSERIAL). With
// it the driver of an FTDI-style USB adapter hands received bytes over at once
// instead of holding them for its latency timer, 16 ms by default, which would
// otherwise end every reply wait that much later.
//
// An interface, so that tests can stand in for the driver.
class SerialLatencyControl
{
public:
    virtual ~SerialLatencyControl() = default;

    // The flag on the device open as `descriptor`, or nullopt where the device
    // does not take the request (a pseudo-terminal, a device that is gone,
    // another system).
    virtual std::optional<bool> lowLatency(int descriptor) = 0;
    // False where the device refuses.
    virtual bool setLowLatency(int descriptor, bool on) = 0;

    // The system's own.
    static std::unique_ptr<SerialLatencyControl> system();
};

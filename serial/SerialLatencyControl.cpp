#include "SerialLatencyControl.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace {

#ifdef Q_OS_LINUX

class DriverLatencyControl final : public SerialLatencyControl
{
public:
    std::optional<bool> lowLatency(int descriptor) override
    {
        serial_struct serial {};
        if (::ioctl(descriptor, TIOCGSERIAL, &serial) != 0)
            return std::nullopt;
        return (serial.flags & ASYNC_LOW_LATENCY) != 0;
    }

    bool setLowLatency(int descriptor, bool on) override
    {
        // Read first: the request sets every field, and the others stay as they are.
        serial_struct serial {};
        if (::ioctl(descriptor, TIOCGSERIAL, &serial) != 0)
            return false;
        if (on)
            serial.flags |= ASYNC_LOW_LATENCY;
        else
            serial.flags &= ~ASYNC_LOW_LATENCY;
        return ::ioctl(descriptor, TIOCSSERIAL, &serial) == 0;
    }
};

#else

class DriverLatencyControl final : public SerialLatencyControl
{
public:
    std::optional<bool> lowLatency(int) override { return std::nullopt; }
    bool setLowLatency(int, bool) override { return false; }
};

#endif

} // namespace

std::unique_ptr<SerialLatencyControl> SerialLatencyControl::system()
{
    return std::make_unique<DriverLatencyControl>();
}

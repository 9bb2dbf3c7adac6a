#include "PortLoss.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#endif

bool PortLossFilter::ignorable(QSerialPort& port, QSerialPort::SerialPortError error)
{
#ifdef Q_OS_UNIX
    if (error == QSerialPort::ResourceError
        && (port.errorString() == qt_error_string(EAGAIN) || port.errorString() == qt_error_string(EWOULDBLOCK))) {
        port.clearError();
        // A read that found nothing (the bytes went with a clear between the
        // notification and the read) is told the same way, and Qt then stops
        // watching the port for input: setting the buffer size starts it again.
        // Without this the port stays deaf until it is opened anew.
        port.setReadBufferSize(port.readBufferSize());
        return true;
    }
    if (error == QSerialPort::ReadError && !hungUp(port) && ++m_emptyReads < MaxEmptyReads) {
        port.clearError();
        return true;
    }
#else
    Q_UNUSED(port);
    Q_UNUSED(error);
#endif
    return false;
}

bool PortLossFilter::hungUp(const QSerialPort& port)
{
#ifdef Q_OS_UNIX
    pollfd descriptor{int(port.handle()), POLLIN, 0};
    if (::poll(&descriptor, 1, 0) < 0)
        return true;
    return (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return true;
#endif
}

#pragma once

#include <QSerialPort>

// Tells the errors Qt raises for a device that is still there from a device
// that is gone: one rule for every reader of a serial port.
class PortLossFilter
{
public:
    // Reads in a row that find nothing: a device that keeps doing that is gone.
    static constexpr int MaxEmptyReads = 1000;

    // True (and the error cleared on `port`) when `error` is no news about the
    // device: a full transmit buffer (Qt keeps the bytes and writes them when
    // the device takes more, but reports the same ResourceError a pulled
    // adapter gives, so the system's reason tells them apart), or a read that
    // found nothing while the device is not hung up (the bytes went with a
    // clear between the notification and the read).
    bool ignorable(QSerialPort& port, QSerialPort::SerialPortError error);
    // Bytes were read: the empty reads start counting again.
    void bytesRead() { m_emptyReads = 0; }

private:
    static bool hungUp(const QSerialPort& port);

    int m_emptyReads = 0;
};

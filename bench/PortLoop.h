#pragma once

#include "RawLoop.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

// What the serial stack itself costs per exchange: QSerialPort in Qt's event
// loop, driven by nothing but its own readyRead, with no window, no nested
// wait and no timer per exchange. Any tool built on this stack pays at least
// this much; the bare loop (RawLoop) is what the system itself pays.
class PortLoop
{
public:
    // Opens the device and sends the initialisation message; true once the
    // reply is in.
    bool open(const QString& device, const QByteArray& initMessage, QString* error);

    std::optional<RawLoop::Span> run(const QByteArray& frame, int replyLength, int warmUp, int count,
                                     QString* error);

private:
    // Writes each frame as soon as the reply to the one before is complete,
    // count times; false when the time limit passed first.
    bool exchanges(const QByteArray& first, const QByteArray& frame, qsizetype replyLength, int count,
                   const std::function<void(int)>& onReply);

    QSerialPort m_port;
};

#pragma once

#include <QList>
#include <QSerialPort>
#include <QString>

#include <optional>

// The line settings text of the serial component: "baud,parity,databits,stopbits",
// for example "115200,e,8,1". Parity is one of n, e, o, m, s (either case on input,
// lower case on output); data bits 5 to 8; stop bits 1, 1.5 or 2.
struct LineSettings
{
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::EvenParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // nullopt when the text cannot be used; blanks around the fields are allowed.
    static std::optional<LineSettings> parse(const QString& text);
    // Why parse() refuses the text, in Chinese, fit to be shown; empty when the text is usable.
    static QString problemWith(const QString& text);
    QString toText() const;

    // The baud rates the port settings dialog lets the user choose, in its order.
    // A profile may name only these.
    static const QList<qint32>& offeredBaudRates();

    bool operator==(const LineSettings&) const = default;
};

#include "LineSettings.h"

#include <QStringList>
#include <QCoreApplication>

namespace {

struct ParityLetter
{
    QChar letter;
    QSerialPort::Parity parity;
};

constexpr ParityLetter ParityLetters[] = {
    { u'n', QSerialPort::NoParity },
    { u'e', QSerialPort::EvenParity },
    { u'o', QSerialPort::OddParity },
    { u'm', QSerialPort::MarkParity },
    { u's', QSerialPort::SpaceParity },
};

// Shared by parse() and problemWith() so the reason a text is refused can never
// disagree with whether it is refused.
std::optional<LineSettings> parseOrExplain(const QString& text, QString& problem)
{
    const QStringList fields = text.split(u',');
    if (fields.size() != 4) {
        problem = QCoreApplication::translate(
            "LineSettings", "应有 4 项（波特率,校验,数据位,停止位），实际为 %1 项")
                      .arg(fields.size());
        return std::nullopt;
    }

    LineSettings settings;

    const QString baudText = fields[0].trimmed();
    bool baudOk = false;
    const qint32 baud = baudText.toInt(&baudOk);
    if (!baudOk || baud <= 0) {
        problem = QCoreApplication::translate("LineSettings", "波特率“%1”不是正整数").arg(baudText);
        return std::nullopt;
    }
    settings.baudRate = baud;

    const QString parityText = fields[1].trimmed().toLower();
    bool parityOk = false;
    if (parityText.size() == 1) {
        for (const ParityLetter& entry : ParityLetters) {
            if (entry.letter == parityText.front()) {
                settings.parity = entry.parity;
                parityOk = true;
            }
        }
    }
    if (!parityOk) {
        problem = QCoreApplication::translate("LineSettings", "校验“%1”应为 n、e、o、m 或 s")
                      .arg(fields[1].trimmed());
        return std::nullopt;
    }

    const QString dataBitsText = fields[2].trimmed();
    bool dataBitsOk = false;
    const int dataBits = dataBitsText.toInt(&dataBitsOk);
    if (!dataBitsOk || dataBits < 5 || dataBits > 8) {
        problem = QCoreApplication::translate("LineSettings", "数据位“%1”应为 5 到 8").arg(dataBitsText);
        return std::nullopt;
    }
    settings.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

    const QString stopBitsText = fields[3].trimmed();
    if (stopBitsText == u"1") {
        settings.stopBits = QSerialPort::OneStop;
    } else if (stopBitsText == u"1.5") {
        settings.stopBits = QSerialPort::OneAndHalfStop;
    } else if (stopBitsText == u"2") {
        settings.stopBits = QSerialPort::TwoStop;
    } else {
        problem = QCoreApplication::translate("LineSettings", "停止位“%1”应为 1、1.5 或 2").arg(stopBitsText);
        return std::nullopt;
    }

    return settings;
}

} // namespace

std::optional<LineSettings> LineSettings::parse(const QString& text)
{
    QString problem;
    return parseOrExplain(text, problem);
}

QString LineSettings::problemWith(const QString& text)
{
    QString problem;
    parseOrExplain(text, problem);
    return problem;
}

QString LineSettings::toText() const
{
    QChar parityLetter = u'?';
    for (const ParityLetter& entry : ParityLetters) {
        if (entry.parity == parity)
            parityLetter = entry.letter;
    }
    const QString stopText
        = stopBits == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5") : QString::number(int(stopBits));
    return QStringLiteral("%1,%2,%3,%4").arg(baudRate).arg(parityLetter).arg(int(dataBits)).arg(stopText);
}

const QList<qint32>& LineSettings::offeredBaudRates()
{
    static const QList<qint32> rates{9600, 19200, 38400, 57600, 115200};
    return rates;
}

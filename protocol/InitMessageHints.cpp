#include "InitMessageHints.h"

#include "HexByte.h"
#include "PubType.h"

#include <optional>
#include <QCoreApplication>

namespace InitMessageHints {

namespace {

using namespace ConfigIdentifiers;

QString hex(int value)
{
    return QString::number(value, 16).toUpper();
}

QString hexByte(std::uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<std::uint8_t> fieldValue(const QStringList& texts, int index)
{
    return ParseHexByte(texts.value(index));
}

FieldHint unreadable(const QString& what)
{
    return { QCoreApplication::translate("InitMessageHints", "不是字节"),
        QCoreApplication::translate("InitMessageHints", "%1的值超过 FF，不是一个字节：数据确认会拒绝它。")
            .arg(what),
        Level::Warning };
}

FieldHint stationHint(std::optional<std::uint8_t> value)
{
    if (!value)
        return unreadable(QCoreApplication::translate("InitMessageHints", "站号"));
    const int address = *value;
    const QString base = QCoreApplication::translate("InitMessageHints", "站号 %1H = %2 (十进制)。")
                             .arg(hexByte(*value))
                             .arg(address);
    const QString rule = QCoreApplication::translate(
        "InitMessageHints", "PROFIBUS-DP 从站地址为 0–125，126 是出厂默认地址，127 是广播地址。");
    if (address <= MaxStationAddress)
        return { QCoreApplication::translate("InitMessageHints", "= %1 号站").arg(address), base + rule,
            Level::Plain };
    if (address == DefaultStationAddress)
        return { QCoreApplication::translate("InitMessageHints", "126 出厂默认"),
            base
                + QCoreApplication::translate(
                    "InitMessageHints", "126 是出厂默认地址，投入运行前应设为 0–125 之间的地址。"),
            Level::Warning };
    if (address == BroadcastAddress)
        return { QCoreApplication::translate("InitMessageHints", "127 广播地址"),
            base + QCoreApplication::translate("InitMessageHints", "127 是广播地址，不能作为从站地址。"),
            Level::Warning };
    return { QCoreApplication::translate("InitMessageHints", "超出 0–125"),
        base + QCoreApplication::translate("InitMessageHints", "超出从站地址范围。") + rule, Level::Warning };
}

void explainIdent(const QStringList& texts, Explanation& explanation)
{
    const auto high = fieldValue(texts, PubType::IdentHigh);
    const auto low = fieldValue(texts, PubType::IdentLow);
    if (!high || !low) {
        explanation.fields[PubType::IdentHigh]
            = high ? FieldHint {} : unreadable(QCoreApplication::translate("InitMessageHints", "ID号高位"));
        explanation.fields[PubType::IdentLow]
            = low ? FieldHint {} : unreadable(QCoreApplication::translate("InitMessageHints", "ID号低位"));
        for (int index : {int(PubType::IdentHigh), int(PubType::IdentLow)}) {
            if (explanation.fields[index].level == Level::Warning)
                explanation.warnings << explanation.fields[index].longText;
        }
        return;
    }
    const int ident = *high << 8 | *low;
    const QString text = QCoreApplication::translate("InitMessageHints",
        "ID号 %1H = %2 (十进制)：高位是字节 1，低位是字节 2，与设备 GSD 文件的 Ident_Number 相同。")
                             .arg(QStringLiteral("%1").arg(ident, 4, 16, QLatin1Char('0')).toUpper())
                             .arg(ident);
    explanation.fields[PubType::IdentHigh]
        = {QStringLiteral("= %1 (%2)").arg(QStringLiteral("%1").arg(ident, 4, 16, QLatin1Char('0')).toUpper()).arg(ident),
           text, Level::Plain};
    explanation.fields[PubType::IdentLow] = {QString(), text, Level::Plain};
}

QString roleText(ByteRole role, const Identifier& identifier)
{
    switch (role) {
    case ByteRole::OutputLength:
        return QCoreApplication::translate(
            "InitMessageHints", "特殊格式标识 (配置 %1) 的输出长度字节：%2，%3")
            .arg(identifier.offset + 1)
            .arg(LengthText(*identifier.output), ConsistencyText(identifier.output->consistency));
    case ByteRole::InputLength:
        return QCoreApplication::translate(
            "InitMessageHints", "特殊格式标识 (配置 %1) 的输入长度字节：%2，%3")
            .arg(identifier.offset + 1)
            .arg(LengthText(*identifier.input), ConsistencyText(identifier.input->consistency));
    case ByteRole::ManufacturerData:
        return QCoreApplication::translate("InitMessageHints", "特殊格式标识 (配置 %1) 的厂商数据")
            .arg(identifier.offset + 1);
    case ByteRole::Head:
        break;
    }
    // The format last: the line under the rows has room for the data first.
    return identifier.format == Format::General
        ? Describe(identifier) + QCoreApplication::translate("InitMessageHints", " (通用格式)")
        : Describe(identifier);
}

QString roleShortText(ByteRole role, const Identifier& identifier)
{
    switch (role) {
    case ByteRole::OutputLength:
        return QCoreApplication::translate("InitMessageHints", "输出长度");
    case ByteRole::InputLength:
        return QCoreApplication::translate("InitMessageHints", "输入长度");
    case ByteRole::ManufacturerData:
        return QCoreApplication::translate("InitMessageHints", "厂商数据");
    case ByteRole::Head:
        break;
    }
    return DescribeShort(identifier);
}

QString totalText(const QString& direction, int bytes)
{
    return QCoreApplication::translate("InitMessageHints", "配置%1%2H").arg(direction, hex(bytes));
}

QString lengthFieldText(const QString& name, std::optional<std::uint8_t> value, const QString& direction, int declared,
                        const QString& frame)
{
    QString text = QStringLiteral("%1 ").arg(name);
    text += value
        ? QCoreApplication::translate("InitMessageHints", "%1H = %2 字节").arg(hexByte(*value)).arg(*value)
        : QCoreApplication::translate("InitMessageHints", "不是一个字节");
    text += QCoreApplication::translate("InitMessageHints", "；I/O 配置声明的%1数据共 %2 字节 (%3H)。")
                .arg(direction)
                .arg(declared)
                .arg(hex(declared));
    return text + frame;
}

} // namespace

Explanation Explain(const QStringList& texts)
{
    Explanation explanation;
    explanation.fields.resize(PubType::InitChecksum);

    explanation.fields[PubType::StationNo] = stationHint(fieldValue(texts, PubType::StationNo));
    explainIdent(texts, explanation);

    // How many configuration fields the message says are in use.
    const auto cfgLen = fieldValue(texts, PubType::CFG_LEN);
    int declaredLength = 0;
    FieldHint& cfgHint = explanation.fields[PubType::CFG_LEN];
    if (!cfgLen) {
        explanation.configurationLengthReadable = false;
        cfgHint = unreadable(QStringLiteral("CFG_LEN "));
        explanation.warnings << cfgHint.longText;
    } else {
        declaredLength = *cfgLen;
        if (declaredLength > ConfigurationFields) {
            cfgHint = { QCoreApplication::translate("InitMessageHints", "超出 20"),
                QCoreApplication::translate(
                    "InitMessageHints", "CFG_LEN = %1H (%2) 超出 20 个配置字段：配置只能解读到第 20 个字段。")
                    .arg(hexByte(*cfgLen))
                    .arg(declaredLength),
                Level::Warning };
            explanation.warnings << cfgHint.longText;
        } else if (declaredLength == 0) {
            cfgHint = { QCoreApplication::translate("InitMessageHints", "无配置"),
                QCoreApplication::translate("InitMessageHints", "CFG_LEN = 0：没有 I/O 配置数据。"),
                Level::Warning };
            explanation.warnings << cfgHint.longText;
        } else {
            cfgHint = { QCoreApplication::translate("InitMessageHints", "%1 字节").arg(declaredLength),
                QCoreApplication::translate(
                    "InitMessageHints", "I/O 配置数据 %1 字节：配置 1 至 %1 (字节 4 至 %2)。")
                    .arg(declaredLength)
                    .arg(3 + declaredLength),
                Level::Plain };
        }
    }

    // The configuration bytes, up to the first field that is no byte.
    const int inUse = std::min(declaredLength, ConfigurationFields);
    int unreadableField = -1;
    for (int k = 0; k < inUse; ++k) {
        const auto value = fieldValue(texts, PubType::CfgData + k);
        if (!value) {
            unreadableField = k;
            break;
        }
        explanation.configuration.append(char(*value));
    }
    explanation.decoding = Decode(explanation.configuration);
    const Decoding& decoding = explanation.decoding;

    for (int k = 0; k < ConfigurationFields; ++k) {
        FieldHint& hint = explanation.fields[PubType::CfgData + k];
        const QString name = QCoreApplication::translate("InitMessageHints", "配置 %1").arg(k + 1);
        if (k >= inUse) {
            hint = { QString(),
                QCoreApplication::translate(
                    "InitMessageHints", "%1 不在配置内 (CFG_LEN = %2)：此字节照样发送，但不属于 I/O 配置。")
                    .arg(name)
                    .arg(declaredLength),
                Level::Outside };
        } else if (k == unreadableField) {
            hint = unreadable(name + QStringLiteral(" "));
            explanation.warnings << QCoreApplication::translate(
                "InitMessageHints", "%1 的值超过 FF，不是一个字节；其后的配置没有解读。")
                                        .arg(name);
        } else if (k > unreadableField && unreadableField >= 0) {
            hint = { QString(),
                QCoreApplication::translate("InitMessageHints", "%1 在无法读出的配置 %2 之后，没有解读。")
                    .arg(name)
                    .arg(unreadableField + 1),
                Level::Outside };
        } else {
            const Identifier& identifier = decoding.identifiers[decoding.owner[k]];
            const ByteRole role = decoding.roles[k];
            const std::uint8_t byte = static_cast<std::uint8_t>(explanation.configuration.at(k));
            hint = { roleShortText(role, identifier),
                QCoreApplication::translate("InitMessageHints", "%1 = %2H：%3")
                    .arg(name, hexByte(byte), roleText(role, identifier)),
                role == ByteRole::Head && identifier.cutOff() ? Level::Warning : Level::Plain };
        }
    }
    for (const Identifier& identifier : decoding.identifiers) {
        if (identifier.missingLengthBytes > 0)
            explanation.warnings << QCoreApplication::translate(
                "InitMessageHints", "配置 %1 (%2H) 是特殊格式，它声明的 %3 个长度字节不在配置内。")
                                        .arg(identifier.offset + 1)
                                        .arg(hexByte(static_cast<std::uint8_t>(
                                            explanation.configuration.at(identifier.offset))))
                                        .arg(identifier.missingLengthBytes);
        else if (identifier.missingDataBytes > 0)
            explanation.warnings << QCoreApplication::translate(
                "InitMessageHints", "配置 %1 (%2H) 是特殊格式，它声明的厂商数据缺少 %3 个字节。")
                                        .arg(identifier.offset + 1)
                                        .arg(hexByte(static_cast<std::uint8_t>(
                                            explanation.configuration.at(identifier.offset))))
                                        .arg(identifier.missingDataBytes);
        if (identifier.reservedDataLength)
            explanation.warnings << QCoreApplication::translate(
                "InitMessageHints", "配置 %1 的厂商数据长度是保留值 15。")
                                        .arg(identifier.offset + 1);
    }

    const Level stationLevel = explanation.fields[PubType::StationNo].level;
    if (stationLevel == Level::Warning)
        explanation.warnings.prepend(explanation.fields[PubType::StationNo].longText);

    // The totals beside the data lengths, so the two can be compared.
    explanation.inputTotalText
        = totalText(QCoreApplication::translate("InitMessageHints", "输入", "short: beside the data length"),
            decoding.inputBytes);
    explanation.outputTotalText
        = totalText(QCoreApplication::translate("InitMessageHints", "输出", "short: beside the data length"),
            decoding.outputBytes);
    explanation.fields[PubType::SD_in_len] = { QString(),
        lengthFieldText(QCoreApplication::translate("InitMessageHints", "接收数据长 SD_in_len"),
            fieldValue(texts, PubType::SD_in_len), QCoreApplication::translate("InitMessageHints", "输入"),
            decoding.inputBytes,
            QCoreApplication::translate(
                "InitMessageHints", "数据交换时工具每帧发送 SD_in_len 个字节，最后一个是校验和。")),
        Level::Plain };
    explanation.fields[PubType::SD_out_len] = { QString(),
        lengthFieldText(QCoreApplication::translate("InitMessageHints", "发送数据长 SD_out_len"),
            fieldValue(texts, PubType::SD_out_len), QCoreApplication::translate("InitMessageHints", "输出"),
            decoding.outputBytes,
            QCoreApplication::translate("InitMessageHints", "数据交换时桥每帧回送 SD_out_len 个字节。")),
        Level::Plain };

    const QString totals = QCoreApplication::translate("InitMessageHints", "输入 %1 字节，输出 %2 字节")
                               .arg(decoding.inputBytes)
                               .arg(decoding.outputBytes);
    if (!explanation.warnings.isEmpty())
        explanation.summary = explanation.warnings.first();
    else
        explanation.summary
            = QCoreApplication::translate("InitMessageHints", "I/O 配置 %1 字节，%2 个标识：%3。")
                  .arg(explanation.configuration.size())
                  .arg(decoding.identifiers.size())
                  .arg(totals);
    return explanation;
}

} // namespace InitMessageHints

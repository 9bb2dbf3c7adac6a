#include "ConfigIdentifiers.h"

#include <QStringList>
#include <QCoreApplication>

#include <algorithm>

namespace ConfigIdentifiers {

namespace {

constexpr std::uint8_t DirectionMask = 0x30;
constexpr std::uint8_t WordBit = 0x40;
constexpr std::uint8_t ConsistencyBit = 0x80;
constexpr std::uint8_t InputLengthFollows = 0x40;
constexpr std::uint8_t OutputLengthFollows = 0x80;
constexpr int ReservedDataLength = 15;

IoLength generalLength(std::uint8_t head)
{
    return {(head & 0x0F) + 1, (head & WordBit) ? Unit::Word : Unit::Byte,
            (head & ConsistencyBit) ? Consistency::WholeLength : Consistency::ByteOrWord};
}

IoLength lengthByte(std::uint8_t byte)
{
    return {(byte & 0x3F) + 1, (byte & WordBit) ? Unit::Word : Unit::Byte,
            (byte & ConsistencyBit) ? Consistency::WholeLength : Consistency::ByteOrWord};
}

std::uint8_t at(const QByteArray& bytes, int index)
{
    return static_cast<std::uint8_t>(bytes.at(index));
}

} // namespace

Direction Identifier::direction() const
{
    if (input && output)
        return Direction::InputOutput;
    if (input)
        return Direction::Input;
    if (output)
        return Direction::Output;
    return Direction::None;
}

bool Decoding::cutOff() const
{
    return !identifiers.isEmpty() && identifiers.constLast().cutOff();
}

Decoding Decode(const QByteArray& configuration)
{
    Decoding decoding;
    const int size = int(configuration.size());
    int position = 0;
    while (position < size) {
        Identifier identifier;
        identifier.offset = position;
        const std::uint8_t head = at(configuration, position);
        const int index = int(decoding.identifiers.size());
        decoding.roles << ByteRole::Head;
        decoding.owner << index;
        ++position;

        if ((head & DirectionMask) != 0) {
            identifier.format = Format::General;
            const IoLength length = generalLength(head);
            if (head & 0x10)
                identifier.input = length;
            if (head & 0x20)
                identifier.output = length;
        } else {
            identifier.format = Format::Special;
            // The output length byte comes first when both follow.
            auto takeLength = [&](std::optional<IoLength>& slot, ByteRole role) {
                if (position >= size) {
                    ++identifier.missingLengthBytes;
                    return;
                }
                slot = lengthByte(at(configuration, position));
                decoding.roles << role;
                decoding.owner << index;
                ++position;
            };
            if (head & OutputLengthFollows)
                takeLength(identifier.output, ByteRole::OutputLength);
            if (head & InputLengthFollows)
                takeLength(identifier.input, ByteRole::InputLength);

            const int announced = head & 0x0F;
            identifier.reservedDataLength = announced == ReservedDataLength;
            identifier.announcedData = identifier.reservedDataLength ? 0 : announced;
            const int present = std::min(identifier.announcedData, size - position);
            identifier.manufacturerData = configuration.mid(position, present);
            identifier.missingDataBytes = identifier.announcedData - present;
            for (int i = 0; i < present; ++i) {
                decoding.roles << ByteRole::ManufacturerData;
                decoding.owner << index;
            }
            position += present;
        }
        identifier.size = position - identifier.offset;
        if (identifier.input)
            decoding.inputBytes += identifier.input->bytes();
        if (identifier.output)
            decoding.outputBytes += identifier.output->bytes();
        decoding.identifiers << identifier;
    }
    return decoding;
}

std::uint8_t GeneralIdentifier(Direction direction, int count, Unit unit, Consistency consistency)
{
    std::uint8_t byte = static_cast<std::uint8_t>(std::clamp(count, 1, 16) - 1);
    switch (direction) {
    case Direction::Input:
        byte |= 0x10;
        break;
    case Direction::Output:
        byte |= 0x20;
        break;
    case Direction::InputOutput:
        byte |= 0x30;
        break;
    case Direction::None:
        return 0x00;  // an empty slot
    }
    if (unit == Unit::Word)
        byte |= WordBit;
    if (consistency == Consistency::WholeLength)
        byte |= ConsistencyBit;
    return byte;
}

QByteArray SpecialIdentifier(Direction direction, const IoLength& length)
{
    std::uint8_t lengthByte = static_cast<std::uint8_t>(std::clamp(length.count, 1, 64) - 1);
    if (length.unit == Unit::Word)
        lengthByte |= WordBit;
    if (length.consistency == Consistency::WholeLength)
        lengthByte |= ConsistencyBit;
    QByteArray bytes;
    switch (direction) {
    case Direction::Input:
        bytes.append(char(InputLengthFollows)).append(char(lengthByte));
        break;
    case Direction::Output:
        bytes.append(char(OutputLengthFollows)).append(char(lengthByte));
        break;
    case Direction::InputOutput:
        bytes.append(char(InputLengthFollows | OutputLengthFollows)).append(char(lengthByte)).append(char(lengthByte));
        break;
    case Direction::None:
        bytes.append(char(0));
        break;
    }
    return bytes;
}

QString DirectionText(Direction direction)
{
    switch (direction) {
    case Direction::Input:
        return QCoreApplication::translate("ConfigIdentifiers", "输入");
    case Direction::Output:
        return QCoreApplication::translate("ConfigIdentifiers", "输出");
    case Direction::InputOutput:
        return QCoreApplication::translate("ConfigIdentifiers", "输入输出");
    case Direction::None:
        break;
    }
    return QCoreApplication::translate("ConfigIdentifiers", "无数据");
}

QString LengthText(const IoLength& length)
{
    return QStringLiteral("%1 %2")
        .arg(length.count)
        .arg(length.unit == Unit::Word ? QCoreApplication::translate("ConfigIdentifiers", "字")
                                       : QCoreApplication::translate("ConfigIdentifiers", "字节"));
}

QString ConsistencyText(Consistency consistency)
{
    return consistency == Consistency::WholeLength
        ? QCoreApplication::translate("ConfigIdentifiers", "整体一致")
        : QCoreApplication::translate("ConfigIdentifiers", "按字节或字一致");
}

namespace {

QString describeLength(const QString& direction, const IoLength& length)
{
    return QCoreApplication::translate("ConfigIdentifiers", "%1 %2，%3")
        .arg(direction, LengthText(length), ConsistencyText(length.consistency));
}

} // namespace

QString Describe(const Identifier& identifier)
{
    if (identifier.format == Format::General) {
        if (identifier.input && identifier.output)
            return QCoreApplication::translate("ConfigIdentifiers", "输入输出各 %1，%2")
                .arg(LengthText(*identifier.input), ConsistencyText(identifier.input->consistency));
        if (identifier.input)
            return describeLength(DirectionText(Direction::Input), *identifier.input);
        return describeLength(DirectionText(Direction::Output), *identifier.output);
    }

    QStringList parts;
    if (identifier.output)
        parts << describeLength(DirectionText(Direction::Output), *identifier.output);
    if (identifier.input)
        parts << describeLength(DirectionText(Direction::Input), *identifier.input);
    // What is missing matters more than the data announced.
    if (identifier.missingLengthBytes > 0)
        parts << QCoreApplication::translate("ConfigIdentifiers", "缺少 %1 个长度字节")
                     .arg(identifier.missingLengthBytes);
    if (identifier.announcedData > 0) {
        QString data = QCoreApplication::translate("ConfigIdentifiers", "厂商数据 %1 字节")
                           .arg(identifier.announcedData);
        if (!identifier.manufacturerData.isEmpty())
            data += QStringLiteral(" (%1)").arg(HexBytes(identifier.manufacturerData));
        parts << data;
    }
    if (identifier.reservedDataLength)
        parts << QCoreApplication::translate("ConfigIdentifiers", "厂商数据长度 15 是保留值");
    if (identifier.missingDataBytes > 0)
        parts << QCoreApplication::translate("ConfigIdentifiers", "缺少 %1 个厂商数据字节")
                     .arg(identifier.missingDataBytes);
    if (parts.isEmpty())
        return QCoreApplication::translate("ConfigIdentifiers", "特殊格式：空位，无数据");
    return QCoreApplication::translate("ConfigIdentifiers", "特殊格式：%1")
        .arg(parts.join(QCoreApplication::translate("ConfigIdentifiers", "；")));
}

namespace {

// DirectionText for the narrow column beside the fields.
QString shortDirectionText(Direction direction)
{
    switch (direction) {
    case Direction::Input:
        return QCoreApplication::translate("ConfigIdentifiers", "输入", "short");
    case Direction::Output:
        return QCoreApplication::translate("ConfigIdentifiers", "输出", "short");
    case Direction::InputOutput:
        return QCoreApplication::translate("ConfigIdentifiers", "输入输出", "short");
    case Direction::None:
        break;
    }
    return DirectionText(direction);
}

} // namespace

QString DescribeShort(const Identifier& identifier)
{
    if (identifier.cutOff())
        return QCoreApplication::translate("ConfigIdentifiers", "缺长度字节");
    if (identifier.format == Format::Special && !identifier.input && !identifier.output)
        return identifier.announcedData > 0 ? QCoreApplication::translate("ConfigIdentifiers", "厂商数据")
                                            : QCoreApplication::translate("ConfigIdentifiers", "空位");
    const IoLength& length = identifier.input ? *identifier.input : *identifier.output;
    // Direction, count and unit: "输入16字节".
    QString text
        = QCoreApplication::translate("ConfigIdentifiers", "%1%2%3")
              .arg(shortDirectionText(identifier.direction()))
              .arg(length.count)
              .arg(length.unit == Unit::Word ? QCoreApplication::translate("ConfigIdentifiers", "字")
                                             : QCoreApplication::translate("ConfigIdentifiers", "字节"));
    if (identifier.input && identifier.output && !(*identifier.input == *identifier.output))
        return QCoreApplication::translate("ConfigIdentifiers", "输出%1/输入%2字节")
            .arg(identifier.output->bytes())
            .arg(identifier.input->bytes());
    if (length.consistency == Consistency::WholeLength)
        text += QCoreApplication::translate("ConfigIdentifiers", " 整体");
    return text;
}

QString HexBytes(const QByteArray& bytes)
{
    QStringList parts;
    for (char byte : bytes)
        parts << QStringLiteral("%1").arg(static_cast<std::uint8_t>(byte), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

} // namespace ConfigIdentifiers

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// PROFIBUS-DP configuration identifiers, the bytes a master sends with
// Chk_Cfg and the bridge takes as its I/O configuration. "Input" and "output"
// are seen from the master, as the standard does: inputs are what the master
// reads from the slave (the tool's send frame), outputs what it writes.
//
// General format, one byte:
//   bits 0-3 length - 1, bits 4-5 direction (01 input, 10 output, 11 both,
//   00 means special format), bit 6 unit word instead of byte, bit 7
//   consistency over the whole length instead of per byte or word.
// Special format (bits 4-5 = 00), a head byte and what it announces:
//   bits 0-3 count of manufacturer-specific bytes at the end (1 to 14; 15 is
//   reserved), bits 6-7 the length bytes that follow the head: 00 none (with no
//   data either: an empty slot), 01 one for inputs, 10 one for outputs, 11 one
//   for outputs followed by one for inputs. A length byte: bits 0-5 length - 1,
//   bit 6 word, bit 7 consistency over the whole length.
namespace ConfigIdentifiers {

enum class Direction { None, Input, Output, InputOutput };
enum class Unit { Byte, Word };
enum class Consistency { ByteOrWord, WholeLength };
enum class Format { General, Special };

struct IoLength
{
    int count = 1;  // in units
    Unit unit = Unit::Byte;
    Consistency consistency = Consistency::ByteOrWord;

    int bytes() const { return unit == Unit::Word ? 2 * count : count; }
    friend bool operator==(const IoLength&, const IoLength&) = default;
};

// What one byte of the configuration is, for hints per field.
enum class ByteRole { Head, OutputLength, InputLength, ManufacturerData };

struct Identifier
{
    Format format = Format::General;
    int offset = 0;  // position of the head byte in the configuration
    int size = 1;    // bytes present, head included (less than announced when cut off)
    std::optional<IoLength> input;
    std::optional<IoLength> output;
    int announcedData = 0;         // special: manufacturer-specific bytes announced
    QByteArray manufacturerData;   // special: those of them present
    bool reservedDataLength = false;  // special: bits 0-3 = 15
    int missingLengthBytes = 0;    // special: announced length bytes past the end
    int missingDataBytes = 0;      // special: announced data bytes past the end

    Direction direction() const;
    bool emptySlot() const { return format == Format::Special && !input && !output && announcedData == 0; }
    bool cutOff() const { return missingLengthBytes > 0 || missingDataBytes > 0; }
};

struct Decoding
{
    QList<Identifier> identifiers;
    QList<ByteRole> roles;  // one per configuration byte
    QList<int> owner;       // one per configuration byte: index into identifiers
    int inputBytes = 0;
    int outputBytes = 0;

    bool cutOff() const;
};

// Splits a configuration into its identifiers. Never reads past `configuration`:
// a special identifier whose length bytes or data lie beyond it is marked as
// cut off, and what it announces there is not counted.
Decoding Decode(const QByteArray& configuration);

// One general-format byte from its parts; count is 1 to 16.
std::uint8_t GeneralIdentifier(Direction direction, int count, Unit unit, Consistency consistency);

// A special-format identifier for one direction with a length of 1 to 64 units.
QByteArray SpecialIdentifier(Direction direction, const IoLength& length);

// Texts for people, in the tool's language.
QString DirectionText(Direction direction);      // 输入 / 输出 / 输入输出 / 无数据
QString LengthText(const IoLength& length);      // "16 字节", "2 字"
QString ConsistencyText(Consistency consistency); // 按字节或字一致 / 整体一致
// "输出 2 字，整体一致"; for both directions of a general byte "输入输出各 4 字节，…".
QString Describe(const Identifier& identifier);
// A few characters for a narrow column: "输入16字节", "输出2字 整体".
QString DescribeShort(const Identifier& identifier);
// Identifier bytes as two-digit hex separated by single spaces: "C1 43 81 11".
QString HexBytes(const QByteArray& bytes);

} // namespace ConfigIdentifiers

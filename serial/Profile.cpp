/*
 * Reads, checks and writes the tool's JSON profile: port, baud rate, the init and send byte-field
 * lists that each end in a checksum, and optional configuration and emulator sections. Loading
 * runs load, then fromJson, then readProfile, which checks the shape and kind of each item while
 * filling a Profile, then checkRules, which checks the values. The first problem found stops the
 * whole load and is returned as a field path plus a message. save() and problem() run the same
 * checkRules, so a value a load would refuse is refused on save too. toJson writes the text by
 * hand in a fixed key order.
 */
#include "Profile.h"

#include "WholeFile.h"

#include "Checksum.h"
#include "ExchangeFrames.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "LineSettings.h"
#include "PortMap.h"
#include "PubType.h"
#include "SmallFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Indexes into initFields. The byte at SendLengthField sets how many sendFields there must be
// (sendLength()). ReplyLengthField is read by replyLength(). InitChecksumField marks where the
// init message's data ends (initMessageTexts()).
constexpr int SendLengthField = PubType::SD_in_len;
constexpr int ReplyLengthField = PubType::SD_out_len;
constexpr int InitChecksumField = PubType::InitChecksum;

namespace Key {
// These names serve three purposes: the keys looked up while reading, the known-key lists given to
// unknownKey, and the parts of the field paths reported in a Problem.
const QString Format = QStringLiteral("format");
const QString Version = QStringLiteral("version");
const QString Description = QStringLiteral("description");
const QString Port = QStringLiteral("port");
const QString BaudRate = QStringLiteral("baudRate");
const QString InitFields = QStringLiteral("initFields");
const QString SendFields = QStringLiteral("sendFields");
const QString Configuration = QStringLiteral("configuration");
const QString GsdFile = QStringLiteral("gsdFile");
const QString Modules = QStringLiteral("modules");
const QString Name = QStringLiteral("name");
const QString Identifier = QStringLiteral("identifier");
const QString Emulator = QStringLiteral("emulator");
const QString Mode = QStringLiteral("mode");
const QString ReplyData = QStringLiteral("replyData");
const QString Faults = QStringLiteral("faults");
} // namespace Key

// The emulator's reply modes as the file names them.
struct ModeName
{
    // readEmulator matches a file name to a mode, and toJson finds the name by scanning for the
    // mode, so a mode must be listed here to be read or written by name.
    BridgeModel::ReplyMode mode;
    const char* name;
};
constexpr ModeName ModeNames[] = {
    {BridgeModel::ReplyMode::Typed, "typed"},
    {BridgeModel::ReplyMode::Counting, "counting"},
    {BridgeModel::ReplyMode::Loopback, "loopback"},
};

// The emulator's faults as the file names them, with their bounds.
struct FaultItem
{
    // Exactly one of flag or number is set in each entry. Flag entries are JSON booleans. Number
    // entries are whole numbers that checkRules bounds to 0..maximum; maximum is unused for flags.
    const char* name;
    bool BridgeModel::Faults::*flag;
    int BridgeModel::Faults::*number;
    int maximum;
};
using EmulatorFaults = BridgeModel::Faults;
// This order is the order in which faults are read, reported missing and written by toJson.
const FaultItem FaultItems[] = {
    {"rejectInit", &EmulatorFaults::rejectInit, nullptr, 0},
    {"spoilChecksum", &EmulatorFaults::spoilChecksum, nullptr, 0},
    {"silent", &EmulatorFaults::silent, nullptr, 0},
    {"silentNext", nullptr, &EmulatorFaults::silentNext, EmulatorFaults::MaxSilentNext},
    {"delayMs", nullptr, &EmulatorFaults::delayMs, EmulatorFaults::MaxDelayMs},
    {"shortBy", nullptr, &EmulatorFaults::shortBy, EmulatorFaults::MaxBytes},
    {"surplusBytes", nullptr, &EmulatorFaults::surplusBytes, EmulatorFaults::MaxBytes},
    {"garbageBytes", nullptr, &EmulatorFaults::garbageBytes, EmulatorFaults::MaxBytes},
    {"offlineMs", nullptr, &EmulatorFaults::offlineMs, EmulatorFaults::MaxOfflineMs},
};

// What is wrong, and where: `text` follows the words "配置文件“<file>”".
struct Problem
{
    // A path such as "configuration.modules[2].identifier", built with member() and indexed(). It
    // is handed back with the refusal so the caller can point at the item.
    QString field;
    QString text;
};
using Found = std::optional<Problem>;

// Builds the complete message: the file name, then the problem text, then the closing full stop.
QString fileMessage(const QString& fileName, const QString& text)
{
    return QCoreApplication::translate("Profile", "配置文件“%1”%2。").arg(fileName, text);
}

// For example, indexed("sendFields", 3) gives "sendFields[3]".
QString indexed(const QString& array, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(array).arg(index);
}

// For example, member("emulator", "faults") gives "emulator.faults"; calls nest for deeper paths.
QString member(const QString& object, const QString& key)
{
    return object + QLatin1Char('.') + key;
}

// A value as it stands in the file, short enough for a message.
QString shown(const QJsonValue& value)
{
    // Longer texts are cut to 40 characters plus an ellipsis before any quoting.
    constexpr int MaxShown = 40;
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else {
        // QJsonDocument only serialises arrays and objects, so the value is wrapped in a
        // one-element array and the brackets are dropped. For example, 3.5 becomes "[3.5]" and
        // then "3.5".
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        text = QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    if (text.size() > MaxShown)
        text = text.left(MaxShown) + QStringLiteral("…");
    // Only strings get the quotation marks, so a message can tell the text "3" from the number 3.
    return value.isString() ? QCoreApplication::translate("Profile", "“%1”").arg(text) : text;
}

Problem missing(const QString& field)
{
    return { field, QCoreApplication::translate("Profile", "缺少“%1”项").arg(field) };
}

Problem wrongType(const QString& field, const QString& kind, const QJsonValue& value)
{
    return { field,
        QCoreApplication::translate("Profile", "的“%1”应为%2，实际为 %3").arg(field, kind, shown(value)) };
}

// Accepts one or two hex digits in either case. "0", "a" and "fF" pass; "", "100" and "0x" fail.
bool isFieldText(QStringView text)
{
    if (text.isEmpty() || text.size() > 2)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::uint8_t fieldByte(QStringView text)
{
    // A text ParseHexByte cannot read counts as byte 0.
    return ParseHexByte(text).value_or(0);
}

std::uint8_t checksumOf(const QStringList& texts, qsizetype count)
{
    // The checksum covers fields 0..count-1, so callers pass the index of the checksum field as
    // count.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        bytes.push_back(fieldByte(texts[i]));
    return ByteSumChecksum(bytes, 0, static_cast<int>(count) - 1);
}

// The rules of one list of byte fields whose last field is the checksum of the others.
Found checkFieldList(const QString& name, const QStringList& texts)
{
    // The form of every field is checked first, so the checksum comparison below only ever sees
    // fields that passed isFieldText.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!isFieldText(texts[i])) {
            const QString field = indexed(name, i);
            return Problem { field,
                QCoreApplication::translate(
                    "Profile", "的“%1”为 %2，不是 0 到 FF 的十六进制数（一到两位十六进制数字）")
                    .arg(field, shown(QJsonValue(texts[i]))) };
        }
    }
    // An empty list has no checksum field to compare. checkRules requires initFields to have
    // InitFieldCount entries, so in practice only sendFields reaches this, and only when
    // sendLength() is 0.
    if (texts.isEmpty())
        return std::nullopt;
    const qsizetype last = texts.size() - 1;
    // For ["01","02","03"], last is 2, so the expected byte is ByteSumChecksum over 01 and 02, and
    // it is compared with the byte 03.
    const std::uint8_t expected = checksumOf(texts, last);
    if (fieldByte(texts[last]) != expected) {
        const QString field = indexed(name, last);
        // When the list holds only the checksum, the message says there are no data fields rather
        // than naming an empty range.
        const QString covered = last == 0
            ? QCoreApplication::translate("Profile", "没有数据字段时")
            : QCoreApplication::translate("Profile", "按 %1[0] 到 [%2] ").arg(name).arg(last - 1);
        return Problem { field,
            QCoreApplication::translate("Profile", "的“%1”（校验和）为 %2，%3应为 %4")
                .arg(field, texts[last], covered, FormatHexByte(expected)) };
    }
    return std::nullopt;
}

QString offeredBaudRatesText()
{
    QStringList rates;
    for (const qint32 rate : LineSettings::offeredBaudRates())
        rates << QString::number(rate);
    // Joined with the Chinese enumeration comma, to match the rest of the messages.
    return rates.join(QCoreApplication::translate("Profile", "、"));
}

Problem portProblem(const QString& value)
{
    return { Key::Port,
        QCoreApplication::translate("Profile", "的“port”为 %1，应为 %2 到 %3")
            .arg(value)
            .arg(PortMap::FirstPort)
            .arg(PortMap::LastPort) };
}

Problem baudProblem(const QString& value)
{
    return { Key::BaudRate,
        QCoreApplication::translate("Profile", "的“baudRate”为 %1，端口设置只提供 %2")
            .arg(value, offeredBaudRatesText()) };
}

Found checkText(const QString& field, const QString& text)
{
    // A lone surrogate cannot be written as UTF-8, so it could not be saved as it is.
    if (!text.isValidUtf16())
        return Problem { field, QCoreApplication::translate("Profile", "的“%1”含有无效的字符").arg(field) };
    return std::nullopt;
}

// Everything a Profile value must keep, apart from the shape of the JSON text.
Found checkRules(const Profile& profile)
{
    // The order of the checks decides which problem is reported when several hold: description,
    // port, baud rate, init count, init fields, send count, send fields, configuration, then
    // emulator.
    if (auto found = checkText(Key::Description, profile.description))
        return found;
    if (profile.port < PortMap::FirstPort || profile.port > PortMap::LastPort)
        return portProblem(QString::number(profile.port));
    if (!LineSettings::offeredBaudRates().contains(profile.baudRate))
        return baudProblem(QString::number(profile.baudRate));

    // The count is checked before anything indexes initFields, so sendLength() below reads a field
    // that exists and has already passed checkFieldList.
    if (profile.initFields.size() != Profile::InitFieldCount) {
        return Problem { Key::InitFields,
            QCoreApplication::translate("Profile", "的“initFields”应有 %1 项，实际为 %2 项")
                .arg(Profile::InitFieldCount)
                .arg(profile.initFields.size()) };
    }
    if (auto found = checkFieldList(Key::InitFields, profile.initFields))
        return found;

    // A list longer than MaxSendFields is reported as too long before it is compared with the
    // length the init fields ask for.
    if (profile.sendFields.size() > Profile::MaxSendFields) {
        return Problem { Key::SendFields,
            QCoreApplication::translate("Profile", "的“sendFields”有 %1 项，最多 %2 项")
                .arg(profile.sendFields.size())
                .arg(Profile::MaxSendFields) };
    }
    // n counts the checksum too. For example, an init byte "10" gives n = 16: fifteen data fields
    // followed by their checksum.
    const int n = profile.sendLength();
    if (profile.sendFields.size() != n) {
        return Problem { Key::SendFields,
            QCoreApplication::translate("Profile",
                "的“sendFields”应有 %1 项（initFields[%2] 即接收数据长 SD_in_len 为 %3），实际为 %4 项")
                .arg(n)
                .arg(SendLengthField)
                .arg(profile.initFields[SendLengthField])
                .arg(profile.sendFields.size()) };
    }
    if (auto found = checkFieldList(Key::SendFields, profile.sendFields))
        return found;

    const QString configuration = Key::Configuration;
    if (auto found = checkText(member(configuration, Key::GsdFile), profile.gsdFile))
        return found;
    for (qsizetype i = 0; i < profile.modules.size(); ++i) {
        const QString module = indexed(member(configuration, Key::Modules), i);
        if (auto found = checkText(member(module, Key::Name), profile.modules[i].name))
            return found;
        // readConfiguration can never produce an empty identifier, because identifierFromText
        // refuses an empty text. A Profile built in code still can, so the check is here.
        if (profile.modules[i].identifier.isEmpty()) {
            const QString field = member(module, Key::Identifier);
            return Problem { field, QCoreApplication::translate("Profile", "的“%1”没有标识字节").arg(field) };
        }
    }
    if (profile.emulator) {
        const QString emulator = Key::Emulator;
        // Bounds typedData to MaxReplyData bytes and each numeric fault to 0..maximum. Boolean
        // faults need no range check.
        if (profile.emulator->typedData.size() > BridgeModel::MaxReplyData) {
            const QString field = member(emulator, Key::ReplyData);
            return Problem { field,
                QCoreApplication::translate("Profile", "的“%1”有 %2 个字节，最多 %3 个")
                    .arg(field)
                    .arg(profile.emulator->typedData.size())
                    .arg(BridgeModel::MaxReplyData) };
        }
        for (const FaultItem& item : FaultItems) {
            if (!item.number)
                continue;
            const int value = profile.emulator->faults.*item.number;
            if (value < 0 || value > item.maximum) {
                const QString field = member(member(emulator, Key::Faults), QLatin1String(item.name));
                return Problem { field,
                    QCoreApplication::translate("Profile", "的“%1”为 %2，应为 0 到 %3")
                        .arg(field)
                        .arg(value)
                        .arg(item.maximum) };
            }
        }
    }
    return std::nullopt;
}

// "13 23": two hexadecimal digits a byte, single spaces between. nullopt otherwise.
std::optional<QByteArray> identifierFromText(const QString& text)
{
    // n bytes take 3n−1 characters, so a valid length leaves remainder 2. For example, "13 23" has
    // 5 characters. An empty text fails here.
    if (text.size() % 3 != 2)
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); i += 3) {
        // The character before every pair after the first must be a single space, so "13-23" and
        // "1323 " fail.
        if (i > 0 && text[i - 1] != u' ')
            return std::nullopt;
        const QStringView pair = QStringView(text).mid(i, 2);
        // With the length rule a pair is always two characters long, so in effect this only checks
        // that both are hex digits. "1 23" already failed the length rule above (4 % 3 is 1).
        if (pair.size() != 2 || !isFieldText(pair))
            return std::nullopt;
        bytes.append(static_cast<char>(fieldByte(pair)));
    }
    return bytes;
}

QString identifierText(const QByteArray& identifier)
{
    // Turns bytes 0x13 and 0x23 into "13 23", the form identifierFromText reads back. An empty
    // array gives an empty text.
    return QString::fromLatin1(identifier.toHex(' ').toUpper());
}

// A JSON number that is a whole number fitting an int.
std::optional<int> wholeNumber(const QJsonValue& value)
{
    // JSON numbers arrive as doubles. 3.0 passes; 3.5, 1e10 and any non-number give nullopt.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < -2147483648.0 || number > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(number);
}

Found readTextList(const QJsonObject& object, const QString& key, QStringList& out)
{
    // Appends to out, which is why fromJson clears the lists first.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return missing(key);
    if (!value.isArray())
        return wrongType(key, QCoreApplication::translate("Profile", "数组"), value);
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isString())
            return wrongType(
                indexed(key, i), QCoreApplication::translate("Profile", "文本（如 \"13\"）"), array[i]);
        out << array[i].toString();
    }
    return std::nullopt;
}

Found unknownKey(const QJsonObject& object, const QStringList& known, const QString& prefix)
{
    // Reports only the first key not in known. At the root, prefix is empty, so the path is the
    // bare key.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            const QString field = prefix.isEmpty() ? it.key() : member(prefix, it.key());
            return Problem { field,
                QCoreApplication::translate("Profile", "中的“%1”项不属于配置格式").arg(field) };
        }
    }
    return std::nullopt;
}

// Both gsdFile and modules are required inside the section, and each module needs exactly name and
// identifier. Unknown keys are checked after the known items, so a missing or mistyped item is
// reported first.
Found readConfiguration(const QJsonValue& value, Profile& out)
{
    const QString configuration = Key::Configuration;
    if (!value.isObject())
        return wrongType(configuration, QCoreApplication::translate("Profile", "对象"), value);
    const QJsonObject object = value.toObject();

    const QString gsdField = member(configuration, Key::GsdFile);
    const QJsonValue gsdFile = object.value(Key::GsdFile);
    if (gsdFile.isUndefined())
        return missing(gsdField);
    if (!gsdFile.isString())
        return wrongType(gsdField, QCoreApplication::translate("Profile", "文本"), gsdFile);
    out.gsdFile = gsdFile.toString();

    const QString modulesField = member(configuration, Key::Modules);
    const QJsonValue modules = object.value(Key::Modules);
    if (modules.isUndefined())
        return missing(modulesField);
    if (!modules.isArray())
        return wrongType(modulesField, QCoreApplication::translate("Profile", "数组"), modules);
    const QJsonArray array = modules.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString moduleField = indexed(modulesField, i);
        if (!array[i].isObject())
            return wrongType(moduleField, QCoreApplication::translate("Profile", "对象"), array[i]);
        const QJsonObject module = array[i].toObject();

        const QString nameField = member(moduleField, Key::Name);
        const QJsonValue name = module.value(Key::Name);
        if (name.isUndefined())
            return missing(nameField);
        if (!name.isString())
            return wrongType(nameField, QCoreApplication::translate("Profile", "文本"), name);

        const QString identifierField = member(moduleField, Key::Identifier);
        const QJsonValue identifier = module.value(Key::Identifier);
        if (identifier.isUndefined())
            return missing(identifierField);
        const std::optional<QByteArray> bytes
            = identifier.isString() ? identifierFromText(identifier.toString()) : std::nullopt;
        if (!bytes) {
            return Problem { identifierField,
                QCoreApplication::translate(
                    "Profile", "的“%1”为 %2，应为以单个空格分隔的两位十六进制数（如 “13 23”）")
                    .arg(identifierField, shown(identifier)) };
        }
        if (auto found = unknownKey(module, {Key::Name, Key::Identifier}, moduleField))
            return found;
        // A module is appended only after all of its checks pass.
        out.modules << ProfileModule{name.toString(), *bytes};
    }
    return unknownKey(object, {Key::GsdFile, Key::Modules}, configuration);
}

// "01 02 A0" (identifier style), or empty for no bytes.
std::optional<QByteArray> replyDataFromText(const QString& text)
{
    // Unlike an identifier, an empty reply text is allowed and means no bytes.
    if (text.isEmpty())
        return QByteArray();
    return identifierFromText(text);
}

Found readEmulator(const QJsonValue& value, Profile& out)
{
    const QString emulator = Key::Emulator;
    if (!value.isObject())
        return wrongType(emulator, QCoreApplication::translate("Profile", "对象"), value);
    const QJsonObject object = value.toObject();
    BridgeModel::Setup setup;

    const QString modeField = member(emulator, Key::Mode);
    const QJsonValue mode = object.value(Key::Mode);
    if (mode.isUndefined())
        return missing(modeField);
    QStringList modeNames;
    bool known = false;
    // Every name is collected for the message, even after a match. A non-string mode never matches
    // and is reported through shown(mode).
    for (const ModeName& name : ModeNames) {
        modeNames << QStringLiteral("“%1”").arg(QLatin1String(name.name));
        if (mode.isString() && mode.toString() == QLatin1String(name.name)) {
            setup.mode = name.mode;
            known = true;
        }
    }
    if (!known) {
        return Problem { modeField,
            QCoreApplication::translate("Profile", "的“%1”为 %2，应为 %3")
                .arg(modeField, shown(mode), modeNames.join(QCoreApplication::translate("Profile", "、"))) };
    }

    const QString dataField = member(emulator, Key::ReplyData);
    const QJsonValue data = object.value(Key::ReplyData);
    if (data.isUndefined())
        return missing(dataField);
    const std::optional<QByteArray> bytes = data.isString() ? replyDataFromText(data.toString()) : std::nullopt;
    if (!bytes) {
        return Problem { dataField,
            QCoreApplication::translate(
                "Profile", "的“%1”为 %2，应为以单个空格分隔的两位十六进制数（如 “01 02 A0”）")
                .arg(dataField, shown(data)) };
    }
    setup.typedData = *bytes;

    const QString faultsField = member(emulator, Key::Faults);
    const QJsonValue faultsValue = object.value(Key::Faults);
    if (faultsValue.isUndefined())
        return missing(faultsField);
    if (!faultsValue.isObject())
        return wrongType(faultsField, QCoreApplication::translate("Profile", "对象"), faultsValue);
    const QJsonObject faults = faultsValue.toObject();
    QStringList faultNames;
    // Every fault is required. Flag entries must be booleans and the others whole numbers; their
    // ranges are left to checkRules.
    for (const FaultItem& item : FaultItems) {
        const QString name = QLatin1String(item.name);
        faultNames << name;
        const QString field = member(faultsField, name);
        const QJsonValue fault = faults.value(name);
        if (fault.isUndefined())
            return missing(field);
        if (item.flag) {
            if (!fault.isBool())
                return wrongType(field, QCoreApplication::translate("Profile", "true 或 false"), fault);
            setup.faults.*item.flag = fault.toBool();
        } else {
            const std::optional<int> number = wholeNumber(fault);
            if (!number)
                return wrongType(field, QCoreApplication::translate("Profile", "整数"), fault);
            setup.faults.*item.number = *number;
        }
    }
    // By this point faultNames lists every known fault, so any other key in faults is reported
    // here.
    if (auto found = unknownKey(faults, faultNames, faultsField))
        return found;
    if (auto found = unknownKey(object, {Key::Mode, Key::ReplyData, Key::Faults}, emulator))
        return found;
    // Assigned only when the whole section has been read.
    out.emulator = setup;
    return std::nullopt;
}

// The shape of the JSON text: which items there are and of what kind. The
// values' own rules are checkRules().
Found readProfile(const QJsonObject& root, Profile& out)
{
    // The format is checked first, so a JSON file of another kind gets the "not this program's
    // profile" message rather than a message about some missing item.
    const QJsonValue format = root.value(Key::Format);
    if (format.isUndefined())
        return missing(Key::Format);
    if (!format.isString() || format.toString() != Profile::FormatName) {
        return Problem { Key::Format,
            QCoreApplication::translate("Profile", "的“format”应为“%1”，实际为 %2，不是本程序的配置文件")
                .arg(Profile::FormatName, shown(format)) };
    }

    const QJsonValue version = root.value(Key::Version);
    if (version.isUndefined())
        return missing(Key::Version);
    // A non-number or a fraction gives nullopt, which never equals FormatVersion, so those values
    // land here too.
    if (wholeNumber(version) != Profile::FormatVersion) {
        return Problem { Key::Version,
            QCoreApplication::translate("Profile", "的版本“version”为 %1，本程序只能打开版本 %2")
                .arg(shown(version))
                .arg(Profile::FormatVersion) };
    }

    const QJsonValue description = root.value(Key::Description);
    // The description is optional; when it is absent, the value the Profile already holds is kept.
    if (!description.isUndefined()) {
        if (!description.isString())
            return wrongType(Key::Description, QCoreApplication::translate("Profile", "文本"), description);
        out.description = description.toString();
    }

    const QJsonValue port = root.value(Key::Port);
    if (port.isUndefined())
        return missing(Key::Port);
    const std::optional<int> portNumber = wholeNumber(port);
    // A number that is not a whole int is reported with the port-range message, and anything else
    // with the type message. Whether the port is within 1..4 is left to checkRules.
    if (!portNumber)
        return port.isDouble() ? portProblem(shown(port))
                               : wrongType(Key::Port, QCoreApplication::translate("Profile", "整数"), port);
    out.port = *portNumber;

    const QJsonValue baudRate = root.value(Key::BaudRate);
    if (baudRate.isUndefined())
        return missing(Key::BaudRate);
    const std::optional<int> baud = wholeNumber(baudRate);
    // Same split as for the port; checkRules later checks that the rate is one of those offered.
    if (!baud)
        return baudRate.isDouble()
            ? baudProblem(shown(baudRate))
            : wrongType(Key::BaudRate, QCoreApplication::translate("Profile", "整数"), baudRate);
    out.baudRate = *baud;

    if (auto found = readTextList(root, Key::InitFields, out.initFields))
        return found;
    if (auto found = readTextList(root, Key::SendFields, out.sendFields))
        return found;

    // The configuration and emulator sections are optional; readConfiguration and readEmulator run
    // only when the key is present.
    const QJsonValue configuration = root.value(Key::Configuration);
    if (!configuration.isUndefined()) {
        if (auto found = readConfiguration(configuration, out))
            return found;
    }

    const QJsonValue emulator = root.value(Key::Emulator);
    if (!emulator.isUndefined()) {
        if (auto found = readEmulator(emulator, out))
            return found;
    }

    // Unknown root keys are checked last, after every known item has been read.
    return unknownKey(root,
                      {Key::Format, Key::Version, Key::Description, Key::Port, Key::BaudRate, Key::InitFields,
                       Key::SendFields, Key::Configuration, Key::Emulator},
                      QString());
}

ProfileLoadResult refused(const QString& fileName, const Problem& problem)
{
    // The profile is nullopt; the field path is kept for the caller.
    return {std::nullopt, problem.field, fileMessage(fileName, problem.text)};
}

// JSON text of a string, quotes and escapes included.
QByteArray jsonString(const QString& text)
{
    // Uses the same one-element-array trick as shown(). For example, a"b becomes "a\"b", quotes
    // included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A list of byte fields, a row of 16 to a line, so the file reads like a hex dump.
void writeFieldList(QByteArray& out, const char* key, const QStringList& texts)
{
    // Twenty fields give a line of 16 and a line of 4. Each entry except the last is followed by a
    // comma. An empty list is written as [].
    constexpr int PerLine = 16;
    out += "    \"";
    out += key;
    out += "\": [";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        out += i % PerLine == 0 ? "\n        " : " ";
        out += jsonString(texts[i]);
        if (i + 1 < texts.size())
            out += ',';
    }
    out += texts.isEmpty() ? "]" : "\n    ]";
}

} // namespace

Profile Profile::defaults()
{
    Profile profile;
    // The send length is read from the fresh init fields, so the default send list always matches
    // the default init fields.
    profile.initFields = *initFieldsFromTyped(DefaultInitTexts());
    const int n = profile.sendLength();
    profile.sendFields = *sendFieldsFromTyped(n, DefaultSendTexts(n));
    return profile;
}

std::optional<QString> Profile::storedFieldText(const QString& typed)
{
    // One- or two-digit hex is kept exactly as typed. Anything else ParseHexByte reads is
    // rewritten with FormatHexByte, and text that is not a byte gives nullopt.
    if (isFieldText(typed))
        return typed;
    const std::optional<std::uint8_t> byte = ParseHexByte(typed);
    if (!byte)
        return std::nullopt;
    return FormatHexByte(*byte);
}

namespace {

// Fields 0..count-2 from the typed texts, and their checksum as field count-1.
std::optional<QStringList> fieldsWithChecksum(int count, const QStringList& typed, int* badField)
{
    QStringList fields;
    // Builds count−1 data fields. A typed list shorter than that yields empty texts for the
    // missing entries, through QStringList::value.
    for (int i = 0; i + 1 < count; ++i) {
        const std::optional<QString> text = Profile::storedFieldText(typed.value(i));
        if (!text) {
            // Only the first bad index is reported, and only when the caller passed a pointer.
            if (badField)
                *badField = i;
            return std::nullopt;
        }
        fields << *text;
    }
    // Count 0 gives an empty list. Count 1 gives a lone checksum over no data.
    if (count > 0)
        fields << FormatHexByte(checksumOf(fields, count - 1));
    return fields;
}

} // namespace

std::optional<QStringList> Profile::initFieldsFromTyped(const QStringList& typed, int* badField)
{
    return fieldsWithChecksum(InitFieldCount, typed, badField);
}

std::optional<QStringList> Profile::sendFieldsFromTyped(int n, const QStringList& typed, int* badField)
{
    // n is clamped into 0..MaxSendFields, so a negative n yields an empty list.
    return fieldsWithChecksum(qBound(0, n, MaxSendFields), typed, badField);
}

int Profile::sendLength() const
{
    // Guards against a short initFields. A field that is not hex reads as 0.
    if (initFields.size() <= SendLengthField)
        return 0;
    return ParseHexByte(initFields[SendLengthField]).value_or(0);
}

int Profile::replyLength() const
{
    if (initFields.size() <= ReplyLengthField)
        return 0;
    return ParseHexByte(initFields[ReplyLengthField]).value_or(0);
}

QStringList Profile::initMessageTexts() const
{
    // The fields before the checksum position, ready to be sent as the init message's data.
    return initFields.mid(0, InitChecksumField);
}

QStringList Profile::sendDataTexts() const
{
    // Drops the trailing checksum; an empty list stays empty.
    return sendFields.mid(0, std::max<qsizetype>(sendFields.size() - 1, 0));
}

ProfileLoadResult Profile::load(const QString& path)
{
    // The read is bounded by MaxFileSize. TooLarge breaks out to the message after the switch.
    const SmallFile read = SmallFile::read(path, MaxFileSize);
    switch (read.problem) {
    case SmallFile::Problem::None:
        return fromJson(read.content, path);
    case SmallFile::Problem::Unreadable:
        return { std::nullopt, QString(),
            fileMessage(path, QCoreApplication::translate("Profile", "无法读取：%1").arg(read.systemError)) };
    case SmallFile::Problem::NotRegular:
        return { std::nullopt, QString(),
            fileMessage(path, QCoreApplication::translate("Profile", "不是普通文件，不是配置文件")) };
    case SmallFile::Problem::TooLarge:
        break;
    }
    return { std::nullopt, QString(),
        fileMessage(
            path, QCoreApplication::translate("Profile", "超过 %1 字节，不是配置文件").arg(MaxFileSize)) };
}

ProfileLoadResult Profile::fromJson(const QByteArray& json, const QString& fileName)
{
    // Editors on Windows like to start UTF-8 with a byte-order mark.
    const QByteArray text = json.startsWith("\xEF\xBB\xBF") ? json.mid(3) : json;
    // The parse offset counts from 0; the message adds 1 to count from 1.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return { std::nullopt, QString(),
            fileMessage(fileName,
                QCoreApplication::translate("Profile", "不是有效的 JSON 文本（第 %1 个字节附近：%2）")
                    .arg(parseError.offset + 1)
                    .arg(parseError.errorString())) };
    }
    if (!document.isObject())
        return { std::nullopt, QString(),
            fileMessage(fileName, QCoreApplication::translate("Profile", "的内容应为一个 JSON 对象")) };

    Profile profile;
    // readTextList appends, so any fields a new Profile starts with are removed first.
    profile.initFields.clear();
    profile.sendFields.clear();
    // The shape is read before the rules run, because checkRules relies on every item having been
    // read with the right kind.
    if (const Found found = readProfile(document.object(), profile))
        return refused(fileName, *found);
    if (const Found found = checkRules(profile))
        return refused(fileName, *found);
    return {profile, QString(), QString()};
}

QByteArray Profile::toJson() const
{
    // Every required key is always written, the description included even when empty.
    // Configuration is written only when gsdFile or modules is non-empty, and emulator only when
    // set.
    QByteArray out = "{\n";
    out += "    \"format\": " + jsonString(FormatName) + ",\n";
    out += "    \"version\": " + QByteArray::number(FormatVersion) + ",\n";
    out += "    \"description\": " + jsonString(description) + ",\n";
    out += "    \"port\": " + QByteArray::number(port) + ",\n";
    out += "    \"baudRate\": " + QByteArray::number(baudRate) + ",\n";
    writeFieldList(out, "initFields", initFields);
    out += ",\n";
    writeFieldList(out, "sendFields", sendFields);
    if (!gsdFile.isEmpty() || !modules.isEmpty()) {
        out += ",\n    \"configuration\": {\n";
        out += "        \"gsdFile\": " + jsonString(gsdFile) + ",\n";
        out += "        \"modules\": [";
        for (qsizetype i = 0; i < modules.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            out += "            {\"name\": " + jsonString(modules[i].name)
                + ", \"identifier\": " + jsonString(identifierText(modules[i].identifier)) + "}";
        }
        // An empty module list is written as [] on the same line.
        out += modules.isEmpty() ? "]\n" : "\n        ]\n";
        out += "    }";
    }
    if (emulator) {
        QByteArray mode;
        // Finds the file name for the mode by scanning ModeNames.
        for (const ModeName& name : ModeNames) {
            if (name.mode == emulator->mode)
                mode = name.name;
        }
        out += ",\n    \"emulator\": {\n";
        out += "        \"mode\": " + jsonString(QString::fromLatin1(mode)) + ",\n";
        out += "        \"replyData\": " + jsonString(identifierText(emulator->typedData)) + ",\n";
        out += "        \"faults\": {";
        bool first = true;
        for (const FaultItem& item : FaultItems) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "            \"" + QByteArray(item.name) + "\": ";
            if (item.flag)
                out += emulator->faults.*item.flag ? "true" : "false";
            else
                out += QByteArray::number(emulator->faults.*item.number);
        }
        out += "\n        }\n    }";
    }
    out += "\n}\n";
    return out;
}

bool Profile::save(const QString& path, QString* error) const
{
    // Fills *error only when the caller passed it, and always returns false.
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QCoreApplication::translate("Profile", "配置文件“%1”未能保存：%2。").arg(path, reason);
        return false;
    };
    // The rules are checked before the file is opened, so a profile that breaks them never touches
    // the file.
    if (const Found found = checkRules(*this))
        return fail(QCoreApplication::translate("Profile", "配置%1").arg(found->text));

    WholeFile file(path);
    if (!file.open())
        return fail(file.errorString({}));
    // A failed write and a failed commit are both reported. The text given to errorString is the
    // fallback reason.
    if (!file.write(toJson()) || !file.commit())
        return fail(file.errorString(QCoreApplication::translate("Profile", "写入不完整（磁盘已满？）")));
    return true;
}

QString Profile::problem(const QString& fileName) const
{
    // An empty result means no problem. Without a file name, the message starts with "配置" instead
    // of naming the file.
    if (const Found found = checkRules(*this))
        return fileName.isEmpty() ? QCoreApplication::translate("Profile", "配置%1。").arg(found->text)
                                  : fileMessage(fileName, found->text);
    return QString();
}

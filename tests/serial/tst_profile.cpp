/*
 * Tests the lorvik profile file format. Profile::defaults builds the default message, toJson
 * writes it, save puts it on disk, and load or fromJson read it back or return a ProfileLoadResult
 * that names the first bad field and gives a message. Most bad inputs are made by taking the
 * defaults' own JSON, changing one item through a Change callback and writing it out again, so
 * each refusal differs from a sound profile in a single place. Round trips compare both the parsed
 * Profile and the bytes written. Other tests cover unreadable or special files, writes cut short
 * by a file size limit, and whether the loader agrees with the JSON schema as checked by Python's
 * jsonschema.
 */
#include "HexByte.h"
#include "Profile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

// Lets QFETCH carry a whole Profile in the roundTrip rows; the macro needs Profile to be
// default-constructible and copyable.
Q_DECLARE_METATYPE(Profile)

// A failing comparison shows both profiles as the tool would write them.
char* toString(const Profile& profile)
{
    // QTest frees the returned text with delete[], so the bytes of the temporary QByteArray are
    // copied with qstrdup.
    return qstrdup(profile.toJson().constData());
}

namespace {

// The macro string is joined with the literal, so the tests find the example and the schema in the
// source tree from any working folder.
const QString ExamplePath = QStringLiteral(LORVIK_SOURCE_DIR "/docs/examples/default.lorvik.json");
const QString SchemaPath = QStringLiteral(LORVIK_SOURCE_DIR "/docs/profile.schema.json");

QJsonObject defaultObject()
{
    // Builds the object from the writer's own output, so every change starts from JSON that the
    // loader accepts.
    return QJsonDocument::fromJson(Profile::defaults().toJson()).object();
}

using Change = std::function<void(QJsonObject&)>;

QByteArray changed(const Change& change)
{
    // The change works on a fresh copy each time, so rows built from the same helper do not affect
    // one another.
    QJsonObject object = defaultObject();
    change(object);
    return QJsonDocument(object).toJson();
}

void setItem(QJsonObject& object, const QString& list, int index, const QJsonValue& value)
{
    // operator[] on the object yields a value rather than a live array, so the array is copied
    // out, changed and stored back.
    QJsonArray array = object[list].toArray();
    // The index must already exist in the array; callers only pass indexes inside the default
    // lists.
    array[index] = value;
    object[list] = array;
}

// A profile that uses every part of the format, with texts JSON must escape.
Profile fullProfile()
{
    Profile profile = Profile::defaults();
    // Quotes, a backslash, a newline, a tab, a control character and CJK text all need JSON
    // escaping or UTF-8, so the round trip exercises the writer's escaping.
    profile.description = QStringLiteral("站 7 \"A\"\\B\n\t第二行 \x01 end");
    profile.initFields[2] = QStringLiteral("fa");  // kept as written, not upper-cased
    profile.initFields[0] = QStringLiteral("7");
    // Rebuilding from the typed texts recomputes the checksum in field 48 after fields 0 and 2
    // were changed; with a stale checksum the profile would report a problem and save would refuse
    // it.
    profile.initFields = *Profile::initFieldsFromTyped(profile.initMessageTexts());
    profile.port = 3;
    profile.baudRate = 9600;
    profile.gsdFile = QStringLiteral("/home/工程/bridge.gsd");
    profile.modules = {{QStringLiteral("8 Byte In"), QByteArray::fromHex("17")},
                       {QStringLiteral("2 Word Out, \"cons\""), QByteArray::fromHex("13 23 00 FF")}};
    BridgeModel::Setup emulator;
    emulator.mode = BridgeModel::ReplyMode::Typed;
    emulator.typedData = QByteArray::fromHex("00 7F 80 FF");
    // Every flag is set and every number is non-zero; 60000 and 255 sit at the upper ends of
    // ranges that the refusal rows check.
    emulator.faults = {true, true, true, 3, 60000, 255, 1, 2, 3600 * 1000};
    profile.emulator = emulator;
    return profile;
}

// Builds a sound default profile whose send length is the given text, with a send list sized to
// match.
Profile withSendLength(const QString& lengthText)
{
    Profile profile = Profile::defaults();
    QStringList typed = profile.initMessageTexts();
    // Field 24 of the init message is the send length (SD_in_len), so changing it changes how many
    // send fields the profile must hold.
    typed[24] = lengthText;
    profile.initFields = *Profile::initFieldsFromTyped(typed);
    // The send list is rebuilt for the new length; the roundTrip rows show that length 0 gives no
    // send fields and length 1 gives only the checksum.
    profile.sendFields = *Profile::sendFieldsFromTyped(profile.sendLength(), {"1", "FF", "80"});
    return profile;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A path that cannot be opened reads as empty bytes, so the byte comparison that follows fails
    // instead of the test stopping here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure, the same as a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreTheDefaultMessage();
    void exampleIsWhatTheToolWrites();
    void typedTexts_data();
    void typedTexts();
    void roundTrip_data();
    void roundTrip();
    void refusals_data();
    void refusals();
    void unreadableFiles();
    void failedWriteLeavesOldFile();
    void unsoundProfileIsNotWritten();
    void schemaAgreesWithLoader();
};

void ProfileTest::defaultsAreTheDefaultMessage()
{
    const Profile profile = Profile::defaults();
    // 49 init fields: bytes 0 to 47 plus the checksum in field 48.
    QCOMPARE(profile.initFields.size(), 49);
    QCOMPARE(profile.initFields.mid(0, 10), (QStringList{"13", "06", "FA", "06", "1F", "2F", "1F", "2F", "1F", "2F"}));
    QCOMPARE(profile.initFields[24], QStringLiteral("32"));
    QCOMPARE(profile.initFields[48], QStringLiteral("67"));
    // Field 24 holds 32 in hex, so the send list has 0x32 = 50 fields, and the last of them, index
    // 49, is the checksum.
    QCOMPARE(profile.sendLength(), 0x32);
    QCOMPARE(profile.sendFields.size(), 0x32);
    QCOMPARE(profile.sendFields.mid(0, 3), (QStringList{"0", "1", "2"}));
    // Send field i holds i in hex without a leading zero, so index 48 holds 30. The checksum
    // wraps: 1176 - 4·256 = 152 = 0x98.
    QCOMPARE(profile.sendFields[48], QStringLiteral("30"));
    QCOMPARE(profile.sendFields[49], QStringLiteral("98"));  // 0 + 1 + ... + 48 = 1176
    QCOMPARE(profile.port, 1);
    QCOMPARE(profile.baudRate, 115200);
    QVERIFY(profile.problem().isEmpty());
}

void ProfileTest::exampleIsWhatTheToolWrites()
{
    // The example file shipped in the docs must load and must equal the defaults in everything
    // except its description.
    const ProfileLoadResult loaded = Profile::load(ExamplePath);
    QVERIFY2(loaded.profile, qPrintable(loaded.error));
    QVERIFY(!loaded.profile->description.isEmpty());
    Profile expected = Profile::defaults();
    // Taking the description from the loaded file means only the other fields decide the
    // comparison.
    expected.description = loaded.profile->description;
    QCOMPARE(*loaded.profile, expected);
    // Byte for byte, so the example also shows the layout the tool writes.
    QCOMPARE(expected.toJson(), readAll(ExamplePath));
}

void ProfileTest::typedTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // "-" for none

    QTest::newRow("two digits kept") << "06" << "06";
    QTest::newRow("lower case kept") << "fa" << "fa";
    QTest::newRow("one digit") << "7" << "7";
    QTest::newRow("empty reads 0") << "" << "0";
    // Reading stops at the first character that is not a hex digit: 1G reads as 1, while G1 has no
    // digit before the stop and reads as 0.
    QTest::newRow("trailing letter") << "1G" << "1";
    // Blanks are dropped before reading, and leading zeros do not count toward the two-digit
    // limit.
    QTest::newRow("blanks") << " 1 3" << "13";
    QTest::newRow("leading zeros") << "00FF" << "FF";
    QTest::newRow("no digit") << "G1" << "0";
    // Three significant digits are more than one byte, so there is no stored text.
    QTest::newRow("above FF") << "1FF" << "-";
}

void ProfileTest::typedTexts()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // storedFieldText turns typed input into the text kept in the profile, or nothing when it is
    // not a byte; the "-" fallback lets one QCOMPARE cover both cases.
    const std::optional<QString> text = Profile::storedFieldText(typed);
    QCOMPARE(text.value_or("-"), stored);

    // A field that reads as no byte stops the whole list at that field.
    QStringList fields = Profile::defaults().initMessageTexts();
    // Index 30 is one of the plain data bytes 0 to 47, away from the send length in 24 and the
    // checksum in 48.
    fields[30] = typed;
    int badField = -1;
    // badField receives the index of the first field that reads as no byte.
    const std::optional<QStringList> init = Profile::initFieldsFromTyped(fields, &badField);
    QCOMPARE(init.has_value(), stored != "-");
    if (init) {
        QCOMPARE(init->value(30), stored);
        // Field 30 is 0 by default: the checksum grows by what it reads as.
        const int value = *ParseHexByte(typed);
        // For example, typed "fa" gives (0x67 + 0xFA) % 256 = 0x161 % 256 = 0x61, so field 48 must
        // read 61.
        QCOMPARE(init->value(48), FormatHexByte(static_cast<std::uint8_t>((0x67 + value) % 256)));
    } else {
        QCOMPARE(badField, 30);
    }
}

void ProfileTest::roundTrip_data()
{
    QTest::addColumn<Profile>("profile");

    QTest::newRow("defaults") << Profile::defaults();
    QTest::newRow("every part, escapes, lower case") << fullProfile();
    QTest::newRow("send length 0: no send fields") << withSendLength("0");
    QTest::newRow("send length 1: the checksum alone") << withSendLength("1");
    QTest::newRow("send length FF") << withSendLength("FF");
    Profile modulesOnly = Profile::defaults();
    // An empty module name with no gsd file must still survive the round trip.
    modulesOnly.modules = {{QString(), QByteArray::fromHex("00")}};
    QTest::newRow("module without name or gsd file") << modulesOnly;
    Profile emulatorOnly = Profile::defaults();
    // A default Setup with only the mode changed covers the smallest emulator section: no reply
    // data and no faults.
    emulatorOnly.emulator = BridgeModel::Setup{};
    emulatorOnly.emulator->mode = BridgeModel::ReplyMode::Loopback;
    QTest::newRow("emulator: loopback, no reply data, no faults") << emulatorOnly;
}

void ProfileTest::roundTrip()
{
    QFETCH(Profile, profile);
    // save refuses a profile that reports a problem, so each row must be sound before the round
    // trip means anything.
    QVERIFY2(profile.problem().isEmpty(), qPrintable(profile.problem()));

    QTemporaryDir dir;
    const QString path = dir.filePath("station.lorvik.json");
    QString error;
    QVERIFY2(profile.save(path, &error), qPrintable(error));
    const ProfileLoadResult loaded = Profile::load(path);
    QVERIFY2(loaded.profile, qPrintable(loaded.error));
    // Equal objects and identical bytes together show that a loaded profile writes back exactly
    // what was on disk.
    QCOMPARE(*loaded.profile, profile);
    QCOMPARE(loaded.profile->toJson(), readAll(path));

    // Saving over an existing profile replaces it whole.
    Profile other = Profile::defaults();
    other.description = QStringLiteral("replaced");
    QVERIFY(other.save(path, &error));
    // The loaded profile equals the second one, so nothing of the first one's content (its full
    // description, for example) carries over.
    QCOMPARE(*Profile::load(path).profile, other);
}

void ProfileTest::refusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");     // the first bad field the loader names
    QTest::addColumn<QString>("fragment");  // part of the message

    // Each helper below builds one row's JSON from the defaults through changed, so exactly one
    // item differs from a sound profile.
    auto row = [](const char* name, const QByteArray& json, const QString& field, const QString& fragment) {
        QTest::newRow(name) << json << field << fragment;
    };
    auto remove = [](const QString& key) { return changed([key](QJsonObject& o) { o.remove(key); }); };
    auto set = [](const QString& key, const QJsonValue& value) {
        return changed([key, value](QJsonObject& o) { o[key] = value; });
    };
    auto setField = [](const QString& list, int index, const QJsonValue& value) {
        return changed([list, index, value](QJsonObject& o) { setItem(o, list, index, value); });
    };
    // 256 entries, one more than the most a send list may have.
    QJsonArray moreThan255;
    for (int i = 0; i < 256; ++i)
        moreThan255.append("0");
    // A sound module, used where the fault is that modules has the wrong JSON kind rather than a
    // bad module inside it.
    const QJsonObject goodModule{{"name", "m"}, {"identifier", "13 23"}};
    auto configuration = [](const QJsonObject& value) {
        return changed([value](QJsonObject& o) { o["configuration"] = value; });
    };
    auto withModule = [](const QJsonObject& module) {
        return changed([module](QJsonObject& o) {
            o["configuration"] = QJsonObject{{"gsdFile", ""}, {"modules", QJsonArray{module}}};
        });
    };

    // Input that does not parse, or is not an object, names no field, hence the empty field
    // column.
    row("not JSON", "{\"format\": ", "", "不是有效的 JSON");
    row("empty file", "", "", "不是有效的 JSON");
    row("array, not object", "[1, 2]", "", "JSON 对象");
    row("format missing", remove("format"), "format", "缺少“format”");
    row("other format", set("format", "other-tool"), "format", "“other-tool”");
    row("format not text", set("format", 1), "format", "lorvik-profile");
    row("version 2", set("version", 2), "version", "只能打开版本 1");
    row("version as text", set("version", "1"), "version", "“1”");
    row("version missing", remove("version"), "version", "缺少");
    row("description not text", set("description", 5), "description", "应为文本");
    row("port 0", set("port", 0), "port", "应为 1 到 4");
    row("port 5", set("port", 5), "port", "为 5");
    // 1.5 is a JSON number but not a whole number, and it draws the same 1-to-4 message as port 0.
    row("port 1.5", set("port", 1.5), "port", "应为 1 到 4");
    row("port as text", set("port", "1"), "port", "应为整数");
    row("port missing", remove("port"), "port", "缺少");
    row("baud not offered", set("baudRate", 12345), "baudRate", "9600、19200、38400、57600、115200");
    row("baud 0", set("baudRate", 0), "baudRate", "为 0");
    // 1e12 lies far beyond any int, yet the loader still gives the message that lists the offered
    // rates.
    row("baud huge", set("baudRate", 1e12), "baudRate", "只提供");
    row("baud as text", set("baudRate", "115200"), "baudRate", "应为整数");
    row("init fields not a list", set("initFields", "13 06"), "initFields", "应为数组");
    row("48 init fields", changed([](QJsonObject& o) {
            QJsonArray a = o["initFields"].toArray();
            a.removeLast();
            o["initFields"] = a;
        }),
        "initFields", "应有 49 项，实际为 48 项");
    row("50 init fields", changed([](QJsonObject& o) {
            QJsonArray a = o["initFields"].toArray();
            a.append("0");
            o["initFields"] = a;
        }),
        "initFields", "实际为 50 项");
    row("field above FF", setField("initFields", 5, "1FF"), "initFields[5]", "“1FF”，不是 0 到 FF");
    row("empty field", setField("initFields", 7, ""), "initFields[7]", "不是 0 到 FF");
    // Stored fields are stricter than typed text: a blank, a 0x prefix and full-width digits are
    // all refused here, although typedTexts drops blanks.
    row("field with blank", setField("initFields", 0, " 13"), "initFields[0]", "“ 13”");
    row("field 0x13", setField("initFields", 0, "0x13"), "initFields[0]", "不是 0 到 FF");
    row("field not hex", setField("initFields", 47, "G"), "initFields[47]", "不是 0 到 FF");
    row("field full-width digits", setField("initFields", 1, "１３"), "initFields[1]", "不是 0 到 FF");
    row("field as number", setField("initFields", 0, 19), "initFields[0]", "应为文本");
    // The default checksum is 67, so 66 is off by one.
    row("init checksum wrong", setField("initFields", 48, "66"), "initFields[48]", "为 66，按 initFields[0] 到 [47] 应为 67");
    // Raising field 0 from 13 to 14 leaves the stored 67 in place, so the error names the checksum
    // field and asks for 68, not the byte that was changed.
    row("byte changed, checksum not", setField("initFields", 0, "14"), "initFields[48]", "应为 68");
    row("256 send fields", set("sendFields", moreThan255), "sendFields", "有 256 项，最多 255 项");
    // Dropping the first send field leaves 49, while initFields[24] = 32 hex requires 50.
    row("send fields fewer than SD_in_len", changed([](QJsonObject& o) {
            QJsonArray a = o["sendFields"].toArray();
            a.removeFirst();
            o["sendFields"] = a;
        }),
        "sendFields", "应有 50 项（initFields[24] 即接收数据长 SD_in_len 为 32），实际为 49 项");
    row("send fields missing", remove("sendFields"), "sendFields", "缺少");
    row("send field above FF", setField("sendFields", 3, "100"), "sendFields[3]", "不是 0 到 FF");
    row("send checksum wrong", setField("sendFields", 49, "0"), "sendFields[49]", "应为 98");
    row("configuration not object", set("configuration", QJsonArray{}), "configuration", "应为对象");
    row("gsd file missing", configuration({{"modules", QJsonArray{}}}), "configuration.gsdFile", "缺少");
    row("modules not a list", configuration({{"gsdFile", ""}, {"modules", goodModule}}), "configuration.modules",
        "应为数组");
    row("identifier one digit", withModule({{"name", "m"}, {"identifier", "1 23"}}),
        "configuration.modules[0].identifier", "“1 23”");
    row("identifier two blanks", withModule({{"name", "m"}, {"identifier", "13  23"}}),
        "configuration.modules[0].identifier", "两位十六进制数");
    row("identifier empty", withModule({{"name", "m"}, {"identifier", ""}}), "configuration.modules[0].identifier",
        "两位十六进制数");
    row("identifier as number", withModule({{"name", "m"}, {"identifier", 13}}),
        "configuration.modules[0].identifier", "两位十六进制数");
    row("module without name", withModule({{"identifier", "13"}}), "configuration.modules[0].name", "缺少");
    row("unknown item in module", withModule({{"name", "m"}, {"identifier", "13"}, {"slot", 1}}),
        "configuration.modules[0].slot", "不属于配置格式");
    // Taken from the full profile, so each emulator row starts from a section with every item
    // present.
    const QJsonObject emulator = QJsonDocument::fromJson(fullProfile().toJson()).object()["emulator"].toObject();
    auto withEmulator = [emulator](const Change& change) {
        return changed([emulator, change](QJsonObject& o) {
            QJsonObject section = emulator;
            change(section);
            o["emulator"] = section;
        });
    };
    // An undefined value removes the fault item; any other value overwrites it.
    auto withFault = [withEmulator](const QString& key, const QJsonValue& value) {
        return withEmulator([key, value](QJsonObject& e) {
            QJsonObject faults = e["faults"].toObject();
            if (value.isUndefined())
                faults.remove(key);
            else
                faults[key] = value;
            e["faults"] = faults;
        });
    };
    row("emulator not object", set("emulator", true), "emulator", "应为对象");
    row("emulator mode unknown", withEmulator([](QJsonObject& e) { e["mode"] = "echo"; }), "emulator.mode",
        "“echo”，应为 “typed”、“counting”、“loopback”");
    row("emulator mode missing", withEmulator([](QJsonObject& e) { e.remove("mode"); }), "emulator.mode", "缺少");
    row("emulator reply data not hex", withEmulator([](QJsonObject& e) { e["replyData"] = "01 0G"; }),
        "emulator.replyData", "两位十六进制数");
    row("emulator reply data as list", withEmulator([](QJsonObject& e) { e["replyData"] = QJsonArray{"01"}; }),
        "emulator.replyData", "两位十六进制数");
    // 256 bytes written as hex pairs joined by blanks, one byte over the 255 limit.
    row("emulator reply data of 256 bytes", withEmulator([](QJsonObject& e) {
            e["replyData"] = QString::fromLatin1(QByteArray(256, '\x11').toHex(' '));
        }),
        "emulator.replyData", "有 256 个字节，最多 255 个");
    row("emulator faults missing", withEmulator([](QJsonObject& e) { e.remove("faults"); }), "emulator.faults",
        "缺少");
    row("emulator fault missing", withFault("delayMs", QJsonValue::Undefined), "emulator.faults.delayMs", "缺少");
    row("emulator flag as number", withFault("silent", 1), "emulator.faults.silent", "true 或 false");
    row("emulator count as text", withFault("shortBy", "2"), "emulator.faults.shortBy", "应为整数");
    // Counts must lie between 0 and 255, so -1 is one below the range.
    row("emulator count negative", withFault("garbageBytes", -1), "emulator.faults.garbageBytes",
        "为 -1，应为 0 到 255");
    // The delay limit is 60000 ms, so 60001 is one over it.
    row("emulator delay too long", withFault("delayMs", 60001), "emulator.faults.delayMs", "应为 0 到 60000");
    row("emulator unknown fault", withFault("vanish", true), "emulator.faults.vanish", "不属于配置格式");
    row("emulator unknown item", withEmulator([](QJsonObject& e) { e["port"] = 2; }), "emulator.port",
        "不属于配置格式");
    // Item names are matched case-sensitively: baudrate is an unknown extra item even though
    // baudRate is still present.
    row("unknown item (misspelt)", set("baudrate", 9600), "baudrate", "“baudrate”项不属于配置格式");
    Profile marked = Profile::defaults();
    marked.description = QStringLiteral("MARK");
    // The quoted MARK in the written bytes is replaced with an escaped lone high surrogate, which
    // JSON syntax allows but which is not a valid character.
    row("description with lone surrogate", marked.toJson().replace("\"MARK\"", "\"\\ud800\""), "description",
        "无效的字符");
}

void ProfileTest::refusals()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, fragment);

    // The path need not exist, because fromJson only uses it in the message, which must begin with
    // the file name quoted as given.
    const QString fileName = QStringLiteral("/bench/站7.lorvik.json");
    const ProfileLoadResult result = Profile::fromJson(json, fileName);
    QVERIFY(!result.profile);
    QCOMPARE(result.field, field);
    QVERIFY2(result.error.startsWith(QStringLiteral("配置文件“%1”").arg(fileName)), qPrintable(result.error));
    // Rows with no field (unparsable input) skip the quoted-field check.
    if (!field.isEmpty())
        QVERIFY2(result.error.contains(QStringLiteral("“%1”").arg(field)), qPrintable(result.error));
    QVERIFY2(result.error.contains(fragment), qPrintable(result.error));

    // Read from a file, the same.
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.json");
    QVERIFY(writeAll(path, json));
    // Loaded from disk, the message must name the real temporary path instead of the made-up one.
    const ProfileLoadResult fromFile = Profile::load(path);
    QVERIFY(!fromFile.profile);
    QCOMPARE(fromFile.field, field);
    QVERIFY(fromFile.error.contains(path));
}

void ProfileTest::unreadableFiles()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.json");
    ProfileLoadResult result = Profile::load(missing);
    QVERIFY(!result.profile);
    QVERIFY2(result.error.contains(missing) && result.error.contains("无法读取"), qPrintable(result.error));

    // A directory is refused like a missing file, and the message names it.
    result = Profile::load(dir.path());
    QVERIFY(!result.profile);
    QVERIFY2(result.error.contains(dir.path()), qPrintable(result.error));

    // Far bigger than any profile: refused before it is parsed.
    const QString big = dir.filePath("big.json");
    // One blank over MaxFileSize is enough to be refused on size alone.
    QVERIFY(writeAll(big, QByteArray(Profile::MaxFileSize + 1, ' ')));
    result = Profile::load(big);
    QVERIFY(!result.profile);
    QVERIFY2(result.error.contains("超过"), qPrintable(result.error));

    // Neither a FIFO (the open would wait for a writer) nor an endless device is read.
    const QString fifo = dir.filePath("fifo.json");
    // The FIFO is created with mode 0600 in the temporary folder; the test stops if it cannot be
    // made.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& special : {fifo, QStringLiteral("/dev/zero")}) {
        result = Profile::load(special);
        QVERIFY(!result.profile);
        QVERIFY2(result.error.contains(special) && result.error.contains("不是普通文件"), qPrintable(result.error));
    }

    // A byte-order mark in front, as some editors write UTF-8, is fine.
    const QString withMark = dir.filePath("bom.json");
    QVERIFY(writeAll(withMark, "\xEF\xBB\xBF" + Profile::defaults().toJson()));
    result = Profile::load(withMark);
    QVERIFY2(result.profile, qPrintable(result.error));
    // After the mark is skipped the content is exactly the defaults.
    QCOMPARE(*result.profile, Profile::defaults());
}

void ProfileTest::failedWriteLeavesOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("station.lorvik.json");
    Profile old = Profile::defaults();
    old.description = QStringLiteral("old");
    QString error;
    QVERIFY(old.save(path, &error));
    const QByteArray oldBytes = readAll(path);

    // A file size limit makes the write fail part-way, as a full disk would;
    // it holds for root too. Without SIGXFSZ ignored the process would die.
    struct rlimit saved{};
    // The current limits are saved so they can be restored right after the save.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 200 bytes is far less than the full profile's JSON, with its 49 init and 50 send fields, so
    // the write is cut short.
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved200 = fullProfile().save(path, &error);
    // The limit and the handler are restored before any QVERIFY, because a failing check returns
    // from the function and would leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved200);
    QVERIFY2(error.contains(path) && error.contains("未能保存"), qPrintable(error));
    // The earlier profile is byte for byte unchanged after the failed save.
    QCOMPARE(readAll(path), oldBytes);
    // Nothing half-written is left beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"station.lorvik.json"});

    // A folder that is a file: nothing can be created.
    const QString underFile = path + QStringLiteral("/x.lorvik.json");
    // Creating a file below a regular file fails at once, and the existing file is still left as
    // it was.
    QVERIFY(!old.save(underFile, &error));
    QVERIFY2(error.contains(underFile), qPrintable(error));
    QCOMPARE(readAll(path), oldBytes);
}

void ProfileTest::unsoundProfileIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    // Text that is not a profile, which must still be there after the refused save.
    QVERIFY(writeAll(path, "previous"));

    Profile profile = Profile::defaults();
    // One send field fewer than sendLength makes the profile unsound.
    profile.sendFields.removeLast();
    QString error;
    QVERIFY(!profile.save(path, &error));
    // The save error names the faulty list, and problem() reports it too.
    QVERIFY2(error.contains("sendFields"), qPrintable(error));
    QVERIFY(!profile.problem().isEmpty());
    QCOMPARE(readAll(path), QByteArray("previous"));
}

void ProfileTest::schemaAgreesWithLoader()
{
    const QString python = QStandardPaths::findExecutable("python3");
    // Without python3 or its jsonschema module the schema cannot be checked, so the test is
    // skipped rather than failed.
    if (python.isEmpty() || QProcess::execute(python, {"-c", "import jsonschema"}) != 0)
        QSKIP("python3 with jsonschema (Debian: python3-jsonschema) is needed to check the schema");

    QTemporaryDir dir;
    struct Case
    {
        QString name;
        QByteArray json;
        bool valid;
    };
    // Each case pairs bytes with the verdict that both the loader and the schema must give; only
    // faults the schema can express are listed.
    const QList<Case> cases{
        {"defaults", Profile::defaults().toJson(), true},
        {"full", fullProfile().toJson(), true},
        {"no send fields", withSendLength("0").toJson(), true},
        {"example", readAll(ExamplePath), true},
        {"field above FF", changed([](QJsonObject& o) { setItem(o, "initFields", 5, "1FF"); }), false},
        {"port 5", changed([](QJsonObject& o) { o["port"] = 5; }), false},
        {"baud not offered", changed([](QJsonObject& o) { o["baudRate"] = 12345; }), false},
        {"version 2", changed([](QJsonObject& o) { o["version"] = 2; }), false},
        {"unknown item", changed([](QJsonObject& o) { o["extra"] = 1; }), false},
        {"48 init fields", changed([](QJsonObject& o) {
             QJsonArray a = o["initFields"].toArray();
             a.removeLast();
             o["initFields"] = a;
         }),
         false},
        {"emulator mode unknown", changed([](QJsonObject& o) {
             QJsonObject e = QJsonDocument::fromJson(fullProfile().toJson()).object()["emulator"].toObject();
             e["mode"] = "echo";
             o["emulator"] = e;
         }),
         false},
        {"emulator delay too long", changed([](QJsonObject& o) {
             QJsonObject e = QJsonDocument::fromJson(fullProfile().toJson()).object()["emulator"].toObject();
             QJsonObject faults = e["faults"].toObject();
             faults["delayMs"] = 60001;
             e["faults"] = faults;
             o["emulator"] = e;
         }),
         false},
        {"bad identifier", changed([](QJsonObject& o) {
             o["configuration"] = QJsonObject{{"gsdFile", ""},
                                              {"modules", QJsonArray{QJsonObject{{"name", "m"}, {"identifier", "1 2"}}}}};
         }),
         false},
    };
    // The script first checks the schema itself against draft 2020-12, then prints one valid or
    // invalid line per file, in argument order.
    QStringList arguments{"-c",
                          "import json, sys, jsonschema\n"
                          "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                          "jsonschema.Draft202012Validator.check_schema(schema)\n"
                          "v = jsonschema.Draft202012Validator(schema)\n"
                          "for path in sys.argv[2:]:\n"
                          "    print('valid' if v.is_valid(json.load(open(path, encoding='utf-8'))) else 'invalid')\n",
                          SchemaPath};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // Files are named by index, so each output line maps back to the case at the same
        // position.
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(i));
        QVERIFY(writeAll(path, cases[i].json));
        arguments << path;
        // The loader's verdict, for the rows the schema can express.
        QCOMPARE(Profile::fromJson(cases[i].json, path).profile.has_value(), cases[i].valid);
    }
    QProcess process;
    process.start(python, arguments);
    // Fails if the script does not finish within 30 seconds or cannot be started.
    QVERIFY(process.waitForFinished(30000));
    // A non-zero exit, such as a schema that fails its own check, shows Python's error output.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // SkipEmptyParts drops the empty piece after the final newline, so the count matches the
    // number of cases.
    const QStringList verdicts = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(verdicts.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        QVERIFY2((verdicts[i] == "valid") == cases[i].valid, qPrintable(cases[i].name + ": " + verdicts[i]));
}

QTEST_GUILESS_MAIN(ProfileTest)
#include "tst_profile.moc"

// Configuration identifiers decoded against bytes worked out by hand from the
// general and special identifier formats, and what the initialisation editor
// explains about a message.

#include "ConfigIdentifiers.h"
#include "InitMessage.h"
#include "InitMessageHints.h"

#include <QTest>

using namespace ConfigIdentifiers;
using InitMessageHints::Level;

Q_DECLARE_METATYPE(InitMessageHints::Level)

namespace {

QString rolesOf(const Decoding& decoding)
{
    QString roles;
    for (ByteRole role : decoding.roles) {
        switch (role) {
        case ByteRole::Head:
            roles += QLatin1Char('H');
            break;
        case ByteRole::OutputLength:
            roles += QLatin1Char('O');
            break;
        case ByteRole::InputLength:
            roles += QLatin1Char('I');
            break;
        case ByteRole::ManufacturerData:
            roles += QLatin1Char('D');
            break;
        }
    }
    return roles;
}

// The default texts with some fields replaced: "0=7E" sets byte 0.
QStringList messageWith(const QStringList& changes)
{
    QStringList texts = DefaultInitTexts();
    for (const QString& change : changes) {
        const qsizetype equals = change.indexOf(QLatin1Char('='));
        texts[change.left(equals).toInt()] = change.mid(equals + 1);
    }
    return texts;
}

} // namespace

class ConfigurationTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void describe_data();
    void describe();
    void buildIdentifiers_data();
    void buildIdentifiers();

    void explain_data();
    void explain();
    void explainNeverReadsPastTwentyFields();
};

void ConfigurationTest::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("identifiers");
    QTest::addColumn<int>("inputBytes");
    QTest::addColumn<int>("outputBytes");
    QTest::addColumn<QString>("roles");
    QTest::addColumn<bool>("cutOff");

    // General format: 0001 1111 = input, 16 bytes; 0010 1111 = output, 16 bytes.
    QTest::newRow("editor default") << QByteArray::fromHex("1F2F1F2F1F2F") << 6 << 48 << 48 << "HHHHHH" << false;
    QTest::newRow("input 4 bytes") << QByteArray::fromHex("13") << 1 << 4 << 0 << "H" << false;
    QTest::newRow("in and out 4 bytes each") << QByteArray::fromHex("33") << 1 << 4 << 4 << "H" << false;
    // 1101 0001: consistent, words, input, 2 words.
    QTest::newRow("input 2 words consistent") << QByteArray::fromHex("D1") << 1 << 4 << 0 << "H" << false;
    // 1111 1111: consistent, words, both directions, 16 words each.
    QTest::newRow("largest general byte") << QByteArray::fromHex("FF") << 1 << 32 << 32 << "H" << false;
    QTest::newRow("word in and out") << QByteArray::fromHex("70") << 1 << 2 << 2 << "H" << false;
    // Special format.
    QTest::newRow("empty slot") << QByteArray::fromHex("00") << 1 << 0 << 0 << "H" << false;
    // 0100 0000 then 1001 1111: input length byte, consistent, 32 bytes.
    QTest::newRow("special input 32 bytes") << QByteArray::fromHex("409F") << 1 << 32 << 0 << "HI" << false;
    QTest::newRow("special output 64 bytes") << QByteArray::fromHex("803F") << 1 << 0 << 64 << "HO" << false;
    // 1100 0001: output then input length byte, 1 data byte; 0100 0011 = 4 words;
    // 1000 0001 = 2 bytes consistent; 11 = data.
    QTest::newRow("special both with data") << QByteArray::fromHex("C1438111") << 1 << 2 << 8 << "HOID" << false;
    QTest::newRow("special data only") << QByteArray::fromHex("03000102") << 1 << 0 << 0 << "HDDD" << false;
    QTest::newRow("special input 1 word consistent") << QByteArray::fromHex("40C0") << 1 << 2 << 0 << "HI" << false;
    // Bits 0-3 = 15 is reserved: no data is taken, the next byte starts anew.
    QTest::newRow("reserved data length") << QByteArray::fromHex("0F1F") << 2 << 16 << 0 << "HH" << false;
    QTest::newRow("mixed") << QByteArray::fromHex("1F409F2F00") << 4 << 48 << 16 << "HHIHH" << false;
    // Cut off at the end of the configuration: what lies past it is not read.
    QTest::newRow("input length byte missing") << QByteArray::fromHex("1F40") << 2 << 16 << 0 << "HH" << true;
    QTest::newRow("second length byte missing") << QByteArray::fromHex("C005") << 1 << 0 << 6 << "HO" << true;
    QTest::newRow("data missing") << QByteArray::fromHex("4207AA") << 1 << 8 << 0 << "HID" << true;
    QTest::newRow("nothing") << QByteArray() << 0 << 0 << 0 << "" << false;
}

void ConfigurationTest::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, identifiers);
    QFETCH(int, inputBytes);
    QFETCH(int, outputBytes);
    QFETCH(QString, roles);
    QFETCH(bool, cutOff);

    const Decoding decoding = Decode(bytes);
    QCOMPARE(decoding.identifiers.size(), identifiers);
    QCOMPARE(decoding.inputBytes, inputBytes);
    QCOMPARE(decoding.outputBytes, outputBytes);
    QCOMPARE(rolesOf(decoding), roles);
    QCOMPARE(decoding.cutOff(), cutOff);
    // The identifiers tile the configuration.
    int next = 0;
    for (const Identifier& identifier : decoding.identifiers) {
        QCOMPARE(identifier.offset, next);
        next += identifier.size;
    }
    QCOMPARE(next, bytes.size());
}

void ConfigurationTest::describe_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortText");

    QTest::newRow("input bytes") << QByteArray::fromHex("1F") << "输入 16 字节，按字节或字一致" << "输入16字节";
    QTest::newRow("output words whole") << QByteArray::fromHex("E3") << "输出 4 字，整体一致" << "输出4字 整体";
    QTest::newRow("both") << QByteArray::fromHex("33") << "输入输出各 4 字节，按字节或字一致" << "输入输出4字节";
    QTest::newRow("empty slot") << QByteArray::fromHex("00") << "特殊格式：空位，无数据" << "空位";
    QTest::newRow("special both")
        << QByteArray::fromHex("C1438111")
        << "特殊格式：输出 4 字，按字节或字一致；输入 2 字节，整体一致；厂商数据 1 字节 (11)" << "输出8/输入2字节";
    QTest::newRow("special cut off") << QByteArray::fromHex("C005")
                                     << "特殊格式：输出 6 字节，按字节或字一致；缺少 1 个长度字节" << "缺长度字节";
}

void ConfigurationTest::describe()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shortText);

    const Decoding decoding = Decode(bytes);
    QCOMPARE(Describe(decoding.identifiers.first()), text);
    QCOMPARE(DescribeShort(decoding.identifiers.first()), shortText);
}

void ConfigurationTest::buildIdentifiers_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("words");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("general");
    QTest::addColumn<QByteArray>("special");

    QTest::newRow("input 16 bytes") << int(Direction::Input) << 16 << false << false << QByteArray::fromHex("1F")
                                    << QByteArray::fromHex("400F");
    QTest::newRow("output 4 words whole") << int(Direction::Output) << 4 << true << true << QByteArray::fromHex("E3")
                                          << QByteArray::fromHex("80C3");
    QTest::newRow("both 1 byte") << int(Direction::InputOutput) << 1 << false << false << QByteArray::fromHex("30")
                                 << QByteArray::fromHex("C00000");
}

void ConfigurationTest::buildIdentifiers()
{
    QFETCH(int, direction);
    QFETCH(int, count);
    QFETCH(bool, words);
    QFETCH(bool, whole);
    QFETCH(QByteArray, general);
    QFETCH(QByteArray, special);

    const IoLength length{count, words ? Unit::Word : Unit::Byte,
                          whole ? Consistency::WholeLength : Consistency::ByteOrWord};
    const auto dir = Direction(direction);
    QCOMPARE(QByteArray(1, char(GeneralIdentifier(dir, count, length.unit, length.consistency))), general);
    QCOMPARE(SpecialIdentifier(dir, length), special);
    // Both forms decode back to the same data lengths.
    for (const QByteArray& bytes : {general, special}) {
        const Identifier identifier = Decode(bytes).identifiers.value(0);
        QCOMPARE(identifier.direction(), dir);
        QCOMPARE(identifier.input.value_or(identifier.output.value_or(IoLength{})), length);
    }
}

void ConfigurationTest::explain_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("inputTotal");
    QTest::addColumn<QString>("outputTotal");
    QTest::addColumn<int>("warnings");

    const QString in48 = QStringLiteral("配置输入30H");
    const QString out48 = QStringLiteral("配置输出30H");
    QTest::newRow("station 13 is 19") << QStringList() << 0 << "= 19 号站" << Level::Plain << in48 << out48 << 0;
    QTest::newRow("station 125") << QStringList{"0=7D"} << 0 << "= 125 号站" << Level::Plain << in48 << out48 << 0;
    QTest::newRow("station 126 default") << QStringList{"0=7E"} << 0 << "126 出厂默认" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("station 127 broadcast") << QStringList{"0=7F"} << 0 << "127 广播地址" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("station 128") << QStringList{"0=80"} << 0 << "超出 0–125" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("ident as one number") << QStringList() << 1 << "= 06FA (1786)" << Level::Plain << in48 << out48 << 0;
    QTest::newRow("ident low byte unreadable") << QStringList{"2=1FF"} << 2 << "不是字节" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("config 1 explained") << QStringList() << 4 << "输入16字节" << Level::Plain << in48 << out48 << 0;
    QTest::newRow("config 7 outside CFG_LEN") << QStringList() << 10 << "" << Level::Outside << in48 << out48 << 0;
    QTest::newRow("CFG_LEN 0") << QStringList{"3=0"} << 4 << "" << Level::Outside << "配置输入0H" << "配置输出0H" << 1;
    // 21 fields declared: all 20 are decoded, nothing beyond.
    QTest::newRow("CFG_LEN past the fields") << QStringList{"3=15"} << 3 << "超出 20" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("length byte missing")
        << QStringList{"3=7", "10=C0"} << 10 << "缺长度字节" << Level::Warning << in48 << out48 << 1;
    QTest::newRow("special length byte explained")
        << QStringList{"3=8", "10=40", "11=9F"} << 11 << "输入长度" << Level::Plain << "配置输入50H" << out48 << 0;
    QTest::newRow("unreadable config byte stops decoding")
        << QStringList{"6=100"} << 6 << "不是字节" << Level::Warning << "配置输入10H" << "配置输出10H" << 1;
    QTest::newRow("after unreadable byte") << QStringList{"6=100"} << 8 << "" << Level::Outside << "配置输入10H"
                                           << "配置输出10H" << 1;
}

void ConfigurationTest::explain()
{
    QFETCH(QStringList, changes);
    QFETCH(int, field);
    QFETCH(QString, shortText);
    QFETCH(Level, level);
    QFETCH(QString, inputTotal);
    QFETCH(QString, outputTotal);
    QFETCH(int, warnings);

    const InitMessageHints::Explanation explanation = InitMessageHints::Explain(messageWith(changes));
    QCOMPARE(explanation.fields.value(field).shortText, shortText);
    QCOMPARE(explanation.fields.value(field).level, level);
    QVERIFY(!explanation.fields.value(field).longText.isEmpty());
    QCOMPARE(explanation.inputTotalText, inputTotal);
    QCOMPARE(explanation.outputTotalText, outputTotal);
    QCOMPARE(explanation.warnings.size(), warnings);
    if (warnings > 0)
        QCOMPARE(explanation.summary, explanation.warnings.first());
}

void ConfigurationTest::explainNeverReadsPastTwentyFields()
{
    // CFG_LEN FF with every field an input of 16 bytes: twenty are counted, and a
    // text list that ends early reads as empty fields, not beyond.
    QStringList texts = DefaultInitTexts();
    texts[3] = QStringLiteral("FF");
    for (int k = 0; k < 20; ++k)
        texts[4 + k] = QStringLiteral("1F");
    QCOMPARE(InitMessageHints::Explain(texts).decoding.inputBytes, 20 * 16);
    QCOMPARE(InitMessageHints::Explain(texts.mid(0, 6)).configuration, QByteArray::fromHex("1F1F") + QByteArray(18, 0));
    QCOMPARE(InitMessageHints::Explain(DefaultInitTexts()).summary,
             QStringLiteral("I/O 配置 6 字节，6 个标识：输入 48 字节，输出 48 字节。"));
}

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "tst_configuration.moc"

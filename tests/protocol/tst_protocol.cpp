#include "Checksum.h"
#include "ExchangeFrames.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "PubType.h"

#include <QTest>

using namespace PubType;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(InitReplyVerdict)

namespace {

Bytes bytesFromHex(const char* hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

InitBlock replyWith(std::initializer_list<std::pair<int, std::uint8_t>> bytes)
{
    InitBlock reply{};
    for (auto [index, value] : bytes)
        reply[static_cast<std::size_t>(index)] = value;
    return reply;
}

void setLengths(int n, int m)
{
    InitMessage[SD_in_len] = static_cast<std::uint8_t>(n);
    InitMessage[SD_out_len] = static_cast<std::uint8_t>(m);
}

} // namespace

class ProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Reset(); }

    void parseHexByte_data();
    void parseHexByte();
    void formatHexByte();
    void parseHexDump_data();
    void parseHexDump();

    void defaultMessageSealsTo67();
    void sealCoversBytes0To47_data();
    void sealCoversBytes0To47();
    void checkInitReply_data();
    void checkInitReply();

    void initConfirmIsAllOrNothing_data();
    void initConfirmIsAllOrNothing();
    void initConfirmIgnoresChecksumField();

    void sizeExchangeBuffersRefusesZero();
    void buildSendFrame_data();
    void buildSendFrame();
    void buildSendFrameOutOfRangeKeepsPreviousFrame();

    void advanceTestPattern_data();
    void advanceTestPattern();
    void workedPatternSequence();

    void storeReplyKeepsBytesAsTheyCome();
};

void ProtocolTest::parseHexByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // -1: does not fit a byte

    QTest::newRow("lower case") << "a" << 0x0A;
    QTest::newRow("blanks before and between") << "  1 f" << 0x1F;
    QTest::newRow("tab and line feed ignored") << "\tF\nF" << 0xFF;
    QTest::newRow("stops at first non-digit") << "1G" << 0x01;
    QTest::newRow("no leading digit") << "G1" << 0x00;
    QTest::newRow("leading zeros") << "00FF" << 0xFF;
    QTest::newRow("many leading zeros") << "0000000000001" << 0x01;
    QTest::newRow("empty") << "" << 0x00;
    QTest::newRow("blanks only") << "   " << 0x00;
    QTest::newRow("three digits") << "1FF" << -1;
    QTest::newRow("four digits") << "FFFF" << -1;
    QTest::newRow("100") << "100" << -1;
    QTest::newRow("big value after garbage is ignored") << "F-FFFF" << 0x0F;
    QTest::newRow("carriage return stops reading") << "1\r2" << 0x01;
}

void ProtocolTest::parseHexDump_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // as FormatHexDump writes it; empty: refused whole

    QTest::newRow("pairs apart") << "13 06 FA" << "13 06 FA";
    QTest::newRow("pairs together") << "1306fa" << "13 06 FA";
    QTest::newRow("0x and commas") << "0x13,0x06" << "13 06";
    QTest::newRow("0x one digit") << "0x6, 0X0a" << "06 0A";
    QTest::newRow("lines of a dump") << "13 06\r\nFA;01\n\t02 " << "13 06 FA 01 02";
    QTest::newRow("one byte") << "7f" << "7F";
    QTest::newRow("lone digit") << "13 6 FA" << "";
    QTest::newRow("odd run") << "13060" << "";
    QTest::newRow("not hex") << "13 G6" << "";
    QTest::newRow("wide 0x number") << "0x1306" << "";
    QTest::newRow("bare 0x") << "0x" << "";
    QTest::newRow("text") << "hello" << "";
    QTest::newRow("nothing") << " ,\n" << "";
    QTest::newRow("full-width digits") << "１３" << "";
}

void ProtocolTest::parseHexDump()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto bytes = ParseHexDump(text);
    QCOMPARE(bytes ? FormatHexDump(*bytes) : QString(), expected);
}

void ProtocolTest::parseHexByte()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto byte = ParseHexByte(text);
    if (expected < 0) {
        QVERIFY(!byte.has_value());
    } else {
        QVERIFY(byte.has_value());
        QCOMPARE(int(*byte), expected);
    }
}

void ProtocolTest::formatHexByte()
{
    QCOMPARE(FormatHexByte(0), QStringLiteral("0"));
    QCOMPARE(FormatHexByte(10), QStringLiteral("A"));
    QCOMPARE(FormatHexByte(0x1A), QStringLiteral("1A"));
    QCOMPARE(FormatHexByte(255), QStringLiteral("FF"));
    for (int v = 0; v < 256; ++v)
        QCOMPARE(int(*ParseHexByte(FormatHexByte(std::uint8_t(v)))), v);
}

void ProtocolTest::defaultMessageSealsTo67()
{
    const ConfirmOutcome outcome = ConfirmInitMessage(DefaultInitTexts());
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.checksum, std::uint8_t(0x67));

    Bytes expected = bytesFromHex("1306FA061F2F1F2F1F2F");
    expected.resize(24, 0);
    expected.push_back(0x32);
    expected.push_back(0x32);
    expected.resize(48, 0);
    expected.push_back(0x67);
    QCOMPARE(Bytes(InitMessage.begin(), InitMessage.end()), expected);

    QCOMPARE(ExchangeOutput, Bytes(50, 0));
    QCOMPARE(ExchangeInput, Bytes(50, 0));

    // A second confirm of the same texts gives the same bytes.
    const InitBlock first = InitMessage;
    QVERIFY(ConfirmInitMessage(DefaultInitTexts()).ok());
    QCOMPARE(InitMessage, first);
}

void ProtocolTest::sealCoversBytes0To47_data()
{
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("byte48");
    QTest::newRow("all zero") << 0x00 << 0x00;
    QTest::newRow("all FF: 12240 mod 256") << 0xFF << 0xD0;
}

void ProtocolTest::sealCoversBytes0To47()
{
    QFETCH(int, fill);
    QFETCH(int, byte48);
    InitMessage.fill(std::uint8_t(fill));
    QCOMPARE(int(SealInitMessage()), byte48);
    QCOMPARE(int(InitMessage[48]), byte48);
}

void ProtocolTest::checkInitReply_data()
{
    QTest::addColumn<InitBlock>("reply");
    QTest::addColumn<InitReplyVerdict>("verdict");

    QTest::newRow("all zero: byte 3 not AA") << InitBlock{} << InitReplyVerdict::ReplyRejected;
    QTest::newRow("00 AA, checksum AA") << replyWith({{3, 0xAA}, {48, 0xAA}}) << InitReplyVerdict::ReplyAccepted;
    QTest::newRow("00 AA, checksum wrong") << replyWith({{3, 0xAA}, {48, 0x00}})
                                           << InitReplyVerdict::ReplyChecksumError;
    QTest::newRow("01 AA, checksum AB") << replyWith({{2, 0x01}, {3, 0xAA}, {48, 0xAB}})
                                        << InitReplyVerdict::ReplyRejected;
    QTest::newRow("status 55") << replyWith({{3, 0x55}, {48, 0x55}}) << InitReplyVerdict::ReplyRejected;
    QTest::newRow("checksum wraps") << replyWith({{3, 0xAA}, {10, 0xFF}, {48, 0xA9}})
                                    << InitReplyVerdict::ReplyAccepted;
}

void ProtocolTest::checkInitReply()
{
    QFETCH(InitBlock, reply);
    QFETCH(InitReplyVerdict, verdict);
    InitReply = reply;
    QCOMPARE(CheckInitReply(), verdict);
    QCOMPARE(InitReply, reply);  // judging changes nothing
    // A reply held elsewhere is judged by the same rule, whatever the shared buffer holds.
    InitReply.fill(0x5A);
    QCOMPARE(CheckInitReply(reply), verdict);
}

void ProtocolTest::initConfirmIsAllOrNothing_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("errorField");

    using E = ConfirmOutcome::Error;
    QTest::newRow("first field too big") << 0 << "100" << int(E::FieldOutOfRange) << 0;
    QTest::newRow("field 25 too big") << 25 << "1FF" << int(E::FieldOutOfRange) << 25;
    QTest::newRow("last data field too big") << 47 << "FFFF" << int(E::FieldOutOfRange) << 47;
    QTest::newRow("SD_in_len zero") << 24 << "0" << int(E::ZeroLength) << -1;
    QTest::newRow("SD_out_len empty") << 25 << "" << int(E::ZeroLength) << -1;
}

void ProtocolTest::initConfirmIsAllOrNothing()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, error);
    QFETCH(int, errorField);

    // An earlier good confirm with other lengths, so a change would show.
    QStringList good = DefaultInitTexts();
    good[24] = "4";
    good[25] = "5";
    QVERIFY(ConfirmInitMessage(good).ok());
    const InitBlock before = InitMessage;

    QStringList texts = DefaultInitTexts();
    texts[field] = text;
    const ConfirmOutcome outcome = ConfirmInitMessage(texts);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.fieldIndex, errorField);
    QVERIFY(!ConfirmNotice(outcome).isEmpty());
    QCOMPARE(InitMessage, before);
    QCOMPARE(ExchangeOutput.size(), std::size_t(4));
    QCOMPARE(ExchangeInput.size(), std::size_t(5));
}

void ProtocolTest::initConfirmIgnoresChecksumField()
{
    QStringList texts = DefaultInitTexts();
    texts << "12";  // what the user typed into the checksum field
    QVERIFY(ConfirmInitMessage(texts).ok());
    QCOMPARE(int(InitMessage[48]), 0x67);

    QCOMPARE(ConfirmNotice(ConfirmOutcome::fieldOutOfRange(25)),
             QStringLiteral("信息提示:第 25 字节超出范围(0-FF)！"));
}

void ProtocolTest::sizeExchangeBuffersRefusesZero()
{
    setLengths(1, 1);
    QVERIFY(SizeExchangeBuffers());
    QCOMPARE(ExchangeOutput, Bytes{0});
    QCOMPARE(ExchangeInput, Bytes{0});

    ExchangeOutput = {7};
    setLengths(0, 3);
    QVERIFY(!SizeExchangeBuffers());
    QCOMPARE(ExchangeOutput, Bytes{7});
    QCOMPARE(ExchangeInput, Bytes{0});
    QCOMPARE(BuildSendFrame({}).error, ConfirmOutcome::Error::ZeroLength);
}

void ProtocolTest::buildSendFrame_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Bytes>("frame");

    QTest::newRow("all empty") << 4 << QStringList{"", "", ""} << Bytes{0, 0, 0, 0};
    QTest::newRow("FF FF: checksum FE") << 3 << QStringList{"FF", "FF"} << Bytes{0xFF, 0xFF, 0xFE};
    QTest::newRow("n = 1 reads no field") << 1 << QStringList{"55"} << Bytes{0};
    QTest::newRow("checksum field text ignored") << 3 << QStringList{"1", "2", "99"} << Bytes{1, 2, 3};
    QTest::newRow("missing texts read as 0") << 4 << QStringList{"A"} << Bytes{0x0A, 0, 0, 0x0A};
    QTest::newRow("default pattern n = 6") << 6 << QStringList{"0", "1", "2", "3", "4"}
                                           << Bytes{0, 1, 2, 3, 4, 0x0A};
}

void ProtocolTest::buildSendFrame()
{
    QFETCH(int, n);
    QFETCH(QStringList, texts);
    QFETCH(Bytes, frame);
    setLengths(n, 1);
    ExchangeOutput = Bytes(static_cast<std::size_t>(n), 0x77);  // earlier contents are not carried over
    const ConfirmOutcome outcome = BuildSendFrame(texts);
    QVERIFY(outcome.ok());
    QCOMPARE(ExchangeOutput, frame);
    QCOMPARE(outcome.checksum, frame.back());
}

void ProtocolTest::buildSendFrameOutOfRangeKeepsPreviousFrame()
{
    setLengths(4, 1);
    QVERIFY(BuildSendFrame({"1", "2", "3"}).ok());
    const ConfirmOutcome outcome = BuildSendFrame({"1", "FFFF", "100"});
    QCOMPARE(outcome.error, ConfirmOutcome::Error::FieldOutOfRange);
    QCOMPARE(outcome.fieldIndex, 1);
    QCOMPARE(ExchangeOutput, (Bytes{1, 2, 3, 6}));
}

void ProtocolTest::advanceTestPattern_data()
{
    QTest::addColumn<Bytes>("before");
    QTest::addColumn<int>("count");
    QTest::addColumn<Bytes>("after");

    QTest::newRow("worked example, count 0") << bytesFromHex("12FE00000000") << 0 << bytesFromHex("120001020318");
    QTest::newRow("byte 1 FF wraps without a step") << bytesFromHex("00FF00000000") << 7 << bytesFromHex("00000102030" "6");
    QTest::newRow("byte 1 FF wraps at count 0") << bytesFromHex("00FF00000000") << 0 << bytesFromHex("000001020306");
    QTest::newRow("ramp passes FE to 00") << bytesFromHex("00FD00000000") << 1 << bytesFromHex("00FDFE0001FC");
    QTest::newRow("count 50 steps byte 1") << bytesFromHex("120001020318") << 50 << bytesFromHex("12010203041C");
    QTest::newRow("count 49 does not") << bytesFromHex("120001020318") << 49 << bytesFromHex("120001020318");
    QTest::newRow("n = 2: byte 0 twice") << bytesFromHex("3405") << 0 << bytesFromHex("3434");
    QTest::newRow("n = 1: lone checksum 00") << bytesFromHex("00") << 0 << bytesFromHex("00");
    QTest::newRow("n = 3: no ramp bytes")
        << bytesFromHex("0102FF") << 3 << bytesFromHex("010203");
}

void ProtocolTest::advanceTestPattern()
{
    QFETCH(Bytes, before);
    QFETCH(int, count);
    QFETCH(Bytes, after);
    ExchangeOutput = before;
    AdvanceTestPattern(count);
    QCOMPARE(ExchangeOutput, after);

    // A frame held elsewhere takes the same step and leaves the shared buffer alone.
    Bytes own = before;
    ExchangeOutput = Bytes{0x77};
    AdvanceTestPattern(own, count);
    QCOMPARE(own, after);
    QCOMPARE(ExchangeOutput, Bytes{0x77});
}

void ProtocolTest::workedPatternSequence()
{
    ExchangeOutput = bytesFromHex("12FE00000000");
    for (int count = 0; count < 50; ++count) {
        AdvanceTestPattern(count);
        QCOMPARE(ExchangeOutput, bytesFromHex("120001020318"));
    }
    AdvanceTestPattern(50);
    QCOMPARE(ExchangeOutput, bytesFromHex("12010203041C"));

    // Over many steps byte 1 never shows FF and the checksum always fits.
    for (int count = 51; count < 50 * 300; ++count) {
        AdvanceTestPattern(count);
        for (std::size_t i = 1; i + 1 < ExchangeOutput.size(); ++i)
            QVERIFY(ExchangeOutput[i] != 0xFF);
        QCOMPARE(ExchangeOutput.back(), ByteSumChecksum(ExchangeOutput, 0, 4));
    }
}

void ProtocolTest::storeReplyKeepsBytesAsTheyCome()
{
    setLengths(1, 3);
    QVERIFY(SizeExchangeBuffers());
    const Bytes reply{0xFF, 0x00, 0x13};
    StoreReply(reply);
    QCOMPARE(ExchangeInput, reply);
    StoreReply(Bytes{0x01});  // a short block only replaces what it has
    QCOMPARE(ExchangeInput, (Bytes{0x01, 0x00, 0x13}));
}

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"

// Reading device description (GSD) files: the example shipped for the
// simulated bridge and malformed variants of it. Whatever cannot be read is
// named with its line, and the rest of the file still serves.

#include "ConfigIdentifiers.h"
#include "GsdFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QByteArray example()
{
    QFile file(QStringLiteral(LORVIK_EXAMPLES_DIR "/bridge-sim.gsd"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the example GSD");
    return file.readAll();
}

// "name=1F|name=40 9F", the modules as read.
QString modulesOf(const GsdFile& file)
{
    QStringList modules;
    for (const GsdModule& module : file.modules)
        modules << module.name + QLatin1Char('=') + ConfigIdentifiers::HexBytes(module.identifier);
    return modules.join(QLatin1Char('|'));
}

QStringList diagnosticsOf(const GsdFile& file)
{
    QStringList lines;
    for (const GsdDiagnostic& diagnostic : file.diagnostics)
        lines << QStringLiteral("%1:%2").arg(diagnostic.line).arg(diagnostic.text);
    return lines;
}

const QByteArray Head = "#Profibus_DP\nVendor_Name = \"V\"\nIdent_Number = 0x1234\n";

} // namespace

class GsdTest : public QObject
{
    Q_OBJECT

private slots:
    void example();
    void variants_data();
    void variants();
    void messagesNameFileAndLine();
    void onlySmallRegularFilesAreRead_data();
    void onlySmallRegularFilesAreRead();
};

void GsdTest::example()
{
    const GsdFile file = ParseGsd(::example());
    QVERIFY2(file.diagnostics.isEmpty(), qPrintable(diagnosticsOf(file).join(QLatin1Char('\n'))));
    QVERIFY(file.isGsd);
    QCOMPARE(file.vendorName, QStringLiteral("Lorvik"));
    QCOMPARE(file.modelName, QStringLiteral("bridge-sim"));
    QCOMPARE(file.identNumber, std::optional<std::uint16_t>(0x06FA));
    QCOMPARE(file.modules.size(), 12);
    QCOMPARE(file.modules.first().name, QStringLiteral("Input 16 bytes"));
    // Decimal, spaced and unspaced commas, a module continued over three lines.
    QCOMPARE(file.modules.at(7).identifier, QByteArray::fromHex("10"));
    QCOMPARE(file.modules.at(9).identifier, QByteArray::fromHex("803F"));
    QCOMPARE(file.modules.at(10).name, QStringLiteral("Out 4 words + in 2 bytes, tagged"));
    QCOMPARE(file.modules.at(10).identifier, QByteArray::fromHex("C1438111"));
    // Every module of the example decodes completely.
    for (const GsdModule& module : file.modules)
        QVERIFY2(!ConfigIdentifiers::Decode(module.identifier).cutOff(), qPrintable(module.name));
}

void GsdTest::variants_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("modules");
    QTest::addColumn<QStringList>("diagnostics");
    QTest::addColumn<bool>("isGsd");

    QTest::newRow("comments, case and CRLF")
        << QByteArray("#PROFIBUS_DP\r\nVENDOR_NAME = \"V\" ; maker\r\nmodule = \"A; B\" 0x1f ; comment\r\nendmodule\r\n")
        << "A; B=1F" << QStringList() << true;
    QTest::newRow("continued bytes with comments between")
        << Head + "Module = \"M\" 0x40, \\ ; length byte next\n   0x9F\nEndModule\n" << "M=40 9F" << QStringList()
        << true;
    QTest::newRow("Latin-1 name") << Head + "Module = \"Eing\xe4nge\" 0x13\nEndModule\n" << "Eingänge=13" << QStringList()
                                  << true;
    QTest::newRow("module reference line inside the block")
        << Head + "Module = \"M\" 0x13\n1\nExt_Module_Prm_Data_Len = 0\nEndModule\n" << "M=13" << QStringList() << true;
    QTest::newRow("unreadable byte skips that module only")
        << Head + "Module = \"Bad\" 0x1F, 0xG1\nEndModule\nModule = \"Good\" 0x2F\nEndModule\n" << "Good=2F"
        << QStringList{"4:模块“Bad”的标识字节“0xG1”无法读出。"} << true;
    QTest::newRow("byte above FF") << Head + "Module = \"Big\" 256\nEndModule\n" << ""
                                   << QStringList{"4:模块“Big”的标识字节“256”无法读出。"} << true;
    QTest::newRow("empty byte between commas") << Head + "Module = \"Gap\" 0x10,,0x20\nEndModule\n" << ""
                                               << QStringList{"4:模块“Gap”的标识字节“”无法读出。"} << true;
    QTest::newRow("no bytes") << Head + "Module = \"None\"\nEndModule\n" << ""
                              << QStringList{"4:模块“None”没有标识字节。"} << true;
    QTest::newRow("name not quoted") << Head + "Module = Plain 0x10\nEndModule\n" << ""
                                     << QStringList{"4:Module 后面应是引号中的模块名。"} << true;
    QTest::newRow("name quote not closed") << Head + "Module = \"Open 0x10\nEndModule\n" << ""
                                           << QStringList{"4:模块名缺少结束引号。"} << true;
    QTest::newRow("EndModule missing before the next")
        << Head + "Module = \"A\" 0x10\nModule = \"B\" 0x20\nEndModule\n" << "A=10|B=20"
        << QStringList{"4:模块“A”没有 EndModule。"} << true;
    QTest::newRow("EndModule missing at the end") << Head + "Module = \"A\" 0x10\n" << "A=10"
                                                  << QStringList{"4:模块“A”没有 EndModule。"} << true;
    QTest::newRow("stray EndModule") << Head + "EndModule\n" << "" << QStringList{"4:EndModule 之前没有 Module。"} << true;
    QTest::newRow("ident unreadable") << QByteArray("#Profibus_DP\nIdent_Number = 0x12345\n") << ""
                                      << QStringList{"2:Ident_Number“0x12345”无法读出。"} << true;
    QTest::newRow("no header but keywords") << QByteArray("Vendor_Name = \"V\"\nModule = \"A\" 17\nEndModule\n") << "A=11"
                                            << QStringList{"1:缺少 #Profibus_DP 开头，其余内容照常读取。"} << true;
    QTest::newRow("not a GSD") << QByteArray("[General]\nname=value\nModule\n") << ""
                               << QStringList{"1:不是 GSD 文件：没有 #Profibus_DP，也没有 GSD 关键字。"} << false;
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01=\"\\", 7) << ""
                            << QStringList{"1:不是 GSD 文件：没有 #Profibus_DP，也没有 GSD 关键字。"} << false;
    QTest::newRow("continuation on the last line") << Head + "Module = \"A\" 0x10, \\" << ""
                                                   << QStringList{"4:模块“A”的标识字节“”无法读出。",
                                                                  "4:模块“A”没有 EndModule。"}
                                                   << true;
}

void GsdTest::variants()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, modules);
    QFETCH(QStringList, diagnostics);
    QFETCH(bool, isGsd);

    const GsdFile file = ParseGsd(content);
    QCOMPARE(modulesOf(file), modules);
    QCOMPARE(diagnosticsOf(file), diagnostics);
    QCOMPARE(file.isGsd, isGsd);
}

void GsdTest::messagesNameFileAndLine()
{
    const GsdFile file = ParseGsd(Head + "Module = \"Bad\" x\nEndModule\n");
    QCOMPARE(GsdMessage(QStringLiteral("/some/where/dev.gsd"), file.diagnostics.value(0)),
             QStringLiteral("dev.gsd 第 4 行：模块“Bad”的标识字节“x”无法读出。"));
    const GsdFile missing = LoadGsd(QStringLiteral("/nonexistent/dev.gsd"));
    QCOMPARE(missing.diagnostics.size(), 1);
    QVERIFY(GsdMessage(QStringLiteral("/nonexistent/dev.gsd"), missing.diagnostics.value(0))
                .startsWith(QStringLiteral("dev.gsd：无法打开：")));
}

void GsdTest::onlySmallRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("path");       // TMP stands for a fresh folder
    QTest::addColumn<QString>("diagnostic");  // the first one; empty: none

    QTest::newRow("the example") << QStringLiteral(LORVIK_EXAMPLES_DIR "/bridge-sim.gsd") << "";
    QTest::newRow("exactly the limit") << "TMP/limit.gsd" << "";
    QTest::newRow("one byte over") << "TMP/over.gsd" << "0:超过 1048576 字节，不是 GSD 文件。";
    QTest::newRow("folder") << "TMP" << "0:不是普通文件，不能作为 GSD 文件读取。";
#ifdef Q_OS_UNIX
    QTest::newRow("missing") << "TMP/missing.gsd" << "0:无法打开：No such file or directory";
    QTest::newRow("a link to the example") << "TMP/link.gsd" << "";
    // Would block the open until a writer comes.
    QTest::newRow("FIFO") << "TMP/fifo.gsd" << "0:不是普通文件，不能作为 GSD 文件读取。";
    // Would be read until memory runs out.
    QTest::newRow("endless device") << "/dev/zero" << "0:不是普通文件，不能作为 GSD 文件读取。";
    QTest::newRow("a link to it") << "TMP/zero.gsd" << "0:不是普通文件，不能作为 GSD 文件读取。";
#endif
}

void GsdTest::onlySmallRegularFilesAreRead()
{
    QFETCH(QString, path);
    QFETCH(QString, diagnostic);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(QStringLiteral(LORVIK_EXAMPLES_DIR "/bridge-sim.gsd"), dir.filePath("link.gsd")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zero.gsd")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.gsd")).constData(), 0600), 0);
#endif
    // A valid head, then comment lines up to the size.
    for (const auto& [name, size] : {std::pair{"limit.gsd", MaxGsdFileSize}, std::pair{"over.gsd", MaxGsdFileSize + 1}}) {
        QByteArray content = Head;
        content += QByteArray(size - content.size(), ';');
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), size);
    }
    path.replace(QStringLiteral("TMP"), dir.path());

    const GsdFile file = LoadGsd(path);
    QCOMPARE(diagnosticsOf(file).value(0), diagnostic);
    QCOMPARE(file.isGsd, diagnostic.isEmpty());
}

QTEST_GUILESS_MAIN(GsdTest)
#include "tst_gsd.moc"

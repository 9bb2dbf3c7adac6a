/*
 * Checks that, with English installed as the interface language, the monitor's text export is in
 * English while its CSV export keeps the log file format. initTestCase installs the language once,
 * before either test runs. exported() builds a fresh MonitorWindow, records a five-byte frame and
 * a two-byte reply 2000 µs later, publishes the model and exports it. It returns the written
 * file's bytes, or an empty array if the export or the read fails.
 */
#include "Language.h"
#include "MonitorWindow.h"
#include "WireEvents.h"
#include "WireLog.h"
#include "WireRecord.h"
#include "WireTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace WireEvents;
using Purpose = WireEvent::Purpose;

// The monitor's exports in English: the text dump speaks the interface's
// language, the CSV stays the log file format whatever the language.
class MonitorEnglishTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textDumpIsInEnglish();
    void csvKeepsItsFormat();

private:
    QByteArray exported(bool csv);

    QTemporaryDir m_dir;
};

void MonitorEnglishTest::initTestCase()
{
    QString problem;
    // On failure, the reason filled in by install becomes the test's message.
    QVERIFY2(Languages::install(Language::English, &problem), qPrintable(problem));
}

QByteArray MonitorEnglishTest::exported(bool csv)
{
    MonitorWindow window;
    const qint64 start = WireTime::nowUs();
    window.record(written(QByteArray::fromHex("0001020304"), Purpose::ExchangeFrame, 4, start));
    // The 1234 µs response time appears in the text dump as "1.23 ms", which textDumpIsInEnglish
    // expects.
    window.record(reply(QByteArray::fromHex("A5A5"), Purpose::ExchangeFrame, 1234, start + 2000));
    window.model().publish();
    const QString path = m_dir.filePath(csv ? QStringLiteral("rows.csv") : QStringLiteral("rows.txt"));
    // Returning empty here makes the content checks fail instead of reading a missing file.
    if (!(csv ? window.exportCsv(path) : window.exportText(path)))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MonitorEnglishTest::textDumpIsInEnglish()
{
    const QString text = QString::fromUtf8(exported(false));
    QVERIFY2(text.startsWith(QStringLiteral("Communication log, rows: 2, exported ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("  length 5  ")), qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("  length 2  response 1.23 ms\n    0000  A5 A5\n")), qPrintable(text));
    // None of these Chinese labels may remain anywhere in the dump.
    for (const char* chinese : { "通讯记录", "字节", "响应", "导出" })
        QVERIFY2(!text.contains(QString::fromUtf8(chinese)), qPrintable(text));
}

void MonitorEnglishTest::csvKeepsItsFormat()
{
    const QList<QByteArray> lines = exported(true).split('\n');
    // There must be the header plus the frame and reply rows.
    QVERIFY(lines.size() >= 3);
    // The split drops the newline, so it is added back to match header().
    QCOMPARE(lines[0] + '\n', WireLog::header());
    // Turns the Latin-1 view into a QByteArray so it can be compared with the split fields.
    const auto name = [](QLatin1StringView view) { return QByteArray(view.data(), view.size()); };
    // time, elapsed_us, direction, kind: no commas before the kind.
    const QList<QByteArray> frame = lines[1].split(',');
    const QList<QByteArray> answer = lines[2].split(',');
    QCOMPARE(frame.value(2), name(WireRecord::csvName(WireRecord::Direction::Tx)));
    QCOMPARE(frame.value(3), name(WireRecord::csvName(WireRecord::Kind::Frame)));
    QCOMPARE(answer.value(2), name(WireRecord::csvName(WireRecord::Direction::Rx)));
    QCOMPARE(answer.value(3), name(WireRecord::csvName(WireRecord::Kind::Reply)));
}

QTEST_MAIN(MonitorEnglishTest)
#include "tst_monitorenglish.moc"

/*
 * Tests the wire log, which writes wire events as CSV rows under a fixed eight-column header with
 * CRLF line ends, and the reader that parses those rows back into notes, bytes, sequences and
 * verdicts. Each test starts a log on a file in one temporary directory, records events built by
 * the WireEvents helpers, then reads the file. Rows reach the file by a flush timer, by stop, or
 * when the log is destroyed, so tests either scope the log or poll. The failure tests check that
 * the failed signal fires exactly once per log. The English test installs a translation for the
 * whole process.
 */
#include "InitMessage.h"
#include "Language.h"
#include "PubType.h"
#include "WireEvents.h"
#include "WireLog.h"
#include "WireLogReader.h"
#include "WireTime.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace WireEvents;
using Kind = WireEvent::Kind;
using Purpose = WireEvent::Purpose;

namespace {

// Reads a whole file; a file that cannot be opened gives an empty array, so a comparison against
// expected text fails instead of the test stopping.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns hex text into bytes, e.g. "01020A" gives the three bytes 0x01 0x02 0x0A.
QByteArray bytesFromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The file limit of this process, lowered for one test and restored after.
class FileSizeLimit
{
public:
    // Saves both current file-size limits and lowers only the soft one, so the unchanged hard
    // limit lets the destructor raise it again; m_set records whether the system accepted the
    // lower value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of killing us
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Puts back the saved limits when the object leaves scope, so later tests in the same process
    // write files without the cap.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    bool isSet() const { return m_set; }

private:
    // Soft and hard limits as they stood before construction.
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies rows to the slot of the same
// name, which runs once per row.
class WireLogTest : public QObject
{
    Q_OBJECT

private slots:
    void headerIsExact();
    void rowOfEachKind_data();
    void rowOfEachKind();
    void timeColumns();
    void notesAreQuotedAsCsvRequires_data();
    void notesAreQuotedAsCsvRequires();
    void rowsReachTheFileByTheFlushTimer();
    void unusableFileIsReportedOnce_data();
    void unusableFileIsReportedOnce();
    void writeFailureMidRunIsReportedOnce();
    // Installs the English translation for the rest of the process: keep it last.
    void englishNotesReadBack();

private:
    // One temporary directory shared by every test; QTemporaryDir removes it with its files when
    // the test object is destroyed.
    QTemporaryDir m_dir;
};

void WireLogTest::headerIsExact()
{
    const QString path = m_dir.filePath(QStringLiteral("header.csv"));
    WireLog log;
    QVERIFY(log.start(path));
    // start writes the header before any event, and it ends in CRLF like every row.
    QCOMPARE(contentOf(path), QByteArray("time,elapsed_us,direction,kind,length,bytes,response_us,note\r\n"));
}

void WireLogTest::rowOfEachKind_data()
{
    QTest::addColumn<WireEvent>("event");
    QTest::addColumn<bool>("afterReply");
    // Everything after the time and elapsed_us columns.
    QTest::addColumn<QString>("expected");

    // The note here contains commas, so its expected field is quoted; the bare event carries only
    // a baud rate, from which the log writes its own note, "9600 波特".
    WireEvent opened = withNote(make(Kind::PortOpened), QStringLiteral("端口 1（/dev/ttyUSB0）115200,e,8,1"));
    opened.baudRate = 115200;
    WireEvent openedBare = make(Kind::PortOpened);
    openedBare.baudRate = 9600;
    // Resetting PubType and confirming the default init texts yields the init block; its bytes
    // then stand as the written init message, whose expected row gives its length as 49.
    PubType::Reset();
    QVERIFY(ConfirmInitMessage(DefaultInitTexts()).ok());
    const QByteArray init(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);

    QTest::newRow("port opened: device and settings")
        << opened << false << QStringLiteral(",port-open,0,,,\"端口 1（/dev/ttyUSB0）115200,e,8,1\"");
    QTest::newRow("port opened, no words: baud") << openedBare << false << QStringLiteral(",port-open,0,,,9600 波特");
    QTest::newRow("port closed") << make(Kind::PortClosed) << false << QStringLiteral(",port-close,0,,,");
    QTest::newRow("port closed with unread bytes")
        << make(Kind::PortClosed, bytesFromHex("0102")) << false << QStringLiteral("RX,port-close,2,01 02,,丢弃未读的 2 字节");
    QTest::newRow("port lost: reason")
        << withNote(make(Kind::PortLost), QStringLiteral("端口 1（/dev/pts/3）已断开：设备已移除或对端已挂断。")) << false
        << QStringLiteral(",port-lost,0,,,端口 1（/dev/pts/3）已断开：设备已移除或对端已挂断。");
    // The bytes column is upper-case hex pairs joined by single spaces, e.g. 0x0A shows as "0A";
    // writes leave the response column empty.
    QTest::newRow("init message") << written(init, Purpose::InitMessage) << false
                                  << QStringLiteral("TX,init,49,%1,,").arg(QString::fromLatin1(init.toHex(' ').toUpper()));
    // The reply's response time, 12345, fills the response_us column; the note gives the verdict
    // read from the reply bytes.
    QTest::newRow("init reply accepted")
        << reply(initReply(0x00, 0xAA), Purpose::InitMessage, 12345) << false
        << QStringLiteral("RX,init-reply,49,%1,12345,接受").arg(QString::fromLatin1(initReply(0x00, 0xAA).toHex(' ').toUpper()));
    QTest::newRow("init reply rejected")
        << reply(initReply(0x01, 0xAA), Purpose::InitMessage, 7) << false
        << QStringLiteral("RX,init-reply,49,%1,7,拒绝").arg(QString::fromLatin1(initReply(0x01, 0xAA).toHex(' ').toUpper()));
    QTest::newRow("init reply checksum wrong")
        << reply(initReply(0x00, 0xAA, false), Purpose::InitMessage, 7) << false
        << QStringLiteral("RX,init-reply,49,%1,7,校验和错误")
               .arg(QString::fromLatin1(initReply(0x00, 0xAA, false).toHex(' ').toUpper()));
    // The count argument decides the note: 7 gives a numbered exchange, 0 gives the not-counted
    // note.
    QTest::newRow("frame, counted") << written(bytesFromHex("01020A"), Purpose::ExchangeFrame, 7) << false
                                    << QStringLiteral("TX,frame,3,01 02 0A,,第 7 次交换");
    QTest::newRow("frame, not counted") << written(bytesFromHex("FF"), Purpose::ExchangeFrame, 0) << false
                                        << QStringLiteral("TX,frame,1,FF,,不计数");
    QTest::newRow("write of no named purpose") << written(bytesFromHex("AA55"), Purpose::None) << false
                                               << QStringLiteral("TX,write,2,AA 55,,");
    QTest::newRow("exchange reply") << reply(bytesFromHex("00010203"), Purpose::ExchangeFrame, 9550) << false
                                    << QStringLiteral("RX,reply,4,00 01 02 03,9550,");
    // Only the two tail bytes 02 03 go in the row; the 2 passed with the full reply 00 01 02 03
    // makes the note say the first 2 bytes were already logged as stray.
    QTest::newRow("reply begun as stray bytes")
        << reply(bytesFromHex("0203"), Purpose::ExchangeFrame, 9550, 0, 2, bytesFromHex("00010203")) << false
        << QStringLiteral("RX,reply,2,02 03,9550,前 2 字节已记为多余字节");
    // With bytes the time-out row is RX and counts them; with none the direction column stays
    // empty.
    QTest::newRow("time-out with bytes") << make(Kind::TimedOut, bytesFromHex("000102")) << false
                                         << QStringLiteral("RX,timeout,3,00 01 02,,应答超时：已收到 3 字节，丢弃");
    QTest::newRow("time-out, silence") << make(Kind::TimedOut) << false << QStringLiteral(",timeout,0,,,应答超时：未收到字节");
    QTest::newRow("wait abandoned") << make(Kind::Abandoned, bytesFromHex("7F")) << false
                                    << QStringLiteral("RX,discarded,1,7F,,等待中止：已收到 1 字节，未作应答");
    QTest::newRow("stray, unsolicited") << make(Kind::Stray, bytesFromHex("FEFF")) << false
                                        << QStringLiteral("RX,stray,2,FE FF,,无等待时到达（迟到或未请求）");
    // afterReply makes the test record a reply first, so the same Stray kind gets the
    // surplus-after-reply note instead of the unsolicited one.
    QTest::newRow("stray, surplus after a reply") << make(Kind::Stray, bytesFromHex("EEEE")) << true
                                                  << QStringLiteral("RX,stray,2,EE EE,,应答之后多出");
    QTest::newRow("clear") << make(Kind::Cleared, bytesFromHex("0102030405")) << false
                           << QStringLiteral("RX,clear,5,01 02 03 04 05,,清除接收缓冲区，丢弃 5 字节");
}

void WireLogTest::rowOfEachKind()
{
    QFETCH(WireEvent, event);
    QFETCH(bool, afterReply);
    QFETCH(QString, expected);

    // Each data row reuses this path; the inner block destroys the log, which flushes its rows,
    // before the file is read.
    const QString path = m_dir.filePath(QStringLiteral("kind.csv"));
    {
        WireLog log;
        QVERIFY(log.start(path));
        if (afterReply)
            log.record(reply(bytesFromHex("0001"), Purpose::ExchangeFrame, 100));
        event.timeUs = WireTime::nowUs();
        log.record(event);
    }
    // Splitting on '\n' leaves an empty last part when the file ends in a newline, and the part
    // just before it is the event's row; with the header first, at least three parts are needed.
    const QList<QByteArray> lines = contentOf(path).split('\n');
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines.last().isEmpty());  // every line ends
    const QByteArray line = lines[lines.size() - 2];
    QVERIFY(line.endsWith('\r'));
    // After the CR is chopped, section from index 2 keeps everything from the direction field on,
    // commas inside a quoted note included, so the row is compared as one string.
    QCOMPARE(QString::fromUtf8(line.chopped(1)).section(u',', 2), expected);
}

void WireLogTest::timeColumns()
{
    const QString path = m_dir.filePath(QStringLiteral("time.csv"));
    qint64 first = 0;
    {
        WireLog log;
        QVERIFY(log.start(path));
        // Event times lie 5000 µs after now, so if elapsed_us counts from the start of logging on
        // the event clock, the first row shows at least 5000.
        first = WireTime::nowUs() + 5000;
        log.record(make(Kind::Stray, "a", first));
        log.record(make(Kind::Stray, "b", first + 1'234'567));
    }
    // Header plus the two stray rows.
    const QList<QStringList> rows = parseCsv(contentOf(path));
    QCOMPARE(rows.size(), 3);
    // An ISO 8601 local time with milliseconds and a numeric offset, e.g. the shape
    // 2000-01-01T00:00:00.000+00:00.
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    for (int i : {1, 2}) {
        QVERIFY2(iso.match(rows[i][0]).hasMatch(), qPrintable(rows[i][0]));
        // Read back, the text is the same instant the clock gives.
        const qint64 timeUs = i == 1 ? first : first + 1'234'567;
        // Parsing the text back and comparing milliseconds with WireTime::wallMs shows the column
        // encodes the event's own instant, not the moment the row was written.
        QCOMPARE(QDateTime::fromString(rows[i][0], Qt::ISODateWithMs).toMSecsSinceEpoch(), WireTime::wallMs(timeUs));
    }
    // Since logging began, on the same clock as the events.
    QVERIFY(rows[1][1].toLongLong() >= 5000);
    // The two elapsed values differ by exactly 1'234'567 µs, the gap between the event times, so
    // elapsed comes from event time.
    QCOMPARE(rows[2][1].toLongLong() - rows[1][1].toLongLong(), 1'234'567);
}

void WireLogTest::notesAreQuotedAsCsvRequires_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("field");

    // Quoting follows CSV: a field is quoted only for a comma, quote, LF or CR, and inner quotes
    // double, e.g. say "hi" becomes "say ""hi""".
    QTest::newRow("plain") << QStringLiteral("设备已移除") << QByteArray("设备已移除");
    QTest::newRow("blanks stay bare") << QStringLiteral(" a b ") << QByteArray(" a b ");
    QTest::newRow("comma") << QStringLiteral("115200,e,8,1") << QByteArray("\"115200,e,8,1\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("one\ntwo") << QByteArray("\"one\ntwo\"");
    QTest::newRow("carriage return") << QStringLiteral("one\rtwo") << QByteArray("\"one\rtwo\"");
}

void WireLogTest::notesAreQuotedAsCsvRequires()
{
    QFETCH(QString, note);
    QFETCH(QByteArray, field);

    // formatRow works without a file; the record has no direction and no bytes, and its -1
    // response time shows as an empty field in the expected row.
    const QByteArray row = WireLog::formatRow({0, 0, WireRecord::Direction::None, WireRecord::Kind::PortLost, {}, -1, note});
    QVERIFY(row.endsWith(",port-lost,0,,," + field + "\r\n"));
    // And a reader gets the note back as it was.
    const QList<QStringList> rows = parseCsv(row);
    QCOMPARE(rows.size(), 1);
    // Eight fields even when the note holds a comma or a line break, since quoting keeps the note
    // one field.
    QCOMPARE(rows[0].size(), 8);
    QCOMPARE(rows[0][7], note);
}

void WireLogTest::rowsReachTheFileByTheFlushTimer()
{
    const QString path = m_dir.filePath(QStringLiteral("flush.csv"));
    WireLog log;
    QVERIFY(log.start(path));
    log.record(make(Kind::Stray, bytesFromHex("A1A2"), WireTime::nowUs()));
    // Without a stop or a close: the timer alone brings the row to the file,
    // as it must before a process is killed.
    QTRY_VERIFY(contentOf(path).contains(",stray,2,A1 A2,"));

    // A stop writes what is collected at once.
    log.record(make(Kind::Stray, bytesFromHex("B1"), WireTime::nowUs()));
    // stop flushes synchronously, so the next read needs no waiting.
    log.stop();
    QVERIFY(contentOf(path).contains(",stray,1,B1,"));
    QVERIFY(!log.isActive());

    // And so does the log going away.
    {
        WireLog other;
        // A second log on the same path, destroyed at the block's end without stop.
        QVERIFY(other.start(path));
        other.record(make(Kind::Stray, bytesFromHex("C1"), WireTime::nowUs()));
    }
    QVERIFY(contentOf(path).contains(",stray,1,C1,"));
}

void WireLogTest::unusableFileIsReportedOnce_data()
{
    QTest::addColumn<QString>("path");
    // Three ways to fail: a missing parent folder, a folder instead of a file, and /dev/full,
    // which opens but refuses every write with no space left, so start fails at the header.
    QTest::newRow("no such folder") << m_dir.filePath(QStringLiteral("missing/log.csv"));
    QTest::newRow("a folder") << m_dir.path();
    QTest::newRow("full disk") << QStringLiteral("/dev/full");
}

void WireLogTest::unusableFileIsReportedOnce()
{
    QFETCH(QString, path);
    WireLog log;
    QSignalSpy failed(&log, &WireLog::failed);
    // A failed start emits failed once, with text naming the path, and leaves the log inactive.
    QVERIFY(!log.start(path));
    QCOMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.contains(path) && text.contains(QStringLiteral("通讯记录文件")), qPrintable(text));
    QVERIFY(!log.isActive());

    // The tool goes on recording events; the log stays quiet about them.
    for (int i = 0; i < 3; ++i)
        log.record(make(Kind::Stray, "x", WireTime::nowUs()));
    log.stop();
    QCOMPARE(failed.count(), 1);
}

void WireLogTest::writeFailureMidRunIsReportedOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("limited.csv"));
    WireLog log;
    QSignalSpy failed(&log, &WireLog::failed);
    {
        // A file that may not grow past 4 KiB: the disk is full for it.
        FileSizeLimit limit(4096);
        // Skips when setrlimit refused the lower limit.
        if (!limit.isSet())
            QSKIP("cannot lower the file size limit here");
        QVERIFY(log.start(path));
        const QByteArray frame(255, '\x5A');
        for (int i = 0; i < 40; ++i)
            log.record(written(frame, Purpose::ExchangeFrame, i + 1, WireTime::nowUs()));
        // The write error surfaces when the timer flushes, so the count is polled; the limit is
        // restored as the block ends.
        QTRY_COMPARE(failed.count(), 1);
    }
    // After a mid-run write failure the log turns itself off.
    QVERIFY(!log.isActive());
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("写入失败")),
             qPrintable(failed.first().first().toString()));
    // Forty more records and a stop must not report again.
    for (int i = 0; i < 40; ++i)
        log.record(written("x", Purpose::ExchangeFrame, 0, WireTime::nowUs()));
    log.stop();
    QCOMPARE(failed.count(), 1);
    // What went in before the disk filled stays.
    QVERIFY(contentOf(path).startsWith(WireLog::header()));
}

// In English the notes are English, and the tool reads them back as it reads
// the Chinese ones: verdict, exchange number, bytes that came before as stray.
void WireLogTest::englishNotesReadBack()
{
    // Installs English for every later test in this process.
    QVERIFY(Languages::install(Language::English));
    // A valid-looking init reply whose checksum is wrong.
    const QByteArray wrongReply = initReply(0x00, 0xAA, false);
    const QList<WireEvent> events {
        make(Kind::TimedOut),
        written(bytesFromHex("01020A"), Purpose::ExchangeFrame, 7),
        // Only the tail in the row: the verdict can come from the note alone.
        reply(wrongReply.sliced(3), Purpose::InitMessage, 7, 0, 3, wrongReply),
        reply(initReply(0x00, 0xAA), Purpose::InitMessage, 7),
    };
    const QStringList notes { QStringLiteral("reply timed out: no bytes received"),
        QStringLiteral("exchange #7"), QStringLiteral("checksum error; preceded by 3 bytes logged as stray"),
        QStringLiteral("accepted") };

    const QString path = m_dir.filePath(QStringLiteral("english.csv"));
    {
        WireLog log;
        QVERIFY(log.start(path));
        for (WireEvent event : events) {
            event.timeUs = WireTime::nowUs();
            log.record(event);
        }
    }
    // mid(1, n) drops the header and keeps one line per event.
    QList<QByteArray> lines = contentOf(path).split('\n').mid(1, events.size());
    QCOMPARE(lines.size(), events.size());
    for (QByteArray& line : lines)
        line.chop(1); // CR
    // One rebuilder is fed the rows in file order.
    WireLogReader::EventRebuilder rebuilder;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        WireLogReader::Row row;
        QString why;
        QVERIFY2(WireLogReader::parse(lines[i], row, &why), qPrintable(why));
        QCOMPARE(WireLogReader::noteOf(row), notes[i]);
        const QByteArray bytes = WireLogReader::bytesOf(row);
        // The rebuilt sequence matches the recorded one, e.g. 7 from "exchange #7".
        QCOMPARE(rebuilder.eventOf(row, bytes).sequence, events[i].sequence);
        // The reader recovers the earlier bytes of each reply, and the same value for events that
        // have none.
        QCOMPARE(WireLogReader::earlierBytesOf(row), events[i].earlierBytes);
    }
    WireLogReader::Row row;
    QVERIFY(WireLogReader::parse(lines[2], row));
    // The row's bytes lack the checksum byte's context, so ChecksumError here is read from the
    // English note.
    QCOMPARE(WireLogReader::verdictOf(row, WireLogReader::bytesOf(row)), WireRecord::Verdict::ChecksumError);
    QVERIFY(WireLogReader::parse(lines[3], row));
    // With no bytes at all, Accepted can only come from the note "accepted".
    QCOMPARE(WireLogReader::verdictOf(row, {}), WireRecord::Verdict::Accepted);
}

// Runs the tests under a QCoreApplication, enough for the flush timer's event loop without
// widgets.
QTEST_GUILESS_MAIN(WireLogTest)
#include "tst_wirelog.moc"

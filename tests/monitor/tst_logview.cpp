// Recorded logs read back: the reader and index against files the tool wrote,
// bad files, the jumps, and the window that shows a log.
#include "FaultStrip.h"
#include "Fonts.h"
#include "LinkStatistics.h"
#include "LogViewWindow.h"
#include "MessageBoxRecorder.h"
#include "SharedLinkStatistics.h"
#include "StatisticsPane.h"
#include "ToolState.h"
#include "WireEvents.h"
#include "WireLog.h"
#include "WireLogIndex.h"
#include "WireLogReader.h"
#include "WireTime.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace WireEvents;
using WireRecord::Kind;

namespace {

const QByteArray Frame = QByteArray::fromHex("0102030405");
const QByteArray Answer = QByteArray::fromHex("A5 5A 10 20 30");

// A run with every kind of row and fault: port opened, init accepted, then
// exchanges with a time-out, a slow reply, stray bytes, a long pause, and a
// lost port. Times in µs from `start`.
QList<WireEvent> runWithFaults(qint64 start)
{
    QList<WireEvent> events;
    auto at = [&](WireEvent event, qint64 us) {
        event.timeUs = start + us;
        events << event;
    };
    WireEvent opened = withNote(make(WireEvent::Kind::PortOpened), QStringLiteral("/dev/pts/4 115200,e,8,1"));
    opened.baudRate = 115200;
    at(opened, 0);
    QByteArray init(49, '\0');
    init[7] = 5;
    init[8] = 5;
    at(written(init, WireEvent::Purpose::InitMessage, 1), 1'000);
    at(reply(initReply(0x00, 0xAA), WireEvent::Purpose::InitMessage, 4'000), 6'000);
    qint64 t = 10'000;
    for (int n = 1; n <= 20; ++n) {
        at(written(Frame, WireEvent::Purpose::ExchangeFrame, n), t);
        if (n == 5) {
            at(make(WireEvent::Kind::TimedOut, QByteArray::fromHex("A5")), t + 100'000);
        } else {
            QByteArray bytes = Answer;
            bytes[4] = char(n);
            WireEvent r = reply(bytes, WireEvent::Purpose::ExchangeFrame, n == 9 ? 50'000 : 2'000);
            r.sequence = n;
            at(r, t + (n == 9 ? 51'000 : 3'000));
        }
        if (n == 12)
            at(make(WireEvent::Kind::Stray, QByteArray::fromHex("FF FE")), t + 4'000);
        t += n == 15 ? 2'000'000 : n == 5 || n == 9 ? 200'000 : 10'000;
    }
    at(withNote(make(WireEvent::Kind::PortLost), QStringLiteral("设备已拔出")), t);
    return events;
}

QByteArray logOf(const QList<WireEvent>& events, const QString& path)
{
    WireLog log;
    if (!log.start(path))
        return {};
    for (const WireEvent& event : events)
        log.record(event);
    log.stop();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct Scan
{
    WireLogIndex index;
    std::vector<WireLogEntry> rows;
    QList<WireLogProblem> problems;
    bool notALog = false;
    std::shared_ptr<SharedLinkStatistics> statistics = std::make_shared<SharedLinkStatistics>();
};

Scan scanAll(QByteArrayView text)
{
    Scan scan;
    WireLogScanner scanner(text);
    while (scanner.scan(scan.rows, 7, scan.statistics.get())) {
    }
    scan.index.append(scan.rows);
    scan.problems = scanner.problems();
    scan.notALog = scanner.notALog() || (scanner.rows() == 0 && scanner.problemCount() > 0);
    return scan;
}

// As the window reads a file: pieces of `pieceBytes`, what a piece leaves of
// a line carried into the next.
Scan scanInPieces(QByteArrayView text, qsizetype pieceBytes)
{
    Scan scan;
    WireLogScanner scanner;
    QByteArray buffer;
    qint64 bufferOffset = 0;
    qsizetype readTo = 0;
    while (true) {
        if (scanner.needsPiece()) {
            buffer.remove(0, scanner.pieceUsed());
            bufferOffset += scanner.pieceUsed();
            const qsizetype n = std::min(pieceBytes, text.size() - readTo);
            buffer += text.sliced(readTo, n);
            readTo += n;
            scanner.setPiece(buffer, bufferOffset, readTo == text.size());
        }
        if (!scanner.scan(scan.rows, 7, scan.statistics.get()) && !scanner.needsPiece())
            break;
    }
    scan.index.append(scan.rows);
    scan.problems = scanner.problems();
    scan.notALog = scanner.notALog() || (scanner.rows() == 0 && scanner.problemCount() > 0);
    return scan;
}

QList<qint64> problemLines(const Scan& scan)
{
    QList<qint64> lines;
    for (const WireLogProblem& p : scan.problems)
        lines << p.line;
    return lines;
}

} // namespace

class LogViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void toolLogReadsBackToTheSameRows();
    void statisticsFromTheLogMatchTheLine();
    void badFiles_data();
    void badFiles();
    void quotedNoteWithLineBreak();
    void piecesReadAsTheWholeText_data();
    void piecesReadAsTheWholeText();
    void jumps_data();
    void jumps();
    void windowShowsAndFinds();
    void windowJumpsPastFilteredRowsAndGoesToTime();
    void windowNamesFileAndLineOfProblems();
    void unreadableFileIsRefused();
    void fileShrunkAfterIndexingIsAMessage();
    void faultStripClickGoesToTheFault();

private:
    QString write(const QString& name, const QByteArray& text);
    QTemporaryDir m_dir;
    qint64 m_start = 0;
};

void LogViewTest::initTestCase()
{
    InstallFontSubstitutions();
}

void LogViewTest::init()
{
    ToolState::reset();
    // After the log begins, as every event a log holds is.
    m_start = WireTime::nowUs() + 1'000'000;
}

QString LogViewTest::write(const QString& name, const QByteArray& text)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

// Every row the tool writes comes back with the same fields; the line is
// what WireLog would write for it again.
void LogViewTest::toolLogReadsBackToTheSameRows()
{
    const QList<WireEvent> events = runWithFaults(m_start);
    const QByteArray text = logOf(events, m_dir.filePath(QStringLiteral("run.csv")));
    const Scan scan = scanAll(text);
    QVERIFY2(scan.problems.isEmpty(), qPrintable(scan.problems.value(0).text));
    QCOMPARE(qsizetype(scan.rows.size()), events.size());
    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        const WireLogEntry& e = scan.rows[i];
        WireLogReader::Row row;
        QVERIFY(WireLogReader::parse(QByteArrayView(text).sliced(e.offset, e.lineBytes), row));
        const QByteArray again = WireLog::formatRow({row.wallMs, row.elapsedUs, row.direction, row.kind,
                                                     WireLogReader::bytesOf(row), row.responseUs,
                                                     WireLogReader::noteOf(row)});
        QCOMPARE(again, QByteArrayView(text).sliced(e.offset, e.lineBytes + 2).toByteArray());
        QCOMPARE(WireLogReader::bytesOf(row), events[qsizetype(i)].bytes);
    }
    QCOMPARE(scan.index.faultRows(0).size(), std::size_t(1));  // one time-out
    QCOMPARE(scan.index.at(2).verdict, WireRecord::Verdict::Accepted);
}

// The 统计 of a log are those the line gave: same engine, events rebuilt from rows.
void LogViewTest::statisticsFromTheLogMatchTheLine()
{
    const QList<WireEvent> events = runWithFaults(m_start);
    LinkStatistics live;
    for (const WireEvent& event : events)
        live.add(event);
    const Scan scan = scanAll(logOf(events, m_dir.filePath(QStringLiteral("stats.csv"))));
    const LinkStatistics::Snapshot a = live.snapshot();
    const LinkStatistics::Snapshot b = scan.statistics->snapshot();
    QCOMPARE(b.exchanges, a.exchanges);
    QCOMPARE(b.answered, a.answered);
    QCOMPARE(b.timedOut, a.timedOut);
    QCOMPARE(b.shortReplies, a.shortReplies);
    QCOMPARE(b.strayBytes, a.strayBytes);
    QCOMPARE(b.portLost, a.portLost);
    QCOMPARE(b.initsAccepted, a.initsAccepted);
    QCOMPARE(b.baudRate, a.baudRate);
    QCOMPARE(b.maxResponseUs, a.maxResponseUs);
    QCOMPARE(b.p50ResponseUs, a.p50ResponseUs);
    QCOMPARE(b.longestGapUs, a.longestGapUs);
    QCOMPARE(b.runUs, a.runUs);
}

void LogViewTest::badFiles_data()
{
    const QByteArray header = "time,elapsed_us,direction,kind,length,bytes,response_us,note\r\n";
    const QByteArray row1 = "2024-05-01T14:03:22.123+08:00,0,TX,frame,2,01 02,,第 1 次交换\r\n";
    const QByteArray row2 = "2024-05-01T14:03:22.125+08:00,2000,RX,reply,2,0A 0B,1500,\r\n";
    const QByteArray row3 = "2024-05-01T14:03:22.135+08:00,12000,RX,timeout,0,,,应答超时：未收到字节\r\n";

    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<qint64>>("lines");  // lines named in the problems
    QTest::addColumn<bool>("notALog");

    QTest::newRow("good") << header + row1 + row2 + row3 << 3 << QList<qint64>{} << false;
    QTest::newRow("not a log: text") << QByteArray("hello\nworld\n") << 0 << QList<qint64>{1, 1, 2} << true;
    QTest::newRow("not a log: binary") << QByteArray("\x00\xff\x13\n\x01", 5) << 0 << QList<qint64>{1, 1, 2}
                                       << true;
    QTest::newRow("wrong header, rows still read")
        << QByteArray("time,elapsed,dir\r\n") + row1 + row2 << 2 << QList<qint64>{1, 1} << false;
    QTest::newRow("no header at all") << row1 + row2 << 2 << QList<qint64>{1} << false;
    QTest::newRow("truncated last line") << header + row1 + row2 + row3.left(40) << 2 << QList<qint64>{4} << false;
    QTest::newRow("last line without its line end")
        << header + row1 + row2 + row3.chopped(2) << 3 << QList<qint64>{4} << false;
    QTest::newRow("bad row in the middle")
        << header + row1 + QByteArray("2024-05-01T14:03:22.124+08:00,1000,TX,frame,3,01 02,,\r\n") + row2 << 2
        << QList<qint64>{3} << false;
    QTest::newRow("unknown kind") << header + row1 + QByteArray(row2).replace("reply", "answer") << 1
                                  << QList<qint64>{3} << false;
    QTest::newRow("bad hex") << header + QByteArray(row1).replace("01 02", "0G 02") << 0 << QList<qint64>{2}
                             << true;
    QTest::newRow("times go backwards") << header + row2 + row1 << 2 << QList<qint64>{3} << false;
    QTest::newRow("blank line") << header + row1 + "\r\n" + row2 << 2 << QList<qint64>{3} << false;
    QTest::newRow("unclosed quote") << header + row1 + QByteArray(row2).replace(",\r\n", ",\"oops\r\n") + row3
                                    << 1 << QList<qint64>{3} << false;
}

// Nothing that is not a row is taken as one, every problem names its line,
// and every row that can be read is still there.
void LogViewTest::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, rows);
    QFETCH(QList<qint64>, lines);
    QFETCH(bool, notALog);
    const Scan scan = scanAll(text);
    QCOMPARE(int(scan.rows.size()), rows);
    QCOMPARE(problemLines(scan), lines);
    for (const WireLogProblem& p : scan.problems)
        QVERIFY2(p.text.contains(QStringLiteral("第 %1 行").arg(p.line)), qPrintable(p.text));
    QCOMPARE(scan.notALog, notALog);
}

void LogViewTest::quotedNoteWithLineBreak()
{
    WireEvent lost = withNote(make(WireEvent::Kind::PortLost, {}, m_start), QStringLiteral("断开,原因 \"I/O\"\r\n第二行"));
    const QByteArray text = logOf({lost, make(WireEvent::Kind::Stray, "\x01", m_start + 10)},
                                  m_dir.filePath(QStringLiteral("quoted.csv")));
    const Scan scan = scanAll(text);
    QVERIFY(scan.problems.isEmpty());
    QCOMPARE(scan.rows.size(), std::size_t(2));
    WireLogReader::Row row;
    QVERIFY(WireLogReader::parse(QByteArrayView(text).sliced(scan.rows[0].offset, scan.rows[0].lineBytes), row));
    QVERIFY(WireLogReader::noteOf(row).startsWith(lost.note));
}

void LogViewTest::jumps_data()
{
    QTest::addColumn<int>("jump");  // 0..3 fault bit, 4 gap, 5 response
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<QList<qint64>>("forward");  // rows hit from the top, in order

    // runWithFaults rows: 0 open, 1 init, 2 init-reply, then per exchange n a
    // frame and a reply (n = 12 adds a stray row), then the lost port.
    const auto frameRow = [](int n) { return qint64(3 + (n - 1) * 2 + (n > 12 ? 1 : 0)); };
    QTest::newRow("time-outs") << 0 << qint64(0) << QList<qint64>{frameRow(5) + 1};
    QTest::newRow("stray") << 1 << qint64(0) << QList<qint64>{frameRow(12) + 2};
    QTest::newRow("port") << 2 << qint64(0) << QList<qint64>{frameRow(20) + 2};
    QTest::newRow("init refused: none") << 3 << qint64(0) << QList<qint64>{};
    QTest::newRow("gap over 1 s") << 4 << qint64(1'000'000) << QList<qint64>{frameRow(16)};
    QTest::newRow("gap over 60 ms") << 4 << qint64(60'000)
                                    << QList<qint64>{frameRow(5) + 1, frameRow(6), frameRow(10), frameRow(16)};
    QTest::newRow("response over 10 ms") << 5 << qint64(10'000) << QList<qint64>{frameRow(9) + 1};
    QTest::newRow("response over 60 ms: none") << 5 << qint64(60'000) << QList<qint64>{};
}

// Forward from the top finds each in order, backward from the end finds them
// in reverse; nothing past the last.
void LogViewTest::jumps()
{
    QFETCH(int, jump);
    QFETCH(qint64, threshold);
    QFETCH(QList<qint64>, forward);
    const Scan scan = scanAll(logOf(runWithFaults(m_start), m_dir.filePath(QStringLiteral("jumps.csv"))));
    const WireLogIndex& index = scan.index;
    const auto next = [&](qint64 from, WireLogIndex::Direction direction) {
        if (jump == 4)
            return index.nextGapOver(from, threshold, direction);
        if (jump == 5)
            return index.nextResponseOver(from, threshold, direction);
        return index.nextFault(from, quint8(1u << jump), direction);
    };
    QList<qint64> found;
    for (qint64 at = next(-1, WireLogIndex::Direction::Forward); at >= 0; at = next(at, WireLogIndex::Direction::Forward))
        found << at;
    QCOMPARE(found, forward);
    QList<qint64> back;
    for (qint64 at = next(index.size(), WireLogIndex::Direction::Backward); at >= 0;
         at = next(at, WireLogIndex::Direction::Backward))
        back.prepend(at);
    QCOMPARE(back, forward);
}

void LogViewTest::windowShowsAndFinds()
{
    const QString path = m_dir.filePath(QStringLiteral("window.csv"));
    logOf(runWithFaults(m_start), path);
    MessageBoxRecorder boxes;
    LogViewWindow window;
    QVERIFY(window.open(path));
    window.show();
    QVERIFY(QTest::qWaitFor([&] { return !window.isIndexing(); }, 30000));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(window.model().rowCount(), 45);
    QCOMPARE(window.model().displayText(2, RecordTableModel::NoteColumn), QStringLiteral("接受"));
    QCOMPARE(window.model().displayText(4, RecordTableModel::BytesColumn), QStringLiteral("A5 5A 10 20 01"));
    QCOMPARE(window.model().displayText(4, RecordTableModel::ResponseColumn), QStringLiteral("2.00"));
    QVERIFY(window.model().rowColour(1).isValid());  // TX blue, as live

    // Bytes found only on byte boundaries of the bytes column: "20 0" is no byte.
    window.setFindText(QStringLiteral("20 0C"));
    QVERIFY(window.findNext());
    QCOMPARE(window.model().bytesAt(window.currentRow()).back(), char(12));
    window.setFindText(QStringLiteral("5A 10"));
    QVERIFY(window.findNext());
    const int first = window.currentRow();
    QVERIFY(window.findPrevious());
    QVERIFY(window.currentRow() < first || window.statusText().contains(QStringLiteral("已从末尾开始查找")));
    window.setFindText(QStringLiteral("13 37"));
    QVERIFY(!window.findNext());

    // The 统计 pane counts the log.
    auto* exchanges = window.statisticsPane()->findChild<QLabel*>(QStringLiteral("exchanges"));
    if (exchanges)
        QCOMPARE(exchanges->text(), QStringLiteral("20"));
    QCOMPARE(window.statisticsPane()->statistics().snapshot().timedOut, 1);
}

void LogViewTest::windowJumpsPastFilteredRowsAndGoesToTime()
{
    const QString path = m_dir.filePath(QStringLiteral("filtered.csv"));
    logOf(runWithFaults(m_start), path);
    MessageBoxRecorder boxes;
    LogViewWindow window;
    QVERIFY(window.open(path));
    QVERIFY(QTest::qWaitFor([&] { return !window.isIndexing(); }, 30000));
    QVERIFY(window.jump(LogViewWindow::Jump::AnyFault, LogViewWindow::Direction::Forward));
    QCOMPARE(window.model().displayText(window.currentRow(), RecordTableModel::KindColumn), QStringLiteral("超时"));

    // Time-outs hidden: the next fault in sight is the stray bytes.
    window.model().setKindShown(Kind::Timeout, false);
    window.setCurrentRow(0);
    QVERIFY(window.jump(LogViewWindow::Jump::AnyFault, LogViewWindow::Direction::Forward));
    QCOMPARE(window.model().displayText(window.currentRow(), RecordTableModel::KindColumn),
             QStringLiteral("多余字节"));
    QVERIFY(!window.jump(LogViewWindow::Jump::Timeout, LogViewWindow::Direction::Forward));
    QVERIFY(window.statusText().contains(QStringLiteral("没有超时")));
    window.model().setKindShown(Kind::Timeout, true);

    // The time of the 17th frame, as the view shows it, leads to it.
    const int target = 3 + 16 * 2 + 1;
    const QString time = window.model().displayText(target, RecordTableModel::TimeColumn);
    QVERIFY(window.goToTime(time));
    QVERIFY(window.model().displayText(window.currentRow(), RecordTableModel::TimeColumn) >= time);
    QVERIFY(window.currentRow() <= target);
    QVERIFY(!window.goToTime(QStringLiteral("25:99")));
    QVERIFY(window.statusText().contains(QStringLiteral("时间无效")));
}

void LogViewTest::windowNamesFileAndLineOfProblems()
{
    const QByteArray header = "time,elapsed_us,direction,kind,length,bytes,response_us,note\r\n";
    const QString path = write(QStringLiteral("bad.csv"),
                               header + "2024-05-01T14:03:22.123+08:00,0,TX,frame,2,01 02,,\r\n"
                                        "garbage\r\n"
                                        "2024-05-01T14:03:22.125+08:00,2000,RX,reply,2,0A 0B,1500,\r\n");
    MessageBoxRecorder boxes;
    LogViewWindow window;
    QVERIFY(window.open(path));
    QVERIFY(QTest::qWaitFor([&] { return !window.isIndexing(); }, 30000));
    QCOMPARE(window.model().rowCount(), 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(path));
    QVERIFY(boxes.last().text.contains(QStringLiteral("第 3 行")));

    boxes.clear();
    const QString notLog = write(QStringLiteral("notes.txt"), "just some notes\nnothing else\n");
    LogViewWindow other;
    QVERIFY(other.open(notLog));
    QVERIFY(QTest::qWaitFor([&] { return !other.isIndexing(); }, 30000));
    QVERIFY(other.isNotALog());
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(notLog));
    QVERIFY(boxes.last().text.contains(QStringLiteral("不是通讯记录")));
}

// A file read a piece at a time gives the rows, offsets and problems of the
// whole text, wherever the pieces happen to cut a line, a CR LF or a quoted note.
void LogViewTest::piecesReadAsTheWholeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pieceBytes");
    const QByteArray header = "\xEF\xBB\xBFtime,elapsed_us,direction,kind,length,bytes,response_us,note\r\n";
    const QByteArray tool = logOf(runWithFaults(WireTime::nowUs() + 1'000'000),
                                  QDir::temp().filePath(QStringLiteral("lorvik-pieces-%1.csv")
                                                            .arg(QCoreApplication::applicationPid())));
    QFile::remove(QDir::temp().filePath(QStringLiteral("lorvik-pieces-%1.csv").arg(QCoreApplication::applicationPid())));
    const QByteArray odd = header
        + "2024-05-01T14:03:22.123+08:00,0,TX,frame,2,01 02,,\"two\r\nlines, \"\"quoted\"\"\"\r\n"
          "garbage\r\n"
          "2024-05-01T14:03:22.125+08:00,2000,RX,reply,2,0A 0B,1500,\r\n"
          "2024-05-01T14:03:22.126+08:00,1000,RX,stray,1,FF,,\r\n"
          "2024-05-01T14:03:22.127+08:00,3000,TX,frame,1,0";
    for (const int piece : {1, 2, 7, 64, 1 << 20}) {
        QTest::addRow("tool log, %d-byte pieces", piece) << tool << piece;
        QTest::addRow("odd file, %d-byte pieces", piece) << odd << piece;
    }
}

void LogViewTest::piecesReadAsTheWholeText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pieceBytes);
    const Scan whole = scanAll(text);
    const Scan pieces = scanInPieces(text, pieceBytes);
    QCOMPARE(pieces.rows.size(), whole.rows.size());
    for (std::size_t i = 0; i < whole.rows.size(); ++i) {
        QCOMPARE(pieces.rows[i].offset, whole.rows[i].offset);
        QCOMPARE(pieces.rows[i].lineBytes, whole.rows[i].lineBytes);
        QCOMPARE(pieces.rows[i].kind, whole.rows[i].kind);
    }
    QCOMPARE(problemLines(pieces), problemLines(whole));
    QCOMPARE(pieces.statistics->snapshot().exchanges, whole.statistics->snapshot().exchanges);
}

// A log cut short while its window is open (a log of the same name started
// again) is read, not mapped: scrolling, jumps, find, go to time and copy go
// on, and the window names the file and the first line that is gone.
void LogViewTest::fileShrunkAfterIndexingIsAMessage()
{
    const QString path = m_dir.filePath(QStringLiteral("shrinks.csv"));
    QList<WireEvent> events;
    for (int run = 0; run < 20; ++run)
        events += runWithFaults(m_start + run * 10'000'000);
    const QByteArray text = logOf(events, path);
    MessageBoxRecorder boxes;
    LogViewWindow window;
    QVERIFY(window.open(path));
    window.show();
    QVERIFY(QTest::qWaitFor([&] { return !window.isIndexing(); }, 30000));
    const int rows = window.model().rowCount();
    QCOMPARE(rows, events.size());
    const QString before = window.model().displayText(rows / 4, RecordTableModel::BytesColumn);

    // Cut in the middle of a line, at a third of the file.
    QVERIFY(QFile::resize(path, text.size() / 3));
    QVERIFY(window.jump(LogViewWindow::Jump::Port, LogViewWindow::Direction::Forward));
    window.view()->scrollToBottom();
    QTest::qWait(50);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < RecordTableModel::ColumnCount; ++column)
            window.model().data(window.model().index(row, column), Qt::DisplayRole);
    }
    QTest::qWait(20);
    QCOMPARE(boxes.count(), 1);  // once, however many rows are gone
    QVERIFY(boxes.last().text.contains(path));
    const qint64 firstGone = window.model().firstChangedRow();
    QVERIFY(firstGone > 0 && firstGone < rows / 2);
    QVERIFY(boxes.last().text.contains(QStringLiteral("第 %1 行").arg(firstGone + 1)));
    QCOMPARE(window.statusText(), boxes.last().text);
    // What the index holds still shows; what was read before the cut still reads.
    QCOMPARE(window.model().displayText(rows - 1, RecordTableModel::KindColumn), QStringLiteral("端口断开"));
    QVERIFY(window.model().displayText(rows - 1, RecordTableModel::BytesColumn).isEmpty());
    QCOMPARE(window.model().displayText(rows / 4, RecordTableModel::BytesColumn), before);

    window.setFindText(QStringLiteral("A5 5A"));
    QVERIFY(window.findNext());
    QVERIFY(window.currentRow() < firstGone);
    window.setCurrentRow(rows - 2);
    QVERIFY(window.jump(LogViewWindow::Jump::AnyFault, LogViewWindow::Direction::Backward));
    QVERIFY(window.goToTime(window.model().displayText(1, RecordTableModel::TimeColumn)));
    window.view()->selectAll();
    window.copySelection();
    window.statisticsPane()->refresh();

    // Emptied altogether: no log to open again.
    QVERIFY(QFile::resize(path, 0));
    LogViewWindow again;
    QVERIFY(!again.open(path));
}

// A click on a mark of the strip lands on the fault it marks, though the
// pixel stands for several rows: going down the strip, a click reaches the
// time-out itself before any row after it.
void LogViewTest::faultStripClickGoesToTheFault()
{
    const QString path = m_dir.filePath(QStringLiteral("strip.csv"));
    QList<WireEvent> events;
    for (int run = 0; run < 150; ++run)
        events += runWithFaults(m_start + run * 10'000'000);
    logOf(events, path);
    MessageBoxRecorder boxes;
    LogViewWindow window;
    QVERIFY(window.open(path));
    window.resize(900, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitFor([&] { return !window.isIndexing(); }, 30000));
    FaultStrip* strip = window.faultStrip();
    const int rows = window.model().rowCount();
    QVERIFY2(rows > strip->height() * 3, qPrintable(QStringLiteral("%1 rows, %2 pixels").arg(rows).arg(strip->height())));  // several rows a pixel
    QVERIFY(strip->markedPixels() > 0);

    const WireLogIndex& index = window.model().logIndex();
    const qint64 timeout = index.faultRows(0).at(20);  // the 21st time-out
    bool found = false;
    for (int y = 0; y < strip->height() && !found; ++y) {
        window.setCurrentRow(0);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, y));
        const qint64 id = window.model().idAt(window.currentRow());
        found = id == timeout;
        if (!found && id > timeout)
            break;
    }
    QVERIFY2(found, "no click on the strip led to the time-out");
}

void LogViewTest::unreadableFileIsRefused()
{
    MessageBoxRecorder boxes;
    const QString missing = m_dir.filePath(QStringLiteral("missing.csv"));
    QVERIFY(!LogViewWindow::openLog(missing));
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(missing));
    const QString empty = write(QStringLiteral("empty.csv"), {});
    QVERIFY(!LogViewWindow::openLog(empty));
    QVERIFY(boxes.last().text.contains(QStringLiteral("空")));
}

QTEST_MAIN(LogViewTest)
#include "tst_logview.moc"

/*
 * Tests MonitorWindow as a user would. init gives each test a freshly shown window, which is fed
 * through record or through attached FakeWireSource objects. Each test then drives actions, combo
 * boxes, the find field and the scroll bar, and checks the view, status texts, clipboard and files
 * written. The table and statistics pane come from accessors, and other widgets are found by
 * object name, so those names bind the window to these tests. File dialogs and message boxes are
 * replaced by a chooser callback and MessageBoxRecorder.
 */
#include "FakeWireSource.h"
#include "Fonts.h"
#include "MessageBoxRecorder.h"
#include "MonitorWindow.h"
#include "RecordDelegate.h"
#include "SharedLinkStatistics.h"
#include "StatisticsPane.h"
#include "WireEvents.h"
#include "WireSource.h"
#include "WireTime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace WireEvents;
using Kind = WireEvent::Kind;
using Purpose = WireEvent::Purpose;

namespace {

constexpr int BigRows = 100'000;
// The one row of the big record holding DE AD BE EF.
constexpr int NeedleEvent = 73'210;

// A file that cannot be opened reads as empty bytes, so a missing file simply fails the
// comparison.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Exchange after exchange, with now and then a time-out and a stray byte: the
// way a long run looks. Event i has i in its first two bytes.
QList<WireEvent> runOf(int events, qint64 start)
{
    // Event i is stamped start + i·500 µs and has 12 bytes of 20 with i's low and next byte in
    // front. The needle replaces an even event, a frame. Each index ending in 999 is odd and
    // becomes a time-out of the first three bytes instead of a reply. Other even events are frames
    // numbered i/2 + 1; odd ones are replies with 450 µs response.
    QList<WireEvent> run;
    run.reserve(events);
    for (int i = 0; i < events; ++i) {
        QByteArray bytes(12, char(0x20));
        bytes[0] = char(i & 0xFF);
        bytes[1] = char((i >> 8) & 0xFF);
        const qint64 t = start + qint64(i) * 500;
        if (i == NeedleEvent)
            run << make(Kind::Stray, QByteArray::fromHex("DEADBEEF"), t);
        else if (i % 1000 == 999)
            run << make(Kind::TimedOut, bytes.left(3), t);
        else if (i % 2 == 0)
            run << written(bytes, Purpose::ExchangeFrame, i / 2 + 1, t);
        else
            run << reply(bytes, Purpose::ExchangeFrame, 450, t);
    }
    return run;
}

} // namespace

class MonitorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void looksLikeTheOtherWindows();
    void statisticsTabSeesTheSameEvents();
    void pauseKeepsCapturing();
    void autoScrollStopsWhenScrolledUpAndResumesAtTheBottom();
    void filterByKindAndDirection();
    void secondSourceShowsItsRowsAndFigures();
    void findAByteSequence();
    void findRefusesWhatIsNotHex();
    void findMarksTheMatchedBytes();
    void copySelectedRowsAsText();
    void copyOfTooManyRowsPointsToExport();
    void exportCsvIsTheLogFormatOfTheFilteredView();
    void exportTextDump();
    void exportFailureIsReported();
    void exportCutShortReplacesNothing_data();
    void exportCutShortReplacesNothing();
    void longStatusTextsReadableWhole_data();
    void longStatusTextsReadableWhole();
    void logToAFileChosenByTheUser();
    void logFailureShownOnceInTheWindow();

private:
    void fill(int events);
    QAction* action(const char* name) const;

    // Recreated in init and destroyed in cleanup, so no window state passes from test to test.
    std::unique_ptr<MonitorWindow> m_window;
    // Time base in microseconds, taken once the window is exposed; fill and the tests stamp events
    // from it.
    qint64 m_start = 0;
    // One temporary directory for the run; each test writes under its own file name.
    QTemporaryDir m_dir;
};

void MonitorWindowTest::initTestCase()
{
    InstallFontSubstitutions();
}

void MonitorWindowTest::init()
{
    m_window = std::make_unique<MonitorWindow>();
    m_window->show();
    // Waits until the window is exposed, so later geometry, scroll ranges and pixel grabs come
    // from a laid-out window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_start = WireTime::nowUs();
}

void MonitorWindowTest::cleanup()
{
    m_window.reset();
}

void MonitorWindowTest::fill(int events)
{
    // Events enter through the window's record path, and a single publish shows them without
    // waiting for the event loop.
    const QList<WireEvent> run = runOf(events, m_start);
    for (const WireEvent& event : run)
        m_window->record(event);
    m_window->model().publish();
}

QAction* MonitorWindowTest::action(const char* name) const
{
    return m_window->findChild<QAction*>(QLatin1String(name));
}

void MonitorWindowTest::looksLikeTheOtherWindows()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("通讯记录"));
    // No parent: a modal initialisation or exchange window does not block it.
    QVERIFY(m_window->parentWidget() == nullptr);
    QCOMPARE(m_window->tabs()->count(), 2);
    QCOMPARE(m_window->tabs()->tabText(0), QStringLiteral("记录"));
    QCOMPARE(m_window->tabs()->widget(0), m_window->view());
    QCOMPARE(m_window->tabs()->tabText(1), QStringLiteral("统计"));
    QCOMPARE(m_window->tabs()->widget(1), m_window->statisticsPane());
    // QFontInfo reports the font actually resolved, not the one asked for.
    QCOMPARE(QFontInfo(m_window->view()->font()).family(), QStringLiteral("AR PL UMing CN"));
    QVERIFY(QFontInfo(m_window->findChild<QWidget*>(QStringLiteral("findField"))->font()).fixedPitch());
}

// The 统计 tab is fed from the same stream as the record, paused view or not.
void MonitorWindowTest::statisticsTabSeesTheSameEvents()
{
    // Indices 0 to 399 are 200 frames and 200 replies, with no needle or time-out. They are
    // recorded while paused and never published, yet the statistics must count 200 exchanges, 200
    // answered.
    const QList<WireEvent> run = runOf(400, m_start);
    const auto count = [&](WireEvent::Kind kind, WireEvent::Purpose purpose) {
        return std::count_if(run.cbegin(), run.cend(),
                             [&](const WireEvent& e) { return e.kind == kind && e.purpose == purpose; });
    };
    m_window->setPaused(true);
    for (const WireEvent& event : run)
        m_window->record(event);
    const LinkStatistics::Snapshot figures = m_window->statisticsPane()->statistics().snapshot();
    QCOMPARE(figures.exchanges, qint64(count(WireEvent::Kind::Written, WireEvent::Purpose::ExchangeFrame)));
    QCOMPARE(figures.answered, qint64(count(WireEvent::Kind::Reply, WireEvent::Purpose::ExchangeFrame)));
    QVERIFY(figures.exchanges > 0);
    m_window->setPaused(false);
}

void MonitorWindowTest::pauseKeepsCapturing()
{
    fill(BigRows);
    QCOMPARE(m_window->view()->model()->rowCount(), BigRows);

    action("pauseAction")->trigger();
    QVERIFY(m_window->model().isPaused());
    // Ten events a minute on are stored but held back: the view stays at 100 000 rows, the store
    // reaches 100 010, and the count label reports ten pending.
    for (const WireEvent& event : runOf(10, m_start + 60'000'000))
        m_window->record(event);
    m_window->model().publish();
    QCOMPARE(m_window->view()->model()->rowCount(), BigRows);
    QCOMPARE(m_window->model().storedRows(), BigRows + 10);
    QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("countLabel"))->property("text").toString().contains(
        QStringLiteral("已暂停，10 行待显示")));

    // Triggering again resumes, and the pending rows join the view without a publish.
    action("pauseAction")->trigger();
    QCOMPARE(m_window->view()->model()->rowCount(), BigRows + 10);
}

void MonitorWindowTest::autoScrollStopsWhenScrolledUpAndResumesAtTheBottom()
{
    fill(BigRows);
    QScrollBar* scroll = m_window->view()->verticalScrollBar();
    // Waits for layout to give the scroll bar a range and for following to reach the bottom.
    QTRY_VERIFY(scroll->maximum() > 0);
    QTRY_COMPARE(scroll->value(), scroll->maximum());
    QVERIFY(m_window->isFollowing());

    // The user scrolls up: new rows no longer pull the view down.
    scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    // One page up leaves the bottom, which turns following off and unchecks followAction.
    QVERIFY(!m_window->isFollowing());
    QVERIFY(!action("followAction")->isChecked());
    const int readingAt = scroll->value();
    for (const WireEvent& event : runOf(200, m_start + 60'000'000))
        m_window->record(event);
    m_window->model().publish();
    // 200 new rows stretch the range by more than 100 steps while the value stays where the user
    // left it.
    QTRY_VERIFY(scroll->maximum() > readingAt + 100);
    QCOMPARE(scroll->value(), readingAt);

    // Back at the bottom: it follows again.
    scroll->triggerAction(QAbstractSlider::SliderToMaximum);
    // Reaching the maximum turns following on again, and the next rows carry the view to the new
    // maximum.
    QVERIFY(m_window->isFollowing());
    const int bottom = scroll->maximum();
    for (const WireEvent& event : runOf(200, m_start + 70'000'000))
        m_window->record(event);
    m_window->model().publish();
    QTRY_VERIFY(scroll->maximum() > bottom);
    QTRY_COMPARE(scroll->value(), scroll->maximum());

    // The button turns following on from anywhere.
    scroll->setValue(0);
    // Jumping to the top stops following; followAction turns it on and returns to the bottom.
    QVERIFY(!m_window->isFollowing());
    action("followAction")->trigger();
    QVERIFY(m_window->isFollowing());
    QTRY_COMPARE(scroll->value(), scroll->maximum());
}

void MonitorWindowTest::filterByKindAndDirection()
{
    fill(BigRows);
    QAbstractItemModel* shown = m_window->view()->model();
    QAction* frames = m_window->findChild<QAction*>(QStringLiteral("kind_frame"));
    QVERIFY(frames);
    frames->trigger();
    QVERIFY(!frames->isChecked());
    // Frames are the even events but the needle and the time-outs (none even).
    const int frameCount = BigRows / 2 - 1;
    // 50 000 even events less the needle are 49 999 frames, leaving 100 000 − 49 999 = 50 001
    // rows.
    QCOMPARE(shown->rowCount(), BigRows - frameCount);

    auto* direction = m_window->findChild<QComboBox*>(QStringLiteral("directionFilter"));
    direction->setCurrentIndex(direction->findText(QStringLiteral("接收")));
    QCOMPARE(shown->rowCount(), BigRows - frameCount);  // everything else here is received
    direction->setCurrentIndex(direction->findText(QStringLiteral("发送")));
    // Only frames are sent in this run, so sent-only with frames hidden shows nothing.
    QCOMPARE(shown->rowCount(), 0);

    // kindAll shows every kind again under the sent filter, leaving exactly the 49 999 frames;
    // every 997th row is sampled.
    m_window->findChild<QAction*>(QStringLiteral("kindAll"))->trigger();
    QCOMPARE(shown->rowCount(), frameCount);
    for (int row = 0; row < shown->rowCount(); row += 997)
        QCOMPARE(shown->index(row, WireRecordModel::DirectionColumn).data().toString(), QStringLiteral("发送"));
    direction->setCurrentIndex(0);
    QCOMPARE(shown->rowCount(), BigRows);
}

void MonitorWindowTest::secondSourceShowsItsRowsAndFigures()
{
    auto* sourceFilter = m_window->findChild<QComboBox*>(QStringLiteral("sourceFilter"));
    auto* statisticsSource = m_window->statisticsPane()->findChild<QComboBox*>(QStringLiteral("cmbSource"));
    QVERIFY(sourceFilter && statisticsSource);

    auto port = std::make_unique<FakeWireSource>(QStringLiteral("本机"));
    m_window->attach(*port);
    // One line: the window looks as it always did.
    QVERIFY(m_window->view()->isColumnHidden(WireRecordModel::SourceColumn));
    QVERIFY(!sourceFilter->isVisible());
    QVERIFY(!statisticsSource->isVisibleTo(m_window->statisticsPane()));

    auto tap = std::make_unique<FakeWireSource>(QStringLiteral("线路监听"));
    m_window->attach(*tap);
    // A second source shows the column, the record's source filter and the statistics pane's
    // picker.
    QVERIFY(!m_window->view()->isColumnHidden(WireRecordModel::SourceColumn));
    QTRY_VERIFY(sourceFilter->isVisible());
    QVERIFY(statisticsSource->isVisibleTo(m_window->statisticsPane()));

    // 本机 sends one frame and 线路监听 two; report goes through the attached window, so publish alone
    // yields three rows.
    port->report(written(QByteArray(4, '\x01'), Purpose::ExchangeFrame, 1, m_start));
    tap->report(written(QByteArray(4, '\x02'), Purpose::ExchangeFrame, 1, m_start + 10));
    tap->report(written(QByteArray(4, '\x03'), Purpose::ExchangeFrame, 2, m_start + 20));
    m_window->model().publish();
    QCOMPARE(m_window->model().rowCount(), 3);

    sourceFilter->setCurrentIndex(sourceFilter->findText(QStringLiteral("线路监听")));
    QCOMPARE(m_window->model().rowCount(), 2);
    QCOMPARE(m_window->model().index(0, WireRecordModel::SourceColumn).data().toString(), QStringLiteral("线路监听"));

    // 统计 shows the first line's figures until another is chosen.
    QCOMPARE(m_window->statisticsPane()->statistics().snapshot().exchanges, qint64(1));
    // Index 1 is the second source, whose two frames count as two exchanges.
    statisticsSource->setCurrentIndex(1);
    QCOMPARE(m_window->statisticsPane()->statistics().snapshot().exchanges, qint64(2));

    // A source that goes leaves its rows; opened again under its name, it goes on as the same source.
    tap.reset();
    // With the filter back at index 0, all three rows show even after the tap is gone.
    sourceFilter->setCurrentIndex(0);
    QCOMPARE(m_window->model().rowCount(), 3);
    // Attaching the name again reuses its source: the filter keeps three entries and the
    // statistics picker two.
    auto again = std::make_unique<FakeWireSource>(QStringLiteral("线路监听"));
    m_window->attach(*again);
    QCOMPARE(sourceFilter->count(), 3);  // 全部来源, 本机, 线路监听
    QCOMPARE(statisticsSource->count(), 2);
}

void MonitorWindowTest::findAByteSequence()
{
    fill(BigRows);
    // Spaced lower-case hex is accepted, and the status echoes the bytes upper-case.
    m_window->setFindText(QStringLiteral("de ad be ef"));
    QVERIFY(m_window->findNext());
    QTableView* view = m_window->view();
    // From the top, the first match is the needle's row 73 210, reported from 1 as row 73 211,
    // byte 1.
    QCOMPARE(view->currentIndex().row(), NeedleEvent);
    QVERIFY(view->selectionModel()->isRowSelected(NeedleEvent, {}));
    QCOMPARE(m_window->statusText(), QStringLiteral("在第 %1 行第 1 字节处找到 DE AD BE EF。").arg(NeedleEvent + 1));
    // In sight, and no longer following the newest row.
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    QVERIFY(!m_window->isFollowing());

    // The only match: the search wraps round to it from either side, and says so.
    QVERIFY(m_window->findNext());
    QCOMPARE(view->currentIndex().row(), NeedleEvent);
    QVERIFY(m_window->statusText().startsWith(QStringLiteral("已从头开始查找。")));
    QVERIFY(m_window->findPrevious());
    QCOMPARE(view->currentIndex().row(), NeedleEvent);
    QVERIFY(m_window->statusText().startsWith(QStringLiteral("已从末尾开始查找。")));

    // 10 00 starts only events 16 and 65552, both before the needle: forward
    // from it the search wraps round past the end, backward past the top.
    m_window->setFindText(QStringLiteral("1000"));
    // The third search, back from 65 552, finds 16 without passing an end, so the status carries
    // no wrap notice.
    QVERIFY(m_window->findNext());
    QCOMPARE(view->currentIndex().row(), 16);
    QVERIFY(m_window->statusText().startsWith(QStringLiteral("已从头开始查找。")));
    QVERIFY(m_window->findPrevious());
    QCOMPARE(view->currentIndex().row(), 65552);
    QVERIFY(m_window->statusText().startsWith(QStringLiteral("已从末尾开始查找。")));
    QVERIFY(m_window->findPrevious());
    QCOMPARE(view->currentIndex().row(), 16);
    QCOMPARE(m_window->statusText(), QStringLiteral("在第 17 行第 1 字节处找到 10 00。"));

    // A sequence in no row returns false and the status says it was not found.
    m_window->setFindText(QStringLiteral("CA FE BA BE"));
    QVERIFY(!m_window->findNext());
    QVERIFY(m_window->statusText().contains(QStringLiteral("未找到 CA FE BA BE")));
}

void MonitorWindowTest::findMarksTheMatchedBytes()
{
    // Twice A5 5A in one row, once in another.
    m_window->record(make(Kind::Stray, QByteArray::fromHex("00A55A11A55A22"), m_start));
    // Row 0 has A5 5A at offsets 1 and 4, row 2 at offset 0.
    m_window->record(make(Kind::Stray, QByteArray::fromHex("0102"), m_start + 1000));
    m_window->record(make(Kind::Stray, QByteArray::fromHex("A55A"), m_start + 2000));
    m_window->model().publish();
    QTableView* view = m_window->view();
    const auto marked = [&] {
        // The row as the view draws it has bytes on the marked background.
        const QModelIndex cell = m_window->model().index(view->currentIndex().row(), WireRecordModel::BytesColumn);
        const QImage image = view->viewport()->grab(view->visualRect(cell)).toImage();
        int pixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels += image.pixelColor(x, y) == RecordDelegate::matchBackground() ? 1 : 0;
        return pixels;
    };

    // Each findNext continues past the last match. The delegate's match holds the row id, offset
    // and length 2, the status counts row and byte from 1, and the fourth step wraps to the first
    // match.
    m_window->setFindText(QStringLiteral("A5 5A"));
    const struct
    {
        int row;
        qsizetype offset;
        const char* status;
    } steps[] = {
        {0, 1, "在第 1 行第 2 字节处找到 A5 5A。"},
        {0, 4, "在第 1 行第 5 字节处找到 A5 5A。"},
        {2, 0, "在第 3 行第 1 字节处找到 A5 5A。"},
        {0, 1, "已从头开始查找。在第 1 行第 2 字节处找到 A5 5A。"},
    };
    for (const auto& step : steps) {
        QVERIFY(m_window->findNext());
        QCOMPARE(view->currentIndex().row(), step.row);
        QCOMPARE(m_window->statusText(), QString::fromUtf8(step.status));
        const RecordDelegate::Match match = static_cast<RecordDelegate*>(view->itemDelegate())->match();
        QCOMPARE(match.id, m_window->model().idAt(step.row));
        QCOMPARE(match.offset, step.offset);
        QCOMPARE(match.length, qsizetype(2));
        QVERIFY2(marked() > 20, qPrintable(QString::number(marked())));
    }
    // Nothing lies before row 0 offset 1, so backward wraps to the last match, row 3 byte 1.
    QVERIFY(m_window->findPrevious());
    QCOMPARE(m_window->statusText(), QStringLiteral("已从末尾开始查找。在第 3 行第 1 字节处找到 A5 5A。"));

    // Nothing found: nothing stays marked.
    m_window->setFindText(QStringLiteral("FF FF"));
    QVERIFY(!m_window->findNext());
    QCOMPARE(marked(), 0);
}

void MonitorWindowTest::findRefusesWhatIsNotHex()
{
    fill(10);
    // Refused: letters that are not hex, an odd count of digits, a byte split by a space, and
    // empty text; each fails with a status mentioning 十六进制.
    for (const QString& text : {QStringLiteral("zz"), QStringLiteral("A"), QStringLiteral("A 5"), QString()}) {
        m_window->setFindText(text);
        QVERIFY(!m_window->findNext());
        QVERIFY2(m_window->statusText().contains(QStringLiteral("十六进制")), qPrintable(text));
    }
}

void MonitorWindowTest::copySelectedRowsAsText()
{
    fill(10);
    m_window->record(make(Kind::Stray, QByteArray(40, '\x7E'), m_start + 10'000'000));
    m_window->model().publish();
    QTableView* view = m_window->view();
    // Row 3 is event 3, a reply; row 10 is the 40-byte stray added after fill(10).
    view->selectRow(3);
    view->selectionModel()->select(view->model()->index(10, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    action("copyAction")->trigger();
    // Each selected row becomes one line of tab-separated fields, one per column, with the bytes
    // last.
    const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].split(u'\t').size(), int(WireRecordModel::ColumnCount));
    QCOMPARE(lines[0].split(u'\t')[WireRecordModel::KindColumn], QStringLiteral("交换应答"));
    // Every byte, however long the row.
    QCOMPARE(lines[1].split(u'\t').last().count(QStringLiteral("7E")), 40);
}

void MonitorWindowTest::copyOfTooManyRowsPointsToExport()
{
    // Selecting more than CopyLimit rows leaves the clipboard untouched and points the status to
    // export.
    fill(MonitorWindow::CopyLimit + 10);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    m_window->view()->selectAll();
    action("copyAction")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY2(m_window->statusText().contains(QStringLiteral("导出")), qPrintable(m_window->statusText()));
}

void MonitorWindowTest::exportCsvIsTheLogFormatOfTheFilteredView()
{
    const QString logPath = m_dir.filePath(QStringLiteral("log.csv"));
    // The log records all 3 000 events as they arrive, whatever the filters later show.
    QVERIFY(m_window->startLogging(logPath));
    fill(3000);
    m_window->stopLogging();

    // What the filter shows, row for row as the log file has it, but the time
    // since start, which an export counts from its first row.
    m_window->model().setKindShown(WireRecord::Kind::Frame, false);
    // Frames are the log rows whose column 3 reads frame. The export must hold the log's header
    // and its other rows in order, differing only in column 1.
    const QString exportPath = m_dir.filePath(QStringLiteral("export.csv"));
    QVERIFY(m_window->exportCsv(exportPath));
    QVERIFY(m_window->statusText().contains(exportPath));

    const QList<QStringList> logged = parseCsv(contentOf(logPath));
    const QList<QStringList> exported = parseCsv(contentOf(exportPath));
    QCOMPARE(exported.first(), logged.first());
    QList<QStringList> expected;
    for (int i = 1; i < logged.size(); ++i) {
        if (logged[i][3] != QLatin1String("frame"))
            expected << logged[i];
    }
    QCOMPARE(exported.size() - 1, expected.size());
    // origin is the logged time of the first non-frame row, so the export shows that row at 0.
    // After the time check, column 1 is copied over so the rest of the row compares whole.
    const qint64 origin = expected.first()[1].toLongLong();
    for (int i = 0; i < expected.size(); ++i) {
        QStringList row = exported[i + 1];
        QCOMPARE(row[1].toLongLong(), expected[i][1].toLongLong() - origin);
        row[1] = expected[i][1];
        QCOMPARE(row, expected[i]);
    }
}

void MonitorWindowTest::exportTextDump()
{
    // The frame's 17 bytes take two dump lines, at 0000 and 0010; the reply's 1 234 µs response
    // prints as 1.23 ms.
    m_window->record(written(QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10"), Purpose::ExchangeFrame, 4, m_start));
    m_window->record(reply(QByteArray::fromHex("A5A5"), Purpose::ExchangeFrame, 1234, m_start + 2000));
    m_window->model().publish();
    const QString path = m_dir.filePath(QStringLiteral("dump.txt"));
    QVERIFY(m_window->exportText(path));
    const QString text = QString::fromUtf8(contentOf(path));
    QVERIFY2(text.contains(QStringLiteral("发送  交换帧  17 字节  第 4 次交换\n"
                                          "    0000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                                          "    0010  10\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("接收  交换应答  2 字节  响应 1.23 ms\n    0000  A5 A5\n")), qPrintable(text));
}

void MonitorWindowTest::exportFailureIsReported()
{
    fill(10);
    MessageBoxRecorder boxes;
    // The missing subdirectory is never created, so the file cannot be made: one message box names
    // the path and nothing is left behind.
    const QString path = m_dir.filePath(QStringLiteral("missing/export.csv"));
    QVERIFY(!m_window->exportCsv(path));
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(path));
    QVERIFY(!QFile::exists(path));
}

// A disk that fills part-way through an export: the file that was there stays
// as it was, and the failure is told, never "exported".
void MonitorWindowTest::exportCutShortReplacesNothing_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("fileSizeLimit");
    QTest::newRow("big export, cut in a middle slice") << BigRows << 300 * 1024;
    QTest::newRow("small export, cut at the last bytes") << 10 << 512;
}

void MonitorWindowTest::exportCutShortReplacesNothing()
{
    QFETCH(int, events);
    QFETCH(int, fileSizeLimit);
    fill(events);
    const QString path = m_dir.filePath(QStringLiteral("full.csv"));
    {
        // Earlier contents stand at the target path and must survive the failed export byte for
        // byte.
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("earlier export\n");
    }
    MessageBoxRecorder boxes;
    bool exported = true;
    {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the test
        // RLIMIT_FSIZE limits the whole process, so it is lowered only around exportCsv and put
        // back straight after, before any check runs.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit lowered = saved;
        // 300 KiB cuts the 100 000-row export part-way; 512 bytes cuts the 10-row export near its
        // end.
        lowered.rlim_cur = rlim_t(fileSizeLimit);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        exported = m_window->exportCsv(path);
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    QVERIFY(!exported);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(contentOf(path), QByteArray("earlier export\n"));
    QVERIFY(!m_window->statusText().startsWith(QStringLiteral("已导出")));
}

// A failure names a path and the system's reason: however long, it is there to
// be read whole, and it does not stretch the window.
void MonitorWindowTest::longStatusTextsReadableWhole_data()
{
    QTest::addColumn<bool>("logging");
    QTest::newRow("export failure in the status line") << false;
    QTest::newRow("log failure beside it") << true;
}

void MonitorWindowTest::longStatusTextsReadableWhole()
{
    QFETCH(bool, logging);
    fill(10);
    MessageBoxRecorder boxes;
    const int width = m_window->width();
    // A 200-character name inside a missing directory makes the failure text long. A log failure
    // goes to the log label, an export failure to the status label.
    const QString path = m_dir.filePath(QStringLiteral("missing/%1.csv").arg(QString(200, u'x')));
    QVERIFY(!(logging ? m_window->startLogging(path) : m_window->exportCsv(path)));
    QApplication::processEvents();  // the status bar's layout takes the new texts

    const QString whole = logging ? m_window->logStatusText() : m_window->statusText();
    QVERIFY2(whole.contains(path), qPrintable(whole));
    auto* label = m_window->findChild<QLabel*>(QLatin1String(logging ? "logLabel" : "statusLabel"));
    QVERIFY(label);
    // The label keeps the full text as its tooltip and shows an elided form that fits its contents
    // width, and the window does not widen.
    QCOMPARE(label->toolTip(), whole);
    QVERIFY(label->text().contains(u'…'));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    QCOMPARE(m_window->width(), width);
}

void MonitorWindowTest::logToAFileChosenByTheUser()
{
    const QString path = m_dir.filePath(QStringLiteral("chosen.csv"));
    QStringList asked;
    QString answer;
    // Records each call as caption|suggested|filter and returns answer, so an empty answer acts as
    // a cancelled dialog.
    m_window->setFileChooser([&](const QString& caption, const QString& suggested, const QString& filter) {
        asked << caption + u'|' + suggested + u'|' + filter;
        return answer;
    });

    // Cancelled: nothing starts.
    action("logAction")->trigger();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QLatin1String(".csv|")) && asked[0].contains(QLatin1String("*.csv")), qPrintable(asked[0]));
    QVERIFY(!m_window->log().isActive());

    answer = path;
    action("logAction")->trigger();
    QVERIFY(m_window->log().isActive());
    QVERIFY(m_window->logStatusText().contains(path));
    // While logging, the action reads 停止记录, and the next trigger stops without calling the
    // chooser.
    QCOMPARE(action("logAction")->text(), QStringLiteral("停止记录"));
    fill(4);

    action("logAction")->trigger();  // stops, without asking
    QCOMPARE(asked.size(), 2);
    QVERIFY(!m_window->log().isActive());
    // The header plus the four events fed while logging make five CSV rows.
    QCOMPARE(parseCsv(contentOf(path)).size(), 5);
}

void MonitorWindowTest::logFailureShownOnceInTheWindow()
{
    QSignalSpy failed(m_window.get(), &MonitorWindow::logFailed);
    // Writes to /dev/full fail for lack of space, so starting the log fails, logFailed fires once
    // and the log status names the path. The 100 events after it still reach the view and raise no
    // second failure.
    QVERIFY(!m_window->startLogging(QStringLiteral("/dev/full")));
    QCOMPARE(failed.count(), 1);
    QVERIFY(m_window->logStatusText().contains(QStringLiteral("/dev/full")));
    fill(100);  // the tool goes on, the window too
    QCOMPARE(m_window->view()->model()->rowCount(), 100);
    QCOMPARE(failed.count(), 1);
}

// QTEST_MAIN builds a QApplication, which the widgets, clipboard and pixel grabs need.
QTEST_MAIN(MonitorWindowTest)
#include "tst_monitorwindow.moc"

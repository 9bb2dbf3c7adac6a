/*
 * Runs WireRecordModel's tests without a GUI. Each test builds a model, feeds it events through
 * record or recordFrom, then reads cells through data under display, tooltip and custom roles.
 * Recorded rows reach rowCount only when published: by an explicit publish, by resuming from
 * pause, or once the event loop runs. The tests cover cell formatting, per-byte differences
 * against earlier rows of the same line and kind, source, kind and direction filters, pausing, the
 * row cap, byte search that wraps round, and clear.
 */
#include "WireEvents.h"
#include "WireRecordModel.h"
#include "WireTime.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace WireEvents;
using Kind = WireEvent::Kind;
using Purpose = WireEvent::Purpose;
using Column = WireRecordModel::Column;

namespace {

QByteArray hexBytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// A cell with no value for the role gives an invalid QVariant, which converts to an empty QString,
// so blank cells compare equal to QString().
QString cell(const WireRecordModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// Holds one bool per shown byte, true where that byte differs from the row it is compared with.
QList<bool> differences(const WireRecordModel& model, int row)
{
    return model.data(model.index(row, WireRecordModel::BytesColumn), WireRecordModel::DifferencesRole)
        .value<QList<bool>>();
}

// n exchanges: a frame and its reply each, 1 ms apart; byte 0 of both is the
// exchange number, so every row can be told from the others.
void feedExchanges(WireRecordModel& model, int count, int length = 8, int first = 0)
{
    // Both events of exchange i carry the same bytes: byte 0 is i's low byte, byte 1 its next
    // eight bits, and the rest repeat the low byte, so i = 300 gives 2C 01 2C …. The frame is
    // numbered i + 1 and stamped start + i·1000 µs. The reply comes 500 µs later with a 400 µs
    // response. first continues the numbering from an earlier call.
    const qint64 start = WireTime::nowUs();
    for (int i = first; i < first + count; ++i) {
        QByteArray bytes(length, char(i & 0xFF));
        bytes[0] = char(i & 0xFF);
        bytes[1] = char((i >> 8) & 0xFF);
        model.record(written(bytes, Purpose::ExchangeFrame, i + 1, start + i * 1000));
        model.record(reply(bytes, Purpose::ExchangeFrame, 400, start + i * 1000 + 500));
    }
}

} // namespace

class MonitorModelTest : public QObject
{
    Q_OBJECT

private slots:
    void columnsOfARow();
    void timesInMilliseconds_data();
    void timesInMilliseconds();
    void differencesFromTheRowBefore();
    void filterByKindAndDirection();
    void sourcesKeepTheirRowsApart();
    void pauseHoldsRowsBackUntilResumed();
    void rowsReachTheViewInBatches();
    void capKeepsTheNewestRowsAndBoundsMemory();
    void capWithAFilterSet();
    void findWrapsRound();
    void findMatchSaysWhereAndWhetherItWrapped_data();
    void findMatchSaysWhereAndWhetherItWrapped();
    void clearEmptiesTheView();
};

void MonitorModelTest::columnsOfARow()
{
    WireRecordModel model;
    const qint64 t = WireTime::nowUs();
    model.record(written(hexBytes("0102"), Purpose::ExchangeFrame, 3, t));
    model.record(reply(hexBytes("0A0B0C"), Purpose::ExchangeFrame, 9550, t + 12'345));
    model.record(withNote(make(Kind::PortLost), QStringLiteral("端口 1 已断开")));
    model.publish();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), int(WireRecordModel::ColumnCount));

    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3}$)")).match(cell(model, 1, Column::TimeColumn)).hasMatch());
    QCOMPARE(cell(model, 1, Column::TimeColumn), QString::fromLatin1(WireTime::timeOfDay(WireTime::wallMs(t + 12'345))));
    // The first row has no interval. Row 1 is 12 345 µs after row 0 and shows in milliseconds with
    // three decimals: 12.345.
    QCOMPARE(cell(model, 0, Column::SincePreviousColumn), QString());
    QCOMPARE(cell(model, 1, Column::SincePreviousColumn), QStringLiteral("12.345"));
    QCOMPARE(cell(model, 0, Column::DirectionColumn), QStringLiteral("发送"));
    QCOMPARE(cell(model, 1, Column::DirectionColumn), QStringLiteral("接收"));
    QCOMPARE(cell(model, 2, Column::DirectionColumn), QStringLiteral("—"));
    QCOMPARE(cell(model, 0, Column::KindColumn), QStringLiteral("交换帧"));
    QCOMPARE(cell(model, 1, Column::KindColumn), QStringLiteral("交换应答"));
    QCOMPARE(cell(model, 2, Column::KindColumn), QStringLiteral("端口断开"));
    QCOMPARE(cell(model, 1, Column::LengthColumn), QStringLiteral("3"));
    // Only replies have a response time: 9 550 µs shows as 9.55, two decimals.
    QCOMPARE(cell(model, 0, Column::ResponseColumn), QString());
    QCOMPARE(cell(model, 1, Column::ResponseColumn), QStringLiteral("9.55"));
    // A frame's note is built from its exchange number, 3 here, while a note given through
    // withNote is shown as is.
    QCOMPARE(cell(model, 0, Column::NoteColumn), QStringLiteral("第 3 次交换"));
    QCOMPARE(cell(model, 2, Column::NoteColumn), QStringLiteral("端口 1 已断开"));
    QCOMPARE(cell(model, 1, Column::BytesColumn), QStringLiteral("0A 0B 0C"));

    // Long rows are cut on screen only: the tooltip has every byte, 16 a line.
    model.record(make(Kind::Stray, QByteArray(40, '\x11')));
    // Row 3 holds 40 bytes. The tooltip dumps them 16 to a line behind a four-digit hex offset, so
    // 16 + 16 + 8 makes three lines starting at 0000, 0010 and 0020 (32).
    model.publish();
    const QString tip = cell(model, 3, Column::BytesColumn, Qt::ToolTipRole);
    QCOMPARE(tip.count(QStringLiteral("11")), 40);
    QCOMPARE(tip.split(u'\n').size(), 3);
    QVERIFY(tip.startsWith(QStringLiteral("0000  11 11")));
    QVERIFY(tip.contains(QStringLiteral("\n0020  11")));
}

void MonitorModelTest::timesInMilliseconds_data()
{
    // Each case turns a response time in microseconds into milliseconds rounded half up to two
    // decimals: 12 345 µs is 12.345 ms and shows 12.35, while 12 344 shows 12.34.
    QTest::addColumn<qint64>("responseUs");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hundredths") << qint64(12'340) << QStringLiteral("12.34");
    QTest::newRow("rounds half up") << qint64(12'345) << QStringLiteral("12.35");
    QTest::newRow("rounds down") << qint64(12'344) << QStringLiteral("12.34");
    // 7 µs is 0.007 ms, which rounds up to 0.01 rather than to zero; a whole second shows as
    // 1000.00 with no separator.
    QTest::newRow("under a millisecond") << qint64(7) << QStringLiteral("0.01");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.00");
    QTest::newRow("seconds") << qint64(1'000'000) << QStringLiteral("1000.00");
}

void MonitorModelTest::timesInMilliseconds()
{
    QFETCH(qint64, responseUs);
    QFETCH(QString, shown);
    WireRecordModel model;
    model.record(reply("x", Purpose::ExchangeFrame, responseUs));
    model.publish();
    QCOMPARE(cell(model, 0, Column::ResponseColumn), shown);
}

void MonitorModelTest::differencesFromTheRowBefore()
{
    WireRecordModel model;
    // Frames are compared with the nearest earlier frame, and exchange replies with the nearest
    // earlier exchange reply. Init replies are compared only with init replies, and stray bytes
    // with nothing.
    model.record(written(hexBytes("010203"), Purpose::ExchangeFrame, 1));
    model.record(reply(hexBytes("A0A1A2"), Purpose::ExchangeFrame, 10));
    model.record(written(hexBytes("01FF03"), Purpose::ExchangeFrame, 2));
    model.record(make(Kind::Stray, hexBytes("A0")));
    // The next reply began as that stray byte: only its rest is in the row.
    model.record(reply(hexBytes("B1A2"), Purpose::ExchangeFrame, 10, 0, 1, hexBytes("A0B1A2")));
    model.record(reply(initReply(0, 0xAA), Purpose::InitMessage, 10));
    model.record(reply(hexBytes("A0B1A2"), Purpose::ExchangeFrame, 10));
    model.record(written(hexBytes("01FF0304"), Purpose::ExchangeFrame, 3));
    model.publish();

    const QList<bool> none{false, false, false};
    QCOMPARE(differences(model, 0), none);                            // the first frame: nothing to compare with
    QCOMPARE(differences(model, 1), none);                            // the first reply, not compared with a frame
    QCOMPARE(differences(model, 2), (QList<bool>{false, true, false})); // frame against frame
    QCOMPARE(differences(model, 3), QList<bool>{false});              // stray bytes are never compared
    // Row 4 shows B1 A2 but is compared through its whole reply, A0 B1 A2, against A0 A1 A2.
    // Position 1 holds B1 against A1, and position 2 holds A2 against A2.
    QCOMPARE(differences(model, 4), (QList<bool>{true, false}));      // by position in the reply
    // No init reply came before, so all 49 of its flags are false.
    QCOMPARE(differences(model, 5), QList<bool>(49, false));          // the first init reply: its own kind
    // Row 6 is compared with row 4, the last exchange reply, passing over the init reply in
    // between.
    QCOMPARE(differences(model, 6), none);                            // the same reply again, whole this time
    // A byte past the end of the compared row counts as changed: the fourth byte of 01 FF 03 04
    // has no partner in 01 FF 03.
    QCOMPARE(differences(model, 7), (QList<bool>{false, false, false, true})); // longer than the frame before
}

void MonitorModelTest::sourcesKeepTheirRowsApart()
{
    WireRecordModel model;
    // Each distinct name gets the next index; a repeated name returns its existing one and adds no
    // source.
    QCOMPARE(model.addSource(QStringLiteral("本机")), 0);
    QCOMPARE(model.addSource(QStringLiteral("线路监听")), 1);
    QCOMPARE(model.addSource(QStringLiteral("本机")), 0);  // the same name is the same source
    QCOMPARE(model.sourceCount(), 2);

    // Two lines interleaved: each row is compared with its own line's rows,
    // and a reply on one line makes no surplus of the other's next bytes.
    model.recordFrom(written(hexBytes("0102"), Purpose::ExchangeFrame, 1), 0);
    model.recordFrom(written(hexBytes("FFFF"), Purpose::ExchangeFrame, 1), 1);
    model.recordFrom(reply(hexBytes("A0A1"), Purpose::ExchangeFrame, 10), 1);
    model.recordFrom(make(Kind::Stray, hexBytes("55")), 0);
    model.recordFrom(written(hexBytes("0103"), Purpose::ExchangeFrame, 2), 0);
    model.recordFrom(make(Kind::Stray, hexBytes("66")), 1);
    model.publish();

    QCOMPARE(cell(model, 0, Column::SourceColumn), QStringLiteral("本机"));
    QCOMPARE(cell(model, 1, Column::SourceColumn), QStringLiteral("线路监听"));
    QCOMPARE(differences(model, 4), (QList<bool>{false, true}));  // against 01 02, not FF FF
    const QString surplus = QStringLiteral("应答之后多出");
    QVERIFY(!cell(model, 3, Column::NoteColumn).contains(surplus));  // its own line had no reply before
    QVERIFY(cell(model, 5, Column::NoteColumn).contains(surplus));   // right after its line's reply

    model.showOnlySource(1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(cell(model, 2, Column::BytesColumn), QStringLiteral("66"));
    model.recordFrom(make(Kind::Stray, hexBytes("77")), 0);
    model.publish();
    QCOMPARE(model.rowCount(), 3);
    model.showOnlySource(std::nullopt);
    QCOMPARE(model.rowCount(), 7);
}

void MonitorModelTest::filterByKindAndDirection()
{
    WireRecordModel model;
    // Ten exchanges make 20 rows; the time-out and the port-closed event bring the total to 22.
    feedExchanges(model, 10);
    model.record(make(Kind::TimedOut, hexBytes("0102")));
    model.record(make(Kind::PortClosed));
    model.publish();
    QCOMPARE(model.rowCount(), 22);

    // Hiding frames leaves 10 replies plus the two events. Received-only then drops the
    // port-closed event, which has no direction, and leaves 11 rows with the time-out last.
    model.setKindShown(WireRecord::Kind::Frame, false);
    QCOMPARE(model.rowCount(), 12);
    model.showOnlyDirection(WireRecord::Direction::Rx);
    QCOMPARE(model.rowCount(), 11);
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.data(model.index(row, 0), WireRecordModel::DirectionRole).toInt(), int(WireRecord::Direction::Rx));
    QCOMPARE(cell(model, 10, Column::KindColumn), QStringLiteral("超时"));

    // New rows go through the same filter.
    feedExchanges(model, 5, 8, 10);
    model.publish();
    // The 11 earlier rows and 5 new replies make 16. Rows 0 and 1 are the replies of exchanges 0
    // and 1, 1 000 µs apart, so the hidden frame between them does not shorten the interval to
    // 0.500.
    QCOMPARE(model.rowCount(), 16);
    // The interval is to the row shown before.
    QCOMPARE(cell(model, 1, Column::SincePreviousColumn), QStringLiteral("1.000"));

    // Direction None keeps only events without a direction; frames are still hidden, so one row is
    // left.
    model.showOnlyDirection(WireRecord::Direction::None);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(cell(model, 0, Column::KindColumn), QStringLiteral("端口关闭"));

    // showAll lifts both filters: 15 exchanges make 30 rows, plus the two events, 32.
    model.showAll();
    QCOMPARE(model.rowCount(), 32);
}

void MonitorModelTest::pauseHoldsRowsBackUntilResumed()
{
    WireRecordModel model;
    feedExchanges(model, 5);
    model.publish();
    QCOMPARE(model.rowCount(), 10);

    // While paused, publish adds nothing to the view: three more exchanges are six pending rows,
    // and 10 + 6 = 16 are stored.
    model.setPaused(true);
    feedExchanges(model, 3, 8, 5);
    model.publish();
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.pendingRows(), 6);
    QCOMPARE(model.storedRows(), 16);

    // The spy starts only now, so it counts only what resuming inserts; resuming publishes the
    // pending rows without a publish call.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setPaused(false);
    QCOMPARE(model.rowCount(), 16);
    QCOMPARE(model.pendingRows(), 0);
    QCOMPARE(inserted.count(), 1);  // one batch, not a row at a time
    // Row 15 is exchange 7's reply and has no note; row 14 is its frame, numbered 7 + 1 = 8.
    QCOMPARE(cell(model, 15, Column::NoteColumn), QString());
    QCOMPARE(cell(model, 14, Column::NoteColumn), QStringLiteral("第 8 次交换"));
}

void MonitorModelTest::rowsReachTheViewInBatches()
{
    WireRecordModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // 100 rows are recorded with no publish. QTRY_COMPARE spins the event loop until they appear
    // in one insertion.
    feedExchanges(model, 50);
    QCOMPARE(model.rowCount(), 0);  // not yet: the view learns of them together
    QTRY_COMPARE(model.rowCount(), 100);
    QCOMPARE(inserted.count(), 1);
}

void MonitorModelTest::capKeepsTheNewestRowsAndBoundsMemory()
{
    constexpr qint64 Cap = 1000;
    constexpr int Length = 255;
    WireRecordModel model(Cap);
    // 2 000 exchanges of 255 bytes are 4 000 rows, so settled is the memory of a store already
    // full.
    feedExchanges(model, 2 * Cap, Length);
    model.publish();
    const qint64 settled = model.store().memoryBytes();

    // Ten times the cap and more: the store never holds more than its cap, and
    // its memory is what the cap's rows need, not what went through it.
    feedExchanges(model, 10 * Cap, Length, 2 * Cap);
    // 20 000 more rows pass through. The store keeps between 1 000 − 50 and 1 000 rows, and the
    // view shows them all. Memory stays within one Row plus 255 bytes per kept row with 512 KiB
    // slack, and within 256 KiB of settled.
    model.publish();
    QVERIFY(model.storedRows() <= Cap);
    QVERIFY(model.storedRows() >= Cap - Cap / 20);
    QCOMPARE(model.rowCount(), int(model.storedRows()));
    const qint64 budget = Cap * (qint64(sizeof(WireRowStore::Row)) + Length) + 2 * 256 * 1024;
    QVERIFY2(model.store().memoryBytes() <= budget,
             qPrintable(QStringLiteral("%1 > %2").arg(model.store().memoryBytes()).arg(budget)));
    QVERIFY(model.store().memoryBytes() <= settled + 256 * 1024);

    // The newest are kept, in order.
    const int last = model.rowCount() - 1;
    const QByteArray newest = model.data(model.index(last, 0), WireRecordModel::BytesRole).toByteArray();
    // The last exchange fed is 2 000 + 10 000 − 1 = 11 999, which is 0x2EDF. Its reply, the last
    // row, starts DF 2E, and its frame just before carries number 12 000.
    const int number = 12 * Cap - 1;
    QCOMPARE(quint8(newest[0]), quint8(number & 0xFF));
    QCOMPARE(quint8(newest[1]), quint8((number >> 8) & 0xFF));
    QCOMPARE(cell(model, last - 1, Column::NoteColumn), QStringLiteral("第 %1 次交换").arg(number + 1));
}

void MonitorModelTest::capWithAFilterSet()
{
    constexpr qint64 Cap = 100;
    WireRecordModel model(Cap);
    model.setKindShown(WireRecord::Kind::Frame, false);
    feedExchanges(model, 500);
    model.publish();
    // Replies only, and only those the store still has.
    QVERIFY(model.rowCount() <= Cap / 2 + 1);
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(cell(model, row, Column::KindColumn), QStringLiteral("交换应答"));
        QVERIFY(model.store().contains(model.idAt(row)));
    }
    // While paused, rows that were never shown may go too.
    model.setPaused(true);
    feedExchanges(model, 500, 8, 500);
    model.setPaused(false);
    QVERIFY(model.rowCount() <= Cap / 2 + 1);
    QCOMPARE(cell(model, model.rowCount() - 1, Column::NoteColumn), QString());
    QCOMPARE(quint8(model.data(model.index(model.rowCount() - 1, 0), WireRecordModel::BytesRole).toByteArray()[0]),
             quint8(999 & 0xFF));
}

void MonitorModelTest::findWrapsRound()
{
    WireRecordModel model;
    model.record(make(Kind::Stray, hexBytes("00DEAD")));
    model.record(make(Kind::Stray, hexBytes("0102")));
    model.record(make(Kind::Stray, hexBytes("DEADBEEF")));
    model.publish();
    using D = WireRecordModel::SearchDirection;
    // The search begins in the start row itself and looks at each row on its own. BEEF00 would
    // need row 2's end joined to row 0's start, so it gives −1.
    QCOMPARE(model.find(hexBytes("DEAD"), 0, D::Forward), 0);
    QCOMPARE(model.find(hexBytes("DEAD"), 1, D::Forward), 2);
    QCOMPARE(model.find(hexBytes("DEAD"), 3, D::Forward), 0);   // past the end: from the top
    QCOMPARE(model.find(hexBytes("DEAD"), -1, D::Backward), 2); // before the top: from the bottom
    QCOMPARE(model.find(hexBytes("DEAD"), 1, D::Backward), 0);
    QCOMPARE(model.find(hexBytes("BEEF00"), 0, D::Forward), -1);
}

void MonitorModelTest::findMatchSaysWhereAndWhetherItWrapped_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("foundRow");
    QTest::addColumn<qsizetype>("foundOffset");
    QTest::addColumn<bool>("wrapped");

    // Rows: 00 DE AD | 01 02 | DE AD BE EF DE AD
    QTest::newRow("from the top") << 0 << qsizetype(0) << true << 0 << qsizetype(1) << false;
    QTest::newRow("the next in the same row") << 2 << qsizetype(1) << true << 2 << qsizetype(4) << false;
    // Row 2's last match begins at 4, before offset 5, so forward wraps to row 0 offset 1.
    QTest::newRow("past the last in the last row") << 2 << qsizetype(5) << true << 0 << qsizetype(1) << true;
    QTest::newRow("past the end") << 3 << qsizetype(0) << true << 0 << qsizetype(1) << true;
    QTest::newRow("back within a row") << 2 << qsizetype(3) << false << 2 << qsizetype(0) << false;
    QTest::newRow("back from the first in the first row")
        << 0 << qsizetype(0) << false << 2 << qsizetype(4) << true;
    QTest::newRow("back before the top") << -1 << qsizetype(0) << false << 2 << qsizetype(4) << true;
    // The largest offset acts as a row's end. Row 1 has no match, so backward moves on to row 0's
    // match at 1 without wrapping.
    QTest::newRow("back from the end of a row") << 1 << std::numeric_limits<qsizetype>::max() << false << 0
                                                << qsizetype(1) << false;
}

void MonitorModelTest::findMatchSaysWhereAndWhetherItWrapped()
{
    QFETCH(int, row);
    QFETCH(qsizetype, offset);
    QFETCH(bool, forward);
    QFETCH(int, foundRow);
    QFETCH(qsizetype, foundOffset);
    QFETCH(bool, wrapped);

    WireRecordModel model;
    model.record(make(Kind::Stray, hexBytes("00DEAD")));
    model.record(make(Kind::Stray, hexBytes("0102")));
    model.record(make(Kind::Stray, hexBytes("DEADBEEFDEAD")));
    model.publish();
    const WireRecordModel::Match match = model.findMatch(
        hexBytes("DEAD"), row, offset,
        forward ? WireRecordModel::SearchDirection::Forward : WireRecordModel::SearchDirection::Backward);
    QCOMPARE(match.row, foundRow);
    QCOMPARE(match.offset, foundOffset);
    QCOMPARE(match.wrapped, wrapped);
}

void MonitorModelTest::clearEmptiesTheView()
{
    WireRecordModel model;
    feedExchanges(model, 5);
    model.publish();
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.storedRows(), 0);
    // One exchange, number 7 with three-byte rows, gives a frame and a reply.
    feedExchanges(model, 1, 3, 7);
    model.publish();
    QCOMPARE(model.rowCount(), 2);
    // Nothing from before the clear to compare with.
    QCOMPARE(differences(model, 0), QList<bool>(3, false));
}

QTEST_GUILESS_MAIN(MonitorModelTest)
#include "tst_monitormodel.moc"

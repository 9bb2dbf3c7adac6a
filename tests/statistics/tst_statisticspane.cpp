// The 统计 pane on scripted events: what it shows, its reset, and that it
// redraws from its timer while visible, not once per event.

#include "BridgeSimulator.h"
#include "Fonts.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "LineTime.h"
#include "MSComm.h"
#include "PubType.h"
#include "ReplyTransaction.h"
#include "RunTransaction.h"
#include "StatisticsCharts.h"
#include "StatisticsPane.h"
#include "WireScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace WireScriptTimes;

namespace {

// The initialisation message last confirmed, as a transaction sends it.
ReplyTransaction::Request confirmedInitRequest(ReplyTransaction::Surplus surplus = ReplyTransaction::Surplus::Keep)
{
    // The reply is expected to be exactly as long as the frame, PubType::InitBlockLength bytes.
    // Callers take the Keep default or pass Discard to choose how the transaction treats bytes
    // beyond it.
    ReplyTransaction::Request init;
    init.frame = QByteArray(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);
    init.replyLength = PubType::InitBlockLength;
    init.purpose = WireEvent::Purpose::InitMessage;
    init.surplus = surplus;
    return init;
}


// A run with one of each fault: an initialisation cut short, an accepted one
// of 50/50, three answers of 9.55 ms, surplus bytes taken as the start of the
// next reply (out of step), a short reply and a silent one.
WireScript faultyRun()
{
    WireScript script;
    // Events are built in order on the script's clock. One initialisation abandoned after 50 ms
    // plus one accepted gives the expected figures of two sent, one interrupted and one accepted.
    script.open(115200).initAbandoned(50 * Ms).init(initReply(0x00, 0xAA));
    // Two plain exchanges of 9550 us, then 3 stray bytes (shown as "3 字节 (1 次)"), then a frame
    // whose reply begins with those 3 bytes, which counts as the run's single out-of-step reply.
    script.exchange(9550).after(Ms).exchange(9550).stray(3).after(Ms).frame().reply(9550, 50, 3);
    // The third plain exchange: answered replies total 3, and every response figure shows 9.55 ms.
    script.after(Ms).exchange(9550);
    // Both frames end in time-outs (figTimedOut 2). The one whose reply stops after 20 bytes is
    // also the single short reply, so one event can count under two figures.
    script.frame().timeOut(20).frame().timeOut();
    return script;
}

// Pixels of `colour` in the plot of a chart, below its title line (where the legend is).
int plotPixels(QWidget* chart, const QColor& colour)
{
    // grab() renders the widget as it is now, so the chart must already hold its data. Only exact
    // colour matches count, so blended edge pixels of a mark are not included.
    const QImage image = chart->grab().toImage();
    int pixels = 0;
    // Rows above one font line plus a margin are skipped, so the legend's swatch of the same
    // colour does not count as plotted pixels.
    for (int y = chart->fontMetrics().height() + 9; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels += image.pixelColor(x, y) == colour ? 1 : 0;
    return pixels;
}

// Hands each scripted event to the pane in script order, as a live line would. It does not
// refresh, so callers call refresh() before reading the labels.
void feed(StatisticsPane& pane, const WireScript& script)
{
    for (const WireEvent& event : script.events())
        pane.addEvent(event);
}

// Looks the label up by object name. A missing name stops the whole run with that name in the
// message, instead of failing on a null label.
QString figure(const StatisticsPane& pane, const char* name)
{
    const auto* label = pane.findChild<QLabel*>(QString::fromLatin1(name));
    if (!label)
        qFatal("the pane has no %s", name);
    return label->text();
}

// Counts the paints of the pane's charts.
class PaintCounter : public QObject
{
public:
    // Every one of the three charts must exist under these object names; each has this object
    // installed as its event filter.
    explicit PaintCounter(StatisticsPane& pane)
    {
        for (const char* name : { "chartResponseTime", "chartRate", "chartHistogram" })
            pane.findChild<QWidget*>(QString::fromLatin1(name))->installEventFilter(this);
    }
    // Summed over the three charts, so one refresh that repaints each chart adds 3.
    int paints = 0;

protected:
    // Returning false lets every paint event through to the chart; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Each slot builds its own pane. A slot with a _data partner runs once per row that the partner
// adds.
class StatisticsPaneTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheFiguresOfARun_data();
    void showsTheFiguresOfARun();
    void timesAreShownWithTheRun();
    void resetStartsAgain();
    void outOfStepRepliesStandApart();
    void chartsBeginWithTheRun_data();
    void chartsBeginWithTheRun();
    void redrawsFromItsTimerOnlyWhileVisible();
    void captionsInTheSongFace();
    void responseTimeOfTheSimulatedBridge_data();
    void responseTimeOfTheSimulatedBridge();
    void surplusOfTheSimulatedBridge();
};

void StatisticsPaneTest::initTestCase()
{
    // Runs once before every slot, so each pane created later is built with the same font
    // substitutions.
    InstallFontSubstitutions();
}

void StatisticsPaneTest::showsTheFiguresOfARun_data()
{
    // Each row names a label and the exact text it must show after faultyRun is fed and the pane
    // refreshed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Six frames in the run: three plain exchanges, the out-of-step frame and the two that time
    // out.
    QTest::newRow("frames") << "figExchanges"
                            << "6";
    QTest::newRow("answered") << "figAnswered"
                              << "3";
    QTest::newRow("out of step") << "figOutOfStep"
                                 << "1";
    QTest::newRow("timed out") << "figTimedOut"
                               << "2";
    QTest::newRow("short") << "figShortReplies"
                           << "1";
    QTest::newRow("stray") << "figStrayBytes"
                           << "3 字节 (1 次)";
    QTest::newRow("port lost") << "figPortLost"
                               << "0";
    QTest::newRow("inits sent") << "figInitsSent"
                                << "2";
    QTest::newRow("inits unanswered") << "figInitsUnanswered"
                                      << "0";
    QTest::newRow("inits interrupted") << "figInitsInterrupted"
                                       << "1";
    QTest::newRow("inits accepted") << "figInitsAccepted"
                                    << "1";
    QTest::newRow("inits rejected") << "figInitsRejected"
                                    << "0";
    // Follows baud / (LineBitsPerByte × (frame + reply)): 115200 baud over 50 + 50 bytes gives
    // 104.7 a second.
    QTest::newRow("line limit") << "figLineLimit"
                                << "104.7 次/秒 (115200 波特, 50 + 50 字节)";
    QTest::newRow("last response") << "figResponseLast"
                                   << "9.55 ms";
    QTest::newRow("p50") << "figResponseP50"
                         << "9.55 ms";
    QTest::newRow("p99") << "figResponseP99"
                         << "9.55 ms";
    QTest::newRow("max") << "figResponseMax"
                         << "9.55 ms";
}

// The same run is checked once per row, each time on a fresh pane, so rows do not depend on each
// other.
void StatisticsPaneTest::showsTheFiguresOfARun()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    StatisticsPane pane;
    // The window title is fixed from construction, before any event arrives.
    QCOMPARE(pane.windowTitle(), QStringLiteral("统计"));
    feed(pane, faultyRun());
    pane.refresh();
    QCOMPARE(figure(pane, qPrintable(name)), text);
}

void StatisticsPaneTest::timesAreShownWithTheRun()
{
    StatisticsPane pane;
    const WireScript script = faultyRun();
    feed(pane, script);
    // Without this refresh the labels would not yet show the fed events.
    pane.refresh();
    // The run's rate against the line limit; the silence still going on.
    QVERIFY2(figure(pane, "figRateRun").contains(QStringLiteral("次/秒 (线路极限的")),
        qPrintable(figure(pane, "figRateRun")));
    QVERIFY2(figure(pane, "figCurrentGap").endsWith(QStringLiteral("秒")),
        qPrintable(figure(pane, "figCurrentGap")));
    // The silence after the last event outlasts every earlier gap, so the longest gap and the
    // current gap show the same text.
    QCOMPARE(figure(pane, "figLongestGap"), figure(pane, "figCurrentGap"));
    // The last time-out came with the script's last event.
    const qint64 lastTimeOutRun = (script.now() - script.events().first().timeUs) / Second;
    QVERIFY2(figure(pane, "figLastTimeOut").endsWith(QStringLiteral("(运行 00:00:0%1)").arg(lastTimeOutRun)),
        qPrintable(figure(pane, "figLastTimeOut")));
    QVERIFY(figure(pane, "lblRunTime").startsWith(QStringLiteral("运行时间 00:00:0")));
}

void StatisticsPaneTest::resetStartsAgain()
{
    StatisticsPane pane;
    feed(pane, faultyRun());
    pane.refresh();
    QCOMPARE(figure(pane, "figAnswered"), QStringLiteral("3"));

    auto* reset = pane.findChild<QPushButton*>(QStringLiteral("ResetButton"));
    QVERIFY(reset);
    QCOMPARE(reset->text(), QStringLiteral("重置"));
    // The click updates the labels at once; no refresh() is called before the checks below.
    reset->click();
    QCOMPARE(figure(pane, "figExchanges"), QStringLiteral("0"));
    QCOMPARE(figure(pane, "figTimedOut"), QStringLiteral("0"));
    QCOMPARE(figure(pane, "figStrayBytes"), QStringLiteral("0"));
    // An em dash stands for a figure that has no data since the reset.
    QCOMPARE(figure(pane, "figResponseP50"), QStringLiteral("—"));
    QCOMPARE(figure(pane, "figLastTimeOut"), QStringLiteral("—"));
    QCOMPARE(figure(pane, "figCurrentGap"), QStringLiteral("—"));
    // The line is the same line: its limit stays.
    QCOMPARE(figure(pane, "figLineLimit"), QStringLiteral("104.7 次/秒 (115200 波特, 50 + 50 字节)"));

    // What comes after the reset is counted.
    WireScript later;
    // Placed one second after faultyRun ends, so its time follows the events counted before the
    // reset. A single 4 ms exchange gives exactly 1 frame and a 4.00 ms minimum.
    later.at(faultyRun().now() + Second).exchange(4 * Ms);
    feed(pane, later);
    pane.refresh();
    QCOMPARE(figure(pane, "figExchanges"), QStringLiteral("1"));
    QCOMPARE(figure(pane, "figResponseMin"), QStringLiteral("4.00 ms"));
}

void StatisticsPaneTest::outOfStepRepliesStandApart()
{
    // Three seconds against a bridge that sends 3 bytes too many at 9600 baud
    // (line limit 8.7 a second): after the first, every reply begins with the
    // surplus of the one before.
    const auto run = [](bool surplus) {
        WireScript script;
        script.open(9600).init(initReply(0x00, 0xAA));
        // 24 rounds of a 20 ms reply and a 105 ms pause fill the three seconds, about 8 exchanges
        // a second against the 8.7 limit.
        for (int i = 0; i < 24; ++i) {
            // The first reply arrives clean (answered 1). Each later one begins with the previous
            // reply's 3 surplus bytes, so 23 are out of step.
            script.frame().reply(20 * Ms, 50, surplus && i > 0 ? 3 : 0);
            if (surplus)
                script.stray(3);
            script.after(105 * Ms);
        }
        return script;
    };
    // The run without surplus is the control: all 24 answered, none out of step, and no pixel in
    // the out-of-step colour.
    for (const bool surplus : { true, false }) {
        StatisticsPane pane;
        // The pane is shown and exposed so that grab() renders the charts at this size.
        pane.resize(1000, 760);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        feed(pane, run(surplus));
        pane.refresh();
        QCOMPARE(figure(pane, "figExchanges"), QStringLiteral("24"));
        QCOMPARE(figure(pane, "figAnswered"), surplus ? QStringLiteral("1") : QStringLiteral("24"));
        QCOMPARE(figure(pane, "figOutOfStep"), surplus ? QStringLiteral("23") : QStringLiteral("0"));
        // Rejects any share whose text begins with 1, which takes in 100 % and more. At about 8 of
        // 8.7 a second the share stays in the nineties.
        QVERIFY2(!figure(pane, "figRateRun").contains(QStringLiteral("极限的 1")),
            qPrintable(figure(pane, "figRateRun"))); // never 100 % or more
        // The charts mark the out-of-step replies in a colour of their own.
        for (const char* chart : { "chartResponseTime", "chartRate" }) {
            const int pixels
                = plotPixels(pane.findChild<QWidget*>(QLatin1String(chart)), ChartView::outOfStepColour());
            QVERIFY2(surplus ? pixels > 0 : pixels == 0,
                qPrintable(QStringLiteral("%1: %2").arg(chart).arg(pixels)));
        }
    }
}

void StatisticsPaneTest::chartsBeginWithTheRun_data()
{
    QTest::addColumn<StatisticsPane::Span>("span");
    QTest::addColumn<qint64>("runUs");
    QTest::addColumn<bool>("fromRunStart");

    QTest::newRow("20 s of 10 minutes") << StatisticsPane::Span::TenMinutes << 20 * Second << true;
    QTest::newRow("2 s of 1 minute") << StatisticsPane::Span::OneMinute << 2 * Second << true;
    // 180 s is longer than the 1-minute span, so the window slides instead of starting at the
    // run's beginning.
    QTest::newRow("3 minutes of 1 minute") << StatisticsPane::Span::OneMinute << 180 * Second << false;
}

void StatisticsPaneTest::chartsBeginWithTheRun()
{
    QFETCH(StatisticsPane::Span, span);
    QFETCH(qint64, runUs);
    QFETCH(bool, fromRunStart);

    WireScript script;
    script.open(115200);
    const qint64 start = script.now();
    while (script.now() < start + runUs)
        script.exchange(9 * Ms).after(491 * Ms);
    StatisticsPane pane;
    pane.setSpan(span);
    feed(pane, script);
    pane.refresh();

    const ChartTimeSpan shown = pane.findChild<TimeSeriesChart*>(QStringLiteral("chartRate"))->span();
    QVERIFY(shown.nowUs >= script.events().last().timeUs);
    // The enum's value counts minutes: OneMinute gives 60 s, TenMinutes gives 600 s.
    const qint64 spanUs = qint64(int(span)) * 60 * Second;
    // For a run shorter than the span, the window starts at the run and is at least 10 s wide. A 2
    // s run ends at start + 10 s; a 20 s run ends at its last event.
    if (fromRunStart) {
        QCOMPARE(shown.fromUs, start);
        // A few seconds wide at the least, and never wider than the span chosen.
        QCOMPARE(shown.toUs, std::max(shown.nowUs, start + 10 * Second));
        QVERIFY(shown.toUs - shown.fromUs <= spanUs);
    } else {
        // For a run longer than the span, the window is the last spanUs ending now: 180 s in a
        // 1-minute span shows 120 s to 180 s.
        QCOMPARE(shown.toUs, shown.nowUs);
        QCOMPARE(shown.fromUs, shown.toUs - spanUs);
    }
    // Both time charts must show the same window.
    QCOMPARE(
        pane.findChild<TimeSeriesChart*>(QStringLiteral("chartResponseTime"))->span().fromUs, shown.fromUs);
}

void StatisticsPaneTest::redrawsFromItsTimerOnlyWhileVisible()
{
    StatisticsPane pane;
    pane.resize(900, 700);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    PaintCounter counter(pane);

    // Ten exchanges every 10 ms for a second.
    WireScript script;
    script.open(115200);
    QTimer source;
    int sent = 0;
    // Every 10 ms tick adds ten exchanges 1 ms apart, continuing from the script's start. sent
    // counts them all, so 1000 takes about 100 ticks.
    QObject::connect(&source, &QTimer::timeout, &pane, [&] {
        WireScript exchanges;
        for (int i = 0; i < 10; ++i, ++sent)
            exchanges.at(script.now() + sent * Ms).frame().reply(500);
        feed(pane, exchanges);
    });
    feed(pane, script);
    QElapsedTimer clock;
    clock.start();
    source.start(10);
    // Polls while processing events, allowing up to 20 s on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 1000, 20000);
    source.stop();
    // The labels change only when the pane's timer refreshes, so this waits for a refresh that
    // shows every reply.
    QTRY_COMPARE(figure(pane, "figAnswered"), QString::number(sent));
    // One paint of each chart a refresh, a few refreshes a second, and a few
    // more for showing; never one a reply.
    const qint64 refreshes = clock.elapsed() / StatisticsPane::RefreshInterval.count() + 3;
    QVERIFY2(counter.paints <= 3 * refreshes,
        qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(clock.elapsed())));
    // At least one paint per chart on average, so the counter was attached and the charts really
    // drew.
    QVERIFY(counter.paints >= 3);

    // Hidden, the pane does not even update its figures; shown again, it does at once.
    pane.hide();
    WireScript more;
    // One more exchange, 10 ms after the last one sent.
    more.at(script.now() + (sent + 10) * Ms).exchange(500);
    feed(pane, more);
    // Waits past IdleRefreshInterval with 200 ms to spare, so a timer running while hidden would
    // have fired by now.
    QTest::qWait(int(StatisticsPane::IdleRefreshInterval.count()) + 200);
    QCOMPARE(figure(pane, "figAnswered"), QString::number(sent));
    pane.show();
    // No wait before this check: show() alone brings the figures up to date.
    QCOMPARE(figure(pane, "figAnswered"), QString::number(sent + 1));
}

void StatisticsPaneTest::captionsInTheSongFace()
{
    StatisticsPane pane;
    // The same family must reach the button, a figure label and a chart.
    const QString song = QStringLiteral("AR PL UMing CN");
    QCOMPARE(QFontInfo(pane.findChild<QPushButton*>(QStringLiteral("ResetButton"))->font()).family(), song);
    QCOMPARE(QFontInfo(pane.findChild<QLabel*>(QStringLiteral("figAnswered"))->font()).family(), song);
    QCOMPARE(QFontInfo(pane.findChild<QWidget*>(QStringLiteral("chartRate"))->font()).family(), song);
}

void StatisticsPaneTest::responseTimeOfTheSimulatedBridge_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("paceBaud"); // 0: the bridge answers without taking line time
    QTest::addColumn<int>("length"); // of frame and reply

    QTest::newRow("delay 20 ms") << 20 << 0 << 50;
    QTest::newRow("delay 5 ms, 9600 baud, 10/10") << 5 << 9600 << 10;
    QTest::newRow("no delay, 115200 baud, 50/50") << 0 << 115200 << 50;
    QTest::newRow("delay 30 ms, 19200 baud, 100/100") << 30 << 19200 << 100;
}

void StatisticsPaneTest::responseTimeOfTheSimulatedBridge()
{
    QFETCH(int, delayMs);
    QFETCH(int, paceBaud);
    QFETCH(int, length);
    constexpr int Exchanges = 12;
    // With pacing off, the port still needs a baud in its settings, so 115200 is used.
    const qint32 baud = paceBaud > 0 ? paceBaud : 115200;

    BridgeSimulator bridge;
    QVERIFY2(bridge.openPseudoTerminal(), qPrintable(bridge.errorString()));
    SimOptions options;
    options.replyDelayMs = delayMs;
    options.paceBaud = paceBaud;
    bridge.setOptions(options);
    PortMap map;
    map.setDevice(1, bridge.devicePath());
    MSComm comm(map);
    comm.SetInputMode(MSComm::InputModeKind::Binary);
    // The settings text is baud, even parity, 8 data bits and 1 stop bit.
    QVERIFY(comm.SetSettings(QStringLiteral("%1,e,8,1").arg(baud)));

    StatisticsPane pane;
    // Attached before the port opens, so events from the opening onward reach the pane.
    pane.attach(comm);
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));

    PubType::Reset();
    QStringList texts = DefaultInitTexts();
    // Both frame lengths in the confirmed initialisation are set to this row's length, written as
    // a hex byte.
    texts[PubType::SD_in_len] = texts[PubType::SD_out_len] = FormatHexByte(std::uint8_t(length));
    QVERIFY(ConfirmInitMessage(texts).ok());
    ReplyTransaction transaction(comm);
    QCOMPARE(runTransaction(transaction, confirmedInitRequest()).outcome, ReplyTransaction::Outcome::Ready);

    for (int i = 1; i <= Exchanges; ++i) {
        ReplyTransaction::Request exchange;
        // Each frame is filled with its own sequence number, so consecutive frames differ.
        exchange.frame = QByteArray(length, char(i));
        exchange.replyLength = length;
        exchange.purpose = WireEvent::Purpose::ExchangeFrame;
        exchange.sequence = i;
        QCOMPARE(runTransaction(transaction, exchange).outcome, ReplyTransaction::Outcome::Ready);
    }

    const LinkStatistics::Snapshot s = pane.statistics().snapshot();
    QCOMPARE(s.initsAccepted, qint64(1));
    QCOMPARE(s.exchanges, qint64(Exchanges));
    QCOMPARE(s.answered, qint64(Exchanges));
    QCOMPARE(s.timedOut, qint64(0));
    QCOMPARE(s.responses, qint64(Exchanges));
    // For example, 9600 baud and 10/10 bytes gives 9600 / (LineBitsPerByte × 20).
    QCOMPARE(s.lineLimit, double(baud) / (LineBitsPerByte * 2 * length));

    // On a pseudo-terminal the frame arrives at once; the simulated bridge then
    // waits the delay and the line time of frame and reply before it answers.
    // It can only be late (a busy machine), never early.
    const qint64 expectedUs = delayMs * 1000 + LineTimeUs(2 * length, paceBaud);
    const QString figures = QStringLiteral("expected %1 us: min %2, p50 %3, max %4")
                                .arg(expectedUs)
                                .arg(s.minResponseUs)
                                .arg(s.p50ResponseUs)
                                .arg(s.maxResponseUs);
    QVERIFY2(s.minResponseUs >= expectedUs - 1000, qPrintable(figures));
    QVERIFY2(s.p50ResponseUs <= expectedUs + expectedUs / 2 + 30'000, qPrintable(figures));

    pane.refresh();
    // The label shows p50 in milliseconds with two decimals: 20 345 us shows as "20.35 ms".
    QCOMPARE(
        figure(pane, "figResponseP50"), QStringLiteral("%1 ms").arg(s.p50ResponseUs / 1000.0, 0, 'f', 2));
    QCOMPARE(figure(pane, "figInitsAccepted"), QStringLiteral("1"));
}

void StatisticsPaneTest::surplusOfTheSimulatedBridge()
{
    // bridge-sim --baud 115200 --surplus 3: the surplus is kept as the start of
    // the next reply, so from the second exchange on no reply is its frame's.
    constexpr int Exchanges = 40;
    BridgeSimulator bridge;
    QVERIFY2(bridge.openPseudoTerminal(), qPrintable(bridge.errorString()));
    SimOptions options;
    options.surplusBytes = 3;
    options.paceBaud = 115200;
    bridge.setOptions(options);
    PortMap map;
    map.setDevice(1, bridge.devicePath());
    MSComm comm(map);
    comm.SetInputMode(MSComm::InputModeKind::Binary);
    QVERIFY(comm.SetSettings(QStringLiteral("115200,e,8,1")));
    StatisticsPane pane;
    pane.attach(comm);
    QVERIFY2(comm.SetPortOpen(true), qPrintable(comm.ErrorDescription()));

    PubType::Reset();
    QVERIFY(ConfirmInitMessage(DefaultInitTexts()).ok());
    ReplyTransaction transaction(comm);
    // The initialisation must finish Ready before any exchange is sent.
    QCOMPARE(runTransaction(transaction, confirmedInitRequest(ReplyTransaction::Surplus::Discard)).outcome,
             ReplyTransaction::Outcome::Ready);
    // The frame length comes from the initialisation confirmed above; the reply length is read
    // separately and may differ.
    const int length = PubType::SendFrameLength();

    for (int i = 1; i <= Exchanges; ++i) {
        ReplyTransaction::Request exchange;
        exchange.frame = QByteArray(length, char(i));
        exchange.replyLength = PubType::ReplyFrameLength();
        exchange.purpose = WireEvent::Purpose::ExchangeFrame;
        exchange.sequence = i;
        QCOMPARE(runTransaction(transaction, exchange).outcome, ReplyTransaction::Outcome::Ready);
        const LinkStatistics::Snapshot s = pane.statistics().snapshot();
        // Outcomes may lag the frames sent but must never exceed them. This is checked after every
        // exchange, not only at the end.
        QVERIFY(s.answered + s.outOfStep + s.timedOut + s.interrupted <= s.exchanges);
    }
    // Frames still on their way out are counted once they are.
    QTRY_COMPARE(pane.statistics().snapshot().exchanges, qint64(Exchanges));

    const LinkStatistics::Snapshot s = pane.statistics().snapshot();
    QCOMPARE(s.answered, qint64(1));
    QCOMPARE(s.outOfStep, qint64(Exchanges - 1));
    // Only the one answered reply adds a response time; out-of-step replies add none.
    QCOMPARE(s.responses, qint64(1));
    QCOMPARE(s.sendLength, length);
    // The share of the line used must not pass 1, over the whole run or over the last second.
    QVERIFY(s.lineShareRun <= 1.0 && s.lineShareLastSecond <= 1.0);
    pane.refresh();
    QCOMPARE(figure(pane, "figOutOfStep"), QString::number(Exchanges - 1));
    // The limit uses the real send and reply lengths and is shown with one decimal.
    QCOMPARE(figure(pane, "figLineLimit"),
        QStringLiteral("%1 次/秒 (115200 波特, %2 + %3 字节)")
            .arg(115200.0 / (LineBitsPerByte * (length + PubType::ReplyFrameLength())), 0, 'f', 1)
            .arg(length)
            .arg(PubType::ReplyFrameLength()));
}

// Creates the application that the widgets need and runs every private slot in declaration order.
QTEST_MAIN(StatisticsPaneTest)
#include "tst_statisticspane.moc"

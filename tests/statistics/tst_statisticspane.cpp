// The 统计 pane on scripted events: what it shows, its reset, and that it
// redraws from its timer while visible, not once per event.

#include "Fonts.h"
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

// A run with one of each fault: an accepted initialisation of 50/50, three
// answers of 9.55 ms, surplus bytes, a short reply and a silent one.
WireScript faultyRun()
{
    WireScript script;
    script.open(115200).init(initReply(0x00, 0xAA));
    script.exchange(9550).after(Ms).exchange(9550).stray(3).after(Ms).exchange(9550);
    script.frame().timeOut(20).frame().timeOut();
    return script;
}

void feed(StatisticsPane& pane, const WireScript& script)
{
    for (const WireEvent& event : script.events())
        pane.addEvent(event);
}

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
    explicit PaintCounter(StatisticsPane& pane)
    {
        for (const char* name : { "chartResponseTime", "chartRate", "chartHistogram" })
            pane.findChild<QWidget*>(QString::fromLatin1(name))->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class StatisticsPaneTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheFiguresOfARun_data();
    void showsTheFiguresOfARun();
    void timesAreShownWithTheRun();
    void resetStartsAgain();
    void redrawsFromItsTimerOnlyWhileVisible();
    void captionsInTheSongFace();
};

void StatisticsPaneTest::initTestCase()
{
    InstallFontSubstitutions();
}

void StatisticsPaneTest::showsTheFiguresOfARun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("frames") << "figExchanges"
                            << "5";
    QTest::newRow("answered") << "figAnswered"
                              << "3";
    QTest::newRow("timed out") << "figTimedOut"
                               << "2";
    QTest::newRow("short") << "figShortReplies"
                           << "1";
    QTest::newRow("stray") << "figStrayBytes"
                           << "3 字节 (1 次)";
    QTest::newRow("port lost") << "figPortLost"
                               << "0";
    QTest::newRow("inits sent") << "figInitsSent"
                                << "1";
    QTest::newRow("inits accepted") << "figInitsAccepted"
                                    << "1";
    QTest::newRow("inits rejected") << "figInitsRejected"
                                    << "0";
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

void StatisticsPaneTest::showsTheFiguresOfARun()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    StatisticsPane pane;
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
    pane.refresh();
    // The run's rate against the line limit; the silence still going on.
    QVERIFY2(figure(pane, "figRateRun").contains(QStringLiteral("次/秒 (线路极限的")),
        qPrintable(figure(pane, "figRateRun")));
    QVERIFY2(figure(pane, "figCurrentGap").endsWith(QStringLiteral("秒")),
        qPrintable(figure(pane, "figCurrentGap")));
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
    reset->click();
    QCOMPARE(figure(pane, "figExchanges"), QStringLiteral("0"));
    QCOMPARE(figure(pane, "figTimedOut"), QStringLiteral("0"));
    QCOMPARE(figure(pane, "figStrayBytes"), QStringLiteral("0"));
    QCOMPARE(figure(pane, "figResponseP50"), QStringLiteral("—"));
    QCOMPARE(figure(pane, "figLastTimeOut"), QStringLiteral("—"));
    QCOMPARE(figure(pane, "figCurrentGap"), QStringLiteral("—"));
    // The line is the same line: its limit stays.
    QCOMPARE(figure(pane, "figLineLimit"), QStringLiteral("104.7 次/秒 (115200 波特, 50 + 50 字节)"));

    // What comes after the reset is counted.
    WireScript later;
    later.at(faultyRun().now() + Second).exchange(4 * Ms);
    feed(pane, later);
    pane.refresh();
    QCOMPARE(figure(pane, "figExchanges"), QStringLiteral("1"));
    QCOMPARE(figure(pane, "figResponseMin"), QStringLiteral("4.00 ms"));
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
    QTRY_VERIFY_WITH_TIMEOUT(sent >= 1000, 20000);
    source.stop();
    QTRY_COMPARE(figure(pane, "figAnswered"), QString::number(sent));
    // One paint of each chart a refresh, a few refreshes a second, and a few
    // more for showing; never one a reply.
    const qint64 refreshes = clock.elapsed() / StatisticsPane::RefreshInterval.count() + 3;
    QVERIFY2(counter.paints <= 3 * refreshes,
        qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(clock.elapsed())));
    QVERIFY(counter.paints >= 3);

    // Hidden, the pane does not even update its figures; shown again, it does at once.
    pane.hide();
    WireScript more;
    more.at(script.now() + (sent + 10) * Ms).exchange(500);
    feed(pane, more);
    QTest::qWait(int(StatisticsPane::IdleRefreshInterval.count()) + 200);
    QCOMPARE(figure(pane, "figAnswered"), QString::number(sent));
    pane.show();
    QCOMPARE(figure(pane, "figAnswered"), QString::number(sent + 1));
}

void StatisticsPaneTest::captionsInTheSongFace()
{
    StatisticsPane pane;
    const QString song = QStringLiteral("AR PL UMing CN");
    QCOMPARE(QFontInfo(pane.findChild<QPushButton*>(QStringLiteral("ResetButton"))->font()).family(), song);
    QCOMPARE(QFontInfo(pane.findChild<QLabel*>(QStringLiteral("figAnswered"))->font()).family(), song);
    QCOMPARE(QFontInfo(pane.findChild<QWidget*>(QStringLiteral("chartRate"))->font()).family(), song);
}

QTEST_MAIN(StatisticsPaneTest)
#include "tst_statisticspane.moc"

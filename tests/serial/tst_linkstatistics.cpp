// The statistics engine on scripted event streams: percentiles against the
// exact ones of known distributions, the count of every fault kind, rates
// against the line limit, gaps, reset and the bounded time series.

#include "LinkStatistics.h"
#include "WireScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace WireScriptTimes;

// The nearest-rank percentile of the samples themselves.
qint64 exactPercentile(std::vector<qint64> sorted, int perMille)
{
    // Nearest rank is ceil(perMille * n / 1000), held to at least 1: for n = 1000 and p99 it is
    // (990000 + 999) / 1000 = 990, so sorted[989]. 0 per mille clamps to the smallest sample and
    // 1000 to the largest. The vector must not be empty, and every data row supplies at least one
    // sample.
    const qint64 rank = std::max<qint64>((qint64(perMille) * qint64(sorted.size()) + 999) / 1000, 1);
    return sorted[std::size_t(rank - 1)];
}

// What the figures promise: within 1 % or 10 us, whichever is larger.
qint64 allowedError(qint64 exact)
{
    // llround rounds halves away from zero, so an exact 9550 us allows 96 us (95.5 rounded up),
    // while an exact 500 us gets the 10 us floor instead of 5.
    return std::max<qint64>(std::llround(exact * 0.01), 10);
}

// A figure of the report by its path, "exchanges.total".
QJsonValue reportValue(const QJsonObject& report, const QString& path)
{
    // Each key descends one object level. A missing key gives an undefined value, and toObject on
    // that gives an empty object, so an absent path ends as undefined rather than throwing.
    QJsonValue value = report;
    for (const QString& key : path.split(u'.'))
        value = value.toObject().value(key);
    return value;
}

} // namespace

using Samples = std::vector<qint64>;
using Figures = QList<QPair<QString, double>>;
// The metatype declaration lets addColumn and QFETCH carry a vector of samples through the data
// table.
Q_DECLARE_METATYPE(Samples)

class LinkStatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void bucketsCoverEveryTime();
    // Each *_data slot fills the rows that its namesake reads back with QFETCH. QTest runs the
    // test slot once per row.
    void percentiles_data();
    void percentiles();
    void faultCounts_data();
    void faultCounts();
    void framesInPartsAndRepliesAhead_data();
    void framesInPartsAndRepliesAhead();
    void rateAndLineShare_data();
    void rateAndLineShare();
    void gapsAndTimeOuts();
    void gapsEndWhenNothingIsAwaited_data();
    void gapsEndWhenNothingIsAwaited();
    void runs_data();
    void runs();
    void seriesStayBounded();
    void distributionKeepsEveryResponse();
    void distributionHasNoHoles_data();
    void distributionHasNoHoles();
};

void LinkStatisticsTest::bucketsCoverEveryTime()
{
    // Every time falls in the bucket that says it holds it, and no bucket is
    // wider than the accuracy allows, from 0 up past the last octave.
    std::mt19937_64 random(7);
    // Fixed edge cases: zero, the values either side of 128, 256 and 1024, a typical reply time,
    // one second, and both sides of 2^40 up to the top of the range below 2^41.
    std::vector<qint64> times { 0, 1, 127, 128, 129, 255, 256, 1023, 1024, 9'550, 1'000'000,
        (qint64(1) << 40) - 1, qint64(1) << 40, (qint64(2) << 40) - 1 };
    for (int i = 0; i < 20000; ++i)
        times.push_back(qint64(random() >> (random() % 64)) & ((qint64(2) << 40) - 1));
    for (qint64 us : times) {
        const int bucket = ResponseHistogram::bucketOf(us);
        // The value is printed on failure so a bad bucket can be traced to the time that hit it.
        QVERIFY2(bucket >= 0 && bucket < ResponseHistogram::BucketCount, qPrintable(QString::number(us)));
        QVERIFY2(ResponseHistogram::bucketLow(bucket) <= us && us < ResponseHistogram::bucketHigh(bucket),
            qPrintable(QString::number(us)));
        const qint64 width = ResponseHistogram::bucketHigh(bucket) - ResponseHistogram::bucketLow(bucket);
        // The width may be at most us / 64, about 1.6 %. Below 128 us that forces 1 us buckets
        // (127 / 64 = 1). At 1,000,000 us the bucket may be up to 15625 us wide.
        QVERIFY2(width <= std::max<qint64>(1, us / 64), qPrintable(QString::number(us)));
    }
    // Beyond the last octave everything shares the last bucket.
    QCOMPARE(ResponseHistogram::bucketOf(qint64(1) << 50), ResponseHistogram::BucketCount - 1);
    // Negative times are clamped into the first bucket rather than rejected.
    QCOMPARE(ResponseHistogram::bucketOf(-5), 0);
}

void LinkStatisticsTest::percentiles_data()
{
    QTest::addColumn<Samples>("samples");

    // The fixed seed makes every row identical from run to run, so a failing percentile can be
    // reproduced.
    std::mt19937_64 random(20240611);
    // Draws are rounded to whole microseconds and clamped at zero, because a normal distribution
    // can go negative.
    const auto draw = [&random](int count, auto&& distribution) {
        Samples samples;
        for (int i = 0; i < count; ++i)
            samples.push_back(std::max<qint64>(std::llround(distribution(random)), 0));
        return samples;
    };

    // Every sample shares one bucket, so the estimate must still land within 96 us of 9550.
    QTest::newRow("constant 9.55 ms") << Samples(1000, 9550);
    // With one sample, every percentile is that sample.
    QTest::newRow("one sample") << Samples { 4321 };
    // With two samples far apart, p50 by nearest rank is 1000 and p99 is 50,000. The estimate must
    // not blend them.
    QTest::newRow("two samples") << Samples { 1000, 50'000 };
    QTest::newRow("uniform 0.2 to 20 ms") << draw(20000, std::uniform_real_distribution<double>(200, 20'000));
    QTest::newRow("exponential, mean 3 ms") << draw(20000, std::exponential_distribution<double>(1.0 / 3000));
    QTest::newRow("normal 9.6 ms +- 0.3 ms") << draw(20000, std::normal_distribution<double>(9600, 300));
    // Below 128 us the buckets are 1 us wide, and the 10 us floor of allowedError is the binding
    // tolerance.
    QTest::newRow("under 120 us") << draw(5000, std::uniform_real_distribution<double>(0, 120));
    // At 1000 us, 1 % is exactly 10 us, so the relative and absolute limits coincide.
    QTest::newRow("around 1 ms, the 10 us floor")
        << draw(5000, std::uniform_real_distribution<double>(900, 1100));
    {
        // Fast replies with a few that came near the time limit.
        Samples samples = draw(9900, std::normal_distribution<double>(2000, 100));
        // There are 100 slow samples out of 10,000. Nearest-rank p99 is rank 9900, the largest
        // fast reply, right at the edge of the slow mode, and p99.9 (rank 9990) falls among the
        // slow ones.
        const Samples slow = draw(100, std::uniform_real_distribution<double>(900'000, 1'100'000));
        samples.insert(samples.end(), slow.begin(), slow.end());
        // The rows are shuffled so the order of arrival cannot matter. The next row deliberately
        // keeps its two modes in order.
        std::shuffle(samples.begin(), samples.end(), random);
        QTest::newRow("fast with a slow 1 %") << samples;
    }
    {
        Samples samples = draw(5000, std::normal_distribution<double>(3000, 200));
        const Samples second = draw(5000, std::normal_distribution<double>(40'000, 2000));
        samples.insert(samples.end(), second.begin(), second.end());
        QTest::newRow("two modes, 3 ms and 40 ms, in order") << samples;
    }
    // From 1e9 to 1e10 us, still under 2^41, so these land in the octave buckets rather than the
    // catch-all last one.
    QTest::newRow("hours (a stalled bridge)")
        << draw(1000, std::uniform_real_distribution<double>(1e9, 1e10));
}

void LinkStatisticsTest::percentiles()
{
    QFETCH(Samples, samples);

    WireScript script;
    script.open();
    // Each sample becomes one exchange whose response time is exactly that value, followed by a
    // 100 us pause.
    for (qint64 us : samples)
        script.exchange(us).after(100);
    LinkStatistics statistics;
    script.feed(statistics);

    Samples sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const LinkStatistics::Snapshot figures = statistics.snapshot();
    // Count, minimum, maximum and last are expected to be exact, not bucket estimates. Only the
    // percentiles are held to allowedError.
    QCOMPARE(figures.responses, qint64(samples.size()));
    QCOMPARE(figures.minResponseUs, sorted.front());
    QCOMPARE(figures.maxResponseUs, sorted.back());
    QCOMPARE(figures.lastResponseUs, samples.back());
    double sum = 0;
    for (qint64 us : samples)
        sum += double(us);
    // The mean is compared within 0.01 us of the exact mean computed here in double.
    QVERIFY(std::abs(figures.meanResponseUs - sum / double(samples.size())) < 0.01);

    // check compares one estimate against the nearest-rank value of the sorted samples and reports
    // the name, the estimate and the exact value on failure.
    const auto check = [&](const char* name, qint64 estimate, int perMille) {
        const qint64 exact = exactPercentile(sorted, perMille);
        QVERIFY2(std::abs(estimate - exact) <= allowedError(exact),
            qPrintable(QStringLiteral("%1: %2 us, exactly %3 us").arg(name).arg(estimate).arg(exact)));
    };
    check("p50", figures.p50ResponseUs, 500);
    check("p99", figures.p99ResponseUs, 990);
    const ResponseHistogram& histogram = statistics.responseHistogram();
    // 0 and 1000 per mille exercise the clamped ends of exactPercentile: the minimum and the
    // maximum.
    for (int perMille : { 0, 1, 100, 250, 750, 900, 999, 1000 })
        check(
            qPrintable(QStringLiteral("p%1").arg(perMille / 10.0)), histogram.percentile(perMille), perMille);
}

void LinkStatisticsTest::faultCounts_data()
{
    // Each row is a raw event list plus the figures expected in the JSON report, keyed by dotted
    // path.
    QTest::addColumn<QList<WireEvent>>("events");
    QTest::addColumn<Figures>("expected");

    // responseMs.last is in milliseconds, so the 10 * Ms reply reads as 10.
    QTest::newRow("answered") << WireScript().open().exchange(9 * Ms).exchange(10 * Ms).events()
                              << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 2 },
                                     { "exchanges.timedOut", 0 }, { "responseMs.count", 2 },
                                     { "responseMs.last", 10 } };
    // Two unanswered frames count as exchanges and time-outs, but add no response time and no
    // short reply.
    QTest::newRow("silence") << WireScript().open().exchange(9 * Ms).frame().timeOut().frame().timeOut().events()
                             << Figures { { "exchanges.total", 3 }, { "exchanges.answered", 1 },
                                    { "exchanges.timedOut", 2 }, { "exchanges.shortReplies", 0 },
                                    { "responseMs.count", 1 } };
    // A time-out after 30 bytes have arrived counts both as timed out and as a short reply.
    QTest::newRow("short reply") << WireScript().open().frame().timeOut(30).exchange(9 * Ms).events()
                                 << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 1 },
                                        { "exchanges.timedOut", 1 }, { "exchanges.shortReplies", 1 } };
    // The 3 surplus bytes after each answer are counted as stray bytes, one burst each, without
    // spoiling the answers.
    QTest::newRow("surplus after each reply")
        << WireScript().open().exchange(9 * Ms).stray(3).exchange(9 * Ms).stray(3).events()
        << Figures { { "exchanges.answered", 2 }, { "exchanges.strayBytes", 6 },
               { "exchanges.strayBursts", 2 }, { "exchanges.timedOut", 0 } };
    // The reply taken for the second frame is the first frame's, late: not an answer.
    QTest::newRow("late reply runs into the next")
        << WireScript()
               .open()
               .frame()
               .timeOut()
               .after(200 * Ms)
               .stray(50)
               .frame()
               .reply(2 * Ms, 50, 50)
               .events()
        << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 0 }, { "exchanges.outOfStep", 1 },
               { "exchanges.timedOut", 1 }, { "exchanges.repliesAfterStray", 1 },
               { "exchanges.strayBytes", 50 }, { "responseMs.count", 0 } };
    // The second reply starts with the 3 kept bytes, so it is out of step and follows stray bytes.
    // Only the first exchange adds a response time, which is why the count is 1 and the last value
    // stays 9.
    QTest::newRow("surplus kept as the start of the next reply")
        << WireScript().open().exchange(9 * Ms).stray(3).frame().reply(9 * Ms, 50, 3).stray(6).events()
        << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 1 }, { "exchanges.outOfStep", 1 },
               { "exchanges.repliesAfterStray", 1 }, { "responseMs.count", 1 }, { "responseMs.last", 9 } };
    // A reply whole before its frame finished is out of step, but it is not counted as following
    // stray bytes.
    QTest::newRow("reply complete before its frame was out")
        << WireScript().open().exchange(9 * Ms).frame().reply(-1).events()
        << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 1 }, { "exchanges.outOfStep", 1 },
               { "exchanges.repliesAfterStray", 0 }, { "responseMs.count", 1 } };
    // A wait broken off by abandonment is interrupted, not timed out. The 7 cleared bytes are
    // counted as dropped, and no gap without an answer is recorded.
    QTest::newRow("window closed during a wait")
        << WireScript().open().exchange(9 * Ms).frame().abandoned().cleared(7).events()
        << Figures { { "exchanges.total", 2 }, { "exchanges.answered", 1 }, { "exchanges.interrupted", 1 },
               { "exchanges.timedOut", 0 }, { "exchanges.droppedBytes", 7 },
               { "gaps.longestWithoutAnswerMs", 0 } };
    // Losing the port mid-wait counts as both interrupted and port lost. Reopening continues the
    // same run, so all three exchanges appear.
    QTest::newRow("port lost during a wait, opened again")
        << WireScript()
               .open()
               .exchange(9 * Ms)
               .frame()
               .after(50 * Ms)
               .lost(12)
               .after(2 * Second)
               .open()
               .exchange(9 * Ms)
               .events()
        << Figures { { "exchanges.total", 3 }, { "exchanges.answered", 2 }, { "exchanges.interrupted", 1 },
               { "exchanges.portLost", 1 }, { "exchanges.droppedBytes", 12 },
               // The loss ended the wait; the bridge never failed to answer in time.
               { "gaps.longestWithoutAnswerMs", 0 } };
    // Closing from the tool interrupts the wait but is not a port loss.
    QTest::newRow("port closed by the tool during a wait")
        << WireScript().open().frame().after(5 * Ms).close().events()
        << Figures { { "exchanges.total", 1 }, { "exchanges.interrupted", 1 }, { "exchanges.portLost", 0 } };
    // Of six initialisations, the two replies equal to the first are accepted, the two differing
    // in one byte are rejected, the one built with false has a wrong checksum, and one goes
    // unanswered. None of them counts as an exchange.
    QTest::newRow("initialisations, every verdict")
        << WireScript()
               .open()
               .init(initReply(0x00, 0xAA))
               .init(initReply(0x00, 0x55))
               .init(initReply(0x01, 0xAA))
               .init(initReply(0x00, 0xAA, false))
               .initTimeOut()
               .init(initReply(0x00, 0xAA))
               .events()
        << Figures { { "initialisations.sent", 6 }, { "initialisations.accepted", 2 },
               { "initialisations.rejected", 2 }, { "initialisations.checksumWrong", 1 },
               { "initialisations.unanswered", 1 }, { "exchanges.total", 0 }, { "responseMs.count", 0 } };
    // An abandoned initialisation is interrupted, not unanswered.
    QTest::newRow("initialisation cut short (Ctrl+C)")
        << WireScript().open().initAbandoned().init(initReply(0x00, 0xAA)).events()
        << Figures { { "initialisations.sent", 2 }, { "initialisations.accepted", 1 },
               { "initialisations.unanswered", 0 }, { "initialisations.interrupted", 1 } };
    // Losing the port while an initialisation waits also counts as interrupted rather than
    // unanswered.
    QTest::newRow("initialisation, port lost during the wait")
        << WireScript().open().sendInit().after(20 * Ms).lost().events()
        << Figures { { "initialisations.sent", 1 }, { "initialisations.unanswered", 0 },
               { "initialisations.interrupted", 1 } };
    // Stray bytes arrive with nothing awaited, and the second second apart starts a new burst: 5 +
    // 1 bytes in 2 bursts.
    QTest::newRow("unsolicited bytes while idle")
        << WireScript().open().stray(5).after(Second).stray(1).events()
        << Figures { { "exchanges.total", 0 }, { "exchanges.strayBytes", 6 },
               { "exchanges.strayBursts", 2 } };
}

void LinkStatisticsTest::faultCounts()
{
    QFETCH(QList<WireEvent>, events);
    QFETCH(Figures, expected);

    LinkStatistics statistics;
    for (const WireEvent& e : events)
        statistics.add(e);
    const QJsonObject report = statistics.toJson();
    for (const auto& [path, value] : expected) {
        const QJsonValue actual = reportValue(report, path);
        // isDouble makes a missing or non-numeric figure fail instead of reading as 0. The message
        // shows the actual JSON value in compact form.
        QVERIFY2(actual.isDouble() && actual.toDouble() == value,
            qPrintable(QStringLiteral("%1 is %2, expected %3")
                           .arg(path,
                               QString::fromUtf8(
                                   QJsonDocument(QJsonArray { actual }).toJson(QJsonDocument::Compact)))
                           .arg(value)));
    }
    // However the stream went, no exchange ends twice or without its frame.
    const LinkStatistics::Snapshot s = statistics.snapshot();
    // Each ending (answered, out of step, timed out, interrupted) is counted at most once per sent
    // frame.
    QVERIFY(s.answered + s.outOfStep + s.timedOut + s.interrupted <= s.exchanges);
    // Short replies and replies after stray bytes are subsets of time-outs and of out-of-step
    // endings respectively.
    QVERIFY(s.shortReplies <= s.timedOut);
    QVERIFY(s.repliesAfterStray <= s.outOfStep);
    // The five initialisation verdicts together never exceed the number sent.
    QVERIFY(s.initsAccepted + s.initsRejected + s.initsChecksumWrong + s.initsUnanswered + s.initsInterrupted
        <= s.initsSent);
}

void LinkStatisticsTest::framesInPartsAndRepliesAhead_data()
{
    QTest::addColumn<QList<WireEvent>>("events");
    QTest::addColumn<qint64>("exchanges");
    QTest::addColumn<qint64>("answered");
    QTest::addColumn<qint64>("outOfStep");
    QTest::addColumn<int>("sendLength");
    QTest::addColumn<qint64>("initsSent");

    // A 50-byte frame written as 12 + 38 bytes is one exchange, and the send length is 50, not 12.
    QTest::newRow("frames in two parts")
        << WireScript().open().frame(12).part(38).reply(9 * Ms).frame(12).part(38).reply(9 * Ms).events()
        << qint64(2) << qint64(2) << qint64(0) << 50 << qint64(0);
    // The reply whole before its frame still pairs with that frame, so there are 3 exchanges, of
    // which 2 were answered and 1 was out of step.
    QTest::newRow("a reply complete before its frame, the frame after it")
        << WireScript()
               .open()
               .exchange(9 * Ms)
               .replyBeforeFrame(50)
               .part(12)
               .part(38)
               .frame(12)
               .part(38)
               .reply(9 * Ms)
               .events()
        << qint64(3) << qint64(2) << qint64(1) << 50 << qint64(0);
    {
        // A bridge that sends 3 bytes too many, the surplus kept as the start of
        // the next reply, frames leaving in parts: every 17th reply is whole in
        // the buffer before its frame is out.
        WireScript script;
        // The initialisation is counted in initsSent but is not an exchange.
        script.open(115200).init(initReply(0x00, 0xAA));
        // kept tracks surplus bytes already buffered. Iteration 0 starts at 0, so only that reply
        // is answered. At iteration 17 kept is 51, so a whole reply is ready before its frame, and
        // kept drops to 1.
        int kept = 0;
        for (int i = 0; i < 100; ++i) {
            if (kept >= 50) {
                script.replyBeforeFrame(50).part(12).part(38);
                kept -= 50;
            } else {
                // The reply's third argument carries the kept bytes. Since kept never returns to 0
                // after the first round, every later reply is out of step: 99 of 100.
                script.frame(12).part(38).reply(9 * Ms, 50, kept);
            }
            script.stray(3);
            kept += 3;
            script.after(Ms);
        }
        QTest::newRow("surplus kept, as against bridge-sim --surplus 3")
            << script.events() << qint64(100) << qint64(1) << qint64(99) << 50 << qint64(1);
    }
    {
        // An initialisation message in two parts names the lengths; two in a row are two.
        QList<WireEvent> events = WireScript().open(19200).events();
        // The two parts of the message are 20 bytes and the rest. Writing the pair twice must
        // count as 2 initialisations, not 4, and the expected send length of 12 comes from this
        // message.
        const QByteArray message = initMessage(12, 8);
        for (int i = 0; i < 2; ++i) {
            for (const QByteArray& part : { message.left(20), message.mid(20) }) {
                WireEvent written;
                written.kind = WireEvent::Kind::Written;
                written.purpose = WireEvent::Purpose::InitMessage;
                // Each part is stamped 1 ms after the previous event, so open() must have produced
                // at least one event.
                written.timeUs = events.last().timeUs + Ms;
                written.bytes = part;
                events << written;
            }
        }
        WireEvent answer;
        answer.kind = WireEvent::Kind::Reply;
        answer.purpose = WireEvent::Purpose::InitMessage;
        answer.timeUs = events.last().timeUs + 10 * Ms;
        // The reply answers only the second message. The test expects no exchanges at all from
        // initialisation traffic.
        answer.reply = answer.bytes = initReply(0x00, 0xAA);
        answer.responseUs = 10 * Ms;
        events << answer;
        QTest::newRow("initialisation messages in parts")
            << events << qint64(0) << qint64(0) << qint64(0) << 12 << qint64(2);
    }
}

void LinkStatisticsTest::framesInPartsAndRepliesAhead()
{
    QFETCH(QList<WireEvent>, events);
    QFETCH(qint64, exchanges);
    QFETCH(qint64, answered);
    QFETCH(qint64, outOfStep);
    QFETCH(int, sendLength);
    QFETCH(qint64, initsSent);

    // At no moment does anything end that was not sent, nor the line carry more than it can.
    LinkStatistics statistics;
    // The invariants are checked after every single event, not just at the end, so a transient
    // over-count in the middle of a split frame would fail.
    for (qsizetype i = 0; i < events.size(); ++i) {
        statistics.add(events[i]);
        const LinkStatistics::Snapshot s = statistics.snapshot();
        QVERIFY2(s.answered + s.outOfStep + s.timedOut + s.interrupted <= s.exchanges,
            qPrintable(QStringLiteral("event %1: %2 answered, %3 out of step, of %4 sent")
                           .arg(i)
                           .arg(s.answered)
                           .arg(s.outOfStep)
                           .arg(s.exchanges)));
        // Line shares are capped at 1 even when the stream outpaces the line.
        QVERIFY(s.lineShareRun <= 1.0 && s.lineShareLastSecond <= 1.0);
        // The send length is either still unknown (0) or already the final value, never a partial
        // write such as 12.
        QVERIFY(s.sendLength == 0 || s.sendLength == sendLength);
    }
    const LinkStatistics::Snapshot s = statistics.snapshot();
    QCOMPARE(s.exchanges, exchanges);
    QCOMPARE(s.answered, answered);
    QCOMPARE(s.outOfStep, outOfStep);
    QCOMPARE(s.responses, answered);
    QCOMPARE(s.sendLength, sendLength);
    QCOMPARE(s.initsSent, initsSent);

    qint64 charted = 0;
    // series(0) returns every retained point, and their out-of-step counts must add up to the
    // total in the snapshot.
    for (const LinkStatistics::SeriesPoint& point : statistics.series(0))
        charted += point.outOfStep;
    QCOMPARE(charted, outOfStep);
}

void LinkStatisticsTest::rateAndLineShare_data()
{
    QTest::addColumn<QList<WireEvent>>("events");
    QTest::addColumn<qint64>("nowUs");
    QTest::addColumn<double>("lastSecond");
    QTest::addColumn<double>("run");
    QTest::addColumn<double>("lineLimit");

    {
        // 50/50 at 115200: the line carries 115200 / (11 * 100) = 104.7 exchanges a second.
        WireScript script;
        script.open(115200);
        // 9600 us response plus 400 us pause gives one exchange every 10 ms: 100 a second, just
        // under the 104.7 limit.
        for (int i = 0; i < 300; ++i)
            script.exchange(9600).after(400); // one every 10 ms
        QTest::newRow("50/50 at 115200, one every 10 ms")
            << script.events() << script.now() << 100.0 << 100.0 << 115200.0 / 1100;
    }
    {
        WireScript script;
        script.open(9600);
        // 600 ms plus 400 ms makes one exchange a second. The run rate is expected to be 10 / 9.6
        // a second, and the limit is 9600 / (11 * 510), about 1.71.
        for (int i = 0; i < 10; ++i)
            script.exchange(600 * Ms, 255, 255).after(400 * Ms);
        QTest::newRow("255/255 at 9600, one a second")
            << script.events() << script.now() << 1.0 << 10 / 9.6 << 9600.0 / (11 * 510);
    }
    {
        // Lengths from the initialisation message, before any reply has come.
        WireScript script;
        script.open(19200).init(initReply(0x00, 0xAA)).after(Second);
        // With no exchanges, both rates are 0, but the limit is already known: 19200 / 1100, the
        // same 100 bytes per exchange as 50/50.
        QTest::newRow("lengths from the init message")
            << script.events() << script.now() << 0.0 << 0.0 << 19200.0 / 1100;
    }
    {
        WireScript script;
        script.open(115200);
        for (int i = 0; i < 200; ++i)
            script.exchange(9600).after(400);
        QTest::newRow("idle for 5 s after a run: the last second is quiet")
            << script.events() << script.now() + 5 * Second << 0.0 << 100.0 << 115200.0 / 1100;
    }
    {
        // A pseudo-terminal takes no line time: faster than a line could be, a
        // share of the limit never over the whole of it.
        WireScript script;
        script.open(9600);
        // 500 + 9500 us is 100 exchanges a second against a limit of about 8.7, so both shares
        // must clamp to 1.0 through the std::min below.
        for (int i = 0; i < 300; ++i)
            script.exchange(500).after(9500);
        QTest::newRow("faster than the line (pseudo-terminal)")
            << script.events() << script.now() << 100.0 << 100.0 << 9600.0 / 1100;
    }
    {
        // Observed without the port's opening: no baud, no limit.
        WireScript script;
        for (int i = 0; i < 100; ++i)
            script.exchange(4 * Ms).after(16 * Ms);
        // Without an open event there is no baud rate. The limit is 0, and 4 + 16 ms per exchange
        // gives 50 a second.
        QTest::newRow("baud unknown") << script.events() << script.now() << 50.0 << 50.0 << 0.0;
    }
}

void LinkStatisticsTest::rateAndLineShare()
{
    QFETCH(QList<WireEvent>, events);
    QFETCH(qint64, nowUs);
    QFETCH(double, lastSecond);
    QFETCH(double, run);
    QFETCH(double, lineLimit);

    LinkStatistics statistics;
    for (const WireEvent& e : events)
        statistics.add(e);
    const LinkStatistics::Snapshot s = statistics.snapshot(nowUs);
    const auto near = [](double actual, double expected) {
        // The tolerance is 2 % of the expected value plus 1e-9, so an expected 0 still needs an
        // actual of essentially 0.
        return std::abs(actual - expected) <= expected * 0.02 + 1e-9;
    };
    QVERIFY2(near(s.rateLastSecond, lastSecond), qPrintable(QString::number(s.rateLastSecond)));
    QVERIFY2(near(s.rateRun, run), qPrintable(QString::number(s.rateRun)));
    QVERIFY2(near(s.lineLimit, lineLimit), qPrintable(QString::number(s.lineLimit)));
    if (lineLimit > 0) {
        QVERIFY(near(s.lineShareLastSecond, std::min(lastSecond / lineLimit, 1.0)));
        QVERIFY(near(s.lineShareRun, std::min(run / lineLimit, 1.0)));
    } else {
        // An unknown limit is reported as a share of -1 in the snapshot and as null in the JSON,
        // rather than as 0.
        QCOMPARE(s.lineShareRun, -1.0);
        QVERIFY(statistics.toJson(nowUs)
                    .value(QStringLiteral("rate"))
                    .toObject()
                    .value(QStringLiteral("lineLimit"))
                    .isNull());
    }
}

void LinkStatisticsTest::gapsAndTimeOuts()
{
    WireScript script;
    script.open();
    for (int i = 0; i < 10; ++i)
        script.exchange(9 * Ms).after(Ms);
    // Taken after the last answered exchange and its 1 ms pause, this is where the expected gap
    // begins.
    const qint64 firstUnanswered = script.now();
    script.frame().timeOut();
    // The first time-out is stamped at the moment it is reported, after the wait, not when its
    // frame was sent.
    const qint64 firstTimeOut = script.now();
    script.frame().timeOut(20).frame().timeOut();
    const qint64 lastTimeOut = script.now();
    // This answer closes the gap. The gap runs through all three time-outs and this exchange's 9
    // ms.
    script.exchange(9 * Ms);
    const qint64 gap = script.now() - firstUnanswered;
    for (int i = 0; i < 10; ++i)
        script.exchange(9 * Ms).after(Ms);
    // A shorter outage later does not replace the longest.
    script.frame().timeOut().exchange(9 * Ms);

    LinkStatistics statistics;
    script.feed(statistics);
    // The shorter outage at the end leaves longestGapUs unchanged. Its time-out makes
    // lastTimeoutUs later than lastTimeOut and brings the count to 4. Only timeOut(20) was a short
    // reply.
    LinkStatistics::Snapshot s = statistics.snapshot();
    QCOMPARE(s.longestGapUs, gap);
    QCOMPARE(s.currentGapUs, qint64(0));
    QCOMPARE(s.firstTimeoutUs, firstTimeOut);
    QVERIFY(s.lastTimeoutUs > lastTimeOut);
    QCOMPARE(s.timedOut, qint64(4));
    QCOMPARE(s.shortReplies, qint64(1));

    const QJsonObject gaps = statistics.toJson().value(QStringLiteral("gaps")).toObject();
    // The JSON reports the first time-out in milliseconds relative to the run start, not as a raw
    // clock value.
    QCOMPARE(gaps.value(QStringLiteral("firstTimeoutAtMs")).toDouble(),
        double(firstTimeOut - s.runStartUs) / 1000);

    // A bridge that falls silent for good: the gap is open and grows with the
    // clock while a frame waits for its answer.
    WireScript silent;
    silent.open().exchange(9 * Ms);
    const qint64 lastAnswer = silent.now();
    // A third frame is left awaiting an answer, which keeps the gap open.
    silent.frame().timeOut().frame().timeOut().frame();
    LinkStatistics stalled;
    silent.feed(stalled);
    // Asking 30 s later extends the open gap up to the asked time, and the longest gap follows it.
    s = stalled.snapshot(silent.now() + 30 * Second);
    QCOMPARE(s.currentGapUs, silent.now() + 30 * Second - lastAnswer);
    QCOMPARE(s.longestGapUs, s.currentGapUs);
}

void LinkStatisticsTest::gapsEndWhenNothingIsAwaited_data()
{
    QTest::addColumn<QList<WireEvent>>("events");
    QTest::addColumn<qint64>("laterUs"); // the figures are asked for this long after the last event
    QTest::addColumn<qint64>("longestUs");
    QTest::addColumn<qint64>("currentUs");

    constexpr qint64 Limit = 1005 * Ms; // WireScript's time-out
    // Only waiting time counts: the 1005 ms time-out plus the next reply's 9 ms. The 80 s idle
    // between them does not count.
    QTest::newRow("idle between two runs is no gap")
        << WireScript().open().exchange(9 * Ms).frame().timeOut().after(80 * Second).exchange(9 * Ms).events()
        << qint64(0) << Limit + 9 * Ms << qint64(0);
    // With nothing awaited after the second time-out, a snapshot 60 s later still shows both
    // waits, 2 * Limit, as both current and longest.
    QTest::newRow("run stopped after a time-out: the gap stands still")
        << WireScript().open().exchange(9 * Ms).frame().timeOut().frame().timeOut().events() << 60 * Second
        << 2 * Limit << 2 * Limit;
    // The longest gap is the time-out plus the 300 ms abandoned wait. The later time-out leaves a
    // current gap of one Limit, since nothing follows it.
    QTest::newRow("window closed during the wait ends the gap") << WireScript()
                                                                       .open()
                                                                       .frame()
                                                                       .timeOut()
                                                                       .frame()
                                                                       .abandoned(300 * Ms)
                                                                       .after(60 * Second)
                                                                       .frame()
                                                                       .timeOut()
                                                                       .events()
                                                                << qint64(0) << Limit + 300 * Ms << Limit;
    // The loss stops the gap at Limit + 50 ms. The reopened answer then closes it, so the current
    // gap is 0.
    QTest::newRow("port lost during the wait ends the gap") << WireScript()
                                                                   .open()
                                                                   .frame()
                                                                   .timeOut()
                                                                   .frame()
                                                                   .after(50 * Ms)
                                                                   .lost()
                                                                   .after(10 * Second)
                                                                   .open()
                                                                   .exchange(9 * Ms)
                                                                   .events()
                                                            << qint64(0) << Limit + 50 * Ms << qint64(0);
    // Closing the port ends the current gap even though no answer came. The longest stays one
    // Limit.
    QTest::newRow("port closed after a time-out")
        << WireScript().open().frame().timeOut().after(Second).close().events() << 30 * Second << Limit
        << qint64(0);
    QTest::newRow("an initialisation cut short is no gap")
        << WireScript().open().initAbandoned(5 * Second).events() << 5 * Second << qint64(0) << qint64(0);
    // An unanswered initialisation opens a gap just as a frame does. The later accepted one ends
    // it at Limit + 12 ms.
    QTest::newRow("an unanswered initialisation is")
        << WireScript().open().initTimeOut().after(Second).init(initReply(0x00, 0xAA)).events() << qint64(0)
        << Limit + 12 * Ms << qint64(0);
}

void LinkStatisticsTest::gapsEndWhenNothingIsAwaited()
{
    QFETCH(QList<WireEvent>, events);
    QFETCH(qint64, laterUs);
    QFETCH(qint64, longestUs);
    QFETCH(qint64, currentUs);

    LinkStatistics statistics;
    for (const WireEvent& e : events)
        statistics.add(e);
    // laterUs is added to the last event's time, so rows can ask for figures long after the stream
    // stops.
    const LinkStatistics::Snapshot s = statistics.snapshot(events.last().timeUs + laterUs);
    QCOMPARE(s.longestGapUs, longestUs);
    QCOMPARE(s.currentGapUs, currentUs);
}

void LinkStatisticsTest::runs_data()
{
    QTest::addColumn<QList<WireEvent>>("events");
    QTest::addColumn<bool>("resetBeforeLast");
    QTest::addColumn<Figures>("expected");

    // Reset in the middle of a wait: the reply that ends it belongs to the new
    // run together with its frame.
    QTest::newRow("reset during a wait")
        << WireScript().open(9600).exchange(5 * Ms).frame().stray(3).reply(8 * Ms).events() << true
        << Figures { { "exchanges.total", 1 }, { "exchanges.answered", 1 }, { "exchanges.strayBytes", 0 },
               { "responseMs.min", 8 }, { "rate.baudRate", 9600 }, { "rate.sendLength", 50 } };
    // The reset happens after the time-out, so only the 3 stray bytes that follow it are counted.
    QTest::newRow("reset when idle") << WireScript().open().exchange(5 * Ms).frame().timeOut().stray(3).events()
                                     << true
                                     << Figures { { "exchanges.total", 0 }, { "exchanges.timedOut", 0 },
                                            { "exchanges.strayBytes", 3 }, { "responseMs.count", 0 },
                                            { "gaps.longestWithoutAnswerMs", 0 } };
    // Reopening after a close starts a new run. The old time-out is gone, and the baud rate
    // becomes 19200.
    QTest::newRow("opening the port begins a run")
        << WireScript()
               .open(9600)
               .exchange(5 * Ms)
               .frame()
               .timeOut()
               .close()
               .open(19200)
               .exchange(7 * Ms)
               .events()
        << false
        << Figures { { "exchanges.total", 1 }, { "exchanges.timedOut", 0 }, { "responseMs.max", 7 },
               { "rate.baudRate", 19200 } };
    // A close after a loss still begins a fresh run on the next opening, so the loss itself is no
    // longer reported.
    QTest::newRow("lost, then closed by hand: the next opening begins a run")
        << WireScript().open().exchange(5 * Ms).lost().close().open().exchange(7 * Ms).events() << false
        << Figures { { "exchanges.total", 1 }, { "exchanges.portLost", 0 }, { "responseMs.min", 7 } };
    // Reopening after a loss without a close keeps the run, so the 5 ms exchange still sets the
    // minimum.
    QTest::newRow("a lost port opened again is the same run")
        << WireScript().open().exchange(5 * Ms).lost().after(Second).open().exchange(7 * Ms).events() << false
        << Figures { { "exchanges.total", 2 }, { "exchanges.portLost", 1 }, { "responseMs.min", 5 } };
}

void LinkStatisticsTest::runs()
{
    QFETCH(QList<WireEvent>, events);
    QFETCH(bool, resetBeforeLast);
    QFETCH(Figures, expected);

    LinkStatistics statistics;
    for (qsizetype i = 0; i < events.size(); ++i) {
        // The reset is stamped 1 us before the last event so that event falls into the new run.
        // The revision must change, which signals that the figures were cleared.
        if (resetBeforeLast && i == events.size() - 1) {
            const quint64 revision = statistics.revision();
            statistics.reset(events[i].timeUs - 1);
            QVERIFY(statistics.revision() != revision);
        }
        statistics.add(events[i]);
    }
    const QJsonObject report = statistics.toJson();
    for (const auto& [path, value] : expected)
        QVERIFY2(reportValue(report, path).toDouble() == value,
            qPrintable(QStringLiteral("%1 is %2, expected %3")
                           .arg(path)
                           .arg(reportValue(report, path).toDouble())
                           .arg(value)));
}

void LinkStatisticsTest::seriesStayBounded()
{
    // Points are one second long, and at most 600 are kept.
    LinkStatistics statistics({ Second, 600 }); // ten minutes of one-second points
    WireScript script;
    script.open(115200);
    const qint64 start = script.now();
    // Two hours of one exchange a second, a time-out in every tenth second.
    for (int second = 0; second < 7200; ++second) {
        // Each exchange is placed 100 ms into its own second, so each second's point holds exactly
        // one.
        script.at(start + second * Second + 100 * Ms);
        if (second % 10 == 9)
            script.frame().timeOut(0, 5 * Ms);
        else
            script.exchange(2 * Ms + second % 3 * Ms);
    }
    script.feed(statistics);

    QList<LinkStatistics::SeriesPoint> points = statistics.series(0);
    QCOMPARE(points.size(), 600);
    // Of 7200 seconds, only the last 600 remain: seconds 6600 to 7199.
    QCOMPARE(points.first().startUs, start + 6600 * Second);
    QCOMPARE(points.last().startUs, start + 7199 * Second);
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Point i is second 6600 + i, so every tenth, ending in 9, holds the time-out.
        const bool timeOutSecond = (6600 + i) % 10 == 9;
        QCOMPARE(points[i].timedOut, timeOutSecond ? 1 : 0);
        QCOMPARE(points[i].answered, timeOutSecond ? 0 : 1);
        QCOMPARE(points[i].lineLimit, 115200.0 / 1100);
    }
    // Asking from second 7190 returns only the points starting there or later: 10 of them.
    QCOMPARE(statistics.series(start + 7190 * Second).size(), 10);

    // A pause longer than the ring: only empty points between, the new one counted.
    script.at(start + 9000 * Second).exchange(3 * Ms);
    statistics.add(script.events().last());
    points = statistics.series(0);
    QCOMPARE(points.size(), 600);
    QCOMPARE(points.last().answered, 1);
    QCOMPARE(points.last().responseMaxUs, 3 * Ms);
    QCOMPARE(points[points.size() - 2].answered, 0);
}

void LinkStatisticsTest::distributionKeepsEveryResponse()
{
    WireScript script;
    script.open();
    for (int i = 0; i < 2000; ++i)
        script.exchange(9 * Ms + (i % 40) * 25).after(Ms);
    for (int i = 0; i < 5; ++i)
        script.exchange(900 * Ms); // near the time limit
    LinkStatistics statistics;
    script.feed(statistics);

    const LinkStatistics::Distribution distribution = statistics.responseDistribution(40);
    QVERIFY(distribution.counts.size() <= 40);
    qint64 total = distribution.above;
    for (qint64 count : distribution.counts)
        total += count;
    // Every response is counted exactly once, either in a bin or in above.
    QCOMPARE(total, qint64(2005));
    // The five slow ones are told apart instead of squeezing the rest into one bin.
    QCOMPARE(distribution.above, qint64(5));
    QVERIFY(distribution.fromUs <= 9 * Ms);
    QVERIFY(distribution.toUs > 9 * Ms + 39 * 25);
    // No single bin may hold almost every reply, so the range was not stretched to reach the slow
    // ones.
    QVERIFY(*std::max_element(distribution.counts.cbegin(), distribution.counts.cend()) < 2000);
    // Asking again gives the same bins, so the call does not alter the histogram.
    QVERIFY(statistics.responseDistribution(40).counts == distribution.counts);

    // With no responses, there are no bins.
    QVERIFY(LinkStatistics().responseDistribution(40).counts.isEmpty());
}

void LinkStatisticsTest::distributionHasNoHoles_data()
{
    QTest::addColumn<qint64>("fromUs");
    QTest::addColumn<qint64>("toUs");
    QTest::addColumn<int>("bins");

    // Buckets are 2 us wide at 0.2 ms, 256 us at 30 ms, 4 ms at 300 ms.
    QTest::newRow("0.2 to 0.5 ms, 40 bins") << qint64(200) << qint64(500) << 40;
    // Two milliseconds of 256 us buckets make about 8 buckets for 40 requested bins. The result
    // may have fewer bins but no empty ones.
    QTest::newRow("29 to 31 ms, 40 bins") << 29 * Ms << 31 * Ms << 40;
    QTest::newRow("30 to 30.5 ms, 40 bins") << 30 * Ms << 30 * Ms + 500 << 40;
    QTest::newRow("9 to 40 ms, 40 bins") << 9 * Ms << 40 * Ms << 40;
    QTest::newRow("290 to 310 ms, 40 bins") << 290 * Ms << 310 * Ms << 40;
    QTest::newRow("29 to 31 ms, 7 bins") << 29 * Ms << 31 * Ms << 7;
}

void LinkStatisticsTest::distributionHasNoHoles()
{
    QFETCH(qint64, fromUs);
    QFETCH(qint64, toUs);
    QFETCH(int, bins);

    // Replies spread evenly over the range, one every microsecond or so.
    WireScript script;
    script.open();
    // About 4000 replies over the range, at least 1 us apart: 200 to 500 us gives a step of 1 and
    // 301 replies.
    const qint64 step = std::max<qint64>((toUs - fromUs) / 4000, 1);
    for (qint64 us = fromUs; us <= toUs; us += step)
        script.exchange(us).after(Ms);
    LinkStatistics statistics;
    script.feed(statistics);

    const LinkStatistics::Distribution distribution = statistics.responseDistribution(bins);
    QVERIFY(!distribution.counts.isEmpty() && distribution.counts.size() <= bins);
    // The first bin starts at or below fromUs and contains it.
    QVERIFY(distribution.fromUs <= fromUs && fromUs < distribution.fromUs + distribution.binWidthUs());
    QVERIFY(distribution.toUs > toUs);
    // Bins are equal in width and tile the range exactly, from fromUs to toUs.
    QCOMPARE(distribution.toUs - distribution.fromUs, distribution.binWidthUs() * distribution.counts.size());
    qint64 total = distribution.above;
    for (qsizetype i = 0; i < distribution.counts.size(); ++i) {
        QVERIFY2(distribution.counts[i] > 0,
            qPrintable(QStringLiteral("bin %1 of %2 (%3 us wide) is empty")
                           .arg(i)
                           .arg(distribution.counts.size())
                           .arg(distribution.binWidthUs())));
        total += distribution.counts[i];
    }
    // The bins plus above account for every response in the snapshot.
    QCOMPARE(total, statistics.snapshot().responses);
}

// This runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(LinkStatisticsTest)
#include "tst_linkstatistics.moc"

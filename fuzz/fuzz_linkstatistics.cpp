// Any stream of wire events, in any order and with any times, leaves the
// statistics consistent: no exchange ends more often than frames were sent,
// no share of the line limit over the whole, percentiles within their promised
// accuracy of the exact ones, every response in the distribution, figures
// finite, the time series within its capacity.

#include "FuzzInput.h"

#include "LinkStatistics.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int SeriesCapacity = 16;

qint64 exactPercentile(const std::vector<qint64>& sorted, int perMille)
{
    const qint64 rank = std::max<qint64>((qint64(perMille) * qint64(sorted.size()) + 999) / 1000, 1);
    return sorted[std::size_t(rank - 1)];
}

bool withinAccuracy(qint64 estimate, qint64 exact)
{
    return std::abs(estimate - exact) <= std::max<qint64>(std::llround(exact * 0.01), 10);
}

bool isFiniteFigure(double value)
{
    return std::isfinite(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    LinkStatistics statistics({ qint64(input.byte() % 4 + 1) * 1000, SeriesCapacity });
    std::vector<qint64> responses;
    qint64 now = qint64(input.word());

    while (!input.atEnd()) {
        const std::uint8_t head = input.byte();
        if (head == 0xFF) {
            // Reset, now or at the next event; the responses so far no longer count.
            statistics.reset(input.byte() & 1 ? now : -1);
            responses.clear();
            continue;
        }
        WireEvent event;
        event.kind = WireEvent::Kind(head % 9);
        event.purpose = WireEvent::Purpose(head / 9 % 3);
        // Mostly forward, now and then backwards: the engine must not trust the clock blindly.
        const std::uint8_t step = input.byte();
        now += step & 0x80 ? -qint64(step & 0x7F) * 997 : qint64(step) * qint64(step) * 131;
        event.timeUs = now;
        event.bytes = QByteArray(input.byte() % 64, '\x5A');
        if (event.kind == WireEvent::Kind::Written && event.purpose == WireEvent::Purpose::InitMessage
            && input.byte() & 1) {
            event.bytes = QByteArray(49, '\0');
            event.bytes[24] = char(input.byte());
            event.bytes[25] = char(input.byte());
        }
        if (event.kind == WireEvent::Kind::Reply) {
            event.reply = QByteArray(input.byte() % 64, '\0');
            event.earlierBytes = input.byte() % 3;
            // Up to 25 days: beyond, times share the last bucket and only min and max stay exact.
            if (input.byte() & 1) {
                const qint64 us = qint64(input.word());
                event.responseUs = us << (input.byte() % 10);
            }
        }
        event.baudRate = qint32(input.word() % 200'000);
        statistics.add(event);
        // A port opened may begin a new run; a reply counts as a response only
        // when the engine takes it for an exchange's.
        const qint64 counted = statistics.responseHistogram().count();
        if (counted < qint64(responses.size()))
            responses.clear();
        if (counted > qint64(responses.size()))
            responses.push_back(event.responseUs);
        FUZZ_CHECK(counted == qint64(responses.size()));
    }

    const LinkStatistics::Snapshot s = statistics.snapshot(now + 1000);
    FUZZ_CHECK(s.responses == qint64(responses.size()));
    FUZZ_CHECK(s.shortReplies <= s.timedOut);
    FUZZ_CHECK(s.responses <= s.answered);
    FUZZ_CHECK(s.repliesAfterStray <= s.outOfStep);
    FUZZ_CHECK(s.answered + s.outOfStep + s.timedOut + s.interrupted <= s.exchanges);
    FUZZ_CHECK(
        s.initsAccepted + s.initsRejected + s.initsChecksumWrong + s.initsUnanswered + s.initsInterrupted
        <= s.initsSent);
    FUZZ_CHECK(s.lineShareLastSecond <= 1.0 && s.lineShareRun <= 1.0);
    FUZZ_CHECK(s.currentGapUs >= 0 && s.longestGapUs >= s.currentGapUs);
    FUZZ_CHECK(isFiniteFigure(s.rateLastSecond) && s.rateLastSecond >= 0);
    FUZZ_CHECK(isFiniteFigure(s.rateRun) && s.rateRun >= 0);
    FUZZ_CHECK(isFiniteFigure(s.lineLimit) && s.lineLimit >= 0);
    FUZZ_CHECK(isFiniteFigure(s.lineShareLastSecond) && isFiniteFigure(s.lineShareRun));
    if (!responses.empty()) {
        std::sort(responses.begin(), responses.end());
        FUZZ_CHECK(s.minResponseUs == responses.front());
        FUZZ_CHECK(s.maxResponseUs == responses.back());
        FUZZ_CHECK(s.minResponseUs <= s.meanResponseUs + 0.5 && s.meanResponseUs <= s.maxResponseUs + 0.5);
        FUZZ_CHECK(withinAccuracy(s.p50ResponseUs, exactPercentile(responses, 500)));
        FUZZ_CHECK(withinAccuracy(s.p99ResponseUs, exactPercentile(responses, 990)));
        FUZZ_CHECK(s.p50ResponseUs <= s.p99ResponseUs);

        const LinkStatistics::Distribution distribution = statistics.responseDistribution(1 + int(size % 50));
        qint64 total = distribution.above;
        for (qint64 count : distribution.counts)
            total += count;
        FUZZ_CHECK(total == s.responses);
        FUZZ_CHECK(distribution.counts.size() <= qsizetype(1 + size % 50));
        FUZZ_CHECK(distribution.fromUs <= s.minResponseUs && s.minResponseUs < distribution.toUs);
    } else {
        FUZZ_CHECK(s.p50ResponseUs == -1 && s.minResponseUs == -1);
    }
    FUZZ_CHECK(statistics.series(std::numeric_limits<qint64>::min()).size() <= SeriesCapacity);
    FUZZ_CHECK(!QJsonDocument(statistics.toJson(now)).toJson().isEmpty());
    return 0;
}

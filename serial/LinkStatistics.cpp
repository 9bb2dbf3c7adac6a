#include "LinkStatistics.h"

#include "InitMessage.h"
#include "LineTime.h"
#include "PubType.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 SecondUs = 1'000'000;

// The monotonic clock counts from boot; a time below zero can only be a
// faulty source, and would read as "none" in the figures.
qint64 timeOf(const WireEvent& event)
{
    return std::max<qint64>(event.timeUs, 0);
}

// Figures go out in milliseconds with 0.01 ms resolution.
QJsonValue milliseconds(qint64 us)
{
    if (us < 0)
        return QJsonValue(QJsonValue::Null);
    return double(std::llround(double(us) / 10.0)) / 100.0;
}

QJsonValue millisecondsOf(double us)
{
    return us < 0 ? QJsonValue(QJsonValue::Null) : milliseconds(std::llround(us));
}

QJsonValue share(double value)
{
    return value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(std::round(value * 10000.0) / 10000.0);
}

QJsonValue rate(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

LinkStatistics::LinkStatistics()
    : LinkStatistics(Options {})
{
}

LinkStatistics::LinkStatistics(Options options)
    : m_options(options)
{
    m_options.seriesIntervalUs = std::max<qint64>(m_options.seriesIntervalUs, 1);
    m_options.seriesCapacity = std::max(m_options.seriesCapacity, 1);
    m_series.resize(std::size_t(m_options.seriesCapacity));
}

void LinkStatistics::startRun(qint64 atUs)
{
    Snapshot fresh;
    fresh.baudRate = m_counts.baudRate;
    fresh.sendLength = m_counts.sendLength;
    fresh.replyLength = m_counts.replyLength;
    fresh.runStartUs = atUs;
    m_counts = fresh;
    m_responses.clear();
    m_portWasLost = false;
    m_gapOpen = false;
    m_gapUs = 0;
    m_firstFrameUs = -1;
    m_lastExchangeEndUs = -1;
    m_rateSlotId.fill(-1);
    m_rateSlotCount.fill(0);
    m_newestPoint = -1;

    // A transaction under way belongs to the new run, so that its end is never
    // counted without its start.
    if (m_pending == Pending::Exchange) {
        m_counts.exchanges = 1;
        m_firstFrameUs = atUs;
        m_pendingSinceUs = atUs;
    } else if (m_pending == Pending::Init) {
        m_counts.initsSent = 1;
        m_pendingSinceUs = atUs;
    }
}

void LinkStatistics::reset(qint64 nowUs)
{
    ++m_revision;
    startRun(nowUs);
    m_runStartsAtNextEvent = nowUs < 0;
    if (nowUs >= 0)
        m_latestUs = std::max(m_latestUs, nowUs);
}

void LinkStatistics::setBaudRate(qint32 baudRate)
{
    ++m_revision;
    m_counts.baudRate = std::max(baudRate, 0);
}

void LinkStatistics::setFrameLengths(int sendLength, int replyLength)
{
    ++m_revision;
    m_counts.sendLength = std::max(sendLength, 0);
    m_counts.replyLength = std::max(replyLength, 0);
    m_declaredSendLength = m_counts.sendLength;
}

double LinkStatistics::lineLimit() const
{
    const int bytes = m_counts.sendLength + m_counts.replyLength;
    if (m_counts.baudRate <= 0 || m_counts.sendLength <= 0 || m_counts.replyLength <= 0)
        return 0;
    return double(m_counts.baudRate) / (double(LineBitsPerByte) * bytes);
}

LinkStatistics::SeriesPoint* LinkStatistics::pointAt(qint64 timeUs)
{
    if (m_counts.runStartUs < 0)
        return nullptr;
    const qint64 interval = m_options.seriesIntervalUs;
    const qint64 capacity = m_options.seriesCapacity;
    const qint64 number = std::max<qint64>(timeUs - m_counts.runStartUs, 0) / interval;
    if (number > m_newestPoint) {
        for (qint64 n = std::max(m_newestPoint + 1, number - capacity + 1); n <= number; ++n) {
            SeriesPoint& point = m_series[std::size_t(n % capacity)];
            point = SeriesPoint {};
            point.startUs = m_counts.runStartUs + n * interval;
            point.lineLimit = lineLimit();
        }
        m_newestPoint = number;
    } else if (number <= m_newestPoint - capacity) {
        return nullptr; // older than the ring holds
    }
    SeriesPoint* point = &m_series[std::size_t(number % capacity)];
    point->lineLimit = lineLimit();
    return point;
}

void LinkStatistics::countAnswer(qint64 timeUs)
{
    const qint64 slot = std::max<qint64>(timeUs, 0) / RateSlotUs;
    const std::size_t index = std::size_t(slot % RateSlots);
    if (m_rateSlotId[index] != slot) {
        m_rateSlotId[index] = slot;
        m_rateSlotCount[index] = 0;
    }
    ++m_rateSlotCount[index];
}

qint64 LinkStatistics::rateWindowCount(qint64 nowUs, qint64* windowUs) const
{
    const qint64 nowSlot = std::max<qint64>(nowUs, 0) / RateSlotUs;
    const qint64 firstSlot = nowSlot - RateSlots + 1;
    qint64 count = 0;
    for (std::size_t i = 0; i < RateSlots; ++i) {
        if (m_rateSlotId[i] >= firstSlot && m_rateSlotId[i] <= nowSlot)
            count += m_rateSlotCount[i];
    }
    const qint64 windowStart = std::max(firstSlot * RateSlotUs, m_counts.runStartUs);
    *windowUs = nowUs - windowStart;
    return count;
}

int LinkStatistics::expectedLength(Pending what) const
{
    if (what == Pending::Init)
        return PubType::InitBlockLength;
    return what == Pending::Exchange ? m_declaredSendLength : 0;
}

void LinkStatistics::frameComplete()
{
    if (m_writing.what == Pending::Exchange && m_writing.bytes > 0)
        m_counts.sendLength = m_writing.bytes;
}

void LinkStatistics::countFrame(Pending what, qint64 atUs)
{
    if (what == Pending::Exchange) {
        ++m_counts.exchanges;
        if (m_firstFrameUs < 0)
            m_firstFrameUs = atUs;
    } else if (what == Pending::Init) {
        ++m_counts.initsSent;
    }
}

void LinkStatistics::addWritten(const WireEvent& event, Pending what)
{
    if (what == Pending::None) {
        // Bytes of no transaction: still, whatever frame went before is out in full.
        frameComplete();
        m_writing = {};
        m_endedAhead = {};
        return;
    }
    const Frame frame { what, event.sequence, 0 };
    const int expected = expectedLength(what);
    // Parts of one frame come one after the other with its number; where the
    // length is known it also tells apart frames of one number (the first of a
    // run and initialisation messages have none, a count that cannot grow
    // stays the same).
    const bool continues = m_writing.what != Pending::None && m_writing == frame
        && (expected <= 0 || m_writing.bytes < expected);
    if (!continues) {
        frameComplete();
        m_writing = frame;
        m_initMessage.clear();
        if (m_endedAhead == frame) {
            m_endedAhead = {}; // counted when it ended; nothing is awaited
        } else {
            m_endedAhead = {};
            countFrame(what, timeOf(event));
            m_pending = what;
            m_pendingSequence = event.sequence;
            m_pendingSinceUs = timeOf(event);
        }
    }
    m_writing.bytes = int(
        std::min<qint64>(qint64(m_writing.bytes) + event.bytes.size(), std::numeric_limits<int>::max()));
    if (what == Pending::Init && m_initMessage.size() < PubType::InitBlockLength) {
        m_initMessage += event.bytes.left(PubType::InitBlockLength - m_initMessage.size());
        // The message names the lengths of the exchanges that follow it.
        if (m_initMessage.size() == PubType::InitBlockLength) {
            m_declaredSendLength = quint8(m_initMessage[PubType::SD_in_len]);
            m_counts.sendLength = m_declaredSendLength;
            m_counts.replyLength = quint8(m_initMessage[PubType::SD_out_len]);
        }
    }
    if (expected > 0 && m_writing.bytes >= expected)
        frameComplete();
}

// A wait that ended without its answer adds to the gap when one is open.
void LinkStatistics::addWait(qint64 endUs)
{
    if (m_pendingSinceUs >= 0)
        m_gapUs += std::max<qint64>(endUs - m_pendingSinceUs, 0);
}

void LinkStatistics::closeGap(qint64 endUs)
{
    if (!m_gapOpen)
        return;
    if (endUs >= 0)
        addWait(endUs);
    m_counts.longestGapUs = std::max(m_counts.longestGapUs, m_gapUs);
    m_gapOpen = false;
    m_gapUs = 0;
}

void LinkStatistics::endTransaction(WireEvent::Kind how, const WireEvent& event, Pending what)
{
    if (what == Pending::None)
        return;
    const qint64 t = timeOf(event);
    // An end without a number is taken for the transaction awaited.
    const qint64 sequence = event.purpose == WireEvent::Purpose::None || event.sequence == 0
        ? m_pendingSequence
        : event.sequence;
    if (m_pending != what || sequence != m_pendingSequence) {
        // No part of its frame was seen: it is still to come (the reply was
        // complete before the frame was out), or went out before these figures
        // began. Counted now, so that nothing ends without its frame.
        countFrame(what, t);
        m_endedAhead = { what, sequence, 0 };
        m_pendingSinceUs = -1;
    }
    if (how == WireEvent::Kind::Reply && what == Pending::Exchange && event.reply.size() > 0)
        m_counts.replyLength = int(event.reply.size());
    SeriesPoint* point = pointAt(t);
    switch (how) {
    case WireEvent::Kind::Reply:
        // Whatever came, the bridge is talking: the gap ends here.
        closeGap(t);
        if (what == Pending::Exchange) {
            m_lastExchangeEndUs = t;
            if (event.earlierBytes > 0 || event.responseUs < 0) {
                ++m_counts.outOfStep;
                if (event.earlierBytes > 0)
                    ++m_counts.repliesAfterStray;
                if (point)
                    ++point->outOfStep;
                break;
            }
            ++m_counts.answered;
            countAnswer(t);
            if (point)
                ++point->answered;
            m_responses.add(event.responseUs);
            m_counts.lastResponseUs = event.responseUs;
            if (point) {
                const qint64 us = event.responseUs;
                point->responseMinUs = point->responseMinUs < 0 ? us : std::min(point->responseMinUs, us);
                point->responseMaxUs = std::max(point->responseMaxUs, us);
                point->responseSumUs += double(us);
            }
        } else if (what == Pending::Init && event.reply.size() == PubType::InitBlockLength) {
            PubType::InitBlock reply {};
            std::copy(event.reply.cbegin(), event.reply.cend(), reply.begin());
            switch (CheckInitReply(reply)) {
            case InitReplyVerdict::ReplyAccepted:
                ++m_counts.initsAccepted;
                break;
            case InitReplyVerdict::ReplyRejected:
                ++m_counts.initsRejected;
                break;
            case InitReplyVerdict::ReplyChecksumError:
                ++m_counts.initsChecksumWrong;
                break;
            }
        }
        break;
    case WireEvent::Kind::TimedOut:
        if (m_counts.firstTimeoutUs < 0)
            m_counts.firstTimeoutUs = t;
        m_counts.lastTimeoutUs = t;
        m_gapOpen = true;
        addWait(t);
        m_counts.longestGapUs = std::max(m_counts.longestGapUs, m_gapUs);
        if (what == Pending::Exchange) {
            ++m_counts.timedOut;
            m_lastExchangeEndUs = t;
            const bool partial = !event.bytes.isEmpty();
            if (partial)
                ++m_counts.shortReplies;
            if (point) {
                ++point->timedOut;
                point->shortReplies += partial ? 1 : 0;
            }
        } else if (what == Pending::Init) {
            ++m_counts.initsUnanswered;
        }
        break;
    default: // Abandoned, PortClosed, PortLost: the wait was cut short, and with it any gap
        closeGap(t);
        if (what == Pending::Exchange) {
            ++m_counts.interrupted;
            m_lastExchangeEndUs = t;
        } else if (what == Pending::Init) {
            ++m_counts.initsInterrupted;
        }
        break;
    }
    m_pending = Pending::None;
    m_pendingSinceUs = -1;
}

void LinkStatistics::add(const WireEvent& event)
{
    ++m_revision;
    const qint64 t = timeOf(event);
    if (m_runStartsAtNextEvent) {
        m_runStartsAtNextEvent = false;
        m_counts.runStartUs = t;
        if (m_pending != Pending::None)
            m_pendingSinceUs = t;
        if (m_pending == Pending::Exchange)
            m_firstFrameUs = t;
    }
    m_latestUs = std::max(m_latestUs, t);

    Pending what = m_pending;
    if (event.purpose == WireEvent::Purpose::ExchangeFrame)
        what = Pending::Exchange;
    else if (event.purpose == WireEvent::Purpose::InitMessage)
        what = Pending::Init;

    switch (event.kind) {
    case WireEvent::Kind::PortOpened:
        if (event.baudRate > 0)
            m_counts.baudRate = event.baudRate;
        if (!m_portWasLost)
            startRun(t);
        m_portWasLost = false;
        break;
    case WireEvent::Kind::PortClosed:
    case WireEvent::Kind::PortLost:
        m_counts.droppedBytes += event.bytes.size();
        // Closing by hand ends the run even after a loss: the next opening begins a new one.
        m_portWasLost = event.kind == WireEvent::Kind::PortLost;
        if (m_portWasLost) {
            ++m_counts.portLost;
            if (SeriesPoint* point = pointAt(t))
                ++point->portLost;
        }
        if (m_pending != Pending::None)
            endTransaction(event.kind, event, m_pending);
        else
            closeGap(-1);
        // What was still queued for the device went with the port.
        m_writing = {};
        m_endedAhead = {};
        m_initMessage.clear();
        break;
    case WireEvent::Kind::Written:
        addWritten(event,
            event.purpose == WireEvent::Purpose::ExchangeFrame     ? Pending::Exchange
                : event.purpose == WireEvent::Purpose::InitMessage ? Pending::Init
                                                                   : Pending::None);
        break;
    case WireEvent::Kind::Reply:
    case WireEvent::Kind::TimedOut:
    case WireEvent::Kind::Abandoned:
        endTransaction(event.kind, event, what);
        break;
    case WireEvent::Kind::Stray:
        m_counts.strayBytes += event.bytes.size();
        ++m_counts.strayBursts;
        if (SeriesPoint* point = pointAt(t))
            point->strayBytes += event.bytes.size();
        break;
    case WireEvent::Kind::Cleared:
        m_counts.droppedBytes += event.bytes.size();
        break;
    }
}

LinkStatistics::Snapshot LinkStatistics::snapshot(qint64 nowUs) const
{
    Snapshot s = m_counts;
    const qint64 now = std::max(nowUs, m_latestUs);
    s.nowUs = now;
    if (s.runStartUs < 0 || m_runStartsAtNextEvent) {
        s.runStartUs = -1;
        return s;
    }
    s.runUs = std::max<qint64>(now - s.runStartUs, 0);

    qint64 windowUs = 0;
    const qint64 lastSecond = rateWindowCount(now, &windowUs);
    s.rateLastSecond = windowUs > 0 ? double(lastSecond) * SecondUs / double(windowUs) : 0;
    const qint64 runSpan = m_lastExchangeEndUs - m_firstFrameUs;
    s.rateRun = m_firstFrameUs >= 0 && runSpan > 0 ? double(s.answered) * SecondUs / double(runSpan) : 0;
    s.lineLimit = lineLimit();
    if (s.lineLimit > 0) {
        s.lineShareLastSecond = std::min(s.rateLastSecond / s.lineLimit, 1.0);
        s.lineShareRun = std::min(s.rateRun / s.lineLimit, 1.0);
    }

    s.responses = m_responses.count();
    s.minResponseUs = m_responses.min();
    s.maxResponseUs = m_responses.max();
    s.meanResponseUs = m_responses.mean();
    s.p50ResponseUs = m_responses.percentile(500);
    s.p99ResponseUs = m_responses.percentile(990);

    if (m_gapOpen) {
        s.currentGapUs = m_gapUs;
        if (m_pending != Pending::None && m_pendingSinceUs >= 0)
            s.currentGapUs += std::max<qint64>(now - m_pendingSinceUs, 0);
        s.longestGapUs = std::max(s.longestGapUs, s.currentGapUs);
    }
    return s;
}

QJsonObject LinkStatistics::toJson(qint64 nowUs) const
{
    const Snapshot s = snapshot(nowUs);
    const auto sinceStart = [&s](qint64 at) { return at < 0 ? qint64(-1) : at - s.runStartUs; };
    return QJsonObject {
        { QStringLiteral("runMs"), milliseconds(s.runUs) },
        { QStringLiteral("exchanges"),
            QJsonObject {
                { QStringLiteral("total"), s.exchanges },
                { QStringLiteral("answered"), s.answered },
                { QStringLiteral("outOfStep"), s.outOfStep },
                { QStringLiteral("timedOut"), s.timedOut },
                { QStringLiteral("shortReplies"), s.shortReplies },
                { QStringLiteral("interrupted"), s.interrupted },
                { QStringLiteral("repliesAfterStray"), s.repliesAfterStray },
                { QStringLiteral("strayBytes"), s.strayBytes },
                { QStringLiteral("strayBursts"), s.strayBursts },
                { QStringLiteral("droppedBytes"), s.droppedBytes },
                { QStringLiteral("portLost"), s.portLost },
            } },
        { QStringLiteral("initialisations"),
            QJsonObject {
                { QStringLiteral("sent"), s.initsSent },
                { QStringLiteral("accepted"), s.initsAccepted },
                { QStringLiteral("rejected"), s.initsRejected },
                { QStringLiteral("checksumWrong"), s.initsChecksumWrong },
                { QStringLiteral("unanswered"), s.initsUnanswered },
                { QStringLiteral("interrupted"), s.initsInterrupted },
            } },
        { QStringLiteral("rate"),
            QJsonObject {
                { QStringLiteral("lastSecond"), rate(s.rateLastSecond) },
                { QStringLiteral("run"), rate(s.rateRun) },
                { QStringLiteral("lineLimit"),
                    s.lineLimit > 0 ? rate(s.lineLimit) : QJsonValue(QJsonValue::Null) },
                { QStringLiteral("lineShareLastSecond"), share(s.lineShareLastSecond) },
                { QStringLiteral("lineShareRun"), share(s.lineShareRun) },
                { QStringLiteral("baudRate"),
                    s.baudRate > 0 ? QJsonValue(s.baudRate) : QJsonValue(QJsonValue::Null) },
                { QStringLiteral("sendLength"),
                    s.sendLength > 0 ? QJsonValue(s.sendLength) : QJsonValue(QJsonValue::Null) },
                { QStringLiteral("replyLength"),
                    s.replyLength > 0 ? QJsonValue(s.replyLength) : QJsonValue(QJsonValue::Null) },
                { QStringLiteral("bitsPerByte"), LineBitsPerByte },
            } },
        { QStringLiteral("responseMs"),
            QJsonObject {
                { QStringLiteral("count"), s.responses },
                { QStringLiteral("last"), milliseconds(s.lastResponseUs) },
                { QStringLiteral("min"), milliseconds(s.minResponseUs) },
                { QStringLiteral("mean"), millisecondsOf(s.meanResponseUs) },
                { QStringLiteral("p50"), milliseconds(s.p50ResponseUs) },
                { QStringLiteral("p99"), milliseconds(s.p99ResponseUs) },
                { QStringLiteral("max"), milliseconds(s.maxResponseUs) },
            } },
        { QStringLiteral("gaps"),
            QJsonObject {
                { QStringLiteral("longestWithoutAnswerMs"), milliseconds(s.longestGapUs) },
                { QStringLiteral("currentWithoutAnswerMs"), milliseconds(s.currentGapUs) },
                { QStringLiteral("firstTimeoutAtMs"), milliseconds(sinceStart(s.firstTimeoutUs)) },
                { QStringLiteral("lastTimeoutAtMs"), milliseconds(sinceStart(s.lastTimeoutUs)) },
            } },
    };
}

QList<LinkStatistics::SeriesPoint> LinkStatistics::series(qint64 sinceUs) const
{
    QList<SeriesPoint> points;
    if (m_newestPoint < 0 || m_runStartsAtNextEvent)
        return points;
    const qint64 capacity = m_options.seriesCapacity;
    const qint64 interval = m_options.seriesIntervalUs;
    qint64 first = std::max<qint64>(m_newestPoint - capacity + 1, 0);
    if (sinceUs > m_counts.runStartUs)
        first = std::max(first, (sinceUs - m_counts.runStartUs) / interval);
    points.reserve(std::max<qint64>(m_newestPoint - first + 1, 0));
    for (qint64 n = first; n <= m_newestPoint; ++n)
        points.append(m_series[std::size_t(n % capacity)]);
    return points;
}

LinkStatistics::Distribution LinkStatistics::responseDistribution(int bins) const
{
    Distribution distribution;
    if (m_responses.count() == 0)
        return distribution;
    bins = std::max(bins, 1);
    const qint64 low = m_responses.min();
    const qint64 high = m_responses.max();
    const qint64 p99 = m_responses.percentile(990);
    // A tail far beyond p99 (a reply near the time limit among fast ones) would
    // leave every other bin empty: draw twice the span up to p99, count the rest apart.
    qint64 end = high + 1;
    if (p99 > low && high - p99 > 3 * (p99 - low))
        end = low + 2 * (p99 - low);
    // The histogram knows a time only to its bucket, and buckets widen with the
    // time (256 us at 30 ms). A bin narrower than a bucket would stay empty
    // beside a full one, so bins are whole multiples of the widest bucket in
    // view and start on its edges: every bucket then falls into one bin.
    const int lastBucket = ResponseHistogram::bucketOf(end - 1);
    const qint64 bucketWidth
        = ResponseHistogram::bucketHigh(lastBucket) - ResponseHistogram::bucketLow(lastBucket);
    const qint64 from = low / bucketWidth * bucketWidth;
    const qint64 wanted = std::max<qint64>((end - from + bins - 1) / bins, 1);
    const qint64 width = (wanted + bucketWidth - 1) / bucketWidth * bucketWidth;
    const qint64 used = std::clamp<qint64>((end - from + width - 1) / width, 1, bins);
    distribution.fromUs = from;
    distribution.toUs = from + width * used;
    distribution.counts.fill(0, qsizetype(used));
    for (int i = 0; i < ResponseHistogram::BucketCount; ++i) {
        const qint64 count = m_responses.countIn(i);
        if (count == 0)
            continue;
        const qint64 bucketLow = std::max(ResponseHistogram::bucketLow(i), from);
        if (bucketLow >= distribution.toUs)
            distribution.above += count;
        else
            distribution.counts[qsizetype((bucketLow - from) / width)] += count;
    }
    return distribution;
}

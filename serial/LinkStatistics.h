#pragma once

#include "ResponseHistogram.h"
#include "WireEvent.h"

#include <QJsonObject>
#include <QList>
#include <QtGlobal>

#include <array>
#include <vector>

// How the link behaves over a run, from the wire events alone: counts of
// exchanges, initialisations and faults, rates against the line limit,
// response times with percentiles, gaps without an answer, and a time series
// for charts. Memory is fixed when it is made: nothing grows with the run.
//
// Every time is the events' monotonic timeUs, so a scripted stream gives the
// same figures as a live one. No clock is read here; whoever asks for figures
// "now" says what now is.
//
// A run begins with the first event after construction or reset(), and again
// at each PortOpened, except one that follows a lost port: a link that drops
// and is opened again is the same run, with the loss counted.
class LinkStatistics
{
public:
    struct Options
    {
        qint64 seriesIntervalUs = 1'000'000; // one chart point a second
        int seriesCapacity = 3600; // an hour of points
    };

    // Every figure the pane and the runner's report show. Times are in
    // microseconds; -1 stands for "none yet".
    struct Snapshot
    {
        qint64 nowUs = -1; // the moment the figures are for (event clock)
        qint64 runStartUs = -1; // event clock; -1 before the first event
        qint64 runUs = 0; // now - runStart

        // Exchanges: every frame written for an exchange is one, however many
        // parts it went out in. Each ends in at most one of answered, outOfStep,
        // timedOut and interrupted.
        qint64 exchanges = 0;
        qint64 answered = 0;
        // Replies that cannot be the answer to their frame: they began with bytes
        // shown before as stray, or were complete before the frame was out. Not
        // answered, no response time.
        qint64 outOfStep = 0;
        qint64 repliesAfterStray = 0; // of those, the ones that began with stray bytes
        qint64 timedOut = 0; // waits that ended at the time limit, short replies included
        qint64 shortReplies = 0; // of those, the ones with part of a reply
        qint64 interrupted = 0; // waits ended by the window going away, a close or a lost port
        qint64 strayBytes = 0; // bytes outside any wait: late, surplus, unsolicited
        qint64 strayBursts = 0;
        qint64 droppedBytes = 0; // bytes thrown away by a clear or close, never part of a reply
        qint64 portLost = 0;

        // Initialisations, judged by the reply rule of the tool.
        qint64 initsSent = 0;
        qint64 initsAccepted = 0;
        qint64 initsRejected = 0;
        qint64 initsChecksumWrong = 0;
        qint64 initsUnanswered = 0; // timed out
        qint64 initsInterrupted = 0; // the wait cut short: window closed, Ctrl+C, port closed or lost

        // Rate: answered exchanges a second.
        double rateLastSecond = 0;
        double rateRun = 0; // from the first frame of the run to the end of the latest exchange
        qint32 baudRate = 0; // 0: unknown
        // Frame and reply lengths in force; 0: unknown. The frame's is that of the
        // last frame written in full, or the one the initialisation message names.
        int sendLength = 0;
        int replyLength = 0;
        double lineLimit = 0; // exchanges a second the line carries at most; 0: unknown
        // rate / lineLimit, at most 1 (a line without line time, such as a
        // pseudo-terminal, can go faster); -1 when the limit is unknown
        double lineShareLastSecond = -1;
        double lineShareRun = -1;

        // Response times of exchanges: last byte written -> last byte of the reply.
        qint64 responses = 0;
        qint64 lastResponseUs = -1;
        qint64 minResponseUs = -1;
        double meanResponseUs = -1;
        qint64 p50ResponseUs = -1;
        qint64 p99ResponseUs = -1;
        qint64 maxResponseUs = -1;

        // A gap is time spent waiting for an answer that did not come: it begins
        // with the write of a transaction that timed out and takes in the waits
        // of the transactions after it until one is answered, or until a wait is
        // cut short (window closed, port closed or lost). Time between waits,
        // with no frame out, is not in it. One still open counts up to now.
        qint64 longestGapUs = 0;
        qint64 currentGapUs = 0; // 0 while the bridge answers
        qint64 firstTimeoutUs = -1; // event clock
        qint64 lastTimeoutUs = -1;
    };

    // One interval of the run, for charts.
    struct SeriesPoint
    {
        qint64 startUs = 0; // event clock
        qint32 answered = 0;
        qint32 timedOut = 0; // exchanges only
        qint32 shortReplies = 0;
        qint32 outOfStep = 0;
        qint32 portLost = 0;
        qint64 strayBytes = 0;
        qint64 responseMinUs = -1;
        qint64 responseMaxUs = -1;
        double responseSumUs = 0;
        double lineLimit = 0; // in force at the latest event of the interval
        double meanResponseUs() const { return answered ? responseSumUs / answered : -1; }
    };

    // Response times over linear bins, for a histogram picture: at most the
    // bins asked for, none narrower than the histogram's buckets there, from at
    // or just below the fastest time. Times at and above `toUs` (a long tail)
    // are counted in `above` rather than squeezing the bins.
    struct Distribution
    {
        qint64 fromUs = 0;
        qint64 toUs = 0;
        QList<qint64> counts;
        qint64 above = 0;
        qint64 binWidthUs() const { return counts.isEmpty() ? 0 : (toUs - fromUs) / counts.size(); }
    };

    LinkStatistics();
    explicit LinkStatistics(Options options);

    void add(const WireEvent& event);

    // Starts a new run at `nowUs` (event clock), or at the next event when -1.
    // The baud rate and lengths in force are kept, and so is a transaction
    // under way: it counts in the new run.
    void reset(qint64 nowUs = -1);

    // What the events cannot say when the observer came late (the port was
    // already open, the bridge initialised before): a later PortOpened or
    // initialisation message takes over.
    void setBaudRate(qint32 baudRate);
    void setFrameLengths(int sendLength, int replyLength);

    // nowUs: the event clock now, or -1 for the time of the latest event.
    Snapshot snapshot(qint64 nowUs = -1) const;
    // The snapshot for a report; times in milliseconds to 0.01 ms, unknowns null.
    QJsonObject toJson(qint64 nowUs = -1) const;

    qint64 seriesIntervalUs() const { return m_options.seriesIntervalUs; }
    // The stored points that end after `sinceUs`, oldest first; intervals with
    // no event in them are there, empty.
    QList<SeriesPoint> series(qint64 sinceUs) const;
    Distribution responseDistribution(int bins) const;
    const ResponseHistogram& responseHistogram() const { return m_responses; }

    // Changes with every event and reset, so a view can tell whether to redraw.
    quint64 revision() const { return m_revision; }
    qint64 latestEventUs() const { return m_latestUs; }

private:
    enum class Pending
    {
        None,
        Exchange,
        Init
    };

    // Which transaction a frame or an end belongs to.
    struct Frame
    {
        Pending what = Pending::None;
        qint64 sequence = 0;
        int bytes = 0; // written so far
        bool operator==(const Frame& other) const { return what == other.what && sequence == other.sequence; }
    };

    void startRun(qint64 atUs);
    SeriesPoint* pointAt(qint64 timeUs);
    void countAnswer(qint64 timeUs);
    void addWritten(const WireEvent& event, Pending what);
    void frameComplete();
    int expectedLength(Pending what) const;
    void countFrame(Pending what, qint64 atUs);
    void addWait(qint64 endUs);
    void closeGap(qint64 endUs);
    void endTransaction(WireEvent::Kind how, const WireEvent& event, Pending what);
    double lineLimit() const;
    qint64 rateWindowCount(qint64 nowUs, qint64* windowUs) const;

    Options m_options;
    quint64 m_revision = 0;
    Snapshot m_counts; // the counters; the derived figures are made by snapshot()
    ResponseHistogram m_responses;
    bool m_runStartsAtNextEvent = true;
    qint64 m_latestUs = -1;
    bool m_portWasLost = false;

    Pending m_pending = Pending::None; // the transaction whose end is awaited
    qint64 m_pendingSequence = 0;
    qint64 m_pendingSinceUs = -1;
    // The frame whose parts are going out; parts of one frame come one after
    // the other, so a part of any other frame means this one is out in full.
    Frame m_writing;
    QByteArray m_initMessage; // the parts of the initialisation message being written
    int m_declaredSendLength = 0; // as the last initialisation message or setFrameLengths said
    // A transaction that ended before any part of its frame was written: it is
    // counted at its end, and its parts when they come are not a new frame.
    Frame m_endedAhead;

    bool m_gapOpen = false;
    qint64 m_gapUs = 0; // waits of the open gap that have ended
    qint64 m_firstFrameUs = -1;
    qint64 m_lastExchangeEndUs = -1;

    // Answers of the last second, in 10 ms slots.
    static constexpr int RateSlots = 100;
    static constexpr qint64 RateSlotUs = 10'000;
    std::array<qint64, RateSlots> m_rateSlotId {};
    std::array<qint32, RateSlots> m_rateSlotCount {};

    std::vector<SeriesPoint> m_series; // a ring of seriesCapacity points
    qint64 m_newestPoint = -1; // number of the newest point since the run began
};

#pragma once

#include "EngineLog.h"
#include "LineSettings.h"
#include "PortLoss.h"
#include "ReplyTransaction.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class SerialLatencyControl;
class SharedLinkStatistics;

// The serial line of one port, on a thread of its own: it owns the
// QSerialPort, takes received bytes as they arrive and stamps them there, and
// runs reply transactions (write, wait for exactly n bytes under the time
// limit, end) without anyone waiting. Nothing a window does can delay it.
//
// Only MSComm talks to it: by calls run on the engine's thread (short ones,
// never a wait for the line), and it answers by Notes handed to `post` on its
// own thread, in the order things happened.
//
// The receive buffer and the wire events follow the rules in WireEvent.h.
class LineEngine : public QObject
{
    Q_OBJECT

public:
    struct Note
    {
        enum class Kind {
            Wire,          // `event` happened on the line
            PortLost,      // `text` says why; the port is closed
            BytesArrived,  // received bytes wait (coalesced)
            Written,       // transaction `id` wrote its frame
            Ended,         // transaction `id` ended with `result`
            LogFailed,     // `text` says why the log file stopped
            RunStep        // the run started transaction `id`: `event.bytes` its frame,
                           // `event.sequence` its count, `generation` the frame it came from
        };
        Kind kind = Kind::Wire;
        WireEvent event;
        QString text;
        quint64 id = 0;
        ReplyTransaction::Result result;
        quint64 generation = 0;
    };
    using Post = std::function<void(Note&&)>;

    // Every event also goes to `statistics` and, while one is kept, to the log
    // file, here on the line's thread.
    LineEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics);
    ~LineEngine() override;

    // Everything below runs on the engine's thread.

    // `label` names the port in texts ("端口 1（/dev/ttyUSB0）").
    bool open(const QString& device, const QString& label, const LineSettings& settings, QString& error);
    // Closes with a PortClosed event, told to observers or (`Silently`) only to
    // the statistics and the log.
    enum class Report { WithEvent, Silently };
    void close(Report report = Report::WithEvent);
    // These two may be read from any thread.
    bool isOpen() const { return m_openNow.load(std::memory_order_acquire); }
    bool lowLatency() const { return m_lowLatencyNow.load(std::memory_order_acquire); }
    void setLatencyControl(std::unique_ptr<SerialLatencyControl> control);

    // The line settings; on an open port they are applied at once.
    bool applySettings(const LineSettings& settings, QString& error);

    bool output(const QByteArray& bytes, QString& error);
    int inBufferCount() const;
    bool clear(QString& error);
    QByteArray input(int count);  // 0: every waiting byte

    // The log file: every event from now on, written within WireLog::FlushInterval.
    bool startLog(const QString& path, QString& error);
    // Returns why the file failed, if it did since it was started.
    QString stopLog();
    bool logActive() const;
    QString logFileName() const;

    // True when the frame went out at once (no Written note follows then);
    // otherwise it waits its turn and a Written note says when it goes.
    bool startTransaction(quint64 id, const ReplyTransaction::Request& request);
    // True when its frame had gone out.
    bool abandonTransaction(quint64 id);

    // A continuous run, paced here so that no window can hold it up: while it
    // is armed, whenever no transaction is left the next frame is made from
    // the last one by the test pattern's step and sent as a transaction of its
    // own (a RunStep note first). A missing reply does not end it; a refused
    // write, a lost port or an abandoned step does.
    struct RunPlan
    {
        QByteArray frame;        // the frame the first step advances from
        int replyLength = 0;
        std::int32_t count = 0;  // exchanges counted before the first step
        quint64 generation = 0;  // the caller's number for `frame`
    };
    void startRun(const RunPlan& plan);
    // No further step starts. Returns the step still under way (written or
    // about to be), or 0.
    quint64 stopRun();
    // Run steps are numbered apart from the callers' transactions.
    static constexpr quint64 RunStepIds = quint64(1) << 62;
    static bool isRunStep(quint64 id) { return id >= RunStepIds; }

    // Whether anybody takes wire events on the other side; none are sent while nobody does.
    void setObserved(bool observed) { m_observed.store(observed, std::memory_order_relaxed); }
    // Whether a BytesArrived note is wanted at all.
    void setArrivalsObserved(bool observed) { m_arrivalsObserved.store(observed, std::memory_order_relaxed); }
    // MSComm calls this when it took the last BytesArrived note.
    void arrivalSeen() { m_arrivalPending.store(false, std::memory_order_release); }

private:
    enum class SkipWhenEmpty { No, Yes };
    enum class End { Ready, TimedOut, PortLost, Abandoned };

    struct Transaction
    {
        quint64 id = 0;
        ReplyTransaction::Request request;
        bool written = false;
    };

    bool applyToPort(QString& error);
    QString systemReason() const;
    QString openFailureText() const;
    void askForLowLatency();
    void restoreLatency();
    void closePort(WireEvent::Kind kind, const QString& note);

    WireEvent event(WireEvent::Kind kind, qint64 timeUs) const;
    void postEvent(WireEvent&& event);
    void drainPort();
    void takeUnreadAtClose();
    void reportUnshown(WireEvent::Kind kind, const QString& note = {}, qint64 timeUs = -1,
                       SkipWhenEmpty skip = SkipWhenEmpty::No);
    QByteArray takeReceived(qsizetype count);
    bool discardReceived();
    void dropReceived();
    qint64 arrivalOf(qsizetype index) const;
    void queueWritten(const QByteArray& bytes);
    void reportWritten();

    void onPortError(QSerialPort::SerialPortError error);
    void onReadyRead();

    // Transactions run one at a time, in the order they were started.
    void beginTransaction();
    void writeTransactionFrame();
    qint64 driverQueuedBytes() const;
    void checkReply();
    void endTransaction(End end);
    void finishTransaction(ReplyTransaction::Result result);
    void startRunStep();

    Post m_post;
    std::shared_ptr<SharedLinkStatistics> m_statistics;
    EngineLog m_log{[this](const QString& text) {
        Note note;
        note.kind = Note::Kind::LogFailed;
        note.text = text;
        m_post(std::move(note));
    }};
    QSerialPort m_port{this};
    LineSettings m_settings;
    QString m_label;
    QString m_device;
    QString m_closeDescription;  // why the port last closed, for a wait it ended

    std::unique_ptr<SerialLatencyControl> m_latencyControl;
    bool m_lowLatencyOn = false;
    bool m_lowLatencySetByUs = false;  // to be given back when the port closes

    bool m_applyingSettings = false;
    bool m_closing = false;
    bool m_writing = false;
    PortLossFilter m_lossFilter;
    std::atomic<bool> m_openNow{false};
    std::atomic<bool> m_lowLatencyNow{false};
    std::atomic<bool> m_observed{false};
    std::atomic<bool> m_arrivalsObserved{false};
    std::atomic<bool> m_arrivalPending{false};

    // Received bytes taken from the port and not yet read, with the arrival
    // time of each chunk; the first `m_shown` of them observers have seen.
    struct Arrival
    {
        qsizetype size = 0;
        qint64 timeUs = 0;
    };
    QByteArray m_received;
    std::deque<Arrival> m_arrivals;
    qsizetype m_shown = 0;

    // Bytes handed to QSerialPort that it has not yet passed to the device;
    // each Output() is reported as one Written event once all of it is handed.
    struct PendingWrite
    {
        QByteArray bytes;
        qsizetype handed = 0;
        WireEvent::Purpose purpose = WireEvent::Purpose::None;
        qint64 sequence = 0;
    };
    std::deque<PendingWrite> m_pendingWrites;
    qint64 m_queuedBytes = 0;
    qint64 m_lastWrittenUs = -1;  // when the last queued byte left for the device

    // The transaction the events belong to (purpose and sequence) and the
    // ones still to run.
    std::deque<Transaction> m_transactions;
    QTimer m_replyTimer{this};
    QTimer m_writeTimer{this};  // the next frame waits for the driver to send the last
    // Before this (event clock) the next frame is held: the last one went out
    // with bytes of an earlier reply waiting, so nothing paced it (see
    // writeTransactionFrame). -1: no hold.
    qint64 m_holdFramesUntilUs = -1;
    std::optional<RunPlan> m_run;  // armed: the frame and count of the last step
    quint64 m_runSteps = 0;
    bool m_starting = false;      // inside startTransaction(): a write is told by its return
    bool m_writtenAtStart = false;
};

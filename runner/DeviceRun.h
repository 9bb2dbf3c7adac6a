#pragma once

#include "BridgeSteps.h"
#include "PortMap.h"
#include "PubType.h"
#include "RunOptions.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SharedLinkStatistics;
class MSComm;
struct WireEvent;

// Everything one bridge's run needs, fixed before it starts.
struct DeviceJob
{
    QString name;       // how the device is shown: its path, or "port N (path)"
    PortMap portMap;    // the device behind `port`
    int port = 1;
    qint32 baudRate = 115200;
    PubType::InitBlock initMessage{};      // confirmed and sealed, as the editor's confirm leaves it
    std::vector<std::uint8_t> sendFrame;   // n bytes with checksum, as the exchange window's confirm leaves it
    int replyLength = 0;                   // m
    RunOptions::SendMode sendMode = RunOptions::SendMode::Pattern;
    std::optional<qint64> exchanges;
    std::optional<double> durationSeconds;
    QString logPath;     // empty: no log
    QString reportPath;  // empty: no report
    QJsonObject reportHeader;  // what the report says about the run as a whole (profile, options)
};

// How far a run has come, for the progress display.
struct DeviceProgress
{
    enum class Phase { Opening, Initialising, Exchanging, Finished };

    Phase phase = Phase::Opening;
    qint64 exchanges = 0;       // frames written
    qint64 faults = 0;          // time-outs, short replies, a lost port, a failed initialisation
    double rateLastSecond = 0;  // answered exchanges a second
    double rateRun = 0;
    qint64 lastResponseUs = -1;
    qint64 p99ResponseUs = -1;
    double elapsedSeconds = 0;  // since the exchanges began
    double fraction = -1;       // of --exchanges or --duration done; -1 when open-ended
    QString state;              // short, plain: "init accepted", "port lost", ...
};

// How a run ended.
struct DeviceResult
{
    int status = 0;    // 0 passed, 1 bridge failed, 2 output file unusable, 3 port not opened, 130/143 stopped
    QString summary;   // one line for the console
    QString message;   // for standard error: why the port could not be opened, why a file failed; may be empty
};

// One bridge's run: open, initialise, exchange, report. Lives in a thread of
// its own with its own event loop and MSComm (whose line has a thread of its
// own again), so that one run's progress and log writing never hold up
// another's. Everything it makes (port, log, statistics) is made in start() and
// destroyed in its own thread before finished() is emitted; nothing is shared
// with other runs.
class DeviceRun : public QObject
{
    Q_OBJECT

public:
    explicit DeviceRun(DeviceJob job);
    ~DeviceRun() override;

    static constexpr std::chrono::milliseconds ProgressInterval{100};

public slots:
    // From the thread's start.
    void start();
    // Ctrl+C: ends the wait under way and finishes with `status`, the report written.
    void stop(int status);

signals:
    void progress(const DeviceProgress& progress);
    void finished(const DeviceResult& result);

private:
    enum class FaultKind { InitRejected, InitChecksumError, NoReply, ShortReply, PortLost, SurplusBytes, OutOfStep };
    // Where a fault belongs when it is not the one under way (a reply's surplus seen after it ended).
    struct FaultAt
    {
        bool init = false;
        qint64 exchange = 0;
    };

    void observe(const WireEvent& event);
    void initialise();
    void onInitEnded(const BridgeSteps::InitResult& result);
    void exchange();
    void onFrameEnded(const ReplyTransaction::Result& result);
    void scheduleExchange();
    bool limitReached() const;
    void recordFault(FaultKind kind, QString detail, std::optional<FaultAt> at = std::nullopt);
    void finish(int status, QString message = {});
    QJsonObject report(int status, const QString& message) const;
    bool writeReport(int status, QString& message) const;
    DeviceProgress currentProgress(DeviceProgress::Phase phase) const;
    void reportProgress();

    static QString faultName(FaultKind kind);

    DeviceJob m_job;
    std::shared_ptr<SharedLinkStatistics> m_statistics;  // the line's, kept for the last report
    std::unique_ptr<MSComm> m_comm;
    std::unique_ptr<BridgeSteps> m_steps;
    bool m_stepWritten = false;  // the step under way wrote its bytes
    std::unique_ptr<QTimer> m_progressTimer;

    DeviceProgress::Phase m_phase = DeviceProgress::Phase::Opening;
    QString m_state;
    std::vector<std::uint8_t> m_frame;
    qint64 m_exchanges = 0;
    QElapsedTimer m_sinceStart;       // the whole run, for the times in the report
    QElapsedTimer m_sinceExchanges;   // the exchanges, for --duration and the rate
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    std::optional<int> m_stopStatus;
    bool m_finished = false;

    // The reply the last wire event ended, while no other event has come since.
    std::optional<FaultAt> m_replyJustEnded;
    // The initialisation as the report shows it.
    QJsonObject m_init;
    // Faults in order; the first ones in full, the rest only counted.
    static constexpr int ListedFaults = 100;
    QJsonArray m_faults;
    qint64 m_faultCount = 0;
    QJsonObject m_firstFault;
    QString m_logError;
};

Q_DECLARE_METATYPE(DeviceProgress)
Q_DECLARE_METATYPE(DeviceResult)

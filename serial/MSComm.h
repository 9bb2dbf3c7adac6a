#pragma once

#include "LineSettings.h"
#include "PortMap.h"
#include "ReplyTransaction.h"
#include "WireEvent.h"
#include "WireSource.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class LineEngine;
class SharedLinkStatistics;
class QThread;
class SerialLatencyControl;

class MSComm : public WireSource
{
    Q_OBJECT

public:
    enum class InputModeKind { Text = 0, Binary = 1 };

    explicit MSComm(PortMap portMap = {}, QObject* parent = nullptr);
    ~MSComm() override;

    bool PortOpen() const;
    bool SetPortOpen(bool open);

    int CommPort() const;
    bool SetCommPort(int port);  // refused while open

    QString Settings() const;  // e.g. "115200,e,8,1"
    bool SetSettings(const QString& text);

    // Kept for parity with the component of the window design, which the main
    // window sets to binary at start; bytes pass as they are in either mode.
    InputModeKind InputMode() const;
    void SetInputMode(InputModeKind mode);

    bool Output(const QByteArray& bytes);  // queues all bytes; refused while closed

    int InBufferCount() const;   // bytes waiting; 0 while closed
    bool ClearInBuffer();        // InBufferCount = 0: discards waiting bytes; refused while closed

    int InputLen() const;
    void SetInputLen(int count);  // 0 = every waiting byte
    std::optional<QByteArray> Input();  // nullopt while closed

    QString ErrorDescription() const;

    // Whether the driver hands received bytes over at once (its low-latency
    // flag, see SerialLatencyControl). Asked for at every opening and given
    // back as it was when the port closes or is lost; a device that does not
    // take it is used as it is. False while closed.
    bool lowLatency() const;
    // Stands in for the driver's flag (tests); nullptr for the system's own.
    void setLatencyControl(std::unique_ptr<SerialLatencyControl> control);

    // Whether a reply transaction is in progress.
    bool isWaiting() const;

    // The figures of the line since the component was made (or reset), fed on
    // the line's own thread whether or not anybody shows them.
    std::shared_ptr<SharedLinkStatistics> statistics() const override;
    // "本机": the rows of the tool's own port.
    QString sourceName() const override;

    // The log file of the line (WireLog's format), written on the line's own
    // thread. A file that cannot be started returns false with the reason in
    // ErrorDescription(); one that fails later is told by logFailed(), and
    // logging stops.
    bool startLog(const QString& path);
    // Returns why the file failed, if it did (also told by logFailed()).
    QString stopLog();
    bool isLogging() const;
    QString logFileName() const;

    // A continuous run of exchange frames, paced on the line's own thread (see
    // LineEngine::startRun): each step is told by runStepWritten() once its
    // frame is out and ends by transactionEnded() with its id.
    void startRun(const QByteArray& frame, int replyLength, std::int32_t count, quint64 generation);
    // No further step starts. Returns the step still under way, or 0; its
    // runStepWritten() may still be to come.
    quint64 stopRun();
    // Ends a step of the run now; a frame that went out is told (runStepWritten)
    // first if its step was already known here.
    void abandonRunStep(quint64 id);
    static bool isRunStep(quint64 id);
    // Tells now what the line has done so far (the notes that would otherwise
    // come with the next turn of the event loop).
    void deliverNotes();
    // What the line does reaches this component's thread at most once a `gap`
    // (1 ms unless set), so that an unpaced run does not wake a window for each
    // of its thousands of exchanges a second. The end of a transaction started
    // here is told at once whatever the gap: its caller waits for it.
    void setWakeGap(std::chrono::microseconds gap);

    // Line time of `bytes` bytes at the baud rate in force (11 bits a byte) plus one second.
    std::chrono::milliseconds replyTimeLimit(int bytes) const;

    const PortMap& portMap() const;
    QString deviceFor(int port) const;  // the device that port stands for right now, or empty

signals:
    void portLost(const QString& description);
    // Received bytes wait (coalesced: one signal for any number of arrivals
    // until the next look).
    void bytesArrived();
    // wireEvent (WireSource): a handler must not write, read or wait on this
    // component. Nothing is built while nobody is connected.

    // For ReplyTransaction: a transaction wrote its frame, or ended.
    void transactionWritten(quint64 id);
    void transactionEnded(quint64 id, const ReplyTransaction::Result& result);
    // A step of the run wrote `frame`, the exchange counted `sequence`, made
    // from the frame the caller numbered `generation`.
    void runStepWritten(quint64 id, const QByteArray& frame, qint64 sequence, quint64 generation);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    friend class ReplyTransaction;
    // The frame goes out before this returns when the line is free (`writtenNow`).
    quint64 startTransaction(const ReplyTransaction::Request& request, bool& writtenNow);
    void abandonTransaction(quint64 id);
    // transactionWritten() or, for a step of the run, runStepWritten().
    void tellWritten(quint64 id);

    QString portLabel(int port, const QString& device) const;
    QString currentLabel() const;
    void fail(const QString& text);
    // Runs `work` on the line's thread and returns when it is done.
    template <typename Work>
    void onLine(Work&& work) const;
    void updateObservers();
    // What the engine has told: every note (from the event loop), or only the
    // wire events (at the end of an operation, so observers hear of what it did
    // before it returns).
    enum class Take { All, WireEvents };
    void takeNotes(Take take);
    // From the line's thread: have this thread take every note.
    void wakeWindowThread();

    struct Private;
    std::unique_ptr<Private> d;
};

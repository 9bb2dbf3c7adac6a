#pragma once

#include "ConfirmOutcome.h"
#include "BridgeSteps.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <optional>

class MSComm;

// The rules of the exchange window that need no widgets: the exchange count,
// the empty-checksum guard, the button/timer state table, the rule that no
// exchange starts while another waits for its reply, and one exchange step.
// The window forwards its clicks here and shows what the signals report; a
// benchmark can drive it without any window.
//
// Where the session stands is one Phase; every change of it goes through
// transition(), and the run timer follows the phase (see schedule()).
//
// Frames live in PubType::ExchangeOutput / ExchangeInput; n and m are read from
// the initialisation message at each step.
class ExchangeSession : public QObject
{
    Q_OBJECT

public:
    // The window's state table.
    enum class State {
        Unconfirmed,  // just opened: send buttons disabled, timer idle
        Ready,        // send buttons enabled, timer idle
        Running       // timer ticking (send buttons disabled unless a confirm re-enabled them)
    };
    Q_ENUM(State)

    // Where the session stands. Whether the send buttons are enabled is apart
    // from it: a confirm enables them in any phase.
    enum class Phase {
        Idle,           // no run, no reply awaited
        Exchanging,     // a single exchange awaits its reply (or one whose run was stopped meanwhile)
        StartingRun,    // the first, uncounted exchange of a run awaits its reply
        Running,        // a run, between two exchanges
        RunExchanging,  // a run's exchange awaits its reply
        Left            // the window is going: nothing starts any more
    };
    Q_ENUM(Phase)

    // What moves the session from one phase to another.
    enum class Event {
        SingleRequested,  // 单次发送 passed the guard
        RunRequested,     // 连续发送 passed the guard
        Tick,             // the run's turn for its next exchange
        ReplyStored,      // the awaited reply came
        ReplyMissing,     // the time limit passed first
        LinkFailed,       // the port refused the frame or went away
        StopRequested,    // 停止, or the first steps of 退出
        Leave             // the window goes
    };
    Q_ENUM(Event)

    // The phase after `event`; nullopt when the phase does not take it (a click
    // while a reply is awaited, a tick outside a run): nothing happens then.
    static std::optional<Phase> transition(Phase phase, Event event);

    // What became of a click on 单次发送 or 连续发送: at once one of the refusals
    // or Started; for a started exchange exchangeFinished() says the rest.
    enum class StartResult {
        Started,          // the frame is on its way
        Completed,        // the reply arrived and is stored
        Busy,             // another exchange is waiting for its reply: nothing done
        ChecksumMissing,  // the guard refused: the caller shows its box, nothing written
        ZeroLength,       // no frame is defined for a length of 0: nothing written
        WriteFailed,      // the port refused the frame
        TimedOut,         // no complete reply within the time limit
        PortLost          // the port went away during the wait
    };
    Q_ENUM(StartResult)

    // Whether a stored reply came from a run's tick (a window may space its
    // refreshes then) or on its own (show it at once).
    enum class Origin { OnItsOwn, RunTick };
    Q_ENUM(Origin)

    explicit ExchangeSession(MSComm& comm, QObject* parent = nullptr);
    ~ExchangeSession() override;

    // The exchange count outlives every window: it is process-wide (ToolState::exchangeCount).
    static std::int32_t exchangeCount();
    // Only the exit step resets it; tests and benchmarks may set it directly.
    static void setExchangeCount(std::int32_t count);

    Phase phase() const { return m_phase; }
    State state() const;
    bool sendButtonsEnabled() const { return m_sendButtonsEnabled; }
    bool exchangeInProgress() const { return m_steps.isBusy() || m_runStep != 0; }
    const QTimer& timer() const { return m_timer1; }

    // 发送数据确认: builds ExchangeOutput from the texts of send fields 0..n-2.
    // Refused (changing nothing) when a field does not fit a byte or a length is 0.
    ConfirmOutcome confirm(const QStringList& sendFieldTexts);

    // 单次发送: one counted exchange. `checksumFieldEmpty` is the guard's only input.
    StartResult single(bool checksumFieldEmpty);
    // 连续发送: one uncounted exchange, then the timer runs one exchange per tick
    // (the run starts once its first reply is stored).
    StartResult startContinuous(bool checksumFieldEmpty);
    // 停止: no further ticks; the send buttons are enabled.
    void stop();
    // The first steps of 退出: timer off, an exchange under way abandoned, count 0, receive buffer emptied.
    void exit();
    // The window goes away (by any route): no more ticks, a waiting exchange ends
    // at once and is never reported, and nothing new starts.
    void leave();

    // One timer tick (Timer1_Timer).
    void tick();

signals:
    void sendButtonsEnabledChanged(bool enabled);
    // A tick advanced ExchangeOutput and wrote it: the send fields may show it again.
    void sendFrameAdvanced();
    // A counted exchange's frame was written.
    void exchangeCounted(std::int32_t count);
    // ExchangeInput holds a new reply.
    void replyStored(ExchangeSession::Origin origin);
    // A notice for the status panel ("信息提示:...").
    void notice(const QString& text);
    // A reply arrived and was stored; what a benchmark counts.
    void exchangeCompleted();
    void replyTimedOut();
    // The run ended without 停止 (the port was lost or refused the frame).
    void runEnded();
    // single() or startContinuous() started an exchange.
    void exchangeStarted();
    // How an exchange that single() or startContinuous() started ended (one of
    // Completed, WriteFailed, TimedOut, PortLost); not for a run's ticks.
    void exchangeFinished(ExchangeSession::StartResult result);

private:
    enum class Kind { Single, FirstOfRun, Tick };

    StartResult start(Kind kind, bool checksumFieldEmpty);
    StartResult exchange(Kind kind);
    void onWritten();
    void onFrameEnded(const ReplyTransaction::Result& result);
    // The run's steps, sent by the line itself (see MSComm::startRun).
    void onRunStepWritten(quint64 id, const QByteArray& frame, qint64 sequence, quint64 generation);
    void onRunStepEnded(quint64 id, const ReplyTransaction::Result& result);
    // Where a run's next frame comes from once an exchange of it ended.
    void continueRun(Phase from);
    void armRun();
    // No further step; what the line did so far is taken in first. A step
    // still on its way becomes the exchange under way.
    void pauseRun();
    void disarmRun();
    // Moves to the phase `event` leads to; false (nothing changed) when the phase does not take it.
    bool apply(Event event);
    // The one place that decides when a run's next exchange goes out: the run
    // timer and the follow-up of an exchange follow the phase.
    void schedule(Phase from);
    // The port refused the frame or went away: the run, if any, ends.
    void endRun();
    void setSendButtonsEnabled(bool enabled);
    static bool lengthsDefined();

    MSComm& m_comm;
    BridgeSteps m_steps;
    // The exchange under way.
    Kind m_kind = Kind::Single;
    qint64 m_sequence = 0;  // its count once written, or 0 for the uncounted first of a run
    Phase m_phase = Phase::Idle;
    bool m_sendButtonsEnabled = false;
    QTimer m_timer1;
    // The run's next frames are sent by the line's thread while it is armed,
    // so that a busy window never holds the run up; the window takes each
    // step as the tick that sent it. While a confirm has the send buttons
    // enabled, the window's own ticks send them instead.
    bool m_runArmed = false;
    bool m_armQueued = false;
    // Set when a run's exchange ended while the send buttons are enabled: the
    // next one goes out before anything else the event loop has queued.
    bool m_nextTickQueued = false;
    quint64 m_runStep = 0;     // the step under way, or 0
    quint64 m_lastEndedStep = 0;  // steps are numbered in order: those up to this one have ended
    quint64 m_generation = 0;  // counts the confirms: a step made from an older frame does not show its frame
};

#pragma once

#include "ConfirmOutcome.h"
#include "ReplyTransaction.h"

#include <QElapsedTimer>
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
// Frames live in PubType::ExchangeOutput / ExchangeInput; n and m are read from
// the initialisation message at each step.
class ExchangeSession : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Unconfirmed,  // just opened: send buttons disabled, timer idle
        Ready,        // send buttons enabled, timer idle
        Running       // timer ticking (send buttons disabled unless a confirm re-enabled them)
    };
    Q_ENUM(State)

    // What became of a click on 单次发送 or 连续发送.
    enum class StartResult {
        Completed,        // the reply arrived and is stored
        Busy,             // another exchange is waiting for its reply: nothing done
        ChecksumMissing,  // the guard refused: the caller shows its box, nothing written
        ZeroLength,       // no frame is defined for a length of 0: nothing written
        WriteFailed,      // the port refused the frame
        TimedOut,         // no complete reply within the time limit
        PortLost,         // the port went away during the wait
        Abandoned         // the window is being left: nothing was touched after the wait
    };
    Q_ENUM(StartResult)

    // A run shows its frames and replies at most this often (milliseconds),
    // about one frame of a screen: repainting the grids for every exchange
    // would cost more than the exchanges themselves.
    static constexpr int DisplayInterval = 16;

    explicit ExchangeSession(MSComm& comm, QObject* parent = nullptr);
    ~ExchangeSession() override;

    // The exchange count outlives every window: it is process-wide.
    static std::int32_t exchangeCount();
    // Only the exit step resets it; tests and benchmarks may set it directly.
    static void setExchangeCount(std::int32_t count);

    State state() const;
    bool sendButtonsEnabled() const { return m_sendButtonsEnabled; }
    bool exchangeInProgress() const { return m_transaction.isRunning(); }
    const QTimer& timer() const { return m_timer1; }

    // 发送数据确认: builds ExchangeOutput from the texts of send fields 0..n-2.
    // Refused (changing nothing) when a field does not fit a byte or a length is 0.
    ConfirmOutcome confirm(const QStringList& sendFieldTexts);

    // 单次发送: one counted exchange. `checksumFieldEmpty` is the guard's only input.
    StartResult single(bool checksumFieldEmpty);
    // 连续发送: one uncounted exchange, then the timer runs one exchange per tick.
    StartResult startContinuous(bool checksumFieldEmpty);
    // 停止: no further ticks; the send buttons are enabled.
    void stop();
    // The first steps of 退出: timer off, count 0, receive buffer emptied.
    void exit();
    // The window goes away (by any route): no more ticks, a waiting exchange ends
    // at once and touches nothing afterwards, and nothing new starts.
    void leave();

    // One timer tick (Timer1_Timer).
    void tick();

signals:
    void sendButtonsEnabledChanged(bool enabled);
    // ExchangeOutput was advanced by a tick: the send fields show it again.
    // During a run this and replyStored come at most once per DisplayInterval,
    // for the latest frame and reply (see holdForDisplay).
    void sendFrameAdvanced();
    // A counted exchange's frame was written.
    void exchangeCounted(std::int32_t count);
    // ExchangeInput holds a new reply.
    void replyStored();
    // A notice for the status panel ("信息提示:...").
    void notice(const QString& text);
    // A reply arrived and was stored; what a benchmark counts. Comes for every
    // reply, also those a run shows only at its next refresh.
    void exchangeCompleted();
    void replyTimedOut();
    // The run ended without 停止 (the port was lost or refused the frame).
    void runEnded();

private:
    enum class Kind { Single, FirstOfRun, Tick };
    enum DisplayPart { SendFramePart = 1, ReplyPart = 2 };

    StartResult exchange(Kind kind);
    std::optional<StartResult> refusal(bool checksumFieldEmpty);
    void setSendButtonsEnabled(bool enabled);
    void endRun();
    void holdForDisplay(DisplayPart part);
    void refreshDuringRun();
    void showPendingNow();
    static bool lengthsDefined();

    MSComm& m_comm;
    ReplyTransaction m_transaction;
    QTimer m_timer1;
    bool m_sendButtonsEnabled = false;
    bool m_left = false;
    // Set while the first exchange of a run waits; 停止 pressed meanwhile clears it
    // so that the run does not start after the user asked it to stop.
    bool m_runStartPending = false;
    bool m_followingTickQueued = false;
    QTimer m_displayTimer;  // shows what a run held back if no frame follows
    QElapsedTimer m_lastRefresh;
    int m_displayPending = 0;  // DisplayPart flags not yet shown
};

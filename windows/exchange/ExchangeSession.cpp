#include "ExchangeSession.h"

#include <QSignalBlocker>

#include "ExchangeFrames.h"
#include "MSComm.h"
#include "PubType.h"
#include "Texts.h"
#include "ToolState.h"

#include <QByteArray>
#include <QMetaObject>

#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace {

// Belongs to the window but outlives it: counting goes on from it at the next
// opening unless 退出 set it back.
std::int32_t& exchangeCountRef()
{
    return ToolState::current().exchangeCount;
}

bool inRun(ExchangeSession::Phase phase)
{
    using Phase = ExchangeSession::Phase;
    return phase == Phase::StartingRun || phase == Phase::Running || phase == Phase::RunExchanging;
}

} // namespace

std::optional<ExchangeSession::Phase> ExchangeSession::transition(Phase phase, Event event)
{
    if (phase == Phase::Left)
        return std::nullopt;
    if (event == Event::Leave)
        return Phase::Left;

    switch (phase) {
    case Phase::Idle:
        switch (event) {
        case Event::SingleRequested:
            return Phase::Exchanging;
        case Event::RunRequested:
            return Phase::StartingRun;
        case Event::StopRequested:
            return Phase::Idle;
        default:
            return std::nullopt;
        }
    case Phase::Exchanging:
        switch (event) {
        case Event::ReplyStored:
        case Event::ReplyMissing:
        case Event::LinkFailed:
            return Phase::Idle;
        case Event::StopRequested:
            return Phase::Exchanging;
        default:
            return std::nullopt;
        }
    case Phase::StartingRun:
        switch (event) {
        case Event::ReplyStored:
            return Phase::Running;
        // A run starts only on a reply.
        case Event::ReplyMissing:
        case Event::LinkFailed:
            return Phase::Idle;
        // 停止 before the first reply: the run does not start once it comes.
        case Event::StopRequested:
            return Phase::Exchanging;
        default:
            return std::nullopt;
        }
    case Phase::Running:
        switch (event) {
        // A confirm may have enabled the send buttons during a run: a single
        // exchange, or the first of a new run, then goes out between two ticks.
        case Event::SingleRequested:
        case Event::RunRequested:
        case Event::Tick:
            return Phase::RunExchanging;
        case Event::LinkFailed:
        case Event::StopRequested:
            return Phase::Idle;
        default:
            return std::nullopt;
        }
    case Phase::RunExchanging:
        switch (event) {
        // A missing reply does not end a run: the bridge may answer the next frame.
        case Event::ReplyStored:
        case Event::ReplyMissing:
            return Phase::Running;
        case Event::LinkFailed:
            return Phase::Idle;
        case Event::StopRequested:
            return Phase::Exchanging;
        default:
            return std::nullopt;
        }
    case Phase::Left:
        break;
    }
    return std::nullopt;
}

ExchangeSession::ExchangeSession(MSComm& comm, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_steps(comm)
{
    connect(&m_steps, &BridgeSteps::written, this, &ExchangeSession::onWritten);
    connect(&m_steps, &BridgeSteps::frameEnded, this, &ExchangeSession::onFrameEnded);
    connect(&m_comm, &MSComm::runStepWritten, this, &ExchangeSession::onRunStepWritten);
    connect(&m_comm, &MSComm::transactionEnded, this, &ExchangeSession::onRunStepEnded);
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    // The default coarse timer may fire several milliseconds late, which would
    // hold the run below the line's pace.
    m_timer1.setTimerType(Qt::PreciseTimer);
    connect(&m_timer1, &QTimer::timeout, this, &ExchangeSession::tick);
    // Between two exchanges of a run nothing waits, so a lost port would
    // otherwise only be noticed by the next write.
    connect(&m_comm, &MSComm::portLost, this, [this] {
        if (m_phase == Phase::Running)
            endRun();
    });
}

// A waiting exchange is abandoned with m_steps and never reported.
ExchangeSession::~ExchangeSession()
{
    const QSignalBlocker quiet(this);
    leave();
}

std::int32_t ExchangeSession::exchangeCount()
{
    return exchangeCountRef();
}

void ExchangeSession::setExchangeCount(std::int32_t count)
{
    exchangeCountRef() = count;
}

ExchangeSession::State ExchangeSession::state() const
{
    if (m_phase == Phase::Running || m_phase == Phase::RunExchanging)
        return State::Running;
    return m_sendButtonsEnabled ? State::Ready : State::Unconfirmed;
}

bool ExchangeSession::apply(Event event)
{
    const std::optional<Phase> next = transition(m_phase, event);
    if (!next)
        return false;
    const Phase from = std::exchange(m_phase, *next);
    schedule(from);
    return true;
}

void ExchangeSession::schedule(Phase from)
{
    switch (m_phase) {
    case Phase::Running:
        m_timer1.setInterval(1);
        m_timer1.start();
        continueRun(from);
        break;
    case Phase::RunExchanging:
        // A tick falling into the wait would only be dropped, so the timer is
        // held off until the wait ends: against a silent bridge a 1 ms timer
        // would wake the tool a thousand times a second for nothing.
        m_timer1.setInterval(m_comm.replyTimeLimit(PubType::ReplyFrameLength()));
        m_timer1.start();
        break;
    case Phase::Idle:
    case Phase::Exchanging:
    case Phase::StartingRun:
    case Phase::Left:
        m_timer1.stop();
        disarmRun();
        break;
    }
}

void ExchangeSession::continueRun(Phase from)
{
    if (m_runArmed)
        return;
    if (m_sendButtonsEnabled) {
        // A confirm during the run enabled the send buttons: a click may put a
        // single exchange between two of the run, so the run's frames go out
        // from here, one tick at a time. The next one goes out ahead of the
        // repaint the reply just caused (a queued call outranks it).
        if (from == Phase::RunExchanging && !m_nextTickQueued) {
            m_nextTickQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_nextTickQueued = false;
                    tick();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // Otherwise the line sends them, from the next turn of the event loop on
    // (what the reply that ended the wait caused is shown first).
    if (!std::exchange(m_armQueued, true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_armQueued = false;
                if (m_phase == Phase::Running && !m_sendButtonsEnabled)
                    armRun();
            },
            Qt::QueuedConnection);
    }
}

void ExchangeSession::armRun()
{
    if (m_runArmed || !lengthsDefined())
        return;
    m_runArmed = true;
    const std::vector<std::uint8_t>& frame = PubType::ExchangeOutput;
    m_comm.startRun(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())),
                    PubType::ReplyFrameLength(), exchangeCount(), m_generation);
}

void ExchangeSession::disarmRun()
{
    if (std::exchange(m_runArmed, false))
        m_comm.stopRun();
}

void ExchangeSession::pauseRun()
{
    if (!std::exchange(m_runArmed, false))
        return;
    const quint64 underWay = m_comm.stopRun();
    m_comm.deliverNotes();
    // A step the line started whose news has not come: it is the tick under way.
    if (underWay > m_lastEndedStep && m_runStep == 0 && m_phase == Phase::Running) {
        m_runStep = underWay;
        m_kind = Kind::Tick;
        apply(Event::Tick);
    }
}

void ExchangeSession::onRunStepWritten(quint64 id, const QByteArray& frame, qint64 sequence, quint64 generation)
{
    if (m_phase == Phase::Left)
        return;
    m_runStep = id;
    m_kind = Kind::Tick;
    m_sequence = sequence;
    // The step is the run's tick: in a run between two exchanges it starts one;
    // after 停止 it is the exchange that finishes first.
    apply(Event::Tick);
    if (generation == m_generation)
        PubType::ExchangeOutput.assign(frame.cbegin(), frame.cend());
    onWritten();
}

void ExchangeSession::onRunStepEnded(quint64 id, const ReplyTransaction::Result& result)
{
    if (!MSComm::isRunStep(id) || m_phase == Phase::Left)
        return;
    m_lastEndedStep = std::max(m_lastEndedStep, id);
    if (id == m_runStep)
        m_runStep = 0;
    m_kind = Kind::Tick;
    onFrameEnded(result);
}

ConfirmOutcome ExchangeSession::confirm(const QStringList& sendFieldTexts)
{
    if (!lengthsDefined())
        return ConfirmOutcome::zeroLength();
    // The line's steps so far are taken in before the frame changes.
    pauseRun();
    const ConfirmOutcome outcome = BuildSendFrame(sendFieldTexts);
    // Also during a run: the run goes on from here, one tick at a time, and
    // its next frame carries the pattern on from the newly built one; a step
    // the line had made before does not show its frame over it.
    if (outcome.ok()) {
        ++m_generation;
        setSendButtonsEnabled(true);
    }
    return outcome;
}

ExchangeSession::StartResult ExchangeSession::single(bool checksumFieldEmpty)
{
    return start(Kind::Single, checksumFieldEmpty);
}

ExchangeSession::StartResult ExchangeSession::startContinuous(bool checksumFieldEmpty)
{
    return start(Kind::FirstOfRun, checksumFieldEmpty);
}

// What stops a click on 单次发送 or 连续发送 before anything is written.
ExchangeSession::StartResult ExchangeSession::start(Kind kind, bool checksumFieldEmpty)
{
    // Between two steps of a run the line may be sending the next one already.
    if (m_runArmed && transition(m_phase, kind == Kind::Single ? Event::SingleRequested : Event::RunRequested))
        pauseRun();
    if (!transition(m_phase, kind == Kind::Single ? Event::SingleRequested : Event::RunRequested))
        return StartResult::Busy;
    if (checksumFieldEmpty)
        return StartResult::ChecksumMissing;
    if (!lengthsDefined()) {
        emit notice(ConfirmNotice(ConfirmOutcome::zeroLength()));
        return StartResult::ZeroLength;
    }
    const StartResult started = exchange(kind);
    emit exchangeStarted();
    return started;
}

void ExchangeSession::stop()
{
    pauseRun();
    if (apply(Event::StopRequested))
        setSendButtonsEnabled(true);
}

void ExchangeSession::exit()
{
    pauseRun();
    apply(Event::StopRequested);
    // 退出 leaves the window: a frame under way is abandoned now, so that one
    // which went out is counted before the count goes back to 0.
    m_steps.abandon();
    if (const quint64 step = std::exchange(m_runStep, 0))
        m_comm.abandonRunStep(step);
    exchangeCountRef() = 0;
    // A closed port has nothing buffered to discard.
    if (m_comm.PortOpen())
        m_comm.ClearInBuffer();
}

void ExchangeSession::leave()
{
    // The line's run stops, and what it did up to now is taken in first, as for
    // 退出: a frame that went out is counted also when the window goes by its
    // close box.
    const quint64 underWay = m_runArmed ? m_comm.stopRun() : 0;
    m_runArmed = false;
    m_comm.deliverNotes();
    m_steps.abandon();
    for (const quint64 step : {std::exchange(m_runStep, 0), underWay}) {
        if (step != 0)
            m_comm.abandonRunStep(step);
    }
    // Nothing the line did after this is reported.
    apply(Event::Leave);
}

void ExchangeSession::tick()
{
    // While the line runs the steps, they are the ticks. A tick that falls
    // into a wait is dropped rather than nested: with a silent bridge nested
    // exchanges would pile up without bound.
    if (!m_runArmed && transition(m_phase, Event::Tick))
        exchange(Kind::Tick);
}

ExchangeSession::StartResult ExchangeSession::exchange(Kind kind)
{
    apply(kind == Kind::Single ? Event::SingleRequested : kind == Kind::FirstOfRun ? Event::RunRequested : Event::Tick);
    if (kind == Kind::Tick)
        AdvanceTestPattern(exchangeCount());

    m_kind = kind;
    m_sequence = 0;
    if (kind != Kind::FirstOfRun) {
        // Saturates: a count that cannot grow any further stays at its maximum.
        const std::int32_t count = exchangeCount();
        m_sequence = count < std::numeric_limits<std::int32_t>::max() ? count + 1 : count;
    }
    m_steps.sendFrame(PubType::ExchangeOutput, PubType::ReplyFrameLength(), m_sequence);
    return StartResult::Started;
}

void ExchangeSession::onWritten()
{
    if (m_kind == Kind::Tick)
        emit sendFrameAdvanced();
    if (m_kind != Kind::FirstOfRun) {
        exchangeCountRef() = std::int32_t(m_sequence);
        emit exchangeCounted(exchangeCount());
    }
}

void ExchangeSession::onFrameEnded(const ReplyTransaction::Result& result)
{
    const Kind kind = m_kind;
    const auto finished = [this, kind](StartResult outcome) {
        if (kind != Kind::Tick)
            emit exchangeFinished(outcome);
    };
    switch (result.outcome) {
    case ReplyTransaction::Outcome::Abandoned:
        return;  // never reported: the window is going
    case ReplyTransaction::Outcome::WriteRefused:
        emit notice(Texts::PortNotice(result.error));
        endRun();
        finished(StartResult::WriteFailed);
        return;
    case ReplyTransaction::Outcome::PortLost:
        endRun();
        finished(StartResult::PortLost);
        return;
    case ReplyTransaction::Outcome::TimedOut:
        // The last good reply stays shown.
        apply(Event::ReplyMissing);
        emit notice(Texts::ReplyTimedOutNotice());
        emit replyTimedOut();
        finished(StartResult::TimedOut);
        return;
    case ReplyTransaction::Outcome::Ready:
        break;
    }

    StoreReply(std::span(reinterpret_cast<const std::uint8_t*>(result.reply.constData()),
                         static_cast<std::size_t>(result.reply.size())));
    apply(Event::ReplyStored);
    if (kind == Kind::FirstOfRun && m_phase == Phase::Running)
        setSendButtonsEnabled(false);
    emit replyStored(kind == Kind::Tick && m_phase == Phase::Running ? Origin::RunTick : Origin::OnItsOwn);
    emit exchangeCompleted();
    finished(StartResult::Completed);
}

void ExchangeSession::endRun()
{
    const bool wasRunning = inRun(m_phase);
    apply(Event::LinkFailed);
    setSendButtonsEnabled(true);
    if (wasRunning)
        emit runEnded();
}

void ExchangeSession::setSendButtonsEnabled(bool enabled)
{
    if (m_sendButtonsEnabled == enabled)
        return;
    m_sendButtonsEnabled = enabled;
    emit sendButtonsEnabledChanged(enabled);
    // A run whose buttons went off again is the line's to send.
    if (!enabled && m_phase == Phase::Running)
        continueRun(Phase::Running);
}

bool ExchangeSession::lengthsDefined()
{
    return PubType::SendFrameLength() > 0 && PubType::ReplyFrameLength() > 0;
}

#include "ExchangeSession.h"

#include "ExchangeFrames.h"
#include "MSComm.h"
#include "PubType.h"

#include <QByteArray>

#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace {

// Belongs to the window but outlives it: counting goes on from it at the next
// opening unless 退出 set it back.
std::int32_t s_exchangeCount = 0;

const QString ReplyTimeoutNotice = QStringLiteral("信息提示:应答超时！");

// A run refreshes the grids right after a frame has gone out, so that the
// repaint overlaps the line time instead of falling on the arrival of a reply.
// Should no frame follow, what is held back is shown after this long.
constexpr int LatestRefreshMs = 3 * ExchangeSession::DisplayInterval;

} // namespace

ExchangeSession::ExchangeSession(MSComm& comm, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_transaction(comm)
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    // The default coarse timer may fire several milliseconds late, which would
    // hold the run below the line's pace.
    m_timer1.setTimerType(Qt::PreciseTimer);
    connect(&m_timer1, &QTimer::timeout, this, &ExchangeSession::tick);
    m_displayTimer.setSingleShot(true);
    m_displayTimer.setInterval(LatestRefreshMs);
    connect(&m_displayTimer, &QTimer::timeout, this, &ExchangeSession::showPendingNow);
    // Between two ticks nothing waits, so a lost port would otherwise only be
    // noticed by the next write.
    connect(&m_comm, &MSComm::portLost, this, [this] {
        if (m_timer1.isActive())
            endRun();
    });
}

// A waiting exchange ends Abandoned with m_transaction and touches nothing afterwards.
ExchangeSession::~ExchangeSession() = default;

std::int32_t ExchangeSession::exchangeCount()
{
    return s_exchangeCount;
}

void ExchangeSession::setExchangeCount(std::int32_t count)
{
    s_exchangeCount = count;
}

ExchangeSession::State ExchangeSession::state() const
{
    if (m_timer1.isActive())
        return State::Running;
    return m_sendButtonsEnabled ? State::Ready : State::Unconfirmed;
}

ConfirmOutcome ExchangeSession::confirm(const QStringList& sendFieldTexts)
{
    if (!lengthsDefined())
        return ConfirmOutcome::zeroLength();
    const ConfirmOutcome outcome = BuildSendFrame(sendFieldTexts);
    // Also while a run ticks: the timer is left alone, so the next tick carries
    // the pattern on from the newly built frame.
    if (outcome.ok())
        setSendButtonsEnabled(true);
    return outcome;
}

// What stops a click on 单次发送 or 连续发送 before anything is written.
std::optional<ExchangeSession::StartResult> ExchangeSession::refusal(bool checksumFieldEmpty)
{
    if (m_left || m_transaction.isRunning())
        return StartResult::Busy;
    if (checksumFieldEmpty)
        return StartResult::ChecksumMissing;
    if (!lengthsDefined()) {
        emit notice(ConfirmNotice(ConfirmOutcome::zeroLength()));
        return StartResult::ZeroLength;
    }
    return std::nullopt;
}

ExchangeSession::StartResult ExchangeSession::single(bool checksumFieldEmpty)
{
    if (const auto refused = refusal(checksumFieldEmpty))
        return *refused;
    return exchange(Kind::Single);
}

ExchangeSession::StartResult ExchangeSession::startContinuous(bool checksumFieldEmpty)
{
    if (const auto refused = refusal(checksumFieldEmpty))
        return *refused;

    m_runStartPending = true;
    const StartResult result = exchange(Kind::FirstOfRun);
    if (result == StartResult::Abandoned)
        return result;
    const bool startRun = m_runStartPending && result == StartResult::Completed;
    m_runStartPending = false;
    if (!startRun)
        return result;

    m_timer1.setInterval(1);
    m_timer1.start();
    setSendButtonsEnabled(false);
    return result;
}

void ExchangeSession::stop()
{
    m_timer1.stop();
    m_runStartPending = false;
    showPendingNow();
    setSendButtonsEnabled(true);
}

void ExchangeSession::exit()
{
    m_timer1.stop();
    m_runStartPending = false;
    m_displayTimer.stop();
    m_displayPending = 0;  // the window goes
    s_exchangeCount = 0;
    // A closed port has nothing buffered to discard.
    if (m_comm.PortOpen())
        m_comm.ClearInBuffer();
}

void ExchangeSession::leave()
{
    m_left = true;
    m_timer1.stop();
    m_runStartPending = false;
    m_displayTimer.stop();
    m_displayPending = 0;
    m_transaction.abandon();
}

void ExchangeSession::tick()
{
    // A tick that falls into a wait is dropped rather than nested: with a
    // silent bridge nested exchanges would pile up without bound.
    if (m_left || m_transaction.isRunning())
        return;
    const StartResult result = exchange(Kind::Tick);
    if (result == StartResult::Abandoned || m_left || !m_timer1.isActive() || m_followingTickQueued)
        return;
    if (result != StartResult::Completed && result != StartResult::TimedOut)
        return;
    // The next frame goes out ahead of the repaint the reply just caused (a
    // queued call outranks it), so painting overlaps the next line time
    // instead of adding to it.
    m_followingTickQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followingTickQueued = false;
            if (m_timer1.isActive())  // not after 停止 or 退出
                tick();
        },
        Qt::QueuedConnection);
}

ExchangeSession::StartResult ExchangeSession::exchange(Kind kind)
{
    const int m = PubType::ReplyFrameLength();
    if (kind == Kind::Tick)
        AdvanceTestPattern(s_exchangeCount);

    ReplyTransaction::Request request;
    // The port copies the bytes into its own queue before the write returns.
    const auto& frame = PubType::ExchangeOutput;
    request.frame = QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()),
                                            static_cast<qsizetype>(frame.size()));
    request.replyLength = m;
    request.purpose = WireEvent::Purpose::ExchangeFrame;
    if (kind != Kind::FirstOfRun) {
        // Saturates: a count that cannot grow any further stays at its maximum.
        request.sequence = s_exchangeCount < std::numeric_limits<std::int32_t>::max() ? s_exchangeCount + 1
                                                                                       : s_exchangeCount;
    }
    const std::chrono::milliseconds limit = m_comm.replyTimeLimit(m);

    const ReplyTransaction::Result result = m_transaction.run(request, [&] {
        if (kind == Kind::Tick) {
            holdForDisplay(SendFramePart);
            // The frame is already on its way, so the refresh no longer delays it.
            refreshDuringRun();
        }
        if (kind != Kind::FirstOfRun) {
            s_exchangeCount = std::int32_t(request.sequence);
            emit exchangeCounted(s_exchangeCount);
        }
        // Clicks, ticks and the closing of the window are handled inside the wait.
        // A tick falling into it would only be dropped (see tick()), so the run's
        // timer is held off until the wait ends: against a silent bridge a 1 ms
        // timer would wake the tool a thousand times a second for nothing.
        if (m_timer1.isActive())
            m_timer1.setInterval(limit);
    });
    if (result.outcome == ReplyTransaction::Outcome::Abandoned)
        return StartResult::Abandoned;  // the window is going: leave every field and panel as it is
    if (m_timer1.isActive())
        m_timer1.setInterval(1);

    switch (result.outcome) {
    case ReplyTransaction::Outcome::Ready:
        break;
    case ReplyTransaction::Outcome::WriteRefused:
        emit notice(QStringLiteral("信息提示:") + result.error);
        endRun();
        return StartResult::WriteFailed;
    case ReplyTransaction::Outcome::TimedOut:
        // The last good reply stays shown.
        showPendingNow();
        emit notice(ReplyTimeoutNotice);
        emit replyTimedOut();
        return StartResult::TimedOut;
    case ReplyTransaction::Outcome::PortLost:
        endRun();
        return StartResult::PortLost;
    case ReplyTransaction::Outcome::Abandoned:
        return StartResult::Abandoned;
    }

    StoreReply(std::span(reinterpret_cast<const std::uint8_t*>(result.reply.constData()),
                         static_cast<std::size_t>(result.reply.size())));
    m_displayPending |= ReplyPart;
    // During a run the next frame goes out first and shows this reply after it.
    if (kind == Kind::Tick && m_timer1.isActive())
        holdForDisplay(ReplyPart);
    else
        showPendingNow();
    emit exchangeCompleted();
    return StartResult::Completed;
}

void ExchangeSession::setSendButtonsEnabled(bool enabled)
{
    if (m_sendButtonsEnabled == enabled)
        return;
    m_sendButtonsEnabled = enabled;
    emit sendButtonsEnabledChanged(enabled);
}

void ExchangeSession::endRun()
{
    const bool wasRunning = m_timer1.isActive() || m_runStartPending;
    m_timer1.stop();
    m_runStartPending = false;
    showPendingNow();
    setSendButtonsEnabled(true);
    if (wasRunning)
        emit runEnded();
}

// A run refreshes the grids at most every DisplayInterval, right after a frame
// has gone out (see LatestRefreshMs). The buffers hold every frame and reply;
// only their showing is spaced.
void ExchangeSession::holdForDisplay(DisplayPart part)
{
    m_displayPending |= part;
    if (!m_displayTimer.isActive())
        m_displayTimer.start();
}

void ExchangeSession::refreshDuringRun()
{
    if (!m_lastRefresh.isValid() || m_lastRefresh.elapsed() >= DisplayInterval)
        showPendingNow();
}

void ExchangeSession::showPendingNow()
{
    m_displayTimer.stop();
    const int parts = std::exchange(m_displayPending, 0);
    if (parts == 0)
        return;
    m_lastRefresh.start();
    if (parts & SendFramePart)
        emit sendFrameAdvanced();
    if (parts & ReplyPart)
        emit replyStored();
}

bool ExchangeSession::lengthsDefined()
{
    return PubType::SendFrameLength() > 0 && PubType::ReplyFrameLength() > 0;
}

#include "ToolRig.h"

#include "ExchangeSession.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "MSComm.h"
#include "MonitorWindow.h"
#include "PortMap.h"
#include "ProcessStats.h"
#include "PubType.h"
#include "ReplyTransaction.h"
#include "RunTransaction.h"
#include "frmExchange.h"
#include "frmMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A full-HD desktop, where every panel of the main window's status bar shows.
constexpr QSize DesktopSize(1920, 1080);

QStringList simArguments(const ToolRig::Setup& setup)
{
    QStringList arguments;
    if (setup.paceBaud > 0)
        arguments << QStringLiteral("--baud") << QString::number(setup.paceBaud);
    if (setup.replyDelayMs > 0)
        arguments << QStringLiteral("--delay") << QString::number(setup.replyDelayMs);
    return arguments;
}

// Connections made for one measurement and dropped when it ends, so that the
// next measurement on the same window does not count twice.
class ScopedConnections
{
public:
    ScopedConnections() = default;
    ScopedConnections(const ScopedConnections&) = delete;
    ScopedConnections& operator=(const ScopedConnections&) = delete;
    ~ScopedConnections()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }
    void add(QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

double medianInterval(const std::vector<qint64>& times)
{
    if (times.size() < 2)
        return 0;
    std::vector<qint64> intervals;
    intervals.reserve(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i)
        intervals.push_back(times[i] - times[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + std::ptrdiff_t(intervals.size() / 2), intervals.end());
    return double(intervals[intervals.size() / 2]) / 1e9;
}

// Ends a measurement that hangs instead of letting the benchmark wait forever.
std::chrono::milliseconds deadlineFor(double expectedSeconds)
{
    return std::chrono::milliseconds(qint64(expectedSeconds * 1000) + 60'000);
}

} // namespace

ToolRig::ToolRig(Setup setup)
    : m_setup(std::move(setup))
    , m_sim(m_setup.simProgram, simArguments(m_setup))
{
}

ToolRig::~ToolRig()
{
    // The window first: it is also a child of the main window.
    m_window.reset();
    m_main.reset();
}

namespace {

// A run starts once the reply to its first frame is in.
bool startingOrRunning(const ExchangeSession& session)
{
    return session.phase() == ExchangeSession::Phase::StartingRun || session.state() == ExchangeSession::State::Running;
}

} // namespace

bool ToolRig::start(QString* error)
{
    PubType::Reset();
    if (!m_sim.start(error))
        return false;

    PortMap portMap;
    portMap.setDevice(1, m_sim.devicePath());
    m_main = std::make_unique<frmMain>(portMap);
    // As wide as the desktop the tool is shown maximized on: the offscreen
    // screen is narrower than the status bar's panels, and the exchange count
    // would lie off its edge, never painted.
    m_main->resize(DesktopSize);
    m_main->show();
    if (m_setup.monitor != Monitor::Closed) {
        // As a user opens it: from the menu, before the port, shown and following.
        m_main->mnuMonitor_Click();
        if (m_setup.monitor == Monitor::OpenWithLog
            && !m_main->monitor()->startLogging(m_logDir.filePath(QStringLiteral("line.csv")))) {
            *error = QStringLiteral("the log file could not be started in %1").arg(m_logDir.path());
            return false;
        }
    }
    m_main->TogglePort(frmMain::ToggleVariant::Menu);
    if (!m_main->MSComm1().PortOpen()) {
        *error = QStringLiteral("port 1 (%1) did not open: %2")
                     .arg(m_sim.devicePath(), m_main->MSComm1().ErrorDescription());
        return false;
    }
    if (!initialiseBridge(error))
        return false;

    m_window = std::make_unique<frmExchange>(m_main->MSComm1(), m_main->SbrStatus(), m_main.get());
    m_window->show();
    if (m_setup.monitor != Monitor::Closed) {
        m_main->monitor()->raise();  // in front and painting, as it is when it is watched
        if (!m_main->monitor()->isFollowing()) {
            *error = QStringLiteral("the monitor does not follow the newest row");
            return false;
        }
    }
    button("Okbutton")->click();
    if (!button("ContinueButton")->isEnabled()) {
        *error = QStringLiteral("the send data was not confirmed");
        return false;
    }
    return true;
}

// What the initialisation window does with its default message, with the two
// data lengths changed.
bool ToolRig::initialiseBridge(QString* error)
{
    QStringList texts = DefaultInitTexts();
    texts[PubType::SD_in_len] = FormatHexByte(std::uint8_t(m_setup.n));
    texts[PubType::SD_out_len] = FormatHexByte(std::uint8_t(m_setup.m));
    if (!ConfirmInitMessage(texts).ok()) {
        *error = QStringLiteral("initialisation message for n = %1, m = %2 refused").arg(m_setup.n).arg(m_setup.m);
        return false;
    }

    const auto& message = PubType::InitMessage;
    ReplyTransaction transaction(m_main->MSComm1());
    ReplyTransaction::Request request;
    request.frame = QByteArray(reinterpret_cast<const char*>(message.data()), qsizetype(message.size()));
    request.replyLength = PubType::InitBlockLength;
    request.purpose = WireEvent::Purpose::InitMessage;
    const ReplyTransaction::Result result = runToEnd(transaction, request);
    if (result.outcome != ReplyTransaction::Outcome::Ready) {
        *error = QStringLiteral("no initialisation reply from the simulator");
        return false;
    }
    std::copy(result.reply.cbegin(), result.reply.cend(), PubType::InitReply.begin());
    if (CheckInitReply() != InitReplyVerdict::ReplyAccepted) {
        *error = QStringLiteral("the simulator did not accept the initialisation message");
        return false;
    }
    m_main->enableDataExchange();
    return true;
}

MSComm& ToolRig::comm()
{
    return m_main->MSComm1();
}

MonitorWindow* ToolRig::monitor() const
{
    return m_setup.monitor == Monitor::Closed ? nullptr : m_main->monitor();
}

// 停止, and the wait for the frame the line had already sent: the next run
// starts from a quiet line, as a user's next click would.
void ToolRig::stopAndSettle()
{
    button("StopButton")->click();
    ExchangeSession& session = m_window->session();
    if (!session.exchangeInProgress())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!session.exchangeInProgress())
            loop.quit();
    });
    poll.start(1);
    limit.start(5000);
    loop.exec();
}

QPushButton* ToolRig::button(const char* name) const
{
    return m_window->findChild<QPushButton*>(QLatin1String(name));
}

std::optional<ToolRig::Span> ToolRig::continuous(int warmUp, int count, QString* error,
                                                 const std::function<void(int)>& completed)
{
    // The first exchange of a run completes inside the click; timing starts at
    // an exchange's completion, so at least that one goes unmeasured.
    warmUp = std::max(warmUp, 1);
    count = std::max(count, 1);

    ExchangeSession& session = m_window->session();
    QEventLoop loop;
    QElapsedTimer wall;
    double cpuAtStart = 0;
    Span span;
    span.exchanges = count;
    int done = 0;
    bool finished = false;
    QString failure;
    std::vector<qint64> completedAt;  // ns since the measurement started
    completedAt.reserve(std::size_t(count) + 1);

    ScopedConnections connections;
    connections.add(QObject::connect(&session, &ExchangeSession::exchangeCompleted, &loop, [&] {
        if (finished)
            return;
        ++done;
        if (done == warmUp) {
            wall.start();
            cpuAtStart = ProcessStats::cpuSeconds();
        }
        if (done >= warmUp)
            completedAt.push_back(wall.nsecsElapsed());
        if (completed && done > warmUp)
            completed(done - warmUp);
        if (done == warmUp + count) {
            span.cpuSeconds = ProcessStats::cpuSeconds() - cpuAtStart;
            span.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
            span.medianIntervalSeconds = medianInterval(completedAt);
            finished = true;
            loop.quit();
        }
    }));
    auto fail = [&](const QString& why) {
        if (finished || !failure.isEmpty())
            return;
        failure = why;
        loop.quit();
    };
    connections.add(QObject::connect(&session, &ExchangeSession::replyTimedOut, &loop,
                                     [&] { fail(QStringLiteral("a reply did not come within its time limit")); }));
    connections.add(QObject::connect(&session, &ExchangeSession::runEnded, &loop,
                                     [&] { fail(QStringLiteral("the run ended: %1").arg(m_main->MSComm1().ErrorDescription())); }));

    if (m_setup.responseTimes) {
        span.responseUs.reserve(std::size_t(count));
        // A reply's event comes just before its exchange completes: the first
        // measured one while `done` is still warmUp.
        connections.add(QObject::connect(&comm(), &MSComm::wireEvent, &loop, [&](const WireEvent& event) {
            if (event.kind == WireEvent::Kind::Reply && event.purpose == WireEvent::Purpose::ExchangeFrame
                && done >= warmUp && !finished)
                span.responseUs.push_back(event.responseUs);
        }));
    }

    QTimer deadline;
    deadline.setSingleShot(true);
    connections.add(QObject::connect(&deadline, &QTimer::timeout, &loop,
                                     [&] { fail(QStringLiteral("the run did not finish in time (%1 exchanges)").arg(done)); }));
    deadline.start(deadlineFor(count * (0.02 + m_setup.replyDelayMs / 1000.0)));

    button("ContinueButton")->click();
    if (!finished && failure.isEmpty() && !startingOrRunning(session))
        failure = QStringLiteral("the run did not start");
    if (!finished && failure.isEmpty())
        loop.exec();
    stopAndSettle();

    if (!finished) {
        *error = failure;
        return std::nullopt;
    }
    return span;
}

std::optional<ToolRig::SilentWait> ToolRig::silentWait(int warmUp, double seconds, QString* error)
{
    enum class Phase { WarmUp, Settling, Measuring, Draining, Single, Done };

    ExchangeSession& session = m_window->session();
    QEventLoop loop;
    Phase phase = Phase::WarmUp;
    int done = 0;
    SilentWait result;
    QElapsedTimer wall;
    double cpuAtStart = 0;
    QString failure;

    auto fail = [&](const QString& why) {
        if (phase == Phase::Done || !failure.isEmpty())
            return;
        failure = why;
        loop.quit();
    };

    QTimer window;
    window.setSingleShot(true);
    window.setTimerType(Qt::PreciseTimer);

    // The single exchange runs from the event loop, not from inside the
    // run's last exchange. The click returns at once; the wait ends with
    // exchangeFinished.
    auto singleStep = [&] {
        phase = Phase::Single;
        wall.start();
        cpuAtStart = ProcessStats::cpuSeconds();
        button("SingleButton")->click();
    };
    const auto singleEnded = [&](ExchangeSession::StartResult outcome) {
        if (phase != Phase::Single)
            return;
        if (outcome != ExchangeSession::StartResult::TimedOut) {
            fail(QStringLiteral("the single exchange did not wait for its time limit"));
            return;
        }
        result.single = {1, double(wall.nsecsElapsed()) / 1e9, ProcessStats::cpuSeconds() - cpuAtStart};
        phase = Phase::Done;
        loop.quit();
    };

    ScopedConnections connections;
    connections.add(QObject::connect(&session, &ExchangeSession::exchangeFinished, &loop, singleEnded));
    connections.add(QObject::connect(&session, &ExchangeSession::exchangeCompleted, &loop, [&] {
        if (phase != Phase::WarmUp)
            return;  // a reply already on its way when the bridge stopped
        if (++done == warmUp) {
            m_sim.freeze();
            phase = Phase::Settling;
        }
    }));
    connections.add(QObject::connect(&session, &ExchangeSession::replyTimedOut, &loop, [&] {
        switch (phase) {
        case Phase::WarmUp:
            fail(QStringLiteral("a reply did not come before the bridge was stopped"));
            break;
        case Phase::Settling:
            // From here on every moment is spent waiting for a reply.
            phase = Phase::Measuring;
            wall.start();
            cpuAtStart = ProcessStats::cpuSeconds();
            window.start(std::chrono::milliseconds(qint64(seconds * 1000)));
            break;
        case Phase::Measuring:
            ++result.run.exchanges;
            break;
        case Phase::Draining:
            QTimer::singleShot(0, &loop, singleStep);
            break;
        case Phase::Single:
        case Phase::Done:
            break;
        }
    }));
    connections.add(QObject::connect(&window, &QTimer::timeout, &loop, [&] {
        result.run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        result.run.cpuSeconds = ProcessStats::cpuSeconds() - cpuAtStart;
        phase = Phase::Draining;
        // The wait under way ends at its time limit.
        button("StopButton")->click();
    }));
    connections.add(QObject::connect(&session, &ExchangeSession::runEnded, &loop,
                                     [&] { fail(QStringLiteral("the run ended: %1").arg(m_main->MSComm1().ErrorDescription())); }));

    QTimer deadline;
    deadline.setSingleShot(true);
    connections.add(QObject::connect(&deadline, &QTimer::timeout, &loop,
                                     [&] { fail(QStringLiteral("the silent-bridge measurement did not finish in time")); }));
    deadline.start(deadlineFor(seconds + 5));

    button("ContinueButton")->click();
    if (phase == Phase::WarmUp && !startingOrRunning(session) && failure.isEmpty())
        failure = QStringLiteral("the run did not start");
    if (failure.isEmpty() && phase != Phase::Done)
        loop.exec();
    stopAndSettle();

    if (phase != Phase::Done) {
        *error = failure.isEmpty() ? QStringLiteral("the silent-bridge measurement stopped early") : failure;
        return std::nullopt;
    }
    return result;
}

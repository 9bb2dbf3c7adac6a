#include "BridgeSimulator.h"
#include "ExchangeSession.h"
#include "Fonts.h"
#include "GridField.h"
#include "HexByte.h"
#include "InitMessage.h"
#include "MessageBoxRecorder.h"
#include "PubType.h"
#include "SoakSupport.h"
#include "ToolState.h"
#include "frmExchange.h"
#include "frmInit.h"
#include "frmMain.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace {

// n longer than an init message: a message re-sent while the bridge is in
// exchange mode is then taken as a new init message, as on the real bridge.
constexpr int SendLength = 64;
constexpr int ReplyLength = 24;
constexpr int DefaultSeconds = 20;
// Most faults cost a whole reply time limit; at this share a run still makes
// dozens of exchanges between two of them.
constexpr int FaultPercent = 4;
// How far past its time limit a wait may end: event delivery and repaints on a
// loaded two-core machine, more under the sanitizers.
constexpr qint64 WaitSlackMs = 1500;
// Nothing in the tool may keep the event loop away longer than this.
constexpr qint64 StallLimitMs = 2000;
// Growth of resident memory tolerated between the end of the warm-up and the end.
constexpr qint64 GrowthLimitKb = 12 * 1024;

int soakSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LORVIK_SOAK_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : DefaultSeconds;
}

quint64 soakSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("LORVIK_SOAK_SEED").toULongLong(&ok, 0);
    return ok ? seed : QRandomGenerator::system()->generate64();
}

QByteArray bytesOf(const std::vector<std::uint8_t>& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

template<std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N>& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(N));
}

// Everything the simulated bridge wrote, per device it appeared as. A reply the
// tool shows must be a run of consecutive bytes of it, found after the bytes of
// the reply before (the tool reads the line in order and only ever skips ahead).
class WireRecord
{
public:
    void newDevice()
    {
        m_streams.emplace_back();
        // Bytes of a device gone two hang-ups ago can no longer be in the tool's buffers.
        while (m_streams.size() > 2)
            m_streams.pop_front();
    }
    void append(const QByteArray& bytes) { m_streams.back().bytes += bytes; }

    bool consume(const QByteArray& shown)
    {
        for (auto stream = m_streams.rbegin(); stream != m_streams.rend(); ++stream) {
            const qsizetype at = stream->bytes.indexOf(shown, stream->cursor);
            if (at < 0)
                continue;
            stream->bytes.remove(0, at + shown.size());
            stream->cursor = 0;
            return true;
        }
        return false;
    }

    qsizetype unreadBytes() const
    {
        qsizetype total = 0;
        for (const Stream& stream : m_streams)
            total += stream.bytes.size() - stream.cursor;
        return total;
    }

private:
    struct Stream
    {
        QByteArray bytes;
        qsizetype cursor = 0;
    };
    std::deque<Stream> m_streams { 1 };
};

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void faultSoak();

private:
    // One round through the main window: open the port if needed, initialise,
    // hand over to the exchange window, exchange, leave.
    void cycle();
    void driveInit(frmInit& window);
    void driveExchange(frmExchange& window);
    void leaveExchange(frmExchange& window);
    void startWait(qint64 limitMs);
    void endWait(const char* how);
    void checkPortShown(const char* when);
    void problem(const QString& text);
    qint64 nowMs() const { return m_clock.elapsed(); }
    int pick(int count) { return int(m_script.bounded(count)); }

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<BridgeSimulator> m_bridge;
    std::unique_ptr<frmMain> m_main;
    QRandomGenerator m_script;
    WireRecord m_wire;
    QElapsedTimer m_clock;
    QStringList m_problems;

    // The exchange wait under way, if any: when it began and its limit.
    std::optional<qint64> m_waitStartMs;
    qint64 m_waitLimitMs = 0;
    qint64 m_longestWaitOverLimitMs = std::numeric_limits<qint64>::min();
    qint64 m_lastBeatMs = 0;
    qint64 m_longestStallMs = 0;

    // Bytes the tool wrote and the bridge took in, compared after every cycle.
    qint64 m_toolBytes = 0;
    qint64 m_bridgeBytes = 0;
    int m_vanishesInCycle = 0;
    int m_portLossesInCycle = 0;

    // What happened, for the summary.
    int m_cycles = 0;
    int m_initSends = 0;
    int m_initAccepted = 0;
    int m_exchangeWindows = 0;
    int m_repliesShown = 0;
    int m_timeouts = 0;
    int m_portLosses = 0;
    int m_vanishes = 0;
    int m_failedOpens = 0;
    QMap<QString, int> m_faults;
};

void SoakTest::initTestCase()
{
    InstallFontSubstitutions();
}

void SoakTest::problem(const QString& text)
{
    // Capped: a fault that repeats every exchange would otherwise flood the log.
    if (m_problems.size() < 20)
        m_problems << QStringLiteral("%1 ms: %2").arg(nowMs()).arg(text);
}

void SoakTest::checkPortShown(const char* when)
{
    // A port lost on the line's thread is closed there at once; the windows
    // hear of it with the next turn of the event loop, so they may be a
    // moment behind.
    QString mismatch = portStateMismatch(*m_main);
    if (!mismatch.isEmpty() && QTest::qWaitFor([&] { return portStateMismatch(*m_main).isEmpty(); }, 2000))
        mismatch.clear();
    if (!mismatch.isEmpty())
        problem(QStringLiteral("%1: %2").arg(QLatin1String(when), mismatch));
}

void SoakTest::startWait(qint64 limitMs)
{
    m_waitStartMs = nowMs();
    m_waitLimitMs = limitMs;
}

void SoakTest::endWait(const char* how)
{
    if (!m_waitStartMs)
        return;
    const qint64 tookMs = nowMs() - *m_waitStartMs;
    m_longestWaitOverLimitMs = std::max(m_longestWaitOverLimitMs, tookMs - m_waitLimitMs);
    if (tookMs > m_waitLimitMs + WaitSlackMs)
        problem(QStringLiteral("an exchange wait took %1 ms (limit %2 ms), ended by %3")
                    .arg(tookMs)
                    .arg(m_waitLimitMs)
                    .arg(QLatin1String(how)));
    m_waitStartMs.reset();
}

void SoakTest::faultSoak()
{
    const int seconds = soakSeconds();
    const quint64 seed = soakSeed();
    qInfo("fault soak: %d s, seed %llu (LORVIK_SOAK_SEED=%llu repeats the faults)", seconds,
          static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    m_script.seed(quint32(seed ^ (seed >> 32)));

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("bridge"));

    PubType::Reset();
    ToolState::reset();
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_bridge = std::make_unique<BridgeSimulator>();
    m_bridge->setStableLink(link);
    QVERIFY2(m_bridge->openPseudoTerminal(), qPrintable(m_bridge->errorString()));
    SimOptions options;
    options.randomFaults = true;
    options.faultSeed = seed;
    bool percentGiven = false;
    const int percent = qEnvironmentVariableIntValue("LORVIK_SOAK_FAULT_PERCENT", &percentGiven);
    options.faultPercent = percentGiven ? percent : FaultPercent;
    options.lateReplyMs = 1300;  // past the limit of a 49-byte reply at 115200 baud (1005 ms)
    options.vanishedMs = 250;
    m_bridge->setOptions(options);

    connect(m_bridge.get(), &BridgeSimulator::bytesWritten, this, [this](const QByteArray& bytes) { m_wire.append(bytes); });
    connect(m_bridge.get(), &BridgeSimulator::deviceVanished, this, [this] {
        m_wire.newDevice();
        ++m_vanishes;
        ++m_vanishesInCycle;
    });
    connect(m_bridge.get(), &BridgeSimulator::initMessageReceived, this,
            [this](const QByteArray& message) { m_bridgeBytes += message.size(); });
    connect(m_bridge.get(), &BridgeSimulator::frameReceived, this,
            [this](const QByteArray& frame) { m_bridgeBytes += frame.size(); });
    connect(m_bridge.get(), &BridgeSimulator::partialDropped, this,
            [this](const QByteArray& bytes) { m_bridgeBytes += bytes.size(); });
    connect(m_bridge.get(), &BridgeSimulator::faultInjected, this, [this](const QString& name) { ++m_faults[name]; });

    PortMap portMap;
    portMap.setDevice(1, link);
    m_main = std::make_unique<frmMain>(portMap);
    m_main->show();
    MSComm& comm = m_main->MSComm1();
    connect(&comm, &MSComm::portLost, this, [this] {
        ++m_portLosses;
        ++m_portLossesInCycle;
        endWait("port loss");
        // The main window updates itself on the same signal; look once it has.
        QMetaObject::invokeMethod(this, [this] { checkPortShown("after a port loss"); }, Qt::QueuedConnection);
    });

    // A heartbeat: a handler that kept the event loop away, or a wait that
    // never ended, shows up here even if the cycle never returns.
    QTimer heartbeat;
    heartbeat.setInterval(100);
    connect(&heartbeat, &QTimer::timeout, this, [this] {
        const qint64 now = nowMs();
        m_longestStallMs = std::max(m_longestStallMs, now - m_lastBeatMs);
        m_lastBeatMs = now;
        if (m_waitStartMs && now - *m_waitStartMs > m_waitLimitMs + WaitSlackMs) {
            problem(QStringLiteral("an exchange wait is still going after %1 ms (limit %2 ms)")
                        .arg(now - *m_waitStartMs)
                        .arg(m_waitLimitMs));
            m_waitStartMs.reset();
        }
    });
    m_clock.start();
    heartbeat.start();

    std::vector<qint64> residentKb;
    const qint64 endMs = qint64(seconds) * 1000;
    const qint64 warmUpMs = endMs / 4;
    qint64 warmResidentKb = -1;
    while (nowMs() < endMs && m_problems.isEmpty()) {
        cycle();
        ++m_cycles;
        // The simulator's own logs grow with every frame; they are not the tool's memory.
        m_bridge->resetLog();
        if (warmResidentKb < 0 && nowMs() >= warmUpMs)
            warmResidentKb = residentKilobytes();
        residentKb.push_back(residentKilobytes());
    }
    heartbeat.stop();
    const qint64 finalResidentKb = residentKilobytes();

    QString faults;
    for (auto fault = m_faults.cbegin(); fault != m_faults.cend(); ++fault)
        faults += QStringLiteral("%1 %2, ").arg(fault.key()).arg(fault.value());
    qInfo("%d cycles, %d init sends (%d accepted), %d exchange windows, %d replies shown, %d time-outs, "
          "%d port losses, %d vanishes, %d refused opens, %d message boxes; faults: %s",
          m_cycles, m_initSends, m_initAccepted, m_exchangeWindows, m_repliesShown, m_timeouts, m_portLosses,
          m_vanishes, m_failedOpens, m_boxes->count(), qPrintable(faults));
    qInfo("longest wait past its limit %lld ms, longest stall %lld ms, resident %lld kB after warm-up, %lld kB at "
          "the end",
          static_cast<long long>(m_longestWaitOverLimitMs), static_cast<long long>(m_longestStallMs),
          static_cast<long long>(warmResidentKb), static_cast<long long>(finalResidentKb));

    QVERIFY2(m_problems.isEmpty(), qPrintable(QStringLiteral("seed %1:\n").arg(seed) + m_problems.join(u'\n')));
    QVERIFY2(m_longestStallMs < StallLimitMs, qPrintable(QString::number(m_longestStallMs)));
    checkPortShown("at the end");
    QVERIFY2(m_problems.isEmpty(), qPrintable(m_problems.join(u'\n')));
    // The soak only means something if the faults and the exchanges really happened.
    QVERIFY(m_repliesShown > 0);
    QVERIFY(!m_faults.isEmpty());
    // Under AddressSanitizer freed memory is held in quarantine, and leaks are its own business.
    if (!builtWithAddressSanitizer() && warmResidentKb > 0)
        QVERIFY2(finalResidentKb - warmResidentKb <= GrowthLimitKb,
                 qPrintable(QStringLiteral("resident memory grew from %1 kB to %2 kB").arg(warmResidentKb).arg(finalResidentKb)));
}

void SoakTest::cycle()
{
    MSComm& comm = m_main->MSComm1();
    m_vanishesInCycle = 0;
    m_portLossesInCycle = 0;
    const qint64 toolBytesBefore = m_toolBytes;
    const qint64 bridgeBytesBefore = m_bridgeBytes;

    if (!comm.PortOpen()) {
        // The device may be away for a moment; the user tries again until it is back.
        if (!m_bridge->isOpen()) {
            QSignalSpy returned(m_bridge.get(), &BridgeSimulator::deviceReturned);
            returned.wait(5000);
        }
        if (pick(2) == 0)
            m_main->TogglePort(frmMain::ToggleVariant::Menu);
        else
            m_main->Toolbar_ButtonClick(frmMain::ToolbarButton::PortOpen);
        checkPortShown("after opening the port");
        if (!comm.PortOpen()) {
            ++m_failedOpens;
            return;
        }
    }

    whenWindowShows(QStringLiteral("frmInit"), [this](QWidget* window) { driveInit(*static_cast<frmInit*>(window)); });
    if (pick(2) == 0)
        m_main->mnuInit_Click();
    else
        m_main->Toolbar_ButtonClick(frmMain::ToolbarButton::Init);
    checkPortShown("after the windows closed");

    // Whatever the tool wrote has reached the bridge once the line is quiet
    // (a partial frame is given up after the bridge's idle time). The two
    // counts come by different routes (the bridge reads on this thread, the
    // tool's Written event comes from the line's thread), so either may be
    // ahead for a moment; a machine busy with builds can hold them apart for
    // over a second. Bytes written as the device went are lost with it: a
    // vanish in the cycle, or one at the end of the cycle before that the tool
    // learns of in this one by losing its port as it writes.
    const bool deviceWent = m_vanishesInCycle > 0 || m_portLossesInCycle > 0;
    [[maybe_unused]] const bool drained = QTest::qWaitFor(
        [&] {
            const qint64 wrote = m_toolBytes - toolBytesBefore;
            const qint64 took = m_bridgeBytes - bridgeBytesBefore;
            return deviceWent ? took >= wrote : took == wrote;
        },
        deviceWent ? 1000 : 5000);
    const qint64 wrote = m_toolBytes - toolBytesBefore;
    const qint64 took = m_bridgeBytes - bridgeBytesBefore;
    // Otherwise every frame counted arrived, and nothing arrived uncounted.
    if (deviceWent ? took > wrote : took != wrote)
        problem(QStringLiteral("the tool wrote %1 bytes in a cycle, the bridge took %2 (%3 vanishes, %4 port losses)")
                    .arg(wrote)
                    .arg(took)
                    .arg(m_vanishesInCycle)
                    .arg(m_portLossesInCycle));
}

void SoakTest::driveInit(frmInit& window)
{
    MSComm& comm = m_main->MSComm1();
    auto button = [&](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
    const qint64 limitMs = comm.replyTimeLimit(PubType::InitBlockLength).count();
    window.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(PubType::SD_in_len))->setText(FormatHexByte(SendLength));
    window.findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(PubType::SD_out_len))->setText(FormatHexByte(ReplyLength));

    for (int attempt = 0; attempt < 4 && comm.PortOpen(); ++attempt) {
        button("Okbutton")->click();
        if (!button("SendButton")->isEnabled())
            button("ClearButton")->click();

        const QByteArray replyBefore = bytesOf(PubType::InitReply);
        const std::int16_t sendsBefore = frmInit::InitSendCount();
        const qint64 startMs = nowMs();
        button("SendButton")->click();
        (void)QTest::qWaitFor([&] { return !window.awaitingReply(); }, int(limitMs + WaitSlackMs));
        const qint64 tookMs = nowMs() - startMs;
        if (tookMs > limitMs + WaitSlackMs)
            problem(QStringLiteral("an init send took %1 ms (limit %2 ms)").arg(tookMs).arg(limitMs));
        if (frmInit::InitSendCount() != sendsBefore) {
            ++m_initSends;
            m_toolBytes += PubType::InitBlockLength;
        }

        const QByteArray reply = bytesOf(PubType::InitReply);
        if (reply != replyBefore && !m_wire.consume(reply))
            problem(QStringLiteral("init reply shown that the bridge never sent: %1").arg(QString::fromLatin1(reply.toHex(' '))));
        for (int i = 0; i < PubType::InitBlockLength; ++i) {
            const auto* field = window.findChild<QLineEdit*>(QStringLiteral("txtReceive_%1").arg(i));
            if (field && !field->text().isEmpty() && field->text() != FormatHexByte(std::uint8_t(reply[i]))) {
                problem(QStringLiteral("init reply field %1 shows %2, the reply holds %3")
                            .arg(i)
                            .arg(field->text(), FormatHexByte(std::uint8_t(reply[i]))));
                break;
            }
        }

        if (window.indicatorShowsOk()) {
            ++m_initAccepted;
            whenWindowShows(QStringLiteral("frmExchange"),
                            [this](QWidget* exchange) { driveExchange(*static_cast<frmExchange*>(exchange)); });
            button("exButton")->click();
            return;
        }
    }
    button("ExitButton")->click();
}

void SoakTest::driveExchange(frmExchange& window)
{
    ++m_exchangeWindows;
    MSComm& comm = m_main->MSComm1();
    ExchangeSession& session = window.session();
    const int m = PubType::ReplyFrameLength();
    const int n = PubType::SendFrameLength();
    const qint64 limitMs = comm.replyTimeLimit(m).count();

    std::vector<GridField*> receiveFields;
    for (int i = 0; i < m; ++i)
        receiveFields.push_back(window.findChild<GridField*>(QStringLiteral("txtChReceive_%1").arg(i)));

    const std::int32_t countAtOpening = ExchangeSession::exchangeCount();
    auto counted = std::make_shared<std::int32_t>(0);
    connect(&session, &ExchangeSession::exchangeCounted, this, [this, counted, n, limitMs](std::int32_t) {
        ++*counted;
        m_toolBytes += n;
        startWait(limitMs);
    });
    connect(&window, &frmExchange::replyShown, this, [this, receiveFields] {
        endWait("a reply");
        ++m_repliesShown;
        const QByteArray reply = bytesOf(PubType::ExchangeInput);
        if (!m_wire.consume(reply))
            problem(QStringLiteral("reply stored that the bridge never sent: %1").arg(QString::fromLatin1(reply.toHex(' '))));
        for (std::size_t i = 0; i < receiveFields.size(); ++i) {
            if (receiveFields[i]->shownText() != FormatHexByte(std::uint8_t(reply[qsizetype(i)]))) {
                problem(QStringLiteral("receive field %1 shows %2, the reply holds %3")
                            .arg(i)
                            .arg(receiveFields[i]->shownText(), FormatHexByte(std::uint8_t(reply[qsizetype(i)]))));
                break;
            }
        }
    });
    connect(&session, &ExchangeSession::replyTimedOut, this, [this] {
        ++m_timeouts;
        endWait("its time limit");
    });
    connect(&session, &ExchangeSession::runEnded, this, [this, receiveFields] {
        endWait("the end of the run");
        // A run over, the fields themselves hold what they show.
        for (std::size_t i = 0; i < receiveFields.size(); ++i) {
            if (receiveFields[i]->holdsText()) {
                problem(QStringLiteral("receive field %1 still holds its text after the run").arg(i));
                break;
            }
        }
    });
    connect(&window, &QDialog::finished, this, [this, counted, countAtOpening] {
        // A wait cut short by leaving must still have been within its limit.
        endWait("leaving the window");
        const std::int32_t expected = ExchangeSession::exchangeCount() == 0 ? 0 : countAtOpening + *counted;
        if (ExchangeSession::exchangeCount() != expected)
            problem(QStringLiteral("exchange count %1 after %2 counted exchanges from %3")
                        .arg(ExchangeSession::exchangeCount())
                        .arg(*counted)
                        .arg(countAtOpening));
    });

    auto button = [&](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
    button("Okbutton")->click();

    if (pick(4) == 0) {
        // A few single exchanges, each timed by the click that runs it.
        const int singles = 1 + pick(5);
        for (int i = 0; i < singles && comm.PortOpen(); ++i) {
            button("SingleButton")->click();
            (void)QTest::qWaitFor([&] { return !session.exchangeInProgress(); }, int(limitMs + WaitSlackMs));
        }
        leaveExchange(window);
        return;
    }

    // 连续发送: the first exchange is not counted; the run starts once it is answered.
    QPushButton* start = button("ContinueButton");
    if (start->isEnabled() && comm.PortOpen() && !session.exchangeInProgress()) {
        m_toolBytes += n;
        startWait(limitMs);
    }
    QSignalSpy firstEnded(&session, &ExchangeSession::exchangeFinished);
    start->click();
    if (session.exchangeInProgress())
        firstEnded.wait(int(limitMs + WaitSlackMs));
    endWait("the first exchange of a run");
    QPointer<frmExchange> alive(&window);
    QTimer::singleShot(300 + pick(2500), &window, [this, alive] {
        if (alive)
            leaveExchange(*alive);
    });
}

void SoakTest::leaveExchange(frmExchange& window)
{
    auto button = [&](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
    switch (pick(4)) {
    case 0:
        button("StopButton")->click();
        button("ExitButton")->click();
        break;
    case 1:
        button("ExitButton")->click();
        break;
    case 2:
        window.close();
        break;
    default:
        window.reject();  // Esc
        break;
    }
}

// A long soak needs more than the usual per-function limit; set before Qt Test reads it.
int main(int argc, char* argv[])
{
    const int limitMs = (soakSeconds() + 120) * 1000;
    if (qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT") < limitMs)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(limitMs));
    QApplication app(argc, argv);
    SoakTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"

#include "BridgeSimulator.h"
#include "InitMessage.h"
#include "MSComm.h"
#include "PubType.h"
#include "ReplyTransaction.h"
#include "RunTransaction.h"
#include "WireEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <time.h>

using namespace std::chrono_literals;
using Kind = WireEvent::Kind;
using Outcome = ReplyTransaction::Outcome;

namespace {

constexpr qint64 Sequence = 7;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::PortOpened: return QStringLiteral("PortOpened");
    case Kind::PortClosed: return QStringLiteral("PortClosed");
    case Kind::PortLost: return QStringLiteral("PortLost");
    case Kind::Written: return QStringLiteral("Written");
    case Kind::Reply: return QStringLiteral("Reply");
    case Kind::TimedOut: return QStringLiteral("TimedOut");
    case Kind::Stray: return QStringLiteral("Stray");
    case Kind::Abandoned: return QStringLiteral("Abandoned");
    case Kind::Cleared: return QStringLiteral("Cleared");
    }
    return QStringLiteral("?");
}

bool isReceiving(Kind kind)
{
    return kind != Kind::PortOpened && kind != Kind::Written;
}

std::chrono::milliseconds processorTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

QByteArray initMessage()
{
    PubType::Reset();
    if (!ConfirmInitMessage(DefaultInitTexts()).ok())
        qFatal("the default initialisation message was refused");
    return QByteArray(reinterpret_cast<const char*>(PubType::InitMessage.data()), PubType::InitBlockLength);
}

// The component on port 1, wired to an in-process simulated bridge, with
// everything each side saw recorded.
struct Line
{
    Line()
    {
        if (!bridge.openPseudoTerminal())
            qFatal("cannot open a pseudo-terminal: %s", qPrintable(bridge.errorString()));
        PortMap map;
        map.setDevice(1, bridge.devicePath());
        comm = std::make_unique<MSComm>(map);
        QObject::connect(comm.get(), &MSComm::wireEvent, comm.get(), [this](const WireEvent& e) { events << e; });
        QObject::connect(&bridge, &BridgeSimulator::bytesReceived, &bridge,
                         [this](const QByteArray& bytes) { bridgeReceived += bytes; });
        QObject::connect(&bridge, &BridgeSimulator::bytesWritten, &bridge,
                         [this](const QByteArray& bytes) { bridgeSent += bytes; });
    }

    QByteArray written() const
    {
        QByteArray all;
        for (const WireEvent& e : events)
            if (e.kind == Kind::Written)
                all += e.bytes;
        return all;
    }
    QByteArray receivedByTool() const
    {
        QByteArray all;
        for (const WireEvent& e : events)
            if (isReceiving(e.kind))
                all += e.bytes;
        return all;
    }
    QString kinds() const
    {
        QStringList names;
        for (const WireEvent& e : events)
            names << kindName(e.kind);
        return names.join(u' ');
    }
    const WireEvent* first(Kind kind) const
    {
        for (const WireEvent& e : events)
            if (e.kind == kind)
                return &e;
        return nullptr;
    }

    BridgeSimulator bridge;
    std::unique_ptr<MSComm> comm;
    QList<WireEvent> events;
    QByteArray bridgeReceived;
    QByteArray bridgeSent;
};

ReplyTransaction::Request initRequest(ReplyTransaction::Surplus surplus = ReplyTransaction::Surplus::Keep)
{
    ReplyTransaction::Request request;
    request.frame = initMessage();
    request.replyLength = PubType::InitBlockLength;
    request.purpose = WireEvent::Purpose::InitMessage;
    request.sequence = Sequence;
    request.surplus = surplus;
    return request;
}

} // namespace

enum class Scenario
{
    GoodReply,
    StrayBeforeReply,
    SurplusKept,
    SurplusDiscarded,
    ShortReply,
    Silence,
    LateReply,
    ClearDuringWait,
    AbandonDuringWait,
    CloseDuringWait,
    LostDuringWait,
    PortClosedBefore
};

class tst_ReplyTransaction : public QObject
{
    Q_OBJECT

private slots:
    void wireEvents_data();
    void wireEvents();
    void ownerGoesAwayDuringWait();
    void abandonEndsOnlyItsOwnRun();
    void quitDuringWaitEndsAbandonedAtOnce();
    void callersEndComesAtOnceRunStepsWaitOutTheGap();
};

void tst_ReplyTransaction::wireEvents_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("leftBuffered");

    const QString opened = QStringLiteral("PortOpened ");
    QTest::newRow("good reply") << Scenario::GoodReply << Outcome::Ready << opened + "Written Reply" << 0;
    QTest::newRow("stray bytes begin the reply")
        << Scenario::StrayBeforeReply << Outcome::Ready << opened + "Stray Written Reply Stray" << 3;
    QTest::newRow("surplus kept") << Scenario::SurplusKept << Outcome::Ready << opened + "Written Reply Stray" << 4;
    QTest::newRow("surplus discarded")
        << Scenario::SurplusDiscarded << Outcome::Ready << opened + "Written Reply Stray" << 0;
    QTest::newRow("short reply times out")
        << Scenario::ShortReply << Outcome::TimedOut << opened + "Written TimedOut" << 0;
    QTest::newRow("silence") << Scenario::Silence << Outcome::TimedOut << opened + "Written TimedOut" << 0;
    QTest::newRow("late reply after the time-out")
        << Scenario::LateReply << Outcome::TimedOut << opened + "Written TimedOut Stray" << 49;
    QTest::newRow("clear during the wait")
        << Scenario::ClearDuringWait << Outcome::TimedOut << opened + "Written Cleared TimedOut" << 0;
    QTest::newRow("abandoned during the wait")
        << Scenario::AbandonDuringWait << Outcome::Abandoned << opened + "Written Abandoned" << 2;
    QTest::newRow("closed by the tool during the wait")
        << Scenario::CloseDuringWait << Outcome::PortLost << opened + "Written PortClosed" << 0;
    QTest::newRow("port lost during the wait")
        << Scenario::LostDuringWait << Outcome::PortLost << opened + "Written PortLost" << 0;
    QTest::newRow("port closed before the write")
        << Scenario::PortClosedBefore << Outcome::WriteRefused << opened + "PortClosed" << 0;
}

// Whatever happens, every byte either side wrote is told once, in order, as
// the kind it turned out to be.
void tst_ReplyTransaction::wireEvents()
{
    QFETCH(Scenario, scenario);
    QFETCH(Outcome, outcome);
    QFETCH(QString, kinds);
    QFETCH(int, leftBuffered);

    Line line;
    SimOptions options;
    options.shortBy = scenario == Scenario::ShortReply ? 10 : 0;
    options.surplusBytes = scenario == Scenario::SurplusKept || scenario == Scenario::SurplusDiscarded ? 4 : 0;
    options.silent = scenario >= Scenario::Silence && scenario != Scenario::LateReply;
    options.replyDelayMs = scenario == Scenario::LateReply ? 1400 : 0;
    line.bridge.setOptions(options);
    QVERIFY2(line.comm->SetPortOpen(true), qPrintable(line.comm->ErrorDescription()));
    MSComm& comm = *line.comm;
    ReplyTransaction transaction(comm);

    if (scenario == Scenario::StrayBeforeReply) {
        line.bridge.sendRaw("abc");
        QTRY_COMPARE(comm.InBufferCount(), 3);
        QTRY_VERIFY(line.first(Kind::Stray));
    }
    if (scenario == Scenario::PortClosedBefore)
        QVERIFY(comm.SetPortOpen(false));

    // Something happens once the first bytes of the wait are in.
    bool acted = false;
    const auto act = [&](const std::function<void()>& action) {
        QObject::connect(&comm, &MSComm::bytesArrived, &comm, [&acted, action] {
            if (!std::exchange(acted, true))
                action();
        });
    };
    switch (scenario) {
    case Scenario::ClearDuringWait:
        act([&] { QVERIFY(comm.ClearInBuffer()); });
        break;
    case Scenario::AbandonDuringWait:
        act([&] { transaction.abandon(); });
        break;
    case Scenario::CloseDuringWait:
        act([&] { QVERIFY(comm.SetPortOpen(false)); });
        break;
    case Scenario::LostDuringWait:
        act([&] {
            // The line's thread may see the partial reply before the bridge has read the message.
            (void)QTest::qWaitFor([&] { return line.bridgeReceived.size() >= PubType::InitBlockLength; }, 5000);
            line.bridge.hangUp();
        });
        break;
    default:
        break;
    }
    const bool partialComes = scenario >= Scenario::ClearDuringWait && scenario <= Scenario::LostDuringWait;

    const ReplyTransaction::Request request
        = initRequest(scenario == Scenario::SurplusDiscarded ? ReplyTransaction::Surplus::Discard
                                                             : ReplyTransaction::Surplus::Keep);
    const qsizetype firstOfRun = line.events.size();
    QObject::connect(&transaction, &ReplyTransaction::written, &transaction, [&] {
        if (partialComes)
            line.bridge.sendRaw("pa");
    });
    QSignalSpy finished(&transaction, &ReplyTransaction::finished);
    QVERIFY(transaction.start(request));
    ReplyTransaction::Result result;
    if (scenario == Scenario::AbandonDuringWait) {
        // Nobody is told of an abandoned run: its end shows on the line only.
        QTRY_VERIFY(line.first(Kind::Abandoned));
        QVERIFY(finished.isEmpty());
    } else {
        QVERIFY(finished.wait(10000));
        result = finished.takeFirst().at(0).value<ReplyTransaction::Result>();
    }
    const qsizetype pastRun = line.events.size();
    QCOMPARE(result.outcome, outcome);
    QVERIFY(!transaction.isRunning());
    if (scenario == Scenario::LateReply)
        QTRY_COMPARE_WITH_TIMEOUT(line.bridgeSent.size(), PubType::InitBlockLength, 5000);
    QTRY_COMPARE(line.receivedByTool().size(), line.bridgeSent.size());

    QCOMPARE(line.kinds(), kinds);
    QCOMPARE(line.written(), line.bridgeReceived);
    QCOMPARE(line.receivedByTool(), line.bridgeSent);
    QCOMPARE(comm.InBufferCount(), leftBuffered);
    if (outcome == Outcome::WriteRefused || scenario == Scenario::LostDuringWait)
        QVERIFY(!result.error.isEmpty());

    qint64 previousTime = 0;
    for (qsizetype i = 0; i < line.events.size(); ++i) {
        const WireEvent& e = line.events.at(i);
        QVERIFY2(e.timeUs >= previousTime, qPrintable(kindName(e.kind)));
        previousTime = e.timeUs;
        if (i >= firstOfRun && i < pastRun) {
            QCOMPARE(e.purpose, WireEvent::Purpose::InitMessage);
            QCOMPARE(e.sequence, Sequence);
        } else {
            QCOMPARE(e.purpose, WireEvent::Purpose::None);
            QCOMPARE(e.sequence, qint64(0));
        }
    }
    if (partialComes || scenario == Scenario::ShortReply) {
        // A clear during the wait takes the partial reply; otherwise the wait's end does.
        const WireEvent& carrier = line.events.at(line.events.size() - (scenario == Scenario::ClearDuringWait ? 2 : 1));
        QCOMPARE(carrier.bytes, scenario == Scenario::ShortReply ? line.bridgeSent : QByteArray("pa"));
    }

    if (outcome == Outcome::Ready) {
        const WireEvent* reply = line.first(Kind::Reply);
        QVERIFY(reply);
        QCOMPARE(reply->reply, result.reply);
        QCOMPARE(result.reply.size(), PubType::InitBlockLength);
        const int earlier = scenario == Scenario::StrayBeforeReply ? 3 : 0;
        QCOMPARE(reply->earlierBytes, earlier);
        QCOMPARE(reply->bytes, result.reply.mid(earlier));
        QCOMPARE(result.reply, line.bridgeSent.left(PubType::InitBlockLength));
        if (earlier == 0) {
            QVERIFY2(reply->responseUs >= 0, qPrintable(QString::number(reply->responseUs)));
            QVERIFY(reply->responseUs <= reply->timeUs - line.first(Kind::Written)->timeUs);
        }
    }
}

void tst_ReplyTransaction::ownerGoesAwayDuringWait()
{
    Line line;
    line.bridge.setOptions([] {
        SimOptions options;
        options.silent = true;
        return options;
    }());
    QVERIFY(line.comm->SetPortOpen(true));

    auto* owner = new QObject;
    auto* transaction = new ReplyTransaction(*line.comm, owner);
    QVERIFY(transaction->start(initRequest()));
    QTimer::singleShot(50ms, owner, [owner] { delete owner; });
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE(line.kinds(), QStringLiteral("PortOpened Written Abandoned"));
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));  // the limit is 1005 ms
    QVERIFY(!line.comm->isWaiting());

    // The component works on for the next transaction.
    line.bridge.setOptions({});
    ReplyTransaction next(*line.comm);
    QCOMPARE(runTransaction(next, initRequest()).outcome, Outcome::Ready);
}

// Transactions take turns on the line: a second one waits until the first
// ends, and abandoning the first ends only that one.
void tst_ReplyTransaction::abandonEndsOnlyItsOwnRun()
{
    Line line;
    line.bridge.setOptions([] {
        SimOptions options;
        options.silent = true;
        return options;
    }());
    QVERIFY(line.comm->SetPortOpen(true));
    ReplyTransaction first(*line.comm);
    ReplyTransaction second(*line.comm);
    QSignalSpy firstEnded(&first, &ReplyTransaction::finished);
    QSignalSpy secondEnded(&second, &ReplyTransaction::finished);
    QObject::connect(&second, &ReplyTransaction::written, &line.bridge, [&] { line.bridge.sendRaw("xyz"); });

    ReplyTransaction::Request request;
    request.frame = "?";
    request.replyLength = 3;
    QVERIFY(first.start(initRequest()));
    QVERIFY(second.start(request));
    QTRY_COMPARE(line.kinds(), QStringLiteral("PortOpened Written"));
    QTest::qWait(50);
    QCOMPARE(line.kinds(), QStringLiteral("PortOpened Written"));  // the second waits its turn

    QElapsedTimer clock;
    clock.start();
    first.abandon();
    QVERIFY(secondEnded.wait(5000));
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    const auto result = secondEnded.takeFirst().at(0).value<ReplyTransaction::Result>();
    QCOMPARE(result.outcome, Outcome::Ready);
    QCOMPARE(result.reply, QByteArray("xyz"));
    QVERIFY(firstEnded.isEmpty());
    QCOMPARE(line.kinds(), QStringLiteral("PortOpened Written Abandoned Written Reply"));
}

// Quitting while a reply is awaited ends the event loop at once, and the wait
// costs no processor time meanwhile: nothing on this thread waits for the line.
void tst_ReplyTransaction::quitDuringWaitEndsAbandonedAtOnce()
{
    Line line;
    line.bridge.setOptions([] {
        SimOptions options;
        options.silent = true;
        return options;
    }());
    // 960 bytes at 9600 baud: a limit of 2.1 s.
    QVERIFY(line.comm->SetSettings(QStringLiteral("9600,e,8,1")));
    QVERIFY(line.comm->SetPortOpen(true));
    ReplyTransaction transaction(*line.comm);
    ReplyTransaction::Request request = initRequest();
    request.replyLength = 960;
    const auto limit = line.comm->replyTimeLimit(request.replyLength);
    QCOMPARE(limit, 2100ms);

    QElapsedTimer clock;
    clock.start();
    const auto before = processorTime();
    QVERIFY(transaction.start(request));
    QTimer::singleShot(100ms, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const std::chrono::milliseconds processorUsed = processorTime() - before;
    const qint64 waitedMs = clock.elapsed();

    QVERIFY2(waitedMs < limit.count() - 500, qPrintable(QString::number(waitedMs)));
    QVERIFY2(processorUsed < 300ms, qPrintable(QStringLiteral("%1 ms of processor time").arg(processorUsed.count())));
    QVERIFY(line.comm->isWaiting());  // the line still waits: nobody here did
    transaction.abandon();
    QVERIFY(!line.comm->isWaiting());
    QTRY_COMPARE(line.kinds(), QStringLiteral("PortOpened Written Abandoned"));
}

// The line's news reaches this thread at most once a gap, but the end of a
// transaction started here comes at once: its caller waits for it, and a loop
// of exchanges back to back (the console runner's) would otherwise wait out
// the gap after every one. The steps of a run, which nobody waits for, still
// keep to the gap. A gap of an hour shows either way.
void tst_ReplyTransaction::callersEndComesAtOnceRunStepsWaitOutTheGap()
{
    Line line;
    line.comm->setWakeGap(1h);
    QVERIFY(line.comm->SetPortOpen(true));
    ReplyTransaction transaction(*line.comm);
    QSignalSpy finished(&transaction, &ReplyTransaction::finished);
    QVERIFY(transaction.start(initRequest()));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.takeFirst().at(0).value<ReplyTransaction::Result>().outcome, Outcome::Ready);

    const int sendLength = PubType::SendFrameLength();
    const int replyLength = PubType::ReplyFrameLength();
    ReplyTransaction::Request request;
    request.frame = QByteArray(sendLength, '\x01');
    request.replyLength = replyLength;
    request.purpose = WireEvent::Purpose::ExchangeFrame;
    for (int i = 0; i < 3; ++i) {
        request.sequence = i + 1;
        QVERIFY(transaction.start(request));
        QTRY_COMPARE(finished.count(), 1);
        const auto result = finished.takeFirst().at(0).value<ReplyTransaction::Result>();
        QCOMPARE(result.outcome, Outcome::Ready);
        QCOMPARE(result.reply.size(), replyLength);
    }
    // Everything the line told before an end comes with it, in order.
    QCOMPARE(
        line.kinds(), QStringLiteral("PortOpened Written Reply Written Reply Written Reply Written Reply"));

    QSignalSpy stepsEnded(line.comm.get(), &MSComm::transactionEnded);
    const int framesBefore = int(line.bridge.framesReceived().size());
    line.comm->startRun(request.frame, replyLength, 3, 1);
    QTRY_VERIFY(line.bridge.framesReceived().size() >= framesBefore + 10);
    QCOMPARE(stepsEnded.count(), 0);
    line.comm->stopRun();
    line.comm->deliverNotes();
    QVERIFY2(stepsEnded.count() >= 9, qPrintable(QString::number(stepsEnded.count())));
}

QTEST_GUILESS_MAIN(tst_ReplyTransaction)
#include "tst_replytransaction.moc"

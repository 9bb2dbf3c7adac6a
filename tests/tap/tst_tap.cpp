/*
 * Tests tap capture through TapSource and the lorvik-tap program, covering passive listening on
 * two pseudo-terminals, pass-through between the console runner and a BridgeSimulator, start
 * refusals, a lost and returning port, a log on a full disk, option parsing and an end-to-end
 * console capture. sealed, initMessage and acceptedReply build the checksummed blocks that are
 * written onto the lines. Recorder gathers the source's wireEvent signals and rebuilds each
 * direction's byte stream from them. loggedStream reads the CSV log back, so that the bytes sent,
 * the bytes recorded and the bytes logged can be compared one-to-one.
 */
#include "BridgeSimulator.h"
#include "Checksum.h"
#include "PseudoTerminal.h"
#include "SharedLinkStatistics.h"
#include "TapOptions.h"
#include "TapSource.h"
#include "WireLog.h"
#include "WireRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <span>

#include <sys/resource.h>

namespace {

// The upper bound for every wait on a signal or QTRY condition in these tests.
constexpr int WaitMs = 5000;

QByteArray sealed(QByteArray block)
{
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(block.constData()),
                                              std::size_t(block.size()));
    // The last byte is overwritten with ByteSumChecksum over the block (bounds 0 and size − 2), so
    // whatever the caller put there is lost. The block must not be empty.
    block[block.size() - 1] = char(ByteSumChecksum(bytes, 0, int(block.size()) - 2));
    return block;
}

QByteArray initMessage(int sendLength, int replyLength)
{
    // A 49-byte block whose bytes 24 and 25 carry the frame and reply lengths, for example 4 and 3
    // in the passive test.
    QByteArray block(49, '\0');
    block[0] = 0x13;
    block[24] = char(sendLength);
    block[25] = char(replyLength);
    return sealed(block);
}

QByteArray acceptedReply()
{
    // The passive test counts this reply as the one accepted initialisation.
    QByteArray block(49, '\0');
    block[3] = char(0xAA);
    return sealed(block);
}

// What a source told, in order: the events, and the bytes of each direction.
struct Recorder
{
    explicit Recorder(WireSource& source)
    {
        // Every event is kept in arrival order. stream(), kinds() and count() all read from this
        // list.
        QObject::connect(&source, &WireSource::wireEvent, [this](const WireEvent& e) { events << e; });
    }
    QByteArray stream(WireRecord::Direction direction) const
    {
        QByteArray bytes;
        // WireRecord::factsOf takes whether the previous event was a Reply into account, so that
        // flag is carried forward event by event.
        bool followsReply = false;
        for (const WireEvent& e : events) {
            if (WireRecord::factsOf(e, followsReply).direction == direction)
                bytes += e.bytes;
            followsReply = e.kind == WireEvent::Kind::Reply;
        }
        return bytes;
    }
    QStringList kinds() const
    {
        QStringList names;
        bool followsReply = false;
        for (const WireEvent& e : events) {
            names << QString(WireRecord::csvName(WireRecord::factsOf(e, followsReply).kind));
            followsReply = e.kind == WireEvent::Kind::Reply;
        }
        return names;
    }
    int count(WireEvent::Kind kind) const
    {
        return int(std::count_if(events.cbegin(), events.cend(), [kind](const WireEvent& e) { return e.kind == kind; }));
    }
    QList<WireEvent> events;
};

// The bytes of the log's rows of one direction, over every file of a rotated log.
QByteArray loggedStream(const QStringList& files, const QByteArray& direction, int* rows = nullptr)
{
    QByteArray bytes;
    for (const QString& name : files) {
        QFile file(name);
        // An unreadable file, or one without a header, gives an error text instead of bytes, so
        // the following QCOMPARE fails and prints the cause.
        if (!file.open(QIODevice::ReadOnly))
            return "unreadable " + name.toUtf8();
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.value(0).startsWith("time,elapsed_us"))
            return "no header in " + name.toUtf8();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].split(',');
            // Lines with fewer than six fields are skipped. These include the empty line after the
            // final newline.
            if (fields.size() < 6)
                continue;
            // `rows` counts every well-formed row in either direction, across all files, for
            // comparison with the number of events.
            if (rows)
                ++*rows;
            // Field 2 is the direction and field 5 holds the bytes in hex.
            if (fields[2] == direction)
                bytes += QByteArray::fromHex(fields[5]);
        }
    }
    return bytes;
}

TapSettings passiveSettings(const QString& hostRx, const QString& bridgeRx)
{
    TapSettings settings;
    settings.mode = TapSettings::Mode::Passive;
    settings.hostDevice = hostRx;
    settings.bridgeDevice = bridgeRx;
    // A short reopen interval lets lostPortComesBack see the port return well within WaitMs.
    settings.reopenInterval = std::chrono::milliseconds(50);
    return settings;
}

} // namespace

// Each slot is one test, and each *_data slot supplies the rows for the test of the same name.
class TapTest : public QObject
{
    Q_OBJECT

private slots:
    void passiveRecordsAndNeverWrites();
    void passThroughBetweenRunnerAndSimulator();
    void refusals_data();
    void refusals();
    void lostPortComesBack();
    void fullDiskToldOnceCaptureGoesOn();
    void options_data();
    void options();
    void consoleCapture();
    void unusableLogIsAnOutputProblem_data();
    void unusableLogIsAnOutputProblem();
};

// Two receive-only ports, each fed by its own pseudo-terminal as a tap cable
// would: the record is what each side sent, decoded, and nothing goes back.
void TapTest::passiveRecordsAndNeverWrites()
{
    PseudoTerminal hostLine;
    PseudoTerminal bridgeLine;
    QVERIFY2(hostLine.isValid() && bridgeLine.isValid(), qPrintable(hostLine.errorString()));
    QTemporaryDir dir;
    TapSettings settings = passiveSettings(hostLine.slavePath(), bridgeLine.slavePath());
    settings.logPath = dir.filePath(QStringLiteral("tap.csv"));
    // With 1024 bytes per file, the run below yields at least three files, which is checked later.
    settings.rotateBytes = 1024;  // a handful of rows per file

    TapSource tap;
    Recorder recorder(tap);
    QString error;
    QVERIFY2(tap.start(settings, &error), qPrintable(error));

    QByteArray hostSent;
    QByteArray bridgeSent;
    // The pause after each write keeps the two lines' bytes apart in time, so the decoder sees a
    // frame before its reply.
    const auto say = [](PseudoTerminal& line, QByteArray& sent, const QByteArray& bytes) {
        sent += bytes;
        QVERIFY(line.write(bytes));
        QTest::qWait(20);
    };
    say(hostLine, hostSent, initMessage(4, 3));
    say(bridgeLine, bridgeSent, acceptedReply());
    // Twelve frames, each of three data bytes and a checksum, answered by twelve 3-byte replies,
    // matching the lengths 4 and 3 from the initialisation message.
    for (int i = 0; i < 12; ++i) {
        say(hostLine, hostSent, sealed(QByteArray(4, char(i))));
        say(bridgeLine, bridgeSent, QByteArray(3, char(0x40 + i)));
    }
    say(bridgeLine, bridgeSent, QByteArray("\xEE\xEE", 2));  // garbage between exchanges
    say(hostLine, hostSent, sealed(QByteArray(4, 'x')));
    say(bridgeLine, bridgeSent, QByteArray(3, 'y'));
    // 14 replies: the accepted initialisation reply, twelve replies and the 'y' reply. The 0xEE
    // bytes are a stray, not a reply.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(WireEvent::Kind::Reply), 14, WaitMs);
    tap.stop();

    QCOMPARE(recorder.stream(WireRecord::Direction::Tx), hostSent);
    QCOMPARE(recorder.stream(WireRecord::Direction::Rx), bridgeSent);
    const TapDecoder::Figures figures = tap.figures();
    QCOMPARE(figures.initsAccepted, 1);
    // 13 frames (twelve plus the 'x' frame). The stray is the single fault.
    QCOMPARE(figures.count(TapDecoder::Kind::Frame), 13);
    QCOMPARE(figures.count(TapDecoder::Kind::Stray), 1);
    QCOMPARE(figures.faults(), 1);
    QCOMPARE(tap.statistics()->snapshot().answered, 13);

    // Not one byte reached either line.
    QCOMPARE(hostLine.readAvailable(), QByteArray());
    QCOMPARE(bridgeLine.readAvailable(), QByteArray());

    // The rotated log: every byte once, across the files, each with its header.
    QStringList files;
    // Part numbers are tried from 0 until the first name with no file behind it.
    for (int part = 0; QFile::exists(WireLog::partName(settings.logPath, part)); ++part)
        files << WireLog::partName(settings.logPath, part);
    QVERIFY2(files.size() >= 3, qPrintable(files.join(u' ')));
    int rows = 0;
    QCOMPARE(loggedStream(files, "TX", &rows), hostSent);
    QCOMPARE(loggedStream(files, "RX"), bridgeSent);
    // Every recorded event appears as exactly one log row.
    QCOMPARE(rows, recorder.events.size());
}

// The console runner as the host, on the pseudo-terminal the tap makes; the
// simulated bridge on the other side. What each side sent reaches the other,
// and the record is exactly that.
void TapTest::passThroughBetweenRunnerAndSimulator()
{
    BridgeSimulator bridge;
    QVERIFY(bridge.openPseudoTerminal());
    TapSettings settings;
    settings.mode = TapSettings::Mode::PassThrough;
    // The host side is a pseudo-terminal that the tap creates itself. Its path is known only after
    // start().
    settings.hostDevice = TapSettings::pseudoTerminalName();
    settings.bridgeDevice = bridge.devicePath();
    TapSource tap;
    Recorder recorder(tap);
    QString error;
    QVERIFY2(tap.start(settings, &error), qPrintable(error));
    QVERIFY(tap.pseudoTerminalPath().startsWith(QLatin1String("/dev/pts/")));

    QProcess runner;
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {QStringLiteral("--device"), tap.pseudoTerminalPath(), QStringLiteral("--profile"),
                  QStringLiteral(LORVIK_EXAMPLES_DIR "/default.lorvik.json"), QStringLiteral("--exchanges"),
                  QStringLiteral("30"), QStringLiteral("--quiet")});
    QSignalSpy done(&runner, &QProcess::finished);
    QVERIFY(done.wait(20000));
    QCOMPARE(runner.exitCode(), 0);
    // 31 replies: one for the initialisation message and one for each of the 30 exchanges.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(WireEvent::Kind::Reply), 31, WaitMs);
    tap.stop();

    QByteArray received;
    // Initialisation messages are put first and frames after them, because that is the order in
    // which the runner sends them.
    for (const QByteArray& message : bridge.initMessagesReceived())
        received += message;
    for (const QByteArray& frame : bridge.framesReceived())
        received += frame;
    QByteArray replied;
    for (const QByteArray& reply : bridge.repliesSent())
        replied += reply;
    QCOMPARE(recorder.stream(WireRecord::Direction::Tx), received);
    QCOMPARE(recorder.stream(WireRecord::Direction::Rx), replied);
    const TapDecoder::Figures figures = tap.figures();
    QCOMPARE(figures.initsAccepted, 1);
    QCOMPARE(figures.count(TapDecoder::Kind::Frame), 30);
    QCOMPARE(figures.count(TapDecoder::Kind::Reply), 30);
    QCOMPARE(figures.faults(), 0);
    // The decoder took its lengths from the initialisation message it saw, not from the settings.
    QCOMPARE(figures.lengthSource, TapDecoder::LengthSource::Initialisation);
}

void TapTest::refusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<QString>("text");
    const int passive = int(TapSettings::Mode::Passive);
    // Rows give the two sides and a fragment the error text must contain. "SAME" stands for the
    // pseudo-terminal itself and "LINK" for a symbolic link to it (see resolve in refusals()).
    QTest::newRow("one device for both sides") << passive << "SAME" << "SAME" << "不能是同一个设备";
    QTest::newRow("one device by two names") << passive << "SAME" << "LINK" << "不能是同一个设备";
    QTest::newRow("a device that is not there") << passive << "SAME" << "/dev/no-such-tty" << "设备不存在";
    QTest::newRow("pty while passive") << passive << "pty" << "SAME" << "只有转发方式";
}

void TapTest::refusals()
{
    QFETCH(int, mode);
    QFETCH(QString, host);
    QFETCH(QString, bridge);
    QFETCH(QString, text);
    PseudoTerminal line;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link"));
    // A link to the same terminal checks that two different names for one device are still
    // refused.
    QVERIFY(QFile::link(line.slavePath(), link));
    const auto resolve = [&](const QString& name) {
        return name == QLatin1String("SAME") ? line.slavePath() : name == QLatin1String("LINK") ? link : name;
    };
    TapSettings settings = passiveSettings(resolve(host), resolve(bridge));
    settings.mode = TapSettings::Mode(mode);
    TapSource tap;
    QString error;
    QVERIFY(!tap.start(settings, &error));
    QVERIFY2(error.contains(text), qPrintable(error));
    // A refused start must leave the tap stopped.
    QVERIFY(!tap.isRunning());
}

// The bridge side's adapter is pulled and plugged in again (a new terminal
// behind the same name): reported, the host side goes on meanwhile, and the
// bridge side is taken up again.
void TapTest::lostPortComesBack()
{
    PseudoTerminal hostLine;
    auto bridgeLine = std::make_unique<PseudoTerminal>();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bridge-rx"));
    // The bridge side is opened through a link, so that a new terminal can later be put behind the
    // same name.
    QVERIFY(QFile::link(bridgeLine->slavePath(), link));
    TapSettings settings = passiveSettings(hostLine.slavePath(), link);
    settings.decoding.sendLength = 4;
    settings.decoding.replyLength = 3;
    // The lengths are given by the user, because no initialisation message passes in this test
    // from which the decoder could learn them.
    settings.decoding.lengthSource = TapDecoder::LengthSource::User;
    TapSource tap;
    Recorder recorder(tap);
    QSignalSpy lost(&tap, &TapSource::portLost);
    QSignalSpy back(&tap, &TapSource::portBack);
    QString error;
    QVERIFY2(tap.start(settings, &error), qPrintable(error));

    bridgeLine->hangUp();
    // Removing the link makes every reopen attempt fail until a new terminal is linked.
    QFile::remove(link);
    QVERIFY(lost.wait(WaitMs));
    QVERIFY2(lost.first().first().toString().contains(QStringLiteral("总线桥侧")), qPrintable(lost.first().first().toString()));
    QVERIFY(hostLine.write(sealed(QByteArray(4, 'a'))));
    // The host side goes on being recorded while the bridge side is gone.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(WireEvent::Kind::Written), 1, WaitMs);

    bridgeLine = std::make_unique<PseudoTerminal>();
    QVERIFY(QFile::link(bridgeLine->slavePath(), link));
    QVERIFY(back.wait(WaitMs));
    QVERIFY(hostLine.write(sealed(QByteArray(4, 'b'))));
    QTest::qWait(20);
    // A 3-byte reply matches the reply length of 3 set above, so it is recorded as a Reply.
    QVERIFY(bridgeLine->write(QByteArray(3, 'r')));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(WireEvent::Kind::Reply), 1, WaitMs);
    tap.stop();
    QCOMPARE(lost.size(), 1);
    QCOMPARE(recorder.count(WireEvent::Kind::PortLost), 1);
    // Three openings: both sides at start, then the bridge side once more.
    QCOMPARE(recorder.count(WireEvent::Kind::PortOpened), 3);
}

// A disk that fills during the capture: a file size limit lets the header
// and the first rows in and refuses the rest.
void TapTest::fullDiskToldOnceCaptureGoesOn()
{
    PseudoTerminal hostLine;
    PseudoTerminal bridgeLine;
    QTemporaryDir dir;
    TapSettings settings = passiveSettings(hostLine.slavePath(), bridgeLine.slavePath());
    settings.logPath = dir.filePath(QStringLiteral("tap.csv"));
    TapSource tap;
    Recorder recorder(tap);
    QSignalSpy failed(&tap, &WireSource::logFailed);
    QString error;
    QVERIFY2(tap.start(settings, &error), qPrintable(error));

    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    // SIGXFSZ is ignored, so that exceeding the limit makes the write fail with an error instead
    // of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1500;
    // The limit is set only after start(), so the header and first rows are already written before
    // writes begin to fail.
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    for (int i = 0; i < 12; ++i) {
        QVERIFY(hostLine.write(initMessage(4, 3)));
        // Writes are spaced by half the flush interval, so several flushes fail in turn, yet
        // logFailed must come only once.
        QTest::qWait(WireLog::FlushInterval.count() / 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(WireEvent::Kind::Written), 12, WaitMs);
    const QString failure = tap.stop();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("写入失败")),
             qPrintable(failed.first().first().toString()));
    // stop() returns the same failure text that was signalled.
    QCOMPARE(failure, failed.first().first().toString());
    QVERIFY(QFileInfo(settings.logPath).size() <= 1500);
}

void TapTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");  // empty: accepted
    // An empty problem means the arguments must be accepted. Otherwise, the problem is a fragment
    // of the expected error.
    QTest::newRow("passive") << QStringList{"--host-rx", "/dev/ttyUSB0", "--bridge-rx", "/dev/ttyUSB1"} << "";
    QTest::newRow("pass-through to a pty, rotated log")
        << QStringList{"--host", "pty", "--bridge", "/dev/ttyUSB1", "--log", "x.csv", "--rotate", "100M"} << "";
    QTest::newRow("modes mixed") << QStringList{"--host-rx", "/dev/a", "--bridge", "/dev/b"} << "do not mix";
    QTest::newRow("one side only") << QStringList{"--host-rx", "/dev/a"} << "needs --bridge-rx";
    QTest::newRow("no ports") << QStringList{"--quiet"} << "no ports";
    QTest::newRow("same device") << QStringList{"--host-rx", "/dev/a", "--bridge-rx", "/dev/a"} << "same device";
    QTest::newRow("pty while passive") << QStringList{"--host-rx", "pty", "--bridge-rx", "/dev/b"} << "--host-rx";
    QTest::newRow("rotate without log") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--rotate", "1M"}
                                        << "--rotate needs --log";
    QTest::newRow("rotate too small") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--log", "x", "--rotate", "10"}
                                      << "--rotate";
    QTest::newRow("baud not offered") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--baud", "1200"} << "--baud";
    QTest::newRow("lengths not two") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--lengths", "50"}
                                     << "--lengths";
    QTest::newRow("gap zero") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--gap", "0"} << "--gap";
    // The value is attached with "=", so "-1" is not read as an option of its own.
    QTest::newRow("duration negative") << QStringList{"--host", "pty", "--bridge", "/dev/b", "--duration=-1"}
                                       << "--duration";
    QTest::newRow("given twice") << QStringList{"--host", "pty", "--host", "pty", "--bridge", "/dev/b"} << "twice";
}

void TapTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QString error;
    const auto parsed = TapOptions::parse(arguments, &error);
    if (problem.isEmpty()) {
        QVERIFY2(parsed.has_value(), qPrintable(error));
        return;
    }
    QVERIFY(!parsed);
    QVERIFY2(error.contains(problem), qPrintable(error));
}

// lorvik-tap itself: the pseudo-terminal's path first, then a capture that ends
// at --duration with its log and report.
void TapTest::unusableLogIsAnOutputProblem_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    // Each row gives the language passed with --lang and the fragment expected on standard error.
    QTest::newRow("Chinese") << "zh"
                             << "无法打开通讯记录文件";
    QTest::newRow("English") << "en"
                             << "Cannot open the log file";
}

// A log file that cannot be started ends the capture with status 2 (an output
// problem), not 3 (a port), in either language, before any port is opened.
void TapTest::unusableLogIsAnOutputProblem()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    QProcess tap;
    // The ports do not exist either, yet exit status 2 is expected, so the log must be checked
    // before any port is opened.
    tap.start(QStringLiteral(LORVIK_TAP_PATH),
        { QStringLiteral("--host-rx"), QStringLiteral("/nonexistent/ttyHOST"), QStringLiteral("--bridge-rx"),
            QStringLiteral("/nonexistent/ttyBRIDGE"), QStringLiteral("--log"),
            QStringLiteral("/nonexistent/folder/tap.csv"), QStringLiteral("--lang"), language });
    QSignalSpy done(&tap, &QProcess::finished);
    // If the process has already finished, or never started, a new spy would wait in vain, so the
    // state is checked first.
    QVERIFY(tap.state() == QProcess::NotRunning || done.wait(20000));
    const QString err = QString::fromUtf8(tap.readAllStandardError());
    QCOMPARE(tap.exitCode(), 2);
    QVERIFY2(err.contains(message), qPrintable(err));
}

void TapTest::consoleCapture()
{
    BridgeSimulator bridge;
    QVERIFY(bridge.openPseudoTerminal());
    QTemporaryDir dir;
    QProcess tap;
    tap.start(QStringLiteral(LORVIK_TAP_PATH),
              {QStringLiteral("--host"), QStringLiteral("pty"), QStringLiteral("--bridge"), bridge.devicePath(),
               QStringLiteral("--duration"), QStringLiteral("3"), QStringLiteral("--log"),
               dir.filePath(QStringLiteral("tap.csv")), QStringLiteral("--report"),
               dir.filePath(QStringLiteral("tap.json"))});
    // The tool first prints the path of its pseudo-terminal, which the runner then uses as its
    // device.
    QTRY_VERIFY_WITH_TIMEOUT(tap.canReadLine(), WaitMs);
    const QString pty = QString::fromUtf8(tap.readLine()).trimmed();
    QVERIFY2(pty.startsWith(QLatin1String("/dev/pts/")), qPrintable(pty));

    QProcess runner;
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {QStringLiteral("--device"), pty, QStringLiteral("--profile"),
                  QStringLiteral(LORVIK_EXAMPLES_DIR "/default.lorvik.json"), QStringLiteral("--exchanges"),
                  QStringLiteral("10"), QStringLiteral("--quiet")});
    QSignalSpy runnerDone(&runner, &QProcess::finished);
    QVERIFY(runnerDone.wait(20000));
    QCOMPARE(runner.exitCode(), 0);
    QSignalSpy tapDone(&tap, &QProcess::finished);
    // The tap ends by itself after the 3 seconds given with --duration.
    QVERIFY(tap.state() == QProcess::NotRunning || tapDone.wait(20000));
    QCOMPARE(tap.exitCode(), 0);

    QFile reportFile(dir.filePath(QStringLiteral("tap.json")));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
    // The report must show a clean capture, with ten frames and ten replies and lengths taken from
    // the initialisation message.
    QCOMPARE(report[QStringLiteral("result")].toString(), QStringLiteral("clean"));
    const QJsonObject decoding = report[QStringLiteral("decoding")].toObject();
    QCOMPARE(decoding[QStringLiteral("frames")].toInt(), 10);
    QCOMPARE(decoding[QStringLiteral("replies")].toInt(), 10);
    QCOMPARE(report[QStringLiteral("lengthsFrom")].toString(), QStringLiteral("initialisation"));
    QCOMPARE(report[QStringLiteral("statistics")].toObject()[QStringLiteral("exchanges")].toObject()[QStringLiteral("answered")].toInt(), 10);
    QByteArray received;
    for (const QByteArray& message : bridge.initMessagesReceived() + bridge.framesReceived())
        received += message;
    // The TX rows of the log must hold exactly the bytes that the bridge received.
    QCOMPARE(loggedStream({dir.filePath(QStringLiteral("tap.csv"))}, "TX"), received);
}

// The tests need no GUI, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TapTest)
#include "tst_tap.moc"

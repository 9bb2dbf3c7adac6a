/*
 * Tests the lorvik-run command-line tool. Option parsing, device file names, run plans built from
 * a profile and the progress line are called directly, while the built program is started as a
 * child process against a simulated bridge. The simulator is either a BridgeSimulator on a
 * pseudo-terminal in this process, whose signals need the event loop, or the separate bridge-sim
 * program wrapped by SimProgram, which prints its device path first. runToEnd waits for the runner
 * with the event loop turning and collects its exit status and both outputs. The CSV log and JSON
 * report it wrote are then read back and checked against what the bridge saw.
 */
#include "BridgeSimulator.h"
#include "ExchangeFrames.h"
#include "HexByte.h"
#include "ProgressView.h"
#include "Profile.h"
#include "PubType.h"
#include "RunOptions.h"
#include "RunPlan.h"
#include "WireLogIndex.h"
#include "WireLogReader.h"
#include "WireRecord.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace {

// Bounds the wait for a simulator's first line and for its end, and the wait for a runner after a
// lost port or an interrupt.
constexpr int ArrivalLimitMs = 10000;  // generous: only ever reached when something is broken

// The bridge-sim program on a pseudo-terminal of its own.
class SimProgram
{
public:
    // Starts bridge-sim and waits for the first full line of its output, which must be the device
    // path. Returns false if the program does not start, no line arrives, or the line does not
    // begin with /dev/. Each waitForReadyRead gets the whole limit again, so output that trickles
    // in without a newline prolongs the wait.
    bool start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(BRIDGE_SIM_PATH), arguments);
        if (!m_process.waitForStarted())
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(ArrivalLimitMs))
                return false;
        }
        // trimmed() drops the line's newline.
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return m_device.startsWith(QLatin1String("/dev/"));
    }
    // Empty until start() has read a line, as in tests that start no simulator.
    QString device() const { return m_device; }
    // Returns at once when the program is not running, so the destructor's call after an explicit
    // end() does nothing. terminate() sends SIGTERM on Unix, and the wait for it is bounded.
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(ArrivalLimitMs);
    }
    // Ends the simulator even when a failed check leaves the test early.
    ~SimProgram() { end(); }

private:
    QProcess m_process;
    QString m_device;
};

struct Outcome
{
    // Stays -1 unless the process ended normally, so a crash, a signal or running out of time
    // never reads as an exit code.
    int status = -1;
    QString out;
    QString err;
};

// Runs lorvik-run to its end while the event loop turns, so a simulator in
// this process goes on answering.
Outcome runToEnd(QProcess& runner, int limitMs = 30000)
{
    // The loop ends on finished or after limitMs, whichever comes first. It is entered only while
    // the process runs, since a process that has already finished emits nothing more and the loop
    // would sit out the whole limit.
    QEventLoop loop;
    QObject::connect(&runner, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (runner.state() != QProcess::NotRunning)
        loop.exec();
    Outcome outcome;
    if (runner.state() == QProcess::NotRunning && runner.exitStatus() == QProcess::NormalExit)
        outcome.status = runner.exitCode();
    // Reads whatever output is still buffered; a caller that already read standard output, as the
    // interrupt and lost-port tests do, gets only the rest.
    outcome.out = QString::fromUtf8(runner.readAllStandardOutput());
    outcome.err = QString::fromUtf8(runner.readAllStandardError());
    return outcome;
}

Outcome run(const QStringList& arguments, int limitMs = 30000)
{
    // Starts the runner from the path the build defines as LORVIK_RUN_PATH, then waits on it as
    // runToEnd does.
    QProcess runner;
    runner.start(QStringLiteral(LORVIK_RUN_PATH), arguments);
    runner.waitForStarted();
    return runToEnd(runner, limitMs);
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The bytes of the log's TX rows and of its RX rows, each put together in order.
struct LogStreams
{
    QByteArray tx;
    QByteArray rx;
    QList<QByteArray> frames;  // TX rows of kind frame
    // Column 3 of every row read, in file order; in a complete log the first is port-open and the
    // last port-close.
    QStringList kinds;
    // Times of the first and last TX frame rows, used to show that two devices ran at the same
    // time.
    QDateTime firstFrame;
    QDateTime lastFrame;
};

LogStreams readLog(const QString& path)
{
    LogStreams streams;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return streams;
    // The header row is read and dropped without being checked.
    file.readLine();  // header
    while (!file.atEnd()) {
        // Only the note, the last column, may hold commas.
        const QList<QByteArray> columns = file.readLine().split(',');
        // readLine keeps the newline, which stays with the last piece, away from the columns used
        // here.
        if (columns.size() < 8)
            continue;
        bool ok = false;
        const QByteArray bytes = WireRecord::parseHex(QString::fromLatin1(columns[5]), &ok);
        streams.kinds << QString::fromLatin1(columns[3]);
        if (columns[2] == "TX") {
            streams.tx += bytes;
            if (columns[3] == "frame") {
                streams.frames << bytes;
                // Parsed as ISO 8601 with milliseconds; each later frame row overwrites lastFrame.
                streams.lastFrame = QDateTime::fromString(QString::fromLatin1(columns[0]), Qt::ISODateWithMs);
                if (!streams.firstFrame.isValid())
                    streams.firstFrame = streams.lastFrame;
            }
        } else if (columns[2] == "RX") {
            streams.rx += bytes;
        }
    }
    return streams;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    // Copies the bytes into a QByteArray so an expected frame can be compared with a logged one.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

// Statuses used below: 0 passed, 1 the bridge failed, 2 a command-line, profile or output problem,
// 3 a device that cannot be opened, 130 an interrupted run. m_dir holds every file the tests write
// and is removed with the test object; m_profile is the path of the default profile.
class RunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void options_data();
    void options();
    void commandLineErrorIsOneLine_data();
    void commandLineErrorIsOneLine();
    void fileNames_data();
    void fileNames();
    void planConfirmsProfileAndChoosesFiles();
    void planRefuses_data();
    void planRefuses();
    void terminalLine_data();
    void terminalLine();

    void acceptedRunLogsWhatTheBridgeSaw_data();
    void acceptedRunLogsWhatTheBridgeSaw();
    void exitStatus_data();
    void exitStatus();
    void outputFailureFailsTheRun_data();
    void outputFailureFailsTheRun();
    void streamOutOfStepFailsTheRun_data();
    void streamOutOfStepFailsTheRun();
    void messagesNameTheDevice();
    void messagesInTheChosenLanguage_data();
    void messagesInTheChosenLanguage();
    void vanishingDeviceEndsWithPortLost();
    void surplusAtLinePaceFailsTheGateOnly();
    void interruptWritesReport();
    void devicesRunInParallel_data();
    void devicesRunInParallel();

private:
    QString writeProfile(const QString& name, const Profile& profile);

    QTemporaryDir m_dir;
    QString m_profile;
};

void RunnerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every run that needs a valid profile uses this one, so it is written before any other test
    // runs.
    m_profile = writeProfile(QStringLiteral("default.json"), Profile::defaults());
}

QString RunnerTest::writeProfile(const QString& name, const Profile& profile)
{
    const QString path = m_dir.filePath(name);
    QString error;
    if (!profile.save(path, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

// --- Command line ------------------------------------------------------------

void RunnerTest::options_data()
{
    // The profile names p.json and p need not exist for parsing to succeed, so the parser reads
    // only the arguments. The expected error is the start of the message.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");  // empty: accepted

    const QStringList base{"--device", "/dev/a", "--profile", "p.json"};
    QTest::newRow("device and profile") << base << "";
    QTest::newRow("everything, joined values")
        << QStringList{"--device=/dev/a", "--com=2", "--profile=p.json", "--baud=9600", "--exchanges=10",
                       "--send=profile", "--log=l", "--report=r", "--quiet"}
        << "";
    QTest::newRow("no device: the profile's port") << QStringList{"--profile", "p.json"} << "";
    QTest::newRow("duration in fractions") << base + QStringList{"--duration", "0.5"} << "";
    QTest::newRow("no exchanges: initialisation only") << base + QStringList{"--exchanges", "0"} << "";
    // Once --help is read, the unknown option after it is never looked at.
    QTest::newRow("help stops reading") << QStringList{"--help", "--bogus"} << "";
    QTest::newRow("version") << QStringList{"--version"} << "";
    // Six --device and two --com make eight devices, the most accepted; the nine-device row shows
    // that each --com counts as a device.
    QTest::newRow("eight devices") << QStringList{"--profile", "p", "--device", "1", "--device", "2", "--device", "3",
                                                  "--device", "4", "--device", "5", "--device", "6", "--com", "1",
                                                  "--com", "2"}
                                   << "";

    QTest::newRow("unknown option") << base + QStringList{"--bogus"} << "unknown option: --bogus";
    QTest::newRow("stray argument") << base + QStringList{"extra"} << "unexpected argument: extra";
    QTest::newRow("no profile") << QStringList{"--device", "/dev/a"} << "--profile FILE is required";
    QTest::newRow("missing value") << QStringList{"--profile"} << "--profile needs a value";
    QTest::newRow("empty value") << QStringList{"--profile="} << "--profile: empty value";
    QTest::newRow("profile twice") << base + QStringList{"--profile", "q"} << "--profile given twice";
    // 4800 is refused while the 9600 of the second row is taken, so only listed rates pass.
    QTest::newRow("baud not offered") << base + QStringList{"--baud", "4800"} << "--baud: 4800 is not one of";
    QTest::newRow("baud not a number") << base + QStringList{"--baud", "fast"} << "--baud: fast";
    QTest::newRow("port 5") << base + QStringList{"--com", "5"} << "--com: port number must be 1 to 4: 5";
    QTest::newRow("same device twice") << base + QStringList{"--device", "/dev/a"} << "--device /dev/a given twice";
    QTest::newRow("nine devices") << QStringList{"--profile", "p", "--device", "1", "--device", "2", "--device", "3",
                                                 "--device", "4", "--device", "5", "--device", "6", "--device", "7",
                                                 "--device", "8", "--com", "1"}
                                  << "at most 8 devices";
    QTest::newRow("negative exchanges") << base + QStringList{"--exchanges", "-1"} << "--exchanges: not a count";
    QTest::newRow("zero duration") << base + QStringList{"--duration", "0"} << "--duration: not a number";
    QTest::newRow("infinite duration") << base + QStringList{"--duration", "inf"} << "--duration: not a number";
    QTest::newRow("both limits") << base + QStringList{"--exchanges", "1", "--duration", "1"}
                                 << "--exchanges and --duration exclude each other";
    QTest::newRow("send what") << base + QStringList{"--send", "random"} << "--send: profile or pattern";
    QTest::newRow("quiet with a value") << base + QStringList{"--quiet=yes"} << "--quiet takes no value";
    QTest::newRow("language") << base + QStringList { "--lang", "en" } << "";
    QTest::newRow("language not offered")
        << base + QStringList { "--lang", "fr" } << "--lang: en or zh, not fr";
    // An unknown option before --help is reported; help stops reading only the options that follow
    // it.
    QTest::newRow("unknown before help") << QStringList{"--bogus", "--help"} << "unknown option: --bogus";
}

void RunnerTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString why;
    const auto parsed = RunOptions::parse(arguments, &why);
    // Success and an empty expected error must agree in both directions.
    QCOMPARE(parsed.has_value(), error.isEmpty());
    // Only a prefix is compared, since messages such as the baud one continue after it.
    if (!error.isEmpty())
        QVERIFY2(why.startsWith(error), qPrintable(why));
}

void RunnerTest::commandLineErrorIsOneLine_data()
{
    // The whole expected standard error: program name, reason and a pointer to --help, ended by
    // one newline.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown option") << QStringList{"--profile", "p", "--bogus"}
                                    << "lorvik-run: unknown option: --bogus; see --help\n";
    QTest::newRow("no profile") << QStringList{"--device", "/dev/a"}
                                << "lorvik-run: --profile FILE is required; see --help\n";
    QTest::newRow("port out of range") << QStringList{"--profile", "p", "--com", "5"}
                                       << "lorvik-run: --com: port number must be 1 to 4: 5; see --help\n";
}

// The reason and a pointer to the usage, not the usage itself.
void RunnerTest::commandLineErrorIsOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    const Outcome outcome = run(arguments);
    // A command-line error ends with status 2 and writes nothing on standard output.
    QCOMPARE(outcome.status, 2);
    QCOMPARE(outcome.err, line);
    QVERIFY(outcome.out.isEmpty());
}

void RunnerTest::fileNames_data()
{
    // As the rows show, a leading /dev/ is dropped, any other leading slash goes, the remaining
    // slashes and spaces become underscores, dots are kept, and a name made only of dots gets
    // "device" in front.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("USB adapter") << "/dev/ttyUSB0" << "ttyUSB0";
    QTest::newRow("pseudo-terminal") << "/dev/pts/5" << "pts_5";
    QTest::newRow("link elsewhere") << "/run/bridges/station 3" << "run_bridges_station_3";
    QTest::newRow("hidden name") << "/tmp/.bridge" << "tmp_.bridge";
    QTest::newRow("dot name") << ".." << "device..";
}

void RunnerTest::fileNames()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    QCOMPARE(RunPlan::fileNameFor(device), name);
}

// The bytes sent are what the editor's and the exchange window's confirms make
// of the profile's texts; output files are named after the devices.
void RunnerTest::planConfirmsProfileAndChoosesFiles()
{
    // 38400 baud and a 50-byte frame whose first three fields are typed as 7, FF and 10.
    Profile profile = Profile::defaults();
    profile.baudRate = 38400;
    profile.sendFields = *Profile::sendFieldsFromTyped(50, QStringList{"7", "FF", "10"});
    const QString path = writeProfile(QStringLiteral("plan.json"), profile);
    PubType::Reset();

    // With two devices, --log and --report name directories, and each device gets a file of its
    // own in them.
    RunOptions options = *RunOptions::parse({"--profile", path, "--device", "/dev/null", "--device", "/dev/zero",
                                             "--log", m_dir.filePath("logs"), "--report", m_dir.filePath("reports")});
    QString error;
    const auto jobs = RunPlan::make(options, &error);
    QVERIFY2(jobs, qPrintable(error));
    QCOMPARE(jobs->size(), 2);
    const DeviceJob& first = jobs->at(0);
    // An explicit device is its own name and its port maps to it, and its label names it; the
    // --com port below gets no label.
    QCOMPARE(first.name, QStringLiteral("/dev/null"));
    QCOMPARE(first.portMap.deviceFor(first.port), QStringLiteral("/dev/null"));
    QCOMPARE(first.portMap.labelFor(first.port), QStringLiteral("设备 /dev/null"));
    QCOMPARE(first.baudRate, 38400);
    QCOMPARE(first.initMessage[PubType::InitChecksum], 0x67);
    // 0x32 is the 50-byte frame length, carried into the initialisation's SD_in_len.
    QCOMPARE(first.initMessage[PubType::SD_in_len], 0x32);
    QCOMPARE(first.replyLength, 0x32);
    std::vector<std::uint8_t> frame(50, 0);
    frame[0] = 0x07;
    frame[1] = 0xFF;
    frame[2] = 0x10;
    frame[49] = 0x16;  // 07 + FF + 10 = 0x116
    // The typed fields, zeros after them, and the byte sum in the last place.
    QCOMPARE(first.sendFrame, frame);
    // Files are named by fileNameFor: /dev/null gives null.csv and /dev/zero gives zero.json.
    QCOMPARE(first.logPath, QDir(m_dir.filePath("logs")).filePath("null.csv"));
    QCOMPARE(jobs->at(1).reportPath, QDir(m_dir.filePath("reports")).filePath("zero.json"));
    // The plan creates the reports directory itself.
    QVERIFY(QFileInfo(m_dir.filePath("reports")).isDir());

    // One device: the paths are the files themselves, and --baud wins over the profile.
    options = *RunOptions::parse({"--profile", path, "--com", "3", "--baud", "9600", "--report",
                                  m_dir.filePath("one.json")});
    const auto single = RunPlan::make(options, &error);
    QVERIFY2(single, qPrintable(error));
    QCOMPARE(single->at(0).port, 3);
    // Resolved once, by the plan: the run opens what the plan named, however the system's list changes.
    QVERIFY(single->at(0).portMap.hasOverride(3));
    // Port 3 maps to the same device that a fresh PortMap gives it.
    QCOMPARE(single->at(0).portMap.deviceFor(3), PortMap().deviceFor(3));
    QVERIFY(single->at(0).portMap.labelFor(3).isEmpty());
    QCOMPARE(single->at(0).baudRate, 9600);
    QCOMPARE(single->at(0).reportPath, m_dir.filePath("one.json"));
    QVERIFY2(!QFile::exists(m_dir.filePath("one.json")), "trying the file leaves nothing behind");
}

void RunnerTest::planRefuses_data()
{
    QTest::addColumn<QString>("profileText");  // empty: the default profile
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // SD_in_len is typed as 0 and there are no send fields, so nothing is left to exchange.
    Profile zeroLength = Profile::defaults();
    QStringList typed = zeroLength.initMessageTexts();
    typed[PubType::SD_in_len] = QStringLiteral("0");
    zeroLength.initFields = *Profile::initFieldsFromTyped(typed);
    zeroLength.sendFields.clear();

    // The error must name bad.json, the file planRefuses writes this text to.
    QTest::newRow("not JSON") << "{ nope" << QStringList{} << "bad.json";
    QTest::newRow("nothing to exchange") << QString::fromUtf8(zeroLength.toJson()) << QStringList{}
                                         << "SD_in_len and SD_out_len";
    QTest::newRow("log in a missing folder") << "" << QStringList{"--log", "/nonexistent/x/run.csv"}
                                             << "--log /nonexistent/x/run.csv: cannot write";
    // FILE is an existing plain file, but the second device makes --report a directory name.
    QTest::newRow("report directory is a file") << "" << QStringList{"--device", "/dev/zero", "--report", "FILE"}
                                                << "with several devices this names a directory";
    // LINK becomes a symbolic link to /dev/null, which planRefuses already gives as the device.
    QTest::newRow("same device by a link") << "" << QStringList{"--device", "LINK"} << "are the same device";

    // --log and --report on one file, however it is spelt (relative to the test's folder).
    const QString same = "name the same file";
    // Relative names resolve in the temporary folder, which planRefuses makes current while
    // planning; DIR stands for that folder.
    QTest::newRow("one name") << "" << QStringList{"--log", "out", "--report", "out"} << same;
    QTest::newRow("relative and absolute") << "" << QStringList{"--log", "out", "--report", "DIR/out"} << same;
    QTest::newRow("./ in front") << "" << QStringList{"--log", "./out", "--report", "out"} << same;
    QTest::newRow("through a folder's ..") << "" << QStringList{"--log", "sub/../out", "--report", "out"} << same;
    // out-link points at out, which never exists, yet the two names still count as one file.
    QTest::newRow("link to a file not made yet") << "" << QStringList{"--log", "OUTLINK", "--report", "out"} << same;
    QTest::newRow("link to an existing file") << "" << QStringList{"--log", "FILELINK", "--report", "FILE"} << same;
    // A hard link to plain-file shares that file under a different name.
    QTest::newRow("hard link") << "" << QStringList{"--log", "HARDLINK", "--report", "FILE"} << same;
    // With --log a directory, /dev/null gets logs/null.csv, the very name given to --report.
    QTest::newRow("log folder holds the report")
        << "" << QStringList{"--log", "logs/", "--report", "logs/null.csv"} << same;
    // PROFILE is replaced by the profile's own path.
    QTest::newRow("report on the profile") << "" << QStringList{"--report", "PROFILE"} << "is the profile";
}

void RunnerTest::planRefuses()
{
    QFETCH(QString, profileText);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    // The default profile, unless the row gives text, which is then written to bad.json.
    QString profile = m_profile;
    if (!profileText.isEmpty()) {
        profile = m_dir.filePath(QStringLiteral("bad.json"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(profileText.toUtf8());
    }
    // The same fixtures are made for every row; QFile::link does not overwrite, so once a link
    // exists the later calls leave it as it is.
    const QString plainFile = m_dir.filePath(QStringLiteral("plain-file"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    const QString link = m_dir.filePath(QStringLiteral("null-link"));
    QFile::link(QStringLiteral("/dev/null"), link);
    QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
    QFile::link(m_dir.filePath(QStringLiteral("out")), m_dir.filePath(QStringLiteral("out-link")));
    QFile::link(plainFile, m_dir.filePath(QStringLiteral("file-link")));
    // ::link refuses a name that already exists, so the earlier hard link is removed first; the
    // new one must then succeed.
    QFile::remove(m_dir.filePath(QStringLiteral("hard-link")));
    QCOMPARE(::link(QFile::encodeName(plainFile).constData(),
                    QFile::encodeName(m_dir.filePath(QStringLiteral("hard-link"))).constData()),
             0);
    // Longer placeholders go first: FILE is part of FILELINK, and LINK is part of OUTLINK,
    // FILELINK and HARDLINK, so replacing FILE or LINK earlier would spoil those names.
    arguments.replaceInStrings(QStringLiteral("PROFILE"), profile);
    arguments.replaceInStrings(QStringLiteral("FILELINK"), m_dir.filePath(QStringLiteral("file-link")));
    arguments.replaceInStrings(QStringLiteral("OUTLINK"), m_dir.filePath(QStringLiteral("out-link")));
    arguments.replaceInStrings(QStringLiteral("HARDLINK"), m_dir.filePath(QStringLiteral("hard-link")));
    arguments.replaceInStrings(QStringLiteral("FILE"), plainFile);
    arguments.replaceInStrings(QStringLiteral("LINK"), link);
    arguments.replaceInStrings(QStringLiteral("DIR"), m_dir.path());

    const QString before = QDir::currentPath();
    // Relative --log and --report names resolve against the temporary folder while the plan is
    // made; the old folder is restored afterwards.
    QDir::setCurrent(m_dir.path());
    // /dev/null is always the first device; a row's arguments may add another.
    const auto options = RunOptions::parse(QStringList{"--profile", profile, "--device", "/dev/null"} + arguments);
    QVERIFY(options);
    QString why;
    const bool planned = RunPlan::make(*options, &why).has_value();
    QDir::setCurrent(before);
    QVERIFY(!planned);
    QVERIFY2(why.contains(error), qPrintable(why));
    // out is never created, so every refusal comes before any output file is written.
    QVERIFY2(!QFile::exists(m_dir.filePath(QStringLiteral("out"))), "nothing is written before the refusal");
}

void RunnerTest::terminalLine_data()
{
    // The phase is passed as an int and cast back to DeviceProgress::Phase in terminalLine.
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");

    const int exchanging = int(DeviceProgress::Phase::Exchanging);
    // Half of the 16-place bar is filled; 98.51 per second shows as 98.5/s, and 9810 us as 9.81
    // ms.
    QTest::newRow("half way") << exchanging << 0.5 << 200
                              << "/dev/pts/5  [########........]  50%  120 ex  98.5/s  9.81 ms  1 faults  2.5 s  "
                                 "last: no reply";
    // A negative fraction means no known end, so the bar is left out.
    QTest::newRow("open-ended: no bar") << exchanging << -1.0 << 200
                                        << "/dev/pts/5  120 ex  98.5/s  9.81 ms  1 faults  2.5 s  last: no reply";
    // Cut to 30 characters: the 10-character name, two spaces and the 18-character bar.
    QTest::newRow("cut to the terminal") << exchanging << 1.0 << 30 << "/dev/pts/5  [################]";
    // While initialising, only the name and the phase are shown.
    QTest::newRow("initialising") << int(DeviceProgress::Phase::Initialising) << -1.0 << 80
                                  << "/dev/pts/5  initialising";
}

void RunnerTest::terminalLine()
{
    QFETCH(int, phase);
    QFETCH(double, fraction);
    QFETCH(int, width);
    QFETCH(QString, line);
    // The same progress figures serve every row; only the phase, fraction and width change.
    DeviceProgress progress;
    progress.phase = DeviceProgress::Phase(phase);
    progress.fraction = fraction;
    progress.exchanges = 120;
    progress.rateLastSecond = 98.51;
    progress.lastResponseUs = 9810;
    progress.faults = 1;
    progress.elapsedSeconds = 2.5;
    progress.state = QStringLiteral("no reply");
    QCOMPARE(ProgressView::terminalLine(QStringLiteral("/dev/pts/5"), 10, progress, width), line);
}

// --- The program against the simulated bridge ---------------------------------

void RunnerTest::acceptedRunLogsWhatTheBridgeSaw_data()
{
    QTest::addColumn<QString>("send");
    QTest::newRow("test pattern") << "pattern";
    QTest::newRow("profile's frame") << "profile";
}

// Every byte on the line is in the log exactly once: the TX rows are what the
// bridge received, the RX rows what it sent.
void RunnerTest::acceptedRunLogsWhatTheBridgeSaw()
{
    QFETCH(QString, send);
    // An in-process simulator: its byte signals fire only while the event loop turns, so the
    // runner is awaited through runToEnd.
    BridgeSimulator bridge;
    QVERIFY2(bridge.openPseudoTerminal(), qPrintable(bridge.errorString()));
    QByteArray received;
    QByteArray written;
    connect(&bridge, &BridgeSimulator::bytesReceived, this, [&](const QByteArray& bytes) { received += bytes; });
    connect(&bridge, &BridgeSimulator::bytesWritten, this, [&](const QByteArray& bytes) { written += bytes; });

    const QString log = m_dir.filePath(QStringLiteral("accepted-%1.csv").arg(send));
    const QString report = m_dir.filePath(QStringLiteral("accepted-%1.json").arg(send));
    constexpr int Exchanges = 120;
    QProcess runner;
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {"--device", bridge.devicePath(), "--profile", m_profile, "--exchanges", QString::number(Exchanges),
                  "--send", send, "--log", log, "--report", report});
    const Outcome outcome = runToEnd(runner);
    QVERIFY2(outcome.status == 0, qPrintable(outcome.out + outcome.err));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    QVERIFY2(outcome.out.contains(bridge.devicePath() + QStringLiteral(": passed")), qPrintable(outcome.out));

    const LogStreams streams = readLog(log);
    // One initialisation block plus 120 frames of 50 bytes.
    QCOMPARE(streams.tx.size(), PubType::InitBlockLength + Exchanges * 50);
    QCOMPARE(streams.tx, received);
    QCOMPARE(streams.rx, written);
    // The log is framed by the rows for opening and closing the port.
    QCOMPARE(streams.kinds.first(), QStringLiteral("port-open"));
    QCOMPARE(streams.kinds.last(), QStringLiteral("port-close"));

    // Read back as the tool opens a log: every line a row, nothing to complain of, the same bytes.
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The scanner fills rows with each line's offset and length in the text; scan is called
        // until it returns false.
        WireLogScanner scanner(text);
        std::vector<WireLogEntry> rows;
        while (scanner.scan(rows, 4096)) {
        }
        // With no problems, value(0) yields an empty problem, so a message appears only on
        // failure.
        QVERIFY2(scanner.problemCount() == 0, qPrintable(scanner.problems().value(0).text));
        // The scanner and readLog must count the same rows.
        QCOMPARE(qsizetype(rows.size()), streams.kinds.size());
        QByteArray tx;
        QByteArray rx;
        for (const WireLogEntry& e : rows) {
            WireLogReader::Row row;
            QVERIFY(WireLogReader::parse(QByteArrayView(text).sliced(e.offset, e.lineBytes), row));
            (row.direction == WireRecord::Direction::Tx ? tx : rx) += WireLogReader::bytesOf(row);
        }
        QCOMPARE(tx, received);
        QCOMPARE(rx, written);
    }

    // The frames: the profile's every time, or the exchange window's pattern
    // stepped with the count before each exchange (byte 1 rises at 0 and 50).
    QCOMPARE(streams.frames.size(), Exchanges);
    // The expected frame starts from the default send texts for 50 bytes, with the default
    // profile's last send field as its checksum byte.
    std::vector<std::uint8_t> frame(50);
    for (int i = 0; i < 49; ++i)
        frame[std::size_t(i)] = *ParseHexByte(DefaultSendTexts(50).at(i));
    frame[49] = *ParseHexByte(Profile::defaults().sendFields.last());
    for (int k = 0; k < Exchanges; ++k) {
        // In pattern mode the frame is stepped with the count k before exchange k; in profile mode
        // it stays the same throughout.
        if (send == QLatin1String("pattern"))
            AdvanceTestPattern(frame, k);
        QCOMPARE(streams.frames[k], bytesOf(frame));
    }
    if (send == QLatin1String("pattern")) {
        QCOMPARE(quint8(streams.frames[0][1]), quint8(0x02));
        QCOMPARE(quint8(streams.frames[50][1]), quint8(0x03));
    }

    // The report must agree: status 0, passed, the initialisation accepted, all 120 exchanges done
    // and answered, a positive 99th-percentile response and no first fault.
    const QJsonObject json = readJson(report);
    QCOMPARE(json.value("status").toInt(), 0);
    QCOMPARE(json.value("result").toString(), QStringLiteral("passed"));
    QCOMPARE(json.value("init").toObject().value("verdict").toString(), QStringLiteral("accepted"));
    QCOMPARE(json.value("exchanges").toObject().value("done").toInteger(), Exchanges);
    const QJsonObject figures = json.value("statistics").toObject();
    QCOMPARE(figures.value("exchanges").toObject().value("answered").toInteger(), Exchanges);
    QCOMPARE(figures.value("initialisations").toObject().value("accepted").toInteger(), 1);
    QVERIFY(figures.value("responseMs").toObject().value("p99").toDouble() > 0);
    QVERIFY(json.value("firstFault").isNull());
}

void RunnerTest::exitStatus_data()
{
    QTest::addColumn<QStringList>("simulator");  // empty: no simulator, the device is missing
    QTest::addColumn<QStringList>("arguments");  // DEVICE and PROFILE stand for the device and a good profile
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fault");      // the report's first fault, or its result
    QTest::addColumn<QString>("message");    // in standard error

    // Three exchanges and a report; each row's report is named after its data tag.
    const QStringList common{"--device", "DEVICE", "--profile", "PROFILE", "--exchanges", "3", "--report", "REPORT"};
    QTest::newRow("accepted") << QStringList{"--delay", "1"} << common << 0 << "passed" << "";
    // Even zero exchanges need an accepted initialisation to pass.
    QTest::newRow("initialisation only") << QStringList{} << QStringList{"--device", "DEVICE", "--profile", "PROFILE",
                                                                         "--exchanges", "0", "--report", "REPORT"}
                                         << 0 << "passed" << "";
    // Initialisation faults made by the simulator end with status 1, and the report names the
    // fault.
    QTest::newRow("rejected") << QStringList{"--reject"} << common << 1 << "init-rejected" << "";
    QTest::newRow("checksum wrong") << QStringList{"--bad-checksum"} << common << 1 << "init-checksum-error" << "";
    QTest::newRow("silence") << QStringList{"--silent"} << common << 1 << "no-reply" << "";
    QTest::newRow("short replies") << QStringList{"--short", "1"} << common << 1 << "short-reply" << "";
    // No simulator is started and the path does not exist, so the run ends with status 3 and a
    // message naming the path.
    QTest::newRow("missing device") << QStringList{} << QStringList{"--device", "/nonexistent/ttyBRIDGE", "--profile",
                                                                    "PROFILE", "--report", "REPORT"}
                                    << 3 << "port-not-opened" << "/nonexistent/ttyBRIDGE";
    // Refused options and profiles end with status 2 before any report is written, hence the empty
    // fault.
    QTest::newRow("bad option") << QStringList{} << QStringList{"--device", "/dev/null", "--profile", "PROFILE", "--baud",
                                                                "1200"}
                                << 2 << "" << "--baud: 1200 is not one of the offered rates";
    QTest::newRow("bad profile") << QStringList{} << QStringList{"--device", "/dev/null", "--profile", "BAD"} << 2 << ""
                                 << "broken.json";
    // The same path for --log and --report is refused before the report is made.
    QTest::newRow("log and report one file") << QStringList{} << QStringList{"--device", "DEVICE", "--profile", "PROFILE",
                                                                             "--log", "REPORT", "--report", "REPORT"}
                                             << 2 << "" << "name the same file";
}

void RunnerTest::exitStatus()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, fault);
    QFETCH(QString, message);

    SimProgram sim;
    // Only rows that name DEVICE start a simulator; the other rows never use sim.device().
    const bool needsBridge = arguments.contains(QStringLiteral("DEVICE"));
    if (needsBridge)
        QVERIFY(sim.start(simulator));
    const QString report = m_dir.filePath(QStringLiteral("status-%1.json").arg(QTest::currentDataTag()));
    const QString broken = m_dir.filePath(QStringLiteral("broken.json"));
    QFile brokenFile(broken);
    QVERIFY(brokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A profile that parses as JSON but holds an init field of three hex digits; it is written
    // anew for every row.
    brokenFile.write(R"({"format": "lorvik-profile", "version": 1, "initFields": ["13", "1FF"]})");
    brokenFile.close();
    arguments.replaceInStrings(QStringLiteral("DEVICE"), sim.device());
    arguments.replaceInStrings(QStringLiteral("PROFILE"), m_profile);
    arguments.replaceInStrings(QStringLiteral("REPORT"), report);
    arguments.replaceInStrings(QStringLiteral("BAD"), broken);

    const Outcome outcome = run(arguments);
    // On a wrong status, the status and both outputs are shown.
    QVERIFY2(outcome.status == status, qPrintable(QStringLiteral("status %1\n%2%3").arg(outcome.status).arg(outcome.out, outcome.err)));
    if (message.isEmpty())
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    else
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // For a missing device the system's reason is passed on as well.
    if (status == 3)
        QVERIFY2(outcome.err.contains(QLatin1String("No such file or directory")), qPrintable(outcome.err));

    // An empty fault means the run was refused, so no report may exist.
    if (fault.isEmpty()) {
        QVERIFY(!QFile::exists(report));
        return;
    }
    const QJsonObject json = readJson(report);
    QCOMPARE(json.value("status").toInt(), status);
    // These faults come from the simulator's answer to the initialisation, so the first fault is
    // in the init phase, at a positive time, and no exchange was done.
    if (status == 1) {
        // Which and when.
        const QJsonObject first = json.value("firstFault").toObject();
        QCOMPARE(first.value("kind").toString(), fault);
        QCOMPARE(first.value("phase").toString(), QStringLiteral("init"));
        QVERIFY(first.value("atMs").toDouble() > 0);
        QVERIFY(!first.value("time").toString().isEmpty());
        QCOMPARE(json.value("exchanges").toObject().value("done").toInteger(), 0);
    } else {
        QCOMPARE(json.value("result").toString(), fault);
    }
    // The report for an unopened port names the device in its message.
    if (status == 3)
        QVERIFY(json.value("message").toString().contains(QLatin1String("/nonexistent/ttyBRIDGE")));
}

void RunnerTest::outputFailureFailsTheRun_data()
{
    QTest::addColumn<QString>("output");       // what is given: "report" or "log and report"
    QTest::addColumn<qint64>("fileSizeLimit");  // RLIMIT_FSIZE of the run, as a full disk would stop it
    QTest::addColumn<QString>("message");
    // The report is a few kilobytes; the log of 200 exchanges some 80.
    QTest::newRow("report cannot be written") << "report" << qint64(256) << "cannot write the report";
    // A 16 KiB limit lets the report through but stops the log part-way; the expected message is
    // the default language's text.
    QTest::newRow("log fails part-way") << "log and report" << qint64(16 * 1024) << "写入失败";
}

// A run whose report or log could not be written in full never ends 0: it
// ends 2 (output file unusable), and a report that did get written says so.
void RunnerTest::outputFailureFailsTheRun()
{
    QFETCH(QString, output);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, message);
    SimProgram sim;
    // A separate bridge-sim with its default options.
    QVERIFY(sim.start({}));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QString report = m_dir.filePath(QStringLiteral("output-%1.json").arg(tag));
    const QString log = m_dir.filePath(QStringLiteral("output-%1.csv").arg(tag));
    QStringList arguments{"--device", sim.device(), "--profile", m_profile, "--exchanges", "200", "--report", report};
    if (output.contains(QLatin1String("log")))
        arguments << "--log" << log;

    QProcess runner;
    // The modifier runs in the child between fork and exec, so only the runner is limited; the
    // soft and hard limits are both set to the given size.
    runner.setChildProcessModifier([fileSizeLimit] {
        const struct rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing the run
    });
    runner.start(QStringLiteral(LORVIK_RUN_PATH), arguments);
    const Outcome outcome = runToEnd(runner);
    QVERIFY2(outcome.status == 2, qPrintable(QStringLiteral("status %1\n%2%3").arg(outcome.status).arg(outcome.out, outcome.err)));
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    // With a log, the report still fits under the limit and records the log's error, and all 200
    // exchanges were done: the run went on after the log failed.
    if (output.contains(QLatin1String("log"))) {
        const QJsonObject json = readJson(report);
        QCOMPARE(json.value("status").toInt(), 2);
        QCOMPARE(json.value("result").toString(), QStringLiteral("output-unusable"));
        QVERIFY(!json.value("log").toObject().value("error").toString().isEmpty());
        QCOMPARE(json.value("exchanges").toObject().value("done").toInteger(), 200);
    } else {
        // Under the 256-byte limit no report file is left at all.
        QVERIFY(!QFile::exists(report));
    }
}

void RunnerTest::streamOutOfStepFailsTheRun_data()
{
    QTest::addColumn<int>("surplusFrom");     // the first reply with a surplus byte: 0 the init reply, k exchange k
    QTest::addColumn<QStringList>("faults");  // the first faults, "kind@exchange" ("init" for the initialisation)
    // The initialisation's surplus goes with its reply; the exchanges then start clean.
    QTest::newRow("surplus after the init reply") << 0 << QStringList{"surplus-bytes@init"};
    // Kept as the start of the next reply, it puts every later reply out of step.
    QTest::newRow("surplus after reply 2") << 2 << QStringList{"surplus-bytes@2", "out-of-step@3", "surplus-bytes@3"};
}

// lorvik-run is a gate: a byte too many, or a reply that begins with bytes
// from before, fails the unit, and the report says which and when.
void RunnerTest::streamOutOfStepFailsTheRun()
{
    QFETCH(int, surplusFrom);
    QFETCH(QStringList, faults);
    BridgeSimulator bridge;
    QVERIFY2(bridge.openPseudoTerminal(), qPrintable(bridge.errorString()));
    // While these options are set, each reply carries one byte too many.
    SimOptions surplus;
    surplus.surplusBytes = 1;
    // Row 0 sets the surplus before the run, so the initialisation reply carries it.
    if (surplusFrom == 0)
        bridge.setOptions(surplus);
    int frames = 0;
    // The options are set on each received frame, before the simulator answers it, so only the
    // chosen reply carries the byte. With surplusFrom 0 the first frame already clears the
    // surplus; with 2, the second frame sets it and the third clears it.
    connect(&bridge, &BridgeSimulator::frameReceived, this, [&] {
        // Only that one reply: what follows is the stream's doing, not the bridge's.
        bridge.setOptions(++frames == surplusFrom ? surplus : SimOptions{});
    });

    const QString report = m_dir.filePath(QStringLiteral("stream-%1.json").arg(surplusFrom));
    QProcess runner;
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {"--device", bridge.devicePath(), "--profile", m_profile, "--exchanges", "5", "--report", report});
    const Outcome outcome = runToEnd(runner);
    QVERIFY2(outcome.status == 1, qPrintable(outcome.out + outcome.err));
    // Standard output names the first expected kind, the part before @, after "FAILED: ".
    QVERIFY2(outcome.out.contains(QStringLiteral("FAILED: %1").arg(faults.first().section(u'@', 0, 0))),
             qPrintable(outcome.out));

    const QJsonObject json = readJson(report);
    QCOMPARE(json.value("init").toObject().value("verdict").toString(), QStringLiteral("accepted"));
    QCOMPARE(json.value("exchanges").toObject().value("done").toInteger(), 5);
    QStringList seen;
    // Each fault becomes kind@exchange, or kind@init in the init phase, and must carry a positive
    // time and a detail.
    for (const QJsonValue& value : json.value("faults").toArray()) {
        const QJsonObject fault = value.toObject();
        const bool init = fault.value("phase").toString() == QLatin1String("init");
        seen << QStringLiteral("%1@%2").arg(fault.value("kind").toString(),
                                            init ? QStringLiteral("init")
                                                 : QString::number(fault.value("exchange").toInteger()));
        QVERIFY(fault.value("atMs").toDouble() > 0);
        QVERIFY(!fault.value("detail").toString().isEmpty());
    }
    // Only the leading faults are compared, so more may follow them.
    QCOMPARE(seen.mid(0, faults.size()), faults);
    // faultCount must match the length of the fault list.
    QCOMPARE(json.value("faultCount").toInteger(), seen.size());
}

// A run on an explicit device speaks of that device, not of a port number
// nobody chose.
void RunnerTest::messagesNameTheDevice()
{
    const QString device = QStringLiteral("/nonexistent/ttyNAMED");
    // A missing explicit device, in the default language, ends with status 3.
    const Outcome outcome = run({"--device", device, "--profile", m_profile});
    QCOMPARE(outcome.status, 3);
    QVERIFY2(outcome.err.contains(device), qPrintable(outcome.err));
    // The default language's text for port 1 must not appear.
    QVERIFY2(!outcome.err.contains(QStringLiteral("端口 1")), qPrintable(outcome.err));
}

void RunnerTest::messagesInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("saved"); // the choice of lorvik's Language menu, or empty
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QString>("message");
    // With no saved choice and no option, messages come in Chinese.
    QTest::newRow("neither: Chinese")
        << "" << QStringList {} << "无法打开设备 /nonexistent/ttyLANG：设备不存在。";
    QTest::newRow("--lang en") << "" << QStringList { "--lang", "en" }
                               << "Cannot open device /nonexistent/ttyLANG: The device does not exist.";
    QTest::newRow("saved English") << "en" << QStringList {}
                                   << "Cannot open device /nonexistent/ttyLANG: The device does not exist.";
    QTest::newRow("--lang wins") << "en" << QStringList { "--lang=zh" }
                                 << "无法打开设备 /nonexistent/ttyLANG：设备不存在。";
}

// The messages the run passes on from the tool's code speak the language
// chosen: --lang, else the one saved by lorvik's menu, else Chinese.
void RunnerTest::messagesInTheChosenLanguage()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, option);
    QFETCH(QString, message);
    // A config folder per row; with XDG_CONFIG_HOME pointing at it, the run finds
    // Lorvik/lorvik.ini there, and rows without a saved choice find no file.
    const QString config = m_dir.filePath(QStringLiteral("config-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Lorvik")));
    if (!saved.isEmpty()) {
        QFile settings(config + QStringLiteral("/Lorvik/lorvik.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[interface]\nlanguage=" + saved.toLatin1() + "\n");
    }
    QProcess runner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    runner.setProcessEnvironment(environment);
    // Zero exchanges and a missing device end the run at the opening with status 3, so only the
    // message's language is under test.
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
        QStringList { "--device", "/nonexistent/ttyLANG", "--profile", m_profile, "--exchanges", "0" }
            + option);
    const Outcome outcome = runToEnd(runner);
    QCOMPARE(outcome.status, 3);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
}

void RunnerTest::vanishingDeviceEndsWithPortLost()
{
    SimProgram sim;
    QVERIFY(sim.start({"--baud", "115200"}));
    const QString report = m_dir.filePath(QStringLiteral("vanish.json"));
    QProcess runner;
    // 30 s is longer than the test waits, so only the lost device can end the run in time.
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {"--device", sim.device(), "--profile", m_profile, "--duration", "30", "--report", report});
    QByteArray seen;
    // The macro re-evaluates the expression on each try, appending newly read output to seen until
    // the initialisation is reported accepted.
    QTRY_VERIFY2_WITH_TIMEOUT((seen += runner.readAllStandardOutput()).contains("init accepted"), seen.constData(),
                              ArrivalLimitMs);
    // Lets some exchanges run before the simulator and its pseudo-terminal go away.
    QTest::qWait(200);
    sim.end();

    // runToEnd sees only output not read above, which still holds the final FAILED line.
    const Outcome outcome = runToEnd(runner, ArrivalLimitMs);
    QVERIFY2(outcome.status == 1, qPrintable(outcome.out + outcome.err));
    QVERIFY2(outcome.out.contains(QLatin1String("FAILED: port-lost at exchange")), qPrintable(outcome.out));
    const QJsonObject first = readJson(report).value("firstFault").toObject();
    QCOMPARE(first.value("kind").toString(), QStringLiteral("port-lost"));
    QVERIFY(first.value("exchange").toInteger() > 0);
    QVERIFY(first.value("detail").toString().contains(sim.device()));
}

// A bridge that adds 3 bytes to every reply at 115200 baud: the kept surplus
// soon makes up whole replies before their frames are out. The gate fails on
// the surplus; the run still goes at the line's pace, its port stays, and its
// figures add up.
void RunnerTest::surplusAtLinePaceFailsTheGateOnly()
{
    SimProgram sim;
    // Each reply carries 3 surplus bytes.
    QVERIFY(sim.start({ "--baud", "115200", "--surplus", "3" }));
    const QString report = m_dir.filePath(QStringLiteral("surplus-paced.json"));
    const Outcome outcome
        = run({ "--device", sim.device(), "--profile", m_profile, "--duration", "3", "--report", report });
    QVERIFY2(outcome.status == 1,
        qPrintable(QStringLiteral("status %1\n%2%3").arg(outcome.status).arg(outcome.out, outcome.err)));
    QVERIFY2(outcome.out.contains(QLatin1String("FAILED: surplus-bytes")), qPrintable(outcome.out));
    QVERIFY2(!outcome.out.contains(QLatin1String("port-lost")), qPrintable(outcome.out));
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    const QJsonObject json = readJson(report);
    QCOMPARE(json.value("result").toString(), QStringLiteral("bridge-failed"));
    QCOMPARE(json.value("init").toObject().value("verdict").toString(), QStringLiteral("accepted"));
    QStringList kinds;
    for (const QJsonValue& fault : json.value("faults").toArray())
        kinds << fault.toObject().value("kind").toString();
    // Duplicates are dropped and the list sorted, so only which kinds occurred matters.
    kinds.removeDuplicates();
    kinds.sort();
    QCOMPARE(kinds, QStringList({ "out-of-step", "surplus-bytes" }));

    const QJsonObject statistics = json.value("statistics").toObject();
    const QJsonObject exchanges = statistics.value("exchanges").toObject();
    const qint64 done = json.value("exchanges").toObject().value("done").toInteger();
    // Every exchange begun counts toward the total.
    QCOMPARE(exchanges.value("total").toInteger(), done);
    QCOMPARE(exchanges.value("portLost").toInteger(), 0);
    QVERIFY(exchanges.value("outOfStep").toInteger() > 0);
    // Answered, out-of-step, timed-out and interrupted exchanges together may not exceed those
    // done.
    QVERIFY(exchanges.value("answered").toInteger() + exchanges.value("outOfStep").toInteger()
            + exchanges.value("timedOut").toInteger() + exchanges.value("interrupted").toInteger()
        <= done);
    const int sendLength = json.value("sendLength").toInt();
    const int replyLength = json.value("replyLength").toInt();
    QVERIFY(sendLength > 0 && replyLength > 0);
    QCOMPARE(statistics.value("rate").toObject().value("sendLength").toInt(), sendLength);
    QCOMPARE(statistics.value("rate").toObject().value("replyLength").toInt(), replyLength);

    // Never faster than the line carries frame and reply (11 bits a byte).
    const double lineLimit = json.value("baudRate").toDouble() / (11.0 * (sendLength + replyLength));
    const double seconds = json.value("exchanges").toObject().value("exchangingMs").toDouble() / 1000;
    QVERIFY(seconds > 2);
    // More than 17 exchanges shows the run kept going; the upper bound allows 5 % and two
    // exchanges over the line's pace.
    QVERIFY2(done > 17 && done <= lineLimit * seconds * 1.05 + 2,
        qPrintable(
            QStringLiteral("%1 exchanges in %2 s, line limit %3/s").arg(done).arg(seconds).arg(lineLimit)));
}

// Ctrl+C: the wait under way ends, the port closes, the report and the log are
// complete, and the status says the run was stopped.
void RunnerTest::interruptWritesReport()
{
    SimProgram sim;
    QVERIFY(sim.start({"--baud", "115200"}));
    const QString report = m_dir.filePath(QStringLiteral("interrupted.json"));
    const QString log = m_dir.filePath(QStringLiteral("interrupted.csv"));
    QProcess runner;
    // Neither --exchanges nor --duration is given, so the run goes on until the signal.
    runner.start(QStringLiteral(LORVIK_RUN_PATH),
                 {"--device", sim.device(), "--profile", m_profile, "--report", report, "--log", log});
    QByteArray seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen += runner.readAllStandardOutput()).contains("init accepted"), seen.constData(),
                              ArrivalLimitMs);
    QTest::qWait(300);
    // SIGINT, as Ctrl+C sends it, 300 ms after the initialisation was accepted.
    QCOMPARE(::kill(pid_t(runner.processId()), SIGINT), 0);

    const Outcome outcome = runToEnd(runner, ArrivalLimitMs);
    // 130 marks the interrupted run, both in the exit code and in the report.
    QCOMPARE(outcome.status, 130);
    const QJsonObject json = readJson(report);
    QCOMPARE(json.value("status").toInt(), 130);
    QCOMPARE(json.value("result").toString(), QStringLiteral("interrupted"));
    const qint64 done = json.value("exchanges").toObject().value("done").toInteger();
    QVERIFY(done > 0);
    // The exchange under way when the signal came may go unanswered, so one fewer is allowed.
    QVERIFY(json.value("statistics").toObject().value("exchanges").toObject().value("answered").toInteger() >= done - 1);
    const LogStreams streams = readLog(log);
    // Every exchange done has its frame in the log.
    QCOMPARE(streams.frames.size(), done);
    QCOMPARE(streams.kinds.last(), QStringLiteral("port-close"));
}

void RunnerTest::devicesRunInParallel_data()
{
    QTest::addColumn<QStringList>("second");  // the second simulator's options; "missing": no device
    QTest::addColumn<int>("status");
    QTest::newRow("both pass") << QStringList{"--baud", "115200"} << 0;
    QTest::newRow("one rejects") << QStringList{"--reject"} << 1;
    QTest::newRow("one missing") << QStringList{"missing"} << 3;
}

// Each device its own initialisation, exchanges, log and report; the status
// is the worst of them.
void RunnerTest::devicesRunInParallel()
{
    QFETCH(QStringList, second);
    QFETCH(int, status);
    SimProgram first;
    QVERIFY(first.start({"--baud", "115200"}));
    SimProgram other;
    // "missing" starts no second simulator and uses a path that does not exist.
    const bool missing = second == QStringList{"missing"};
    if (!missing)
        QVERIFY(other.start(second));
    const QString secondDevice = missing ? QStringLiteral("/nonexistent/ttyB") : other.device();

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QString logs = m_dir.filePath(QStringLiteral("logs-%1").arg(tag));
    const QString reports = m_dir.filePath(QStringLiteral("reports-%1").arg(tag));
    // One second of exchanges, with directories for the logs and reports.
    const Outcome outcome = run({"--device", first.device(), "--device", secondDevice, "--profile", m_profile,
                                 "--duration", "1", "--log", logs, "--report", reports});
    // The overall status is the worst device's; the first device always passes, so it equals the
    // second's.
    QVERIFY2(outcome.status == status, qPrintable(outcome.out + outcome.err));

    const QString firstName = RunPlan::fileNameFor(first.device());
    const QString secondName = RunPlan::fileNameFor(secondDevice);
    // Reports are named after the devices through fileNameFor.
    const QJsonObject firstReport = readJson(QDir(reports).filePath(firstName + ".json"));
    const QJsonObject secondReport = readJson(QDir(reports).filePath(secondName + ".json"));
    QCOMPARE(firstReport.value("device").toString(), first.device());
    QCOMPARE(firstReport.value("status").toInt(), 0);
    QCOMPARE(secondReport.value("device").toString(), secondDevice);
    QCOMPARE(secondReport.value("status").toInt(), status);
    QVERIFY(firstReport.value("statistics").toObject().value("exchanges").toObject().value("answered").toInteger() > 10);
    // The missing device still gets a log file.
    QVERIFY(QFile::exists(QDir(logs).filePath(secondName + ".csv")));
    const LogStreams firstLog = readLog(QDir(logs).filePath(firstName + ".csv"));
    // The first device logged one frame for each exchange done.
    QCOMPARE(firstLog.frames.size(), firstReport.value("exchanges").toObject().value("done").toInteger());

    if (status == 0) {
        // At the same time, not one after the other: each sent frames while the other did.
        const LogStreams secondLog = readLog(QDir(logs).filePath(secondName + ".csv"));
        QVERIFY(firstLog.firstFrame.isValid() && secondLog.firstFrame.isValid());
        // Each device's first frame came before the other's last, so their runs overlapped.
        QVERIFY(firstLog.firstFrame < secondLog.lastFrame);
        QVERIFY(secondLog.firstFrame < firstLog.lastFrame);
        QVERIFY(secondReport.value("statistics").toObject().value("exchanges").toObject().value("answered").toInteger()
                > 10);
    }
}

QTEST_GUILESS_MAIN(RunnerTest)
#include "tst_runner.moc"

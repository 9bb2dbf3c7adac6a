// bridge-sim: the simulated bridge as a program, for running the tool without hardware.

#include "BridgeSimulator.h"
#include "PromptWakeups.h"
#include "Version.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Returned when the command line cannot be used. Failing to make the signal pipe or to open the
// device returns 1 instead, and so does a lost device, through the event loop.
constexpr int ExitBadUsage = 2;

// Printed to standard output for --help, and to standard error after the complaint for a bad
// command line. The option names here must match those compared in parseCommandLine.
const char* const UsageText
    = "Usage: bridge-sim [options]\n"
      "Simulates the bus bridge on a serial line. Without --device it opens a pseudo-terminal\n"
      "and prints its device path as the first line of standard output.\n"
      "\n"
      "Options:\n"
      "  --device PATH     answer on this device instead of a new pseudo-terminal\n"
      "  --reject          reject every initialisation message\n"
      "  --bad-checksum    spoil the checksum byte of every initialisation reply\n"
      "  --silent          never answer\n"
      "  --silent-next N   answer none of the first N messages\n"
      "  --delay MS        wait MS milliseconds before each reply\n"
      "  --surplus N       append N extra bytes (EE) to each reply\n"
      "  --short N         leave the last N bytes off each reply\n"
      "  --garbage N       send N noise bytes before each reply\n"
      "  --offline MS      go offline for MS milliseconds (messages go unanswered), then answer again\n"
      "  --offline-after N answer N messages before going offline (default 0)\n"
      "  --loopback        answer each frame with its own data bytes (not its checksum byte),\n"
      "                    cut or filled with 00 to the reply length\n"
      "  --reply-data HEX  answer each frame with these bytes (\"01 02 A0\"), cut or filled with 00\n"
      "  --baud BAUD       take the line time of each message and reply at BAUD (11 bits a byte)\n"
      "  --random-faults SEED\n"
      "                    misbehave now and then, reproducibly for a SEED: late, slow, missing,\n"
      "                    short and padded replies, garbage bytes, rejections, bad checksums, and\n"
      "                    the device vanishing for a moment (with --link, it comes back there)\n"
      "  --fault-percent N share of replies that get a fault (default 20)\n"
      "  --late MS         how late a late reply is (default 1500)\n"
      "  --link PATH       keep a symbolic link at PATH to the current pseudo-terminal\n"
      "  --help            show this text\n"
      "  --version         show the version number\n"
      "\n"
      "One line per message, frame, reply or dropped partial goes to standard error.\n";

// Holds everything the command line asks for. An empty device means a new pseudo-terminal is
// opened instead.
struct CommandLine
{
    QString device;
    QString link;
    SimOptions options;
    bool help = false;
    bool version = false;
};

// The write end is touched from the signal handler, which may do nothing but write().
int g_signalPipe[2] = { -1, -1 };

// Runs as a signal handler, so it only writes one byte to the pipe. The event loop sees that byte
// through the read end and quits there, where Qt calls are allowed.
void onTerminationSignal(int)
{
    const char byte = 1;
    // Nothing can be reported from inside a handler, so the result is dropped. Because the pipe is
    // non-blocking, a full pipe makes the write fail instead of hanging, and in that case a byte
    // is already waiting.
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
}

bool installSignalPipe()
{
    // Non-blocking so the handler never blocks on a full pipe. Close-on-exec keeps both
    // descriptors out of any child process.
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that these signals interrupt resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    // Ctrl+C, kill and a closed terminal all end the program the same way, through
    // QCoreApplication::quit, so main still reaches hangUp.
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

// Base 0 takes the base from the prefix as in C: "0x1F" is hex, a leading 0 means octal, and
// anything else is decimal. Text that does not parse in full gives nullopt.
std::optional<std::uint64_t> parseSeed(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    return std::uint64_t(value);
}

// Decimal only. "3" with minimum 1 gives 3; "0" with minimum 1, "-2" with minimum 0, and any
// non-number give nullopt.
std::optional<int> parseCount(const QString& text, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < minimum)
        return std::nullopt;
    return value;
}

// Returns the value 0 to 15 of one hex digit in either case, and -1 for anything else, which
// parseHexBytes treats as a bad argument.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// "01 02 a0", "0102A0": pairs of hex digits, blanks between them ignored; at most 255 bytes.
std::optional<QByteArray> parseHexBytes(QString text)
{
    // Only spaces are dropped, so "01 02 A0" becomes "0102A0". The text is taken by value, so the
    // caller's string is not changed.
    text.remove(u' ');
    // An empty, odd-length or too long string is refused before any digit is read; 510 digits is
    // the 255-byte limit.
    if (text.isEmpty() || text.size() % 2 != 0 || text.size() > 2 * 255)
        return std::nullopt;
    QByteArray bytes;
    for (int i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each pair becomes one byte, high digit first: "A0" gives 10 * 16 + 0 = 160, so "0102A0"
        // yields the bytes 1, 2 and 160.
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

// Returns nullopt (after saying why on stderr) when the command line is unusable.
std::optional<CommandLine> parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    // Prints the reason and then the full usage text to standard error, and yields an empty
    // result, which main turns into exit status 2.
    auto complain = [](const QString& message) {
        std::fprintf(stderr, "bridge-sim: %s\n\n%s", qPrintable(message), UsageText);
        return std::nullopt;
    };

    // Index 0 is the program name. The loop index is shared with takeValue, which advances it when
    // it consumes a value.
    for (int i = 1; i < arguments.size(); ++i) {
        QString option = arguments[i];
        std::optional<QString> value;
        // "--delay=50" splits into the option "--delay" and the attached value "50". Only an
        // argument starting with "--" is split, and an "=" at position 0 leaves the argument
        // whole.
        if (const int equals = option.indexOf(u'='); option.startsWith(QLatin1String("--")) && equals > 0) {
            value = option.mid(equals + 1);
            option.truncate(equals);
        }
        // A switch takes no value, so "--reject=yes" is reported as a bad value.
        auto flag = [&](bool& target) {
            if (value)
                return false;
            target = true;
            return true;
        };
        // An attached value wins. Otherwise the next argument is consumed whatever it looks like,
        // so "--device --reject" makes "--reject" the device path. At the end of the list it
        // returns nullopt, which callers report as a missing value.
        auto takeValue = [&]() -> std::optional<QString> {
            if (value)
                return value;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Sets target only when the value parses and is at least minimum. For --fault-percent, the
        // caller checks the upper bound of 100 after the assignment.
        auto number = [&](int& target, int minimum) {
            const std::optional<QString> text = takeValue();
            const std::optional<int> parsed = text ? parseCount(*text, minimum) : std::nullopt;
            if (parsed)
                target = *parsed;
            return parsed.has_value();
        };

        bool ok = false;
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            ok = flag(result.help);
        } else if (option == QLatin1String("--version")) {
            ok = flag(result.version);
        } else if (option == QLatin1String("--reject")) {
            ok = flag(result.options.reject);
        } else if (option == QLatin1String("--bad-checksum")) {
            ok = flag(result.options.badChecksum);
        } else if (option == QLatin1String("--silent")) {
            ok = flag(result.options.silent);
        } else if (option == QLatin1String("--silent-next")) {
            ok = number(result.options.silentNext, 0);
        } else if (option == QLatin1String("--garbage")) {
            ok = number(result.options.garbageBytes, 0);
        } else if (option == QLatin1String("--offline")) {
            ok = number(result.options.offlineMs, 1);
        } else if (option == QLatin1String("--offline-after")) {
            ok = number(result.options.offlineAfter, 0);
        } else if (option == QLatin1String("--loopback")) {
            bool loopback = false;
            // Loopback and typed replies exclude each other. Once the mode has left Counting, a
            // second --loopback, or a --loopback after --reply-data, is reported as a bad value.
            ok = flag(loopback) && result.options.replyMode == BridgeModel::ReplyMode::Counting;
            result.options.replyMode = BridgeModel::ReplyMode::Loopback;
        } else if (option == QLatin1String("--reply-data")) {
            const std::optional<QString> text = takeValue();
            const std::optional<QByteArray> bytes = text ? parseHexBytes(*text) : std::nullopt;
            // The mode must still be Counting, as for --loopback, so only one of the two reply
            // options can be given, and only once.
            ok = bytes.has_value() && result.options.replyMode == BridgeModel::ReplyMode::Counting;
            if (ok) {
                result.options.replyMode = BridgeModel::ReplyMode::Typed;
                result.options.replyData = *bytes;
            }
        } else if (option == QLatin1String("--delay")) {
            ok = number(result.options.replyDelayMs, 0);
        } else if (option == QLatin1String("--surplus")) {
            ok = number(result.options.surplusBytes, 0);
        } else if (option == QLatin1String("--short")) {
            ok = number(result.options.shortBy, 0);
        } else if (option == QLatin1String("--baud")) {
            // The baud rate, like --offline, must be at least 1, while counts and delays may be 0.
            ok = number(result.options.paceBaud, 1);
        } else if (option == QLatin1String("--random-faults")) {
            const std::optional<QString> text = takeValue();
            const std::optional<std::uint64_t> seed = text ? parseSeed(*text) : std::nullopt;
            ok = seed.has_value();
            if (ok) {
                result.options.randomFaults = true;
                result.options.faultSeed = *seed;
            }
        } else if (option == QLatin1String("--fault-percent")) {
            // A percentage outside 0 to 100 ends parsing with an error, so the value already
            // written into the options is never used.
            ok = number(result.options.faultPercent, 0) && result.options.faultPercent <= 100;
        } else if (option == QLatin1String("--late")) {
            ok = number(result.options.lateReplyMs, 0);
        } else if (option == QLatin1String("--link")) {
            const std::optional<QString> path = takeValue();
            ok = path && !path->isEmpty();
            if (ok)
                result.link = *path;
        } else if (option == QLatin1String("--device")) {
            const std::optional<QString> path = takeValue();
            // An empty --device would look like no --device at all and open a pseudo-terminal, so
            // it is refused here.
            ok = path && !path->isEmpty();
            if (ok)
                result.device = *path;
        } else {
            // An unknown option stops the program instead of being skipped. The complaint quotes
            // the argument as given, including any attached value.
            return complain(QStringLiteral("unknown option '%1'").arg(arguments[i]));
        }
        if (!ok)
            return complain(QStringLiteral("missing or bad value for '%1'").arg(option));
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    const std::optional<CommandLine> commandLine = parseCommandLine(QCoreApplication::arguments());
    if (!commandLine)
        return ExitBadUsage;
    // Help is checked before version, so when both are given only the usage text is printed;
    // neither opens a device.
    if (commandLine->help) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (commandLine->version) {
        std::printf("bridge-sim %s\n", Lorvik::Version);
        return 0;
    }

    // If the pipe cannot be made, the program stops with status 1 before anything is opened.
    if (!installSignalPipe()) {
        std::perror("bridge-sim: pipe2");
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    // The notifier fires once the running event loop finds the byte. Quitting the loop lets main
    // reach hangUp instead of ending inside the handler.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    // A bridge answers in its own time, whatever else the machine runs.
    PromptWakeups::askForThisThread();
    BridgeSimulator simulator;
    simulator.setOptions(commandLine->options);
    simulator.setStableLink(commandLine->link);
    // The seed is echoed so that a run with random faults can be repeated by passing the same
    // --random-faults value.
    if (commandLine->options.randomFaults)
        std::fprintf(stderr, "random faults: seed %llu, %d%% of replies\n",
            static_cast<unsigned long long>(commandLine->options.faultSeed), commandLine->options.faultPercent);
    // Each log line is flushed at once, so a reader of standard error sees every message, frame or
    // reply as it happens.
    QObject::connect(&simulator, &BridgeSimulator::logMessage, [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    });
    // A lost device ends the program with status 1, through the event loop, instead of leaving a
    // simulator with nothing to answer on.
    QObject::connect(&simulator, &BridgeSimulator::deviceError, &app, [](const QString& description) {
        std::fprintf(stderr, "bridge-sim: device lost: %s\n", qPrintable(description));
        QCoreApplication::exit(1);
    });

    const bool opened = commandLine->device.isEmpty() ? simulator.openPseudoTerminal()
                                                      : simulator.openDevice(commandLine->device);
    if (!opened) {
        std::fprintf(stderr, "bridge-sim: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    // Scripts and tests wait for this line to learn where to connect the tool.
    std::printf("%s\n", qPrintable(simulator.devicePath()));
    // Flushed at once because standard output is usually a pipe here, and in a pipe the line would
    // otherwise wait in the buffer.
    std::fflush(stdout);

    // Runs until a termination signal quits the loop with status 0, or a lost device exits it with
    // status 1.
    const int status = QCoreApplication::exec();
    // The device is hung up after the loop in both cases, and then the loop's status is returned.
    simulator.hangUp();
    return status;
}

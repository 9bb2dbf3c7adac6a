#include "RunOptions.h"

#include "ConsoleArguments.h"
#include "PortMap.h"
#include "Version.h"

std::optional<RunOptions> RunOptions::parse(const QStringList& arguments, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<RunOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    RunOptions result;
    ConsoleArguments reader(arguments,
        { QStringLiteral("--device"), QStringLiteral("--com"), QStringLiteral("--baud"),
            QStringLiteral("--profile"), QStringLiteral("--exchanges"), QStringLiteral("--duration"),
            QStringLiteral("--send"), QStringLiteral("--log"), QStringLiteral("--report"),
            QStringLiteral("--lang") });
    while (const std::optional<ConsoleArguments::Option> next = reader.next()) {
        const QString& option = next->name;
        const QString& value = next->value;

        if (option == QLatin1String("--device") || option == QLatin1String("--com")) {
            Device device;
            if (option == QLatin1String("--device")) {
                device.path = value;
            } else {
                bool ok = false;
                device.port = value.toInt(&ok);
                if (!ok || device.port < PortMap::FirstPort || device.port > PortMap::LastPort)
                    return fail(QStringLiteral("--com: port number must be %1 to %2: %3")
                                    .arg(PortMap::FirstPort)
                                    .arg(PortMap::LastPort)
                                    .arg(value));
            }
            if (result.devices.contains(device))
                return fail(QStringLiteral("%1 %2 given twice").arg(option, value));
            if (result.devices.size() == MaxDevices)
                return fail(QStringLiteral("at most %1 devices (--device and --com together)").arg(MaxDevices));
            result.devices << device;
            continue;
        }

        // Single-valued: a repeat is refused rather than silently overriding.
        if (!reader.once(option))
            return fail(QStringLiteral("%1 given twice").arg(option));

        QString why;
        if (option == QLatin1String("--baud")) {
            const auto rate = ConsoleArguments::baudRate(value, &why);
            if (!rate)
                return fail(why);
            result.baudRate = *rate;
        } else if (option == QLatin1String("--profile")) {
            result.profilePath = value;
        } else if (option == QLatin1String("--exchanges")) {
            bool ok = false;
            const qint64 count = value.toLongLong(&ok);
            if (!ok || count < 0)
                return fail(QStringLiteral("--exchanges: not a count: %1").arg(value));
            result.exchanges = count;
        } else if (option == QLatin1String("--duration")) {
            const auto seconds = ConsoleArguments::seconds(option, value, &why);
            if (!seconds)
                return fail(why);
            result.durationSeconds = *seconds;
        } else if (option == QLatin1String("--send")) {
            if (value == QLatin1String("pattern"))
                result.sendMode = SendMode::Pattern;
            else if (value == QLatin1String("profile"))
                result.sendMode = SendMode::Profile;
            else
                return fail(QStringLiteral("--send: profile or pattern, not %1").arg(value));
        } else if (option == QLatin1String("--log")) {
            result.logPath = value;
        } else if (option == QLatin1String("--report")) {
            result.reportPath = value;
        } else if (option == QLatin1String("--lang")) {
            result.language = ConsoleArguments::language(value, &why);
            if (!result.language)
                return fail(why);
        }
    }

    if (!reader.error().isEmpty())
        return fail(reader.error());
    result.quiet = reader.quiet();
    if (reader.answer() != ConsoleArguments::Answer::Run) {
        result.action = reader.answer() == ConsoleArguments::Answer::ShowVersion ? Action::ShowVersion
                                                                                      : Action::ShowUsage;
        return result;
    }
    if (result.profilePath.isEmpty())
        return fail(QStringLiteral("--profile FILE is required"));
    if (result.exchanges && result.durationSeconds)
        return fail(QStringLiteral("--exchanges and --duration exclude each other"));
    return result;
}

QString RunOptions::usage()
{
    return QStringLiteral(
        "usage: lorvik-run [--device PATH | --com N]... --profile FILE [--baud B]\n"
        "                  [--exchanges N | --duration SECONDS] [--send profile|pattern]\n"
        "                  [--log FILE.csv] [--report FILE.json] [--quiet] [--lang en|zh]\n"
        "       lorvik-run --help | --version\n"
        "Tests bus bridges without a window: sends the profile's initialisation message,\n"
        "judges the reply as the tool does and, once accepted, runs exchanges back to back.\n"
        "  --device PATH       the serial device of a bridge (for example /dev/ttyUSB0)\n"
        "  --com N             port N of the tool (1 to 4), resolved as lorvik does\n"
        "                      --device and --com together up to 8 times: the devices run\n"
        "                      in parallel; without either, the profile's port\n"
        "  --profile FILE      the profile saved by lorvik (initialisation message, send\n"
        "                      fields, port, baud rate)\n"
        "  --baud B            9600, 19200, 38400, 57600 or 115200 (default: the profile's);\n"
        "                      always even parity, 8 data bits, 1 stop bit\n"
        "  --exchanges N       stop after N exchanges (0: initialisation only)\n"
        "  --duration SECONDS  stop starting exchanges after SECONDS\n"
        "                      without either, exchanges run until Ctrl+C\n"
        "  --send pattern      the exchange window's moving test pattern (default)\n"
        "  --send profile      the profile's send fields, the same frame every time\n"
        "  --log FILE.csv      every byte on the line, in the wire monitor's CSV format\n"
        "  --report FILE.json  the initialisation verdict, figures and faults as JSON\n"
        "                      with several devices, --log and --report name directories\n"
        "                      that get one file per device, named after it; the two\n"
        "                      never name one file\n"
        "  --quiet             no progress on standard output\n"
        "  --lang en|zh        messages in English or Chinese, whatever was chosen in\n"
        "                      lorvik's Language menu (without either: Chinese)\n"
        "  -h, --help          show this text\n"
        "  --version           show the version number\n"
        "Exit status: 0 initialisation accepted and every exchange answered in full in time;\n"
        "1 a bridge failed (rejected, checksum wrong, time-out, short reply, surplus bytes,\n"
        "reply out of step, port lost); 2 unusable command line, profile or output file\n"
        "(also a log or report that could not be written in full); 3 a port could not be\n"
        "opened; 130 ended by Ctrl+C (143 by SIGTERM), reports written. With several\n"
        "devices, the worst of them.\n");
}

QString RunOptions::versionText()
{
    return QStringLiteral("lorvik-run %1\n").arg(QLatin1String(Lorvik::Version));
}

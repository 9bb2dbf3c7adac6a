#include "CommandLine.h"

#include "ConsoleArguments.h"
#include "Version.h"

std::optional<CommandLine> CommandLine::parse(const QStringList& arguments, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    CommandLine result;
    for (int i = 0; i < arguments.size(); ++i) {
        QString value;
        const QString& argument = arguments[i];
        // As in GNU programs, --help or --version answers at once and what follows is not read.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.action = Action::ShowUsage;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.action = Action::ShowVersion;
            return result;
        }
        if (argument == QLatin1String("--profile") || argument.startsWith(QLatin1String("--profile="))) {
            if (!result.profilePath.isEmpty())
                return fail(QStringLiteral("--profile may be given once"));
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            if (equals >= 0)
                result.profilePath = argument.mid(equals + 1);
            else if (i + 1 < arguments.size())
                result.profilePath = arguments[++i];
            if (result.profilePath.isEmpty())
                return fail(QStringLiteral("--profile needs FILE"));
            continue;
        }

        if (argument == QLatin1String("--open-log") || argument.startsWith(QLatin1String("--open-log="))) {
            if (!result.openLog.isEmpty())
                return fail(QStringLiteral("--open-log may be given once"));
            if (argument == QLatin1String("--open-log")) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("--open-log needs FILE"));
                value = arguments[++i];
            } else {
                value = argument.mid(11);
            }
            if (value.isEmpty())
                return fail(QStringLiteral("--open-log: no file given"));
            result.openLog = value;
            continue;
        }

        if (argument == QLatin1String("--log") || argument.startsWith(QLatin1String("--log="))) {
            if (argument == QLatin1String("--log")) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("--log needs FILE"));
                value = arguments[++i];
            } else {
                value = argument.mid(6);
            }
            if (value.isEmpty())
                return fail(QStringLiteral("--log: no file given"));
            result.logFile = value;
            continue;
        }

        if (argument == QLatin1String("--lang") || argument.startsWith(QLatin1String("--lang="))) {
            if (argument == QLatin1String("--lang")) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("--lang needs en or zh"));
                value = arguments[++i];
            } else {
                value = argument.mid(7);
            }
            QString why;
            result.language = ConsoleArguments::language(value, &why);
            if (!result.language)
                return fail(why);
            continue;
        }

        if (argument == QLatin1String("--com")) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("--com needs N=DEVICE"));
            value = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--com="))) {
            value = argument.mid(6);
        } else {
            return fail(QStringLiteral("unknown argument: %1").arg(argument));
        }

        const qsizetype equals = value.indexOf(QLatin1Char('='));
        bool numberOk = false;
        const int port = equals > 0 ? value.left(equals).toInt(&numberOk) : 0;
        const QString device = equals > 0 ? value.mid(equals + 1) : QString();
        if (!numberOk || port < PortMap::FirstPort || port > PortMap::LastPort)
            return fail(QStringLiteral("--com: port number must be 1 to 4: %1").arg(value));
        if (device.isEmpty())
            return fail(QStringLiteral("--com: no device given: %1").arg(value));
        result.portMap.setDevice(port, device);
    }
    return result;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "usage: lorvik [--com N=DEVICE]... [--profile FILE] [--log FILE] [--open-log FILE]\n"
        "              [--lang en|zh]\n"
        "       lorvik --help | --version\n"
        "  --com N=DEVICE  use DEVICE (for example /dev/ttyUSB0) as port N, N from 1 to 4;\n"
        "                  may be given once for each port\n"
        "  --profile FILE  open the profile FILE at start-up, as the menu's open-profile item does\n"
        "  --log FILE      from start-up, write every byte on the line to FILE (CSV,\n"
        "                  see docs/wire-log.md); an existing FILE is replaced\n"
        "  --open-log FILE show the recorded log FILE in a window of its own once the\n"
        "                  main window is up\n"
        "  --lang en|zh    the interface in English or Chinese, whatever was chosen\n"
        "                  in the Language menu (without either: Chinese)\n"
        "  -h, --help      show this text\n"
        "  --version       show the version number\n"
        "Without --com, port N is the N-th serial port the system reports\n"
        "(ttyS first, then ttyUSB, ttyACM and others); on Windows port N is COMN.\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("lorvik %1\n").arg(QLatin1String(Lorvik::Version));
}

/*
 * Turns lorvik-tap's arguments into a TapOptions, and supplies the help and version texts. parse
 * reads options through ConsoleArguments, refuses any option given twice, and checks each value as
 * it arrives. After the loop, once the reader reports no error and no help or version request, it
 * checks the ports as a whole: one mode, both sides, pty only on the pass-through host side, two
 * different devices, and --rotate only together with --log. Any failure returns nullopt with one
 * reason.
 */
#include "TapOptions.h"

#include "ConsoleArguments.h"
#include "LineSettings.h"
#include "Version.h"

#include <cmath>

namespace {

// --rotate sizes below 1024 bytes are refused, so "1K" is the smallest size accepted.
constexpr qint64 SmallestRotation = 1024;

} // namespace

// A trailing K, M or G, in either case, multiplies by 2^10, 2^20 or 2^30 and is removed; any other
// last character leaves the text as a plain byte count. "100M" gives 100 × 1048576 = 104857600,
// while "512" is refused for being under 1024.
std::optional<qint64> TapOptions::parseSize(const QString& text)
{
    QString digits = text.trimmed();
    qint64 unit = 1;
    if (!digits.isEmpty()) {
        // A last character outside Latin-1 converts to 0 and falls to the default case.
        switch (digits.back().toUpper().toLatin1()) {
        case 'K':
            unit = qint64(1) << 10;
            break;
        case 'M':
            unit = qint64(1) << 20;
            break;
        case 'G':
            unit = qint64(1) << 30;
            break;
        default:
            break;
        }
        if (unit > 1)
            digits.chop(1);
    }
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    // The upper bound divides 2^50 by the unit instead of multiplying, so a huge count cannot
    // overflow qint64. Zero, negative and empty text are refused as well.
    if (!ok || count <= 0 || count > (qint64(1) << 50) / unit || count * unit < SmallestRotation)
        return std::nullopt;
    return count * unit;
}

std::optional<TapOptions> TapOptions::parse(const QStringList& arguments, QString* error)
{
    // The reason is written only when the caller passed somewhere to put it.
    auto fail = [error](const QString& why) -> std::optional<TapOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    TapOptions result;
    // Every option handled in the loop appears in this list. --quiet, --help and --version are
    // read back from the reader after the loop.
    ConsoleArguments reader(arguments,
        { QStringLiteral("--host-rx"), QStringLiteral("--bridge-rx"), QStringLiteral("--host"),
            QStringLiteral("--bridge"), QStringLiteral("--baud"), QStringLiteral("--profile"),
            QStringLiteral("--lengths"), QStringLiteral("--gap"), QStringLiteral("--duration"),
            QStringLiteral("--log"), QStringLiteral("--rotate"), QStringLiteral("--report"),
            QStringLiteral("--lang") });
    while (const std::optional<ConsoleArguments::Option> next = reader.next()) {
        const QString& option = next->name;
        const QString& value = next->value;
        // Each option name may appear only once. --host-rx and --host are different names, so
        // mixing them is caught by the mode check after the loop, not here.
        if (!reader.once(option))
            return fail(QStringLiteral("%1 given twice").arg(option));

        QString why;
        // Both spellings of a side write the same field. Which mode was meant is decided after the
        // loop from wasGiven, not from these values.
        if (option == QLatin1String("--host-rx")) {
            result.hostDevice = value;
        } else if (option == QLatin1String("--bridge-rx")) {
            result.bridgeDevice = value;
        } else if (option == QLatin1String("--host")) {
            result.hostDevice = value;
        } else if (option == QLatin1String("--bridge")) {
            result.bridgeDevice = value;
        } else if (option == QLatin1String("--baud")) {
            const auto rate = ConsoleArguments::baudRate(value, &why);
            if (!rate)
                return fail(why);
            result.baudRate = *rate;
        } else if (option == QLatin1String("--profile")) {
            result.profilePath = value;
        } else if (option == QLatin1String("--lengths")) {
            // Expects exactly two comma-separated integers from 1 to 255. "12, 8" gives send 12
            // and reply 8; "12" or "12,8,1" leave both ok flags false and fail.
            const QStringList parts = value.split(u',');
            bool okSend = false;
            bool okReply = false;
            const int send = parts.size() == 2 ? parts[0].trimmed().toInt(&okSend) : 0;
            const int reply = parts.size() == 2 ? parts[1].trimmed().toInt(&okReply) : 0;
            if (!okSend || !okReply || send < 1 || send > 255 || reply < 1 || reply > 255)
                return fail(QStringLiteral("--lengths: not two lengths of 1 to 255 as N,M: %1").arg(value));
            result.sendLength = send;
            result.replyLength = reply;
        } else if (option == QLatin1String("--gap")) {
            bool ok = false;
            const double characters = value.toDouble(&ok);
            // The value must be finite, above 0 and at most 10000 character times. NaN would pass
            // both plain comparisons, which is why isfinite is checked too.
            if (!ok || !std::isfinite(characters) || characters <= 0 || characters > 10000)
                return fail(QStringLiteral("--gap: not a number of character times above 0: %1").arg(value));
            result.gapCharacters = characters;
        } else if (option == QLatin1String("--duration")) {
            const auto seconds = ConsoleArguments::seconds(option, value, &why);
            if (!seconds)
                return fail(why);
            result.durationSeconds = *seconds;
        } else if (option == QLatin1String("--log")) {
            result.logPath = value;
        } else if (option == QLatin1String("--rotate")) {
            const auto size = parseSize(value);
            if (!size)
                return fail(QStringLiteral("--rotate: not a size of at least 1K such as 100M: %1").arg(value));
            result.rotateBytes = *size;
        } else if (option == QLatin1String("--report")) {
            result.reportPath = value;
        } else if (option == QLatin1String("--lang")) {
            result.language = ConsoleArguments::language(value, &why);
            if (!result.language)
                return fail(why);
        }
    }

    // Errors the reader found itself are reported before any help or version answer.
    if (!reader.error().isEmpty())
        return fail(reader.error());
    result.quiet = reader.quiet();
    // Help and version return before the port checks, so --help works without naming any ports.
    // quiet is copied first, so it is set in every case.
    if (reader.answer() != ConsoleArguments::Answer::Run) {
        result.action = reader.answer() == ConsoleArguments::Answer::ShowVersion ? Action::ShowVersion
                                                                                  : Action::ShowUsage;
        return result;
    }
    const bool passive = reader.wasGiven(QStringLiteral("--host-rx")) || reader.wasGiven(QStringLiteral("--bridge-rx"));
    const bool through = reader.wasGiven(QStringLiteral("--host")) || reader.wasGiven(QStringLiteral("--bridge"));
    if (passive && through)
        return fail(QStringLiteral("--host-rx/--bridge-rx (passive) and --host/--bridge (pass-through) do not mix"));
    if (!passive && !through)
        return fail(QStringLiteral("no ports: give --host-rx and --bridge-rx, or --host and --bridge"));
    result.mode = passive ? TapSettings::Mode::Passive : TapSettings::Mode::PassThrough;
    // Once the mode is known, both sides must be named; for example, "--bridge-rx X" alone reports
    // the missing --host-rx.
    if (result.hostDevice.isEmpty())
        return fail(passive ? QStringLiteral("--bridge-rx needs --host-rx") : QStringLiteral("--bridge needs --host"));
    if (result.bridgeDevice.isEmpty())
        return fail(passive ? QStringLiteral("--host-rx needs --bridge-rx") : QStringLiteral("--host needs --bridge"));
    // The pseudo-terminal name is accepted only for --host. Passive ports are only read, and the
    // bridge side must be a real device.
    if (passive && result.hostDevice == TapSettings::pseudoTerminalName())
        return fail(QStringLiteral("--host-rx: a pseudo-terminal is made only for --host (pass-through)"));
    if (result.bridgeDevice == TapSettings::pseudoTerminalName())
        return fail(QStringLiteral("--bridge: pty is offered only for the host side"));
    // The names are compared as given, so two different spellings of one device are not caught
    // here.
    if (result.hostDevice == result.bridgeDevice)
        return fail(QStringLiteral("the same device %1 for both sides").arg(result.hostDevice));
    // A rotateBytes of 0 means no rotation, so only a size given by --rotate needs a log file.
    if (result.rotateBytes > 0 && result.logPath.isEmpty())
        return fail(QStringLiteral("--rotate needs --log"));
    return result;
}

// %1 is filled with the offered baud rates. Exit statuses 0 to 3 are the TapCapture::Status
// values, with 2 also used for bad usage.
QString TapOptions::usage()
{
    return QStringLiteral(
        "Usage: lorvik-tap --host-rx DEV --bridge-rx DEV [options]   (passive)\n"
        "       lorvik-tap --host DEV|pty --bridge DEV [options]     (pass-through)\n"
        "Watches the line between a host device and the bus bridge, decodes it with the tool's\n"
        "rules (initialisation, verdicts, frames paired with replies, time-outs) and records it.\n"
        "\n"
        "Ports:\n"
        "  --host-rx DEV     passive: the port that receives what the host sends\n"
        "  --bridge-rx DEV   passive: the port that receives what the bridge sends\n"
        "                    (nothing is ever written to either)\n"
        "  --host DEV|pty    pass-through: the host's port; pty makes a pseudo-terminal for a\n"
        "                    host program and prints its path on the first line of output\n"
        "  --bridge DEV      pass-through: the bridge's port\n"
        "\n"
        "Options:\n"
        "  --baud B          line rate (%1); default the profile's, else 115200\n"
        "  --profile FILE    frame lengths (and baud) from a profile, for a capture that joins a\n"
        "                    running line\n"
        "  --lengths N,M     frame lengths SD_in_len,SD_out_len, for the same purpose\n"
        "  --gap CHARS       silence that ends a message, in character times (default 3.5,\n"
        "                    at least 1.5 ms)\n"
        "  --duration S      stop after S seconds (default: until Ctrl+C)\n"
        "  --log FILE        the log file (CSV, as the tool's): TX host->bridge, RX bridge->host\n"
        "  --rotate SIZE     go on in FILE.1, FILE.2, ... once a file reaches SIZE (e.g. 100M)\n"
        "  --report FILE     the figures at the end, as JSON\n"
        "  --quiet           no status line\n"
        "  --lang en|zh      messages in English or Chinese, whatever was chosen in lorvik's\n"
        "                    Language menu (without either: Chinese)\n"
        "  --help, --version\n"
        "\n"
        "Exit status: 0 a clean line, 1 faults seen on the line, 2 bad usage or an output file\n"
        "not written in full, 3 a port not opened, 130/143 stopped by Ctrl+C/SIGTERM.\n")
        .arg(ConsoleArguments::offeredRatesText());
}

// Ends in a newline, so it can be printed as it is.
QString TapOptions::versionText()
{
    return QStringLiteral("lorvik-tap %1\n").arg(QLatin1String(Lorvik::Version));
}

#pragma once

#include "Language.h"
#include "TapEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command line of lorvik-tap. Parsing only: nothing is opened or read
// here, so every refusal is a usage error (exit status 2) with a message that
// names the option.
struct TapOptions
{
    enum class Action { Run, ShowUsage, ShowVersion };

    Action action = Action::Run;
    TapSettings::Mode mode = TapSettings::Mode::Passive;
    QString hostDevice;    // --host-rx, or --host (a device or "pty")
    QString bridgeDevice;  // --bridge-rx, or --bridge
    std::optional<qint32> baudRate;  // absent: the profile's, else 115200
    QString profilePath;
    std::optional<int> sendLength;   // --lengths N,M
    std::optional<int> replyLength;
    std::optional<double> gapCharacters;  // --gap; absent: TapDecoder::defaultGapUs
    std::optional<double> durationSeconds;
    bool quiet = false;
    std::optional<Language> language; // --lang; absent: the saved choice
    QString logPath;
    qint64 rotateBytes = 0;
    QString reportPath;

    // Arguments without the program name; nullopt, with the reason in *error, on anything unusable.
    static std::optional<TapOptions> parse(const QStringList& arguments, QString* error = nullptr);
    // "100M", "512k", "2G", "4096": bytes; nullopt when it is none of these or below 1 KiB.
    static std::optional<qint64> parseSize(const QString& text);
    static QString usage();
    static QString versionText();
};

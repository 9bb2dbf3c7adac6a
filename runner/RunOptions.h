#pragma once

#include "Language.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The command line of lorvik-run. Parsing only: nothing is opened or read
// here, so every refusal is a usage error (exit status 2) with a message that
// names the option.
struct RunOptions
{
    static constexpr int MaxDevices = 8;

    enum class Action { Run, ShowUsage, ShowVersion };
    // What each exchange sends: the profile's send fields unchanged, or the
    // exchange window's moving test pattern starting from them.
    enum class SendMode { Pattern, Profile };

    // A bridge to test: a device path, or a port number of the tool resolved
    // by its port map.
    struct Device
    {
        QString path;  // --device; empty for --com
        int port = 0;  // --com; 0 for --device

        bool operator==(const Device&) const = default;
    };

    Action action = Action::Run;
    QList<Device> devices;  // empty: the profile's port
    QString profilePath;
    std::optional<qint32> baudRate;        // absent: the profile's
    std::optional<qint64> exchanges;       // at most this many exchanges
    std::optional<double> durationSeconds; // exchanges for this long
    SendMode sendMode = SendMode::Pattern;
    QString logPath;
    QString reportPath;
    bool quiet = false;
    std::optional<Language> language; // --lang; absent: the saved choice

    // Arguments without the program name; nullopt, with the reason in *error, on anything unusable.
    static std::optional<RunOptions> parse(const QStringList& arguments, QString* error = nullptr);
    static QString usage();
    static QString versionText();
};

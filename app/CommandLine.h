#pragma once

#include "Language.h"
#include "PortMap.h"

#include <QString>
#include <QStringList>

#include <optional>

// The launch options: --com N=DEVICE (repeatable, N from 1 to 4) names the
// device behind port N; --profile FILE opens a profile at start-up; --log FILE
// logs the line to FILE from start-up; --open-log FILE shows a recorded log; --lang en|zh sets the interface
// language for this run. Anything unknown is refused with the
// usage text.
struct CommandLine
{
    // --help and --version answer on standard output and end the program before any window opens.
    enum class Action { StartTool, ShowUsage, ShowVersion };

    PortMap portMap;
    Action action = Action::StartTool;
    QString profilePath;  // empty: none
    QString logFile;      // empty: no log until the user starts one
    QString openLog;      // --open-log: a recorded log to show once the main window is up
    std::optional<Language> language; // --lang; none: the saved choice, else Chinese

    // arguments without the program name; nullopt on anything unusable
    static std::optional<CommandLine> parse(const QStringList& arguments, QString* error = nullptr);
    static QString usage();
    static QString versionText();
};

#include "CommandLine.h"
#include "Fonts.h"
#include "Language.h"
#include "Launcher.h"
#include "PromptWakeups.h"
#include "QtTranslations.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read the command line before Qt does: it is ours alone, and a bad one
    // should get its usage text even where no display could be opened.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto commandLine = CommandLine::parse(arguments, &error);
    if (!commandLine) {
        std::fprintf(stderr, "lorvik: %s\n%s", qPrintable(error), qPrintable(CommandLine::usage()));
        return 2;
    }
    switch (commandLine->action) {
    case CommandLine::Action::ShowUsage:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    case CommandLine::Action::StartTool:
        break;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Lorvik"));
    // The lines' threads and the kernel's tty workers must not wait behind a long paint or export.
    PromptWakeups::giveWayForThisThread();
    InstallFontSubstitutions();
    const Language language = Languages::choose(commandLine->language, Languages::saved());
    QString problem;
    if (!Languages::install(language, &problem))
        std::fprintf(stderr, "lorvik: %s\n", qPrintable(problem));
    // Qt's own words in its dialogs: Chinese beside a Chinese interface; without it they stay English.
    if (Languages::current() == Language::Chinese)
        InstallQtTranslations();

    Launcher launcher(commandLine->portMap, {commandLine->profilePath, commandLine->logFile, commandLine->openLog});
    launcher.start();
    return QApplication::exec();
}

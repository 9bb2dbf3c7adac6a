// lorvik-run: tests bus bridges from the console, without a window.

#include "Language.h"
#include "RunOptions.h"
#include "RunPlan.h"
#include "Runner.h"
#include "StopSignals.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

namespace {

constexpr int ExitBadUsage = 2;

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto options = RunOptions::parse(arguments, &error);
    if (!options) {
        // The reason alone: a screen of usage would push it out of sight.
        std::fprintf(stderr, "lorvik-run: %s; see --help\n", qPrintable(error));
        return ExitBadUsage;
    }
    switch (options->action) {
    case RunOptions::Action::ShowUsage:
        std::fputs(qPrintable(RunOptions::usage()), stdout);
        return 0;
    case RunOptions::Action::ShowVersion:
        std::fputs(qPrintable(RunOptions::versionText()), stdout);
        return 0;
    case RunOptions::Action::Run:
        break;
    }

    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QString problem;
    if (!Languages::install(Languages::choose(options->language, Languages::saved()), &problem))
        std::fprintf(stderr, "lorvik-run: %s\n", qPrintable(problem));

    const auto jobs = RunPlan::make(*options, &error);
    if (!jobs) {
        std::fprintf(stderr, "lorvik-run: %s\n", qPrintable(error));
        return ExitBadUsage;
    }

    StopSignals stopSignals;
    if (!stopSignals.install()) {
        std::perror("lorvik-run: pipe2");
        return 1;
    }
    const ProgressView::Mode mode = options->quiet ? ProgressView::Mode::Quiet
        : ::isatty(STDOUT_FILENO)                  ? ProgressView::Mode::Terminal
                                                   : ProgressView::Mode::Plain;
    Runner runner(*jobs, mode);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &runner, &Runner::stop);
    QObject::connect(&runner, &Runner::finished, &app, [](int status) { QCoreApplication::exit(status); });
    runner.start();
    return QCoreApplication::exec();
}

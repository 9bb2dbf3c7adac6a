// lorvik-run: tests bus bridges from the console, without a window.

#include "RunOptions.h"
#include "RunPlan.h"
#include "Runner.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ExitBadUsage = 2;

// The write end is touched from the signal handler, which may do nothing but write().
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    // A second Ctrl+C ends the program at once, should the clean stop hang.
    std::signal(signalNumber, SIG_DFL);
}

bool installSignalPipe()
{
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM})
        ::sigaction(signalNumber, &action, nullptr);
    // Progress into a pipe that closed (| head) must not kill the run before its reports are written.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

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

    const auto jobs = RunPlan::make(*options, &error);
    if (!jobs) {
        std::fprintf(stderr, "lorvik-run: %s\n", qPrintable(error));
        return ExitBadUsage;
    }

    if (!installSignalPipe()) {
        std::perror("lorvik-run: pipe2");
        return 1;
    }
    const ProgressView::Mode mode = options->quiet ? ProgressView::Mode::Quiet
        : ::isatty(STDOUT_FILENO)                  ? ProgressView::Mode::Terminal
                                                   : ProgressView::Mode::Plain;
    Runner runner(*jobs, mode);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &runner, [&runner] {
        char signalNumber = 0;
        while (::read(g_signalPipe[0], &signalNumber, 1) == 1)
            runner.stop(128 + signalNumber);
    });
    QObject::connect(&runner, &Runner::finished, &app, [](int status) { QCoreApplication::exit(status); });
    runner.start();
    return QCoreApplication::exec();
}

// lorvik-tap: watches the line between a host device and the bus bridge, from the console.

#include "Language.h"
#include "StopSignals.h"
#include "TapCapture.h"
#include "TapOptions.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

// Options are parsed before any QCoreApplication exists, so --help, --version and refusals print
// and return without an event loop. A refusal returns TapCapture::OutputUnusable, which is the
// same status used when plan fails.
int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto options = TapOptions::parse(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "lorvik-tap: %s; see --help\n", qPrintable(error));
        return TapCapture::OutputUnusable;
    }
    switch (options->action) {
    case TapOptions::Action::ShowUsage:
        std::fputs(qPrintable(TapOptions::usage()), stdout);
        return 0;
    case TapOptions::Action::ShowVersion:
        std::fputs(qPrintable(TapOptions::versionText()), stdout);
        return 0;
    case TapOptions::Action::Run:
        break;
    }

    // Qt gets an argc of 1, so only the program name reaches it. The tool's own arguments were
    // already read by TapOptions::parse and are neither seen nor stripped by Qt.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QString problem;
    // A language that fails to install is only reported; the capture still runs.
    if (!Languages::install(Languages::choose(options->language, Languages::saved()), &problem))
        std::fprintf(stderr, "lorvik-tap: %s\n", qPrintable(problem));
    // --quiet wins over the terminal test. Otherwise a tty on standard output gets the Terminal
    // view, and a pipe or file gets Plain.
    const TapCapture::View view = options->quiet ? TapCapture::View::Quiet
        : ::isatty(STDOUT_FILENO)                ? TapCapture::View::Terminal
                                                 : TapCapture::View::Plain;
    TapCapture capture(*options, view);
    if (!capture.plan(&error)) {
        std::fprintf(stderr, "lorvik-tap: %s\n", qPrintable(error));
        return TapCapture::OutputUnusable;
    }
    StopSignals stopSignals;
    if (!stopSignals.install()) {
        std::perror("lorvik-tap: pipe2");
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &capture, &TapCapture::stop);
    QObject::connect(&capture, &TapCapture::finished, &app, [](int status) { QCoreApplication::exit(status); });
    // start is queued, so it runs only once exec has begun, after stop and finished are connected.
    // The status that finished carries becomes exec's return value.
    QMetaObject::invokeMethod(&capture, &TapCapture::start, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

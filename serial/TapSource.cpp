#include "TapSource.h"

#include "LineThread.h"
#include "SharedLinkStatistics.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QCoreApplication>

#include <deque>
#include <utility>

struct TapSource::Private
{
    LineThread thread;
    std::shared_ptr<SharedLinkStatistics> statistics = std::make_shared<SharedLinkStatistics>();
    std::shared_ptr<SharedTapFigures> figures = std::make_shared<SharedTapFigures>();
    std::unique_ptr<TapEngine> engine;
    TapSettings settings;
    bool running = false;
    QString pseudoTerminal;
    QString logFileName;
    bool logStartFailed = false;

    QMutex notesMutex;
    std::deque<TapEngine::Note> notes;
    bool wakePending = false;
};

TapSource::TapSource(QObject* parent)
    : WireSource(parent)
    , d(std::make_unique<Private>())
{
    qRegisterMetaType<WireEvent>();
    d->engine = std::make_unique<TapEngine>(
        [this](TapEngine::Note&& note) {
            // On the tap's thread.
            QMutexLocker lock(&d->notesMutex);
            d->notes.push_back(std::move(note));
            if (std::exchange(d->wakePending, true))
                return;
            QMetaObject::invokeMethod(this, [this] { takeNotes(); }, Qt::QueuedConnection);
        },
        d->statistics, d->figures);
    d->thread.setObjectName(QStringLiteral("tap"));
    d->engine->moveToThread(&d->thread);
    d->thread.start();
}

TapSource::~TapSource()
{
    TapEngine* engine = d->engine.get();
    QThread* home = thread();
    // The log file is complete and the ports closed before the thread ends;
    // nobody hears of it any more.
    QMetaObject::invokeMethod(
        engine,
        [engine, home] {
            engine->stop();
            engine->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    d->engine.reset();
}

QString TapSource::sourceName() const
{
    return QCoreApplication::translate("TapSource", "线路监听");
}

std::shared_ptr<SharedLinkStatistics> TapSource::statistics() const
{
    return d->statistics;
}

bool TapSource::start(const TapSettings& settings, QString* error)
{
    TapEngine* engine = d->engine.get();
    bool started = false;
    QString problem;
    QString pseudoTerminal;
    QString logFileName;
    bool logStartFailed = false;
    QMetaObject::invokeMethod(
        engine,
        [&] {
            started = engine->start(settings, problem);
            logStartFailed = engine->logStartFailed();
            pseudoTerminal = engine->pseudoTerminalPath();
            logFileName = engine->logFileName();
        },
        Qt::BlockingQueuedConnection);
    d->settings = settings;
    d->running = started;
    d->pseudoTerminal = started ? pseudoTerminal : QString();
    d->logFileName = started ? logFileName : QString();
    d->logStartFailed = !started && logStartFailed;
    if (!started && error)
        *error = problem;
    takeNotes();
    return started;
}

QString TapSource::stop()
{
    TapEngine* engine = d->engine.get();
    QString failure;
    QMetaObject::invokeMethod(engine, [&] { failure = engine->stop(); }, Qt::BlockingQueuedConnection);
    d->running = false;
    d->pseudoTerminal.clear();
    d->logFileName.clear();
    takeNotes();
    return failure;
}

bool TapSource::isRunning() const
{
    return d->running;
}

const TapSettings& TapSource::settings() const
{
    return d->settings;
}

QString TapSource::pseudoTerminalPath() const
{
    return d->pseudoTerminal;
}

bool TapSource::logStartFailed() const
{
    return d->logStartFailed;
}

QString TapSource::logFileName() const
{
    return d->logFileName;
}

TapDecoder::Figures TapSource::figures() const
{
    return d->figures->get();
}

void TapSource::takeNotes()
{
    {
        QMutexLocker lock(&d->notesMutex);
        d->wakePending = false;
    }
    for (;;) {
        TapEngine::Note note;
        {
            QMutexLocker lock(&d->notesMutex);
            if (d->notes.empty())
                return;
            note = std::move(d->notes.front());
            d->notes.pop_front();
        }
        switch (note.kind) {
        case TapEngine::Note::Kind::Wire:
            emit wireEvent(note.event);
            break;
        case TapEngine::Note::Kind::PortLost:
            emit portLost(note.text);
            break;
        case TapEngine::Note::Kind::PortBack:
            emit portBack(note.text);
            break;
        case TapEngine::Note::Kind::LogFailed:
            d->logFileName.clear();
            emit logFailed(note.text);
            break;
        }
    }
}

#include "BridgeEmulator.h"

#include "LineThread.h"
#include "SharedLinkStatistics.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QCoreApplication>

#include <deque>
#include <utility>

struct BridgeEmulator::Private
{
    LineThread thread;
    std::shared_ptr<SharedLinkStatistics> statistics = std::make_shared<SharedLinkStatistics>();
    std::unique_ptr<EmulatorEngine> engine;
    QString devicePath;
    QString errorString;

    QMutex notesMutex;
    std::deque<EmulatorEngine::Note> notes;
    bool wakePending = false;
};

BridgeEmulator::BridgeEmulator(QObject* parent)
    : WireSource(parent)
    , d(std::make_unique<Private>())
{
    qRegisterMetaType<WireEvent>();
    d->engine = std::make_unique<EmulatorEngine>([this](EmulatorEngine::Note&& note) {
        // On the line's thread.
        QMutexLocker lock(&d->notesMutex);
        // One status note stands for all of them until the window looks.
        if (note.kind == EmulatorEngine::Note::Kind::Status && !d->notes.empty()
            && d->notes.back().kind == EmulatorEngine::Note::Kind::Status)
            return;
        d->notes.push_back(std::move(note));
        if (std::exchange(d->wakePending, true))
            return;
        QMetaObject::invokeMethod(this, [this] { takeNotes(); }, Qt::QueuedConnection);
    }, d->statistics);
    d->thread.setObjectName(QStringLiteral("emulator"));
    d->engine->moveToThread(&d->thread);
    d->thread.start();
}

BridgeEmulator::~BridgeEmulator()
{
    EmulatorEngine* engine = d->engine.get();
    QThread* home = thread();
    onLine([engine, home] {
        engine->close();
        engine->stopLog();
        engine->moveToThread(home);
    });
    d->thread.quit();
    d->thread.wait();
}

template <typename Work>
void BridgeEmulator::onLine(Work&& work) const
{
    QMetaObject::invokeMethod(d->engine.get(), std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

void BridgeEmulator::takeNotes()
{
    {
        QMutexLocker lock(&d->notesMutex);
        d->wakePending = false;
    }
    bool changed = false;
    for (;;) {
        EmulatorEngine::Note note;
        {
            QMutexLocker lock(&d->notesMutex);
            if (d->notes.empty())
                break;
            note = std::move(d->notes.front());
            d->notes.pop_front();
        }
        switch (note.kind) {
        case EmulatorEngine::Note::Kind::Wire:
            emit wireEvent(note.event);
            break;
        case EmulatorEngine::Note::Kind::PortLost:
            d->errorString = note.text;
            emit portLost(note.text);
            break;
        case EmulatorEngine::Note::Kind::LogFailed:
            emit logFailed(note.text);
            break;
        case EmulatorEngine::Note::Kind::Status:
            changed = true;
            break;
        }
    }
    if (changed)
        emit statusChanged();
}

bool BridgeEmulator::open(const QString& device, const QString& label, qint32 baudRate)
{
    bool opened = false;
    QString error;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { opened = engine->open(device, label, baudRate, error); });
    d->errorString = error;
    d->devicePath = opened ? device : QString();
    return opened;
}

bool BridgeEmulator::openPseudoTerminal()
{
    bool opened = false;
    QString error;
    QString path;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { opened = engine->openPseudoTerminal(path, error); });
    d->errorString = error;
    d->devicePath = path;
    return opened;
}

void BridgeEmulator::close()
{
    EmulatorEngine* engine = d->engine.get();
    onLine([engine] { engine->close(); });
    d->devicePath.clear();
}

bool BridgeEmulator::isOpen() const
{
    bool open = false;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { open = engine->isOpen(); });
    return open;
}

QString BridgeEmulator::devicePath() const
{
    return d->devicePath;
}

QString BridgeEmulator::errorString() const
{
    return d->errorString;
}

BridgeModel::Setup BridgeEmulator::setup() const
{
    BridgeModel::Setup setup;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { setup = engine->setup(); });
    return setup;
}

void BridgeEmulator::setSetup(const BridgeModel::Setup& setup)
{
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { engine->setSetup(setup); });
}

void BridgeEmulator::goOffline()
{
    EmulatorEngine* engine = d->engine.get();
    onLine([engine] { engine->goOffline(); });
}

BridgeEmulator::Status BridgeEmulator::status() const
{
    return d->engine->status();
}

void BridgeEmulator::resetCounts()
{
    EmulatorEngine* engine = d->engine.get();
    onLine([engine] { engine->resetCounts(); });
}

bool BridgeEmulator::startLog(const QString& path)
{
    bool started = false;
    QString error;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { started = engine->startLog(path, error); });
    if (!started)
        d->errorString = error;
    return started;
}

QString BridgeEmulator::stopLog()
{
    QString failure;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { failure = engine->stopLog(); });
    return failure;
}

bool BridgeEmulator::isLogging() const
{
    bool active = false;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { active = engine->logActive(); });
    return active;
}

QString BridgeEmulator::logFileName() const
{
    QString name;
    EmulatorEngine* engine = d->engine.get();
    onLine([&] { name = engine->logFileName(); });
    return name;
}

QString BridgeEmulator::sourceName() const
{
    return QCoreApplication::translate("BridgeEmulator", "模拟总线桥");
}

std::shared_ptr<SharedLinkStatistics> BridgeEmulator::statistics() const
{
    return d->statistics;
}

#include "MSComm.h"

#include "LineEngine.h"
#include "LineThread.h"
#include "LineTime.h"
#include "SerialLatencyControl.h"
#include "SharedLinkStatistics.h"

#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QHash>
#include <QThread>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace {

// The component takes any port number the component of the window design
// takes (1 to 255); the settings dialog and --com offer 1 to 4, and a number
// without a device fails at opening with a message that says so.
constexpr int HighestCommPort = 255;

// Notes of the line reach this thread at most this often, unless told
// otherwise (see Private::sinceWake).
constexpr std::chrono::microseconds DefaultWakeGap { 1000 };

const QMetaMethod& wireEventSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MSComm::wireEvent);
    return signal;
}

const QMetaMethod& bytesArrivedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MSComm::bytesArrived);
    return signal;
}

} // namespace

struct MSComm::Private
{
    explicit Private(PortMap map)
        : portMap(std::move(map))
    {
    }

    PortMap portMap;
    LineSettings settings;
    int commPort = 1;
    int inputLen = 0;
    InputModeKind inputMode = InputModeKind::Text;
    QString errorDescription;
    QString openDevice;

    LineThread thread;
    std::shared_ptr<SharedLinkStatistics> statistics = std::make_shared<SharedLinkStatistics>();
    std::unique_ptr<LineEngine> engine;
    QString logFileName;  // while logging

    // What the engine told and this thread has not taken yet, in order.
    QMutex notesMutex;
    std::deque<LineEngine::Note> notes;
    bool wakePending = false;
    // This thread is woken at most once a wakeGap: an unpaced run ends
    // thousands of exchanges a second, and waking a window for each costs more
    // than the exchange. The end of a transaction a caller started goes at
    // once: the caller waits for it. The gap is kept under notesMutex; the
    // other two are used on the line's thread only.
    std::chrono::microseconds wakeGap = DefaultWakeGap;
    QElapsedTimer sinceWake;
    QTimer* wakeLater = nullptr; // the engine's child, so on the line's thread

    quint64 lastTransaction = 0;
    // Transactions started and neither ended nor abandoned, and whether their
    // written() has been told.
    QHash<quint64, bool> running;
    // Steps of the run not yet told written: their frame, count and generation.
    struct RunStep
    {
        QByteArray frame;
        qint64 sequence = 0;
        quint64 generation = 0;
    };
    QHash<quint64, RunStep> runSteps;
};

MSComm::MSComm(PortMap portMap, QObject* parent)
    : WireSource(parent)
    , d(std::make_unique<Private>(std::move(portMap)))
{
    qRegisterMetaType<WireEvent>();
    qRegisterMetaType<ReplyTransaction::Result>();
    d->engine = std::make_unique<LineEngine>([this](LineEngine::Note&& note) {
        // On the line's thread.
        const bool awaited = note.kind == LineEngine::Note::Kind::Ended && !LineEngine::isRunStep(note.id);
        const bool onLineThread = QThread::currentThread() == &d->thread;
        QMutexLocker lock(&d->notesMutex);
        d->notes.push_back(std::move(note));
        if (std::exchange(d->wakePending, true)) {
            // A wake is on its way or held back by the gap; a held one goes now
            // when a caller's transaction ended.
            if (awaited && onLineThread && d->wakeLater->isActive()) {
                d->wakeLater->stop();
                wakeWindowThread();
            }
            return;
        }
        const auto sinceWake = std::chrono::nanoseconds(d->sinceWake.nsecsElapsed());
        if (!awaited && onLineThread && d->sinceWake.isValid() && sinceWake < d->wakeGap) {
            d->wakeLater->start(std::chrono::ceil<std::chrono::milliseconds>(d->wakeGap - sinceWake));
            return;
        }
        wakeWindowThread();
    }, d->statistics);
    d->wakeLater = new QTimer(d->engine.get());
    d->wakeLater->setSingleShot(true);
    d->wakeLater->setTimerType(Qt::PreciseTimer);
    connect(d->wakeLater, &QTimer::timeout, d->wakeLater, [this] { wakeWindowThread(); });
    d->thread.setObjectName(QStringLiteral("line"));
    d->engine->moveToThread(&d->thread);
    d->thread.start();
}

MSComm::~MSComm()
{
    // Observers hear nothing from a component being destroyed: their
    // connections may reach into objects already gone with it.
    LineEngine* engine = d->engine.get();
    QThread* home = thread();
    // The statistics and the log see the port close; the log file is complete.
    QTimer* wakeLater = d->wakeLater;
    onLine([engine, home, wakeLater] {
        engine->close(LineEngine::Report::Silently);
        engine->stopLog();
        wakeLater->stop();
        engine->moveToThread(home);
    });
    d->thread.quit();
    d->thread.wait();
}

void MSComm::wakeWindowThread()
{
    d->sinceWake.start();
    QMetaObject::invokeMethod(
        this, [this] { takeNotes(Take::All); }, Qt::QueuedConnection);
}

template <typename Work>
void MSComm::onLine(Work&& work) const
{
    QMetaObject::invokeMethod(d->engine.get(), std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

void MSComm::takeNotes(Take take)
{
    if (take == Take::All) {
        {
            QMutexLocker lock(&d->notesMutex);
            d->wakePending = false;
        }
        // One at a time: a handler may take the wire events that follow.
        for (;;) {
            LineEngine::Note note;
            {
                QMutexLocker lock(&d->notesMutex);
                if (d->notes.empty())
                    return;
                note = std::move(d->notes.front());
                d->notes.pop_front();
            }
            switch (note.kind) {
            case LineEngine::Note::Kind::Wire:
                emit wireEvent(note.event);
                break;
            case LineEngine::Note::Kind::PortLost:
                d->errorDescription = note.text;
                emit portLost(note.text);
                break;
            case LineEngine::Note::Kind::BytesArrived:
                d->engine->arrivalSeen();
                emit bytesArrived();
                break;
            case LineEngine::Note::Kind::LogFailed:
                d->logFileName.clear();
                emit logFailed(note.text);
                break;
            case LineEngine::Note::Kind::RunStep:
                d->running.insert(note.id, false);
                d->runSteps.insert(note.id, {note.event.bytes, note.event.sequence, note.generation});
                break;
            case LineEngine::Note::Kind::Written:
                if (d->running.contains(note.id) && !std::exchange(d->running[note.id], true))
                    tellWritten(note.id);
                break;
            case LineEngine::Note::Kind::Ended:
                d->runSteps.remove(note.id);
                if (!d->running.remove(note.id))
                    break;
                // As a refused Output() would: the reason stays the component's error.
                if (note.result.outcome == ReplyTransaction::Outcome::WriteRefused)
                    d->errorDescription = note.result.error;
                emit transactionEnded(note.id, note.result);
                break;
            }
        }
    }

    std::vector<WireEvent> events;
    {
        QMutexLocker lock(&d->notesMutex);
        for (auto it = d->notes.begin(); it != d->notes.end();) {
            if (it->kind == LineEngine::Note::Kind::Wire) {
                events.push_back(std::move(it->event));
                it = d->notes.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const WireEvent& event : events)
        emit wireEvent(event);
}

void MSComm::connectNotify(const QMetaMethod& signal)
{
    if (signal == wireEventSignal())
        d->engine->setObserved(true);
    else if (signal == bytesArrivedSignal())
        d->engine->setArrivalsObserved(true);
}

void MSComm::disconnectNotify(const QMetaMethod& signal)
{
    // Called with Qt's own locks held: look again from the event loop.
    if (signal == wireEventSignal() || signal == bytesArrivedSignal() || !signal.isValid())
        QMetaObject::invokeMethod(this, &MSComm::updateObservers, Qt::QueuedConnection);
}

void MSComm::updateObservers()
{
    d->engine->setObserved(isSignalConnected(wireEventSignal()));
    d->engine->setArrivalsObserved(isSignalConnected(bytesArrivedSignal()));
}

QString MSComm::portLabel(int port, const QString& device) const
{
    // A port the caller named itself (lorvik-run's --device) is called as it says.
    if (const QString label = d->portMap.labelFor(port); !label.isEmpty())
        return label;
    return device.isEmpty() ? QCoreApplication::translate("MSComm", "端口 %1").arg(port)
                            : QCoreApplication::translate("MSComm", "端口 %1（%2）").arg(port).arg(device);
}

// The label of the port as it is now: the device in use while open, else the
// device the port number would open.
QString MSComm::currentLabel() const
{
    return portLabel(d->commPort, PortOpen() ? d->openDevice : d->portMap.deviceFor(d->commPort));
}

void MSComm::fail(const QString& text)
{
    d->errorDescription = text;
}

bool MSComm::PortOpen() const
{
    return d->engine->isOpen();
}

bool MSComm::SetPortOpen(bool open)
{
    if (open == PortOpen())
        return true;
    LineEngine* engine = d->engine.get();
    if (!open) {
        onLine([engine] { engine->close(); });
        takeNotes(Take::WireEvents);
        return true;
    }

    const QString device = d->portMap.deviceFor(d->commPort);
    if (device.isEmpty()) {
        fail(QCoreApplication::translate(
            "MSComm", "无法打开端口 %1：没有与该端口号对应的串口设备（本机找到 %2 个串口设备）。")
                 .arg(d->commPort)
                 .arg(PortMap::systemDevices().size()));
        return false;
    }

    const QString label = portLabel(d->commPort, device);
    const LineSettings settings = d->settings;
    bool opened = false;
    QString error;
    onLine([&] { opened = engine->open(device, label, settings, error); });
    if (opened)
        d->openDevice = device;
    else
        fail(error);
    takeNotes(Take::WireEvents);
    return opened;
}

int MSComm::CommPort() const
{
    return d->commPort;
}

bool MSComm::SetCommPort(int port)
{
    if (PortOpen()) {
        fail(QCoreApplication::translate("MSComm", "%1已打开，不能改为端口 %2；请先关闭端口。")
                 .arg(currentLabel())
                 .arg(port));
        return false;
    }
    if (port < PortMap::FirstPort || port > HighestCommPort) {
        fail(QCoreApplication::translate("MSComm", "端口号 %1 无效：端口号应为 %2 到 %3。")
                 .arg(port)
                 .arg(PortMap::FirstPort)
                 .arg(HighestCommPort));
        return false;
    }
    d->commPort = port;
    return true;
}

QString MSComm::Settings() const
{
    return d->settings.toText();
}

bool MSComm::SetSettings(const QString& text)
{
    const std::optional<LineSettings> parsed = LineSettings::parse(text);
    if (!parsed) {
        fail(QCoreApplication::translate("MSComm", "设置“%1”无法使用：%2。")
                 .arg(text, LineSettings::problemWith(text)));
        return false;
    }
    // Kept either way: the next open uses them even if the open port refuses.
    d->settings = *parsed;
    LineEngine* engine = d->engine.get();
    const LineSettings settings = d->settings;
    bool applied = false;
    QString error;
    onLine([&] { applied = engine->applySettings(settings, error); });
    if (!applied)
        fail(error);
    return applied;
}

MSComm::InputModeKind MSComm::InputMode() const
{
    return d->inputMode;
}

void MSComm::SetInputMode(InputModeKind mode)
{
    d->inputMode = mode;
}

bool MSComm::Output(const QByteArray& bytes)
{
    if (!PortOpen()) {
        fail(QCoreApplication::translate("MSComm", "%1未打开，不能发送数据。").arg(currentLabel()));
        return false;
    }
    LineEngine* engine = d->engine.get();
    bool written = false;
    QString error;
    onLine([&] { written = engine->output(bytes, error); });
    if (!written)
        fail(error);
    takeNotes(Take::WireEvents);
    return written;
}

int MSComm::InBufferCount() const
{
    if (!PortOpen())
        return 0;
    LineEngine* engine = d->engine.get();
    int count = 0;
    onLine([&] { count = engine->inBufferCount(); });
    return count;
}

bool MSComm::ClearInBuffer()
{
    if (!PortOpen()) {
        fail(QCoreApplication::translate("MSComm", "%1未打开，不能清除接收缓冲区。").arg(currentLabel()));
        return false;
    }
    LineEngine* engine = d->engine.get();
    bool cleared = false;
    QString error;
    onLine([&] { cleared = engine->clear(error); });
    if (!cleared)
        fail(error);
    takeNotes(Take::WireEvents);
    return cleared;
}

int MSComm::InputLen() const
{
    return d->inputLen;
}

void MSComm::SetInputLen(int count)
{
    d->inputLen = std::max(count, 0);
}

std::optional<QByteArray> MSComm::Input()
{
    if (!PortOpen()) {
        fail(QCoreApplication::translate("MSComm", "%1未打开，不能读取数据。").arg(currentLabel()));
        return std::nullopt;
    }
    LineEngine* engine = d->engine.get();
    const int count = d->inputLen;
    QByteArray bytes;
    onLine([&] { bytes = engine->input(count); });
    takeNotes(Take::WireEvents);
    return bytes;
}

QString MSComm::ErrorDescription() const
{
    return d->errorDescription;
}

bool MSComm::lowLatency() const
{
    return d->engine->lowLatency();
}

void MSComm::setLatencyControl(std::unique_ptr<SerialLatencyControl> control)
{
    LineEngine* engine = d->engine.get();
    onLine([&] { engine->setLatencyControl(std::move(control)); });
}

bool MSComm::isWaiting() const
{
    return !d->running.isEmpty();
}

std::shared_ptr<SharedLinkStatistics> MSComm::statistics() const
{
    return d->statistics;
}

QString MSComm::sourceName() const
{
    return QCoreApplication::translate("MSComm", "本机");
}

bool MSComm::startLog(const QString& path)
{
    LineEngine* engine = d->engine.get();
    bool started = false;
    QString error;
    onLine([&] { started = engine->startLog(path, error); });
    if (started)
        d->logFileName = path;
    else
        fail(error);
    return started;
}

QString MSComm::stopLog()
{
    LineEngine* engine = d->engine.get();
    QString failure;
    onLine([&] { failure = engine->stopLog(); });
    d->logFileName.clear();
    return failure;
}

bool MSComm::isLogging() const
{
    return !d->logFileName.isEmpty();
}

QString MSComm::logFileName() const
{
    return d->logFileName;
}

quint64 MSComm::startTransaction(const ReplyTransaction::Request& request, bool& writtenNow)
{
    const quint64 id = ++d->lastTransaction;
    LineEngine* engine = d->engine.get();
    onLine([&] { writtenNow = engine->startTransaction(id, request); });
    d->running.insert(id, writtenNow);
    takeNotes(Take::WireEvents);
    return id;
}

void MSComm::abandonTransaction(quint64 id)
{
    // A step of the run is ended also when its RunStep note has not been
    // taken yet: nothing is told then but the notes that follow in their turn.
    if (!d->running.contains(id) && !isRunStep(id))
        return;
    // At once: a frame still waiting its turn must not go out after this.
    LineEngine* engine = d->engine.get();
    bool written = false;
    onLine([&] { written = engine->abandonTransaction(id); });
    takeNotes(Take::WireEvents);
    // A frame that went out counts, even if the news of it had not come yet.
    const bool told = d->running.take(id);
    if (written && !told)
        tellWritten(id);
    d->runSteps.remove(id);
}

void MSComm::tellWritten(quint64 id)
{
    if (const auto step = d->runSteps.constFind(id); step != d->runSteps.cend()) {
        const Private::RunStep told = *step;
        emit runStepWritten(id, told.frame, told.sequence, told.generation);
    } else {
        emit transactionWritten(id);
    }
}

void MSComm::startRun(const QByteArray& frame, int replyLength, std::int32_t count, quint64 generation)
{
    LineEngine* engine = d->engine.get();
    const LineEngine::RunPlan plan{frame, replyLength, count, generation};
    onLine([&] { engine->startRun(plan); });
}

quint64 MSComm::stopRun()
{
    LineEngine* engine = d->engine.get();
    quint64 underWay = 0;
    onLine([&] { underWay = engine->stopRun(); });
    return underWay;
}

void MSComm::abandonRunStep(quint64 id)
{
    abandonTransaction(id);
}

bool MSComm::isRunStep(quint64 id)
{
    return LineEngine::isRunStep(id);
}

void MSComm::deliverNotes()
{
    takeNotes(Take::All);
}

void MSComm::setWakeGap(std::chrono::microseconds gap)
{
    QMutexLocker lock(&d->notesMutex);
    d->wakeGap = gap;
}

std::chrono::milliseconds MSComm::replyTimeLimit(int bytes) const
{
    return std::chrono::milliseconds(ReplyTimeLimitMs(bytes, d->settings.baudRate));
}

const PortMap& MSComm::portMap() const
{
    return d->portMap;
}

QString MSComm::deviceFor(int port) const
{
    return d->portMap.deviceFor(port);
}

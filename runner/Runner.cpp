#include "Runner.h"

#include <algorithm>

namespace {

QStringList namesOf(const QList<DeviceJob>& jobs)
{
    QStringList names;
    for (const DeviceJob& job : jobs)
        names << job.name;
    return names;
}

} // namespace

Runner::Runner(QList<DeviceJob> jobs, ProgressView::Mode mode, QObject* parent)
    : QObject(parent)
    , m_jobs(std::move(jobs))
    , m_view(mode, namesOf(m_jobs))
{
    qRegisterMetaType<DeviceProgress>();
    qRegisterMetaType<DeviceResult>();
    m_redrawTimer.setInterval(DeviceRun::ProgressInterval);
    connect(&m_redrawTimer, &QTimer::timeout, this, [this] { m_view.redraw(); });
}

Runner::~Runner()
{
    // Only reached early when the event loop was left by other means; the runs
    // are told to stop and their threads are waited for, so no port stays open.
    for (Device& device : m_devices) {
        if (device.thread && device.thread->isRunning()) {
            QMetaObject::invokeMethod(device.run.get(), [run = device.run.get()] { run->stop(130); });
            device.thread->quit();
            device.thread->wait();
        }
    }
}

void Runner::start()
{
    m_devices.resize(std::size_t(m_jobs.size()));
    for (int i = 0; i < int(m_jobs.size()); ++i) {
        Device& device = m_devices[std::size_t(i)];
        device.thread = std::make_unique<QThread>();
        device.run = std::make_unique<DeviceRun>(m_jobs[i]);
        device.run->moveToThread(device.thread.get());
        connect(device.run.get(), &DeviceRun::progress, this,
                [this, i](const DeviceProgress& progress) { m_view.update(i, progress); });
        connect(device.run.get(), &DeviceRun::finished, this,
                [this, i](const DeviceResult& result) { onDeviceFinished(i, result); });
        connect(device.thread.get(), &QThread::finished, this, &Runner::onThreadFinished);
        ++m_running;
        device.thread->setObjectName(QStringLiteral("run %1").arg(m_jobs[i].name));
        device.thread->start();
        // Posted to the run's thread; it starts once that thread's event loop runs.
        QMetaObject::invokeMethod(device.run.get(), &DeviceRun::start, Qt::QueuedConnection);
        if (m_stopStatus)
            QMetaObject::invokeMethod(device.run.get(), [run = device.run.get(), status = *m_stopStatus] {
                run->stop(status);
            }, Qt::QueuedConnection);
    }
    m_view.redraw();
    m_redrawTimer.start();
}

void Runner::stop(int status)
{
    if (m_stopStatus)
        return;
    m_stopStatus = status;
    for (Device& device : m_devices) {
        if (device.run && !device.result)
            QMetaObject::invokeMethod(device.run.get(), [run = device.run.get(), status] { run->stop(status); },
                                      Qt::QueuedConnection);
    }
}

void Runner::onDeviceFinished(int index, const DeviceResult& result)
{
    Device& device = m_devices[std::size_t(index)];
    device.result = result;
    if (!result.message.isEmpty())
        m_view.message(QStringLiteral("lorvik-run: %1: %2").arg(m_jobs[index].name, result.message));
    device.thread->quit();
}

void Runner::onThreadFinished()
{
    if (--m_running > 0)
        return;
    m_redrawTimer.stop();
    m_view.close();
    int status = 0;
    for (Device& device : m_devices) {
        device.thread->wait();
        status = std::max(status, device.result ? device.result->status : 1);
    }
    // Ctrl+C wins over what the runs came to: the user ended them.
    emit finished(m_stopStatus.value_or(status));
}

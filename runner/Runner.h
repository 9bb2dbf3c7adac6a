#pragma once

#include "DeviceRun.h"
#include "ProgressView.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

// Runs the devices' jobs in parallel, one thread each, shows their progress
// and ends with the worst status of them (or the stop status after a signal).
class Runner : public QObject
{
    Q_OBJECT

public:
    Runner(QList<DeviceJob> jobs, ProgressView::Mode mode, QObject* parent = nullptr);
    ~Runner() override;

    void start();
    // Ctrl+C or SIGTERM: every run ends its wait, writes its report and stops with `status`.
    void stop(int status);

signals:
    void finished(int status);

private:
    struct Device
    {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<DeviceRun> run;
        std::optional<DeviceResult> result;
    };

    void onDeviceFinished(int index, const DeviceResult& result);
    void onThreadFinished();

    QList<DeviceJob> m_jobs;
    ProgressView m_view;
    std::vector<Device> m_devices;
    QTimer m_redrawTimer;
    std::optional<int> m_stopStatus;
    int m_running = 0;
};

#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Ctrl+C and SIGTERM for the console programs: the signal reaches the event
// loop through a pipe, so the program ends its work cleanly (closes ports,
// writes its files); a second one ends the program at once, should the clean
// stop hang. SIGPIPE is ignored: output into a closed pipe (| head) must not
// end a run before its files are written.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // False when the pipe cannot be made (then nothing is installed).
    bool install();

signals:
    // 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
    void stopRequested(int status);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

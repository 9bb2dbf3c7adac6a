#pragma once

#include <QThread>

// The thread a line's engine lives on (the tool's port, the tap, the
// emulator): an event loop like any QThread's, which asks to run as soon as
// bytes or its timers wake it (see PromptWakeups), so that a busy window
// thread on the same core does not hold up the line.
class LineThread : public QThread
{
public:
    using QThread::QThread;

protected:
    void run() override;
};

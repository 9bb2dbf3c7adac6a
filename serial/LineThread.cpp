#include "LineThread.h"

#include "PromptWakeups.h"

void LineThread::run()
{
    // Refused or ignored, the line still works: only its wake-ups may wait.
    PromptWakeups::askForThisThread();
    QThread::run();
}

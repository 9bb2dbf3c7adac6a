#pragma once

// A thread that serves a line sleeps almost always and, when bytes or a timer
// wake it, has a few microseconds of work that must not wait. The kernel's
// fair scheduler lets a thread that is already running finish its time slice
// first, and on a machine with few cores a busy window thread can be that
// thread: a reply then waits for the next scheduler tick, milliseconds.
//
// askForThisThread() asks the kernel for a short time slice for the calling
// thread, which lets it run as soon as it wakes (Linux 6.12 and later; an
// older kernel ignores the request); giveWayForThisThread() asks for a long
// one, for the thread that may be busy when others wake. Neither needs
// privileges or changes the thread's priority or its share of the processor.
namespace PromptWakeups {

// False when the kernel refused the request (not when it ignored it).
bool askForThisThread();

// For the window thread, which works in spells (a paint, an export, a filter
// rebuild): asks for the longest time slice, so that any thread waking beside
// a spell is let run first, the kernel's own workers included (every byte a
// tty receives passes through one), instead of waiting for the spell's slice
// to end. Neither its priority nor its share of the processor changes, and
// threads and processes it starts later get the usual slice. False as above.
bool giveWayForThisThread();

// The calling thread's time slice in nanoseconds as the kernel reports it, or
// -1 where it reports none (0 on kernels that keep no slice per thread).
long long sliceOfThisThread();

} // namespace PromptWakeups

#pragma once

#include <QtGlobal>

// What this process costs, read from the kernel: CPU time of all its threads
// and resident memory.
namespace ProcessStats {

double cpuSeconds();
// CPU time of the calling thread alone: what the window's own work costs,
// without whatever other threads of the process happen to do meanwhile.
double threadCpuSeconds();

struct Memory
{
    qint64 residentKiB = 0;  // VmRSS now
    qint64 peakKiB = 0;      // VmHWM: the most resident since start or the last resetPeak()
};
Memory memory();

// Starts the peak over from the current size, so that a peak belongs to one
// measurement rather than to everything run before it. False where the kernel
// does not allow it.
bool resetPeak();

// One-line description of the machine for the report: cores, CPU model, Qt.
QString machineSummary();
// The 1-minute load average, or -1 when it cannot be read.
double loadAverage();
// Time the host took this virtual machine's processors away from it since boot
// (steal, all processors together, in 10 ms steps), or -1 when not reported.
double stealSeconds();

} // namespace ProcessStats

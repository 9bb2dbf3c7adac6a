#include "MemoryWalk.h"

#include "ProcessStats.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// One read and one write in every cache line.
constexpr std::size_t LineStride = 64 / sizeof(unsigned);

} // namespace

MemoryWalk::MemoryWalk(std::size_t bytes)
    : m_block(bytes / sizeof(unsigned), 1u)
{
}

unsigned MemoryWalk::walk()
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < m_block.size(); i += LineStride) {
        sum += m_block[i];
        m_block[i] = sum;
    }
    return sum;
}

std::vector<double> MemoryWalk::measure(int count, std::chrono::milliseconds idleBefore)
{
    std::vector<double> cpu;
    cpu.reserve(std::size_t(count));
    volatile unsigned keep = walk();
    for (int i = 0; i < count; ++i) {
        if (idleBefore.count() > 0) {
            QEventLoop idle;
            QTimer::singleShot(idleBefore, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const double before = ProcessStats::threadCpuSeconds();
        keep = keep + walk();
        cpu.push_back(ProcessStats::threadCpuSeconds() - before);
    }
    return cpu;
}

/*
 * Reads what this process costs and what state the host is in, from the clock and from /proc. CPU
 * time comes from clock_gettime, resident and peak memory from /proc/self/status, load and steal
 * from /proc/loadavg and /proc/stat, and the CPU model from /proc/cpuinfo. A reader whose file
 * cannot be opened returns -1, or an empty Memory, so the report can show a missing value instead
 * of stopping.
 */
#include "ProcessStats.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ctime>
#include <unistd.h>
#include <thread>

namespace ProcessStats {

namespace {

qint64 statusFieldKiB(const QByteArray& status, const QByteArray& field)
{
    // Looks for the field name with its colon appended; a field that is absent gives -1.
    const qsizetype start = status.indexOf(field + ':');
    if (start < 0)
        return -1;
    const qsizetype end = status.indexOf('\n', start);
    // Takes the text between the colon and the line end, or the rest of the buffer on the last
    // line. For example, "   12345 kB" is trimmed to "12345 kB", and its first word is the KiB
    // count.
    const QByteArray value = status.mid(start + field.size() + 1, end < 0 ? -1 : end - start - field.size() - 1)
                                 .trimmed();
    // "12345 kB"
    return value.split(' ').value(0).toLongLong();
}

} // namespace

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Memory memory()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray status = file.readAll();
    return {statusFieldKiB(status, "VmRSS"), statusFieldKiB(status, "VmHWM")};
}

bool resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // Counts as success only if the file opens and the write takes exactly the one byte.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

QString machineSummary()
{
    QString model = QStringLiteral("unknown CPU");
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // The first "model name" line wins; without one, the text stays "unknown CPU".
        for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                model = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    return QStringLiteral("%1 cores, %2, Qt %3 (built with %4)")
        .arg(std::thread::hardware_concurrency())
        .arg(model, QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double load = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

double stealSeconds()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "cpu  user nice system idle iowait irq softirq steal ...", in clock ticks.
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    bool ok = false;
    // Index 8 after "cpu" is the steal column. The ticks are divided by the clock-tick rate, so
    // 250 ticks at 100 per second give 2.5 s.
    const qint64 ticks = fields.value(8).toLongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return ok && fields.value(0) == "cpu" && ticksPerSecond > 0 ? double(ticks) / double(ticksPerSecond) : -1;
}

} // namespace ProcessStats

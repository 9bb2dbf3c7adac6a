#include "ProgressView.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int BarWidth = 16;
constexpr int DefaultWidth = 80;

QString milliseconds(qint64 us)
{
    return us < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(double(us) / 1000.0, 0, 'f', 2);
}

} // namespace

ProgressView::ProgressView(Mode mode, QStringList deviceNames, std::FILE* out, std::FILE* err)
    : m_mode(mode)
    , m_out(out)
    , m_err(err)
{
    for (const QString& name : deviceNames) {
        m_devices.append({name, {}, false, {}});
        m_nameWidth = std::max(m_nameWidth, int(name.size()));
    }
    m_sincePlainLine.start();
}

QString ProgressView::figures(const DeviceProgress& progress)
{
    return QStringLiteral("%1 exchanges, %2/s, response %3 (p99 %4), %5 faults, %6 s")
        .arg(progress.exchanges)
        .arg(progress.rateLastSecond, 0, 'f', 1)
        .arg(milliseconds(progress.lastResponseUs), milliseconds(progress.p99ResponseUs))
        .arg(progress.faults)
        .arg(progress.elapsedSeconds, 0, 'f', 1);
}

QString ProgressView::terminalLine(const QString& name, int nameWidth, const DeviceProgress& progress, int width)
{
    QString line = name.leftJustified(nameWidth) + QStringLiteral("  ");
    switch (progress.phase) {
    case DeviceProgress::Phase::Opening:
        line += QStringLiteral("opening");
        break;
    case DeviceProgress::Phase::Initialising:
        line += QStringLiteral("initialising");
        break;
    case DeviceProgress::Phase::Exchanging:
        if (progress.fraction >= 0) {
            const int filled = std::clamp(int(progress.fraction * BarWidth), 0, BarWidth);
            line += u'[' + QString(filled, u'#') + QString(BarWidth - filled, u'.') + u']'
                + QStringLiteral(" %1%  ").arg(int(progress.fraction * 100), 3);
        }
        line += QStringLiteral("%1 ex  %2/s  %3  %4 faults  %5 s")
                    .arg(progress.exchanges)
                    .arg(progress.rateLastSecond, 0, 'f', 1)
                    .arg(milliseconds(progress.lastResponseUs))
                    .arg(progress.faults)
                    .arg(progress.elapsedSeconds, 0, 'f', 1);
        if (progress.faults > 0)
            line += QStringLiteral("  last: ") + progress.state;
        break;
    case DeviceProgress::Phase::Finished:
        line += progress.state;
        break;
    }
    // A line longer than the terminal would wrap, and the redraw would climb too few lines.
    return width > 0 && line.size() > width ? line.left(width) : line;
}

void ProgressView::update(int device, const DeviceProgress& progress)
{
    if (device < 0 || device >= m_devices.size())
        return;
    Device& entry = m_devices[device];
    entry.progress = progress;
    entry.seen = true;
    m_dirty = true;
    if (m_mode != Mode::Plain)
        return;
    const QString state = progress.phase == DeviceProgress::Phase::Opening ? QString() : progress.state;
    if (state.isEmpty() || state == entry.printedState)
        return;
    entry.printedState = state;
    print(m_out, QStringLiteral("%1: %2\n").arg(entry.name, state));
}

int ProgressView::terminalWidth() const
{
#ifdef Q_OS_UNIX
    winsize size{};
    if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return DefaultWidth;
}

void ProgressView::eraseLines()
{
    if (m_linesDrawn > 0)
        std::fprintf(m_out, "\x1b[%dA\r\x1b[J", m_linesDrawn);
    m_linesDrawn = 0;
}

void ProgressView::drawLines()
{
    const int width = terminalWidth() - 1;
    QString block;
    for (const Device& device : std::as_const(m_devices))
        block += terminalLine(device.name, m_nameWidth, device.progress, width) + u'\n';
    eraseLines();
    print(m_out, block);
    m_linesDrawn = int(m_devices.size());
    m_dirty = false;
}

void ProgressView::redraw()
{
    switch (m_mode) {
    case Mode::Quiet:
        return;
    case Mode::Terminal:
        if (m_dirty)
            drawLines();
        return;
    case Mode::Plain:
        if (m_sincePlainLine.elapsed() < PlainIntervalMs)
            return;
        m_sincePlainLine.restart();
        for (const Device& device : std::as_const(m_devices)) {
            if (device.progress.phase == DeviceProgress::Phase::Exchanging)
                print(m_out, QStringLiteral("%1: %2\n").arg(device.name, figures(device.progress)));
        }
        return;
    }
}

void ProgressView::message(const QString& text)
{
    if (m_mode == Mode::Terminal) {
        eraseLines();
        std::fflush(m_out);
        print(m_err, text + u'\n');
        drawLines();
        return;
    }
    print(m_err, text + u'\n');
}

void ProgressView::close()
{
    if (m_mode == Mode::Terminal)
        drawLines();
}

void ProgressView::print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

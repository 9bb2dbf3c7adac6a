#pragma once

#include "DeviceRun.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

// What lorvik-run shows while it runs. On a terminal, one line per device,
// redrawn in place (at most 10 times a second: the caller's timer calls
// redraw()); otherwise plain lines that a log can keep: each change of state,
// a progress line every PlainInterval and the end of each device; with
// --quiet, nothing. Messages for standard error go through message(), so they
// never end up in the middle of the redrawn lines.
class ProgressView
{
public:
    enum class Mode { Terminal, Plain, Quiet };
    static constexpr qint64 PlainIntervalMs = 10'000;

    ProgressView(Mode mode, QStringList deviceNames, std::FILE* out = stdout, std::FILE* err = stderr);

    Mode mode() const { return m_mode; }

    void update(int device, const DeviceProgress& progress);
    // Terminal: rewrites the lines if anything changed. Plain: the periodic lines when due.
    void redraw();
    void message(const QString& text);
    // The last state of every line; the cursor ends below them.
    void close();

    // One device's line on a terminal, cut to `width` characters.
    static QString terminalLine(const QString& name, int nameWidth, const DeviceProgress& progress, int width);
    // The figures as a plain line: "1234 exchanges, 98.1/s, response 9.81 ms (p99 10.20 ms), 0 faults, 12.6 s".
    static QString figures(const DeviceProgress& progress);

private:
    struct Device
    {
        QString name;
        DeviceProgress progress;
        bool seen = false;
        QString printedState;  // plain mode: the state last printed
    };

    int terminalWidth() const;
    void eraseLines();
    void drawLines();
    void print(std::FILE* stream, const QString& text);

    Mode m_mode;
    std::FILE* m_out;
    std::FILE* m_err;
    QList<Device> m_devices;
    int m_nameWidth = 0;
    bool m_dirty = true;
    int m_linesDrawn = 0;  // terminal: lines of the block now on screen
    QElapsedTimer m_sincePlainLine;
};

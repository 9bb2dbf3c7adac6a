#pragma once

#include "TapOptions.h"
#include "TapSource.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <optional>

// One lorvik-tap capture: plans it (profile, lengths, output files), runs the
// tap, shows the status line, and at the end writes the report and picks the
// exit status.
class TapCapture : public QObject
{
    Q_OBJECT

public:
    enum Status {
        Clean = 0,
        FaultsSeen = 1,
        OutputUnusable = 2,
        PortNotOpened = 3,
    };
    enum class View { Terminal, Plain, Quiet };
    static constexpr qint64 PlainIntervalMs = 10'000;

    TapCapture(TapOptions options, View view, std::FILE* out = stdout, std::FILE* err = stderr,
               QObject* parent = nullptr);

    // Reads the profile and checks the output files; false with the reason (status 2).
    bool plan(QString* error);
    void start();
    // Ctrl+C or SIGTERM: the capture ends now with `status`.
    void stop(int status);

    const TapSettings& settings() const { return m_settings; }
    // "12.3 s  host 1234 B  bridge 1200 B  1 init (1 accepted)  100 frames  99 replies  1 time-out  2 faults  response 4.81 ms"
    static QString statusText(const TapDecoder::Figures& figures, qint64 elapsedMs);

signals:
    void finished(int status);

private:
    void finish(int status, const QString& message);
    void redraw();
    void message(const QString& text);
    QJsonObject report(int status, const QString& message) const;
    bool writeReport(int status, QString& message) const;

    TapOptions m_options;
    View m_view;
    std::FILE* m_out;
    std::FILE* m_err;
    TapSettings m_settings;
    TapSource m_source;
    QTimer m_durationTimer;
    QTimer m_redrawTimer;
    QElapsedTimer m_clock;
    qint64 m_lastPlainMs = 0;
    bool m_lineDrawn = false;
    bool m_finished = false;
    QString m_logFailure;
    QString m_started;
    QString m_ended;
    TapDecoder::Figures m_final;
};

#pragma once

#include "TapEngine.h"
#include "WireSource.h"

#include <QString>

#include <memory>

// The line tap as its owner sees it (the 线路监听 window, lorvik-tap): the
// engine runs on a thread of its own; its events come back here in order,
// through the owner's event loop. Start and stop are short calls run on the
// tap's thread.
class TapSource : public WireSource
{
    Q_OBJECT

public:
    explicit TapSource(QObject* parent = nullptr);
    ~TapSource() override;

    QString sourceName() const override;
    std::shared_ptr<SharedLinkStatistics> statistics() const override;

    // False with `error` (a text fit to show) when either side cannot be opened
    // or the log file cannot be started; nothing stays open then.
    bool start(const TapSettings& settings, QString* error = nullptr);
    // After a failed start: whether the log file was what failed.
    bool logStartFailed() const;
    // Returns why the log file failed during the capture, if it did.
    QString stop();
    bool isRunning() const;
    const TapSettings& settings() const;

    // Pass-through with a pseudo-terminal for the host: its device, else empty.
    QString pseudoTerminalPath() const;
    QString logFileName() const;
    TapDecoder::Figures figures() const;

signals:
    void portLost(const QString& text);
    void portBack(const QString& text);

private:
    void takeNotes();

    struct Private;
    std::unique_ptr<Private> d;
};

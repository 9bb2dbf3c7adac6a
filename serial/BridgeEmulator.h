#pragma once

#include "BridgeModel.h"
#include "EmulatorEngine.h"
#include "WireSource.h"

#include <QByteArray>
#include <QString>

#include <memory>

class SharedLinkStatistics;

// The tool standing in for the bridge on a port of its own: BridgeModel's
// rules on a line thread of its own (EmulatorEngine), so a reply leaves as soon
// as the request's last byte is in, whatever the windows do. This is its face
// on the window thread; every call is a short one run on the line's thread.
//
// Its wire events read the line as the host sees it, like the tool's own
// port's: what the host sent (and the emulator took) is Written, with the
// purpose and the count of the message; what the emulator answers is a Reply,
// its response time from the request's last byte to the reply's handing to the
// device; noise it sends before a reply is Stray; a dropped partial message or
// garbage is Written without a purpose. So 统计 means the same for every source.
class BridgeEmulator : public WireSource
{
    Q_OBJECT

public:
    // What the window shows; taken whenever it repaints.
    using Status = EmulatorEngine::Status;

    explicit BridgeEmulator(QObject* parent = nullptr);
    ~BridgeEmulator() override;

    // A serial device at `baudRate`, 8 data bits, even parity, 1 stop bit.
    // `label` names it in texts ("端口 2（/dev/ttyUSB1）").
    bool open(const QString& device, const QString& label, qint32 baudRate);
    // A new pseudo-terminal; the host opens devicePath(). Not on Windows.
    bool openPseudoTerminal();
    void close();
    bool isOpen() const;
    QString devicePath() const;
    QString errorString() const;  // why open() failed or the port was lost

    BridgeModel::Setup setup() const;
    // From the next message on.
    void setSetup(const BridgeModel::Setup& setup);
    // Offline for setup().faults.offlineMs from the next message on.
    void goOffline();

    Status status() const;
    void resetCounts();

    // The log file of the emulator's line (WireLog's format), kept across
    // open() and close(). A file that cannot be started is false, the reason
    // in errorString(); one that fails later is told once by logFailed() and
    // the line goes on without it.
    bool startLog(const QString& path);
    // Writes what is collected and closes the file; returns why the log
    // failed, if it did (already told by logFailed()).
    QString stopLog();
    // False once the file failed, as well as after stopLog().
    bool isLogging() const;
    QString logFileName() const;

    QString sourceName() const override;
    std::shared_ptr<SharedLinkStatistics> statistics() const override;

signals:
    // The status changed (coalesced: one signal for any number of changes until the next look).
    void statusChanged();
    void portLost(const QString& text);

private:
    void takeNotes();
    template <typename Work>
    void onLine(Work&& work) const;

    struct Private;
    std::unique_ptr<Private> d;
};

#pragma once

#include "BridgeModel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// A simulated bridge on the master side of a pseudo-terminal (or on a real
// device). It takes the first 49 bytes as the initialisation message and
// answers 49 bytes: accepted (byte 2 = 00, byte 3 = AA, byte 48 the checksum of
// bytes 0..47) when the message's checksum is right, rejected (byte 3 = 55)
// otherwise. After an accepted message it takes frames of SD_in_len bytes and
// answers each with SD_out_len bytes of process data that change from frame to
// frame: reply byte i of frame k (k counted from 0 after the acceptance) is
// (k + i) mod 256.
//
// Runs on the Qt event loop (socket notifier + timers), so tests can use it in
// process; bridge-sim wraps it in a program.
// The bridge's rules and the faults are BridgeModel's; these options set them.
struct SimOptions
{
    BridgeModel::ReplyMode replyMode = BridgeModel::ReplyMode::Counting;
    QByteArray replyData;         // ReplyMode::Typed: the reply data, cut or filled with 00
    bool reject = false;          // answer every init message as rejected
    bool badChecksum = false;     // spoil byte 48 of every init reply
    bool silent = false;          // never answer (messages are still logged, but none is accepted or counted)
    int silentNext = 0;           // answer none of the next N messages (counted from setOptions())
    int replyDelayMs = 0;         // wait this long before each reply
    int surplusBytes = 0;         // append this many extra bytes to each reply
    int shortBy = 0;              // leave this many bytes off each reply
    int garbageBytes = 0;         // send this many noise bytes before each reply
    int offlineMs = 0;            // > 0: go offline this long (from setOptions(), after offlineAfter messages)
    int offlineAfter = 0;
    int paceBaud = 0;             // > 0: take the line time of the frame and reply (11 bits a byte) at this baud

    // A bench device that misbehaves now and then. Each message or frame draws
    // from a generator seeded with faultSeed whether its reply goes wrong and how:
    // late past the tool's time limit, a little late, never, cut short, with
    // extra bytes, after a burst of garbage, rejected or with a bad checksum
    // (initialisation only), or the device vanishes (hang-up) and comes back on
    // a new pseudo-terminal a moment later. The same seed and the same traffic
    // give the same faults. Applies on top of the fixed options above.
    bool randomFaults = false;
    std::uint64_t faultSeed = 0;
    int faultPercent = 20;        // share of replies that get a fault
    int lateReplyMs = 1500;       // "late" delay: past the tool's limit at the usual baud rates
    int vanishedMs = 300;         // how long the device stays away
};

class BridgeSimulator : public QObject
{
    Q_OBJECT

public:
    explicit BridgeSimulator(QObject* parent = nullptr);
    ~BridgeSimulator() override;

    // Opens a new pseudo-terminal; devicePath() is then its slave side (/dev/pts/N).
    bool openPseudoTerminal();
    // Uses an existing device (a real serial port).
    bool openDevice(const QString& path);
    // Closes the pseudo-terminal master: the tool's end sees a hang-up.
    void hangUp();
    // Keeps a symbolic link at `linkPath` to the current pseudo-terminal, so a
    // tool configured with that path finds the device again after it vanished
    // and came back on another /dev/pts/N. The link is gone while the device is.
    // Empty: no link.
    void setStableLink(const QString& linkPath);
    QString stableLink() const;
    bool isOpen() const;
    QString devicePath() const;
    QString errorString() const;

    SimOptions options() const;
    void setOptions(const SimOptions& options);

    // Writes bytes as they are, unasked (stray bytes for tests).
    void sendRaw(const QByteArray& bytes);

    // What the simulator has seen and sent, for assertions.
    QList<QByteArray> initMessagesReceived() const;
    QList<QByteArray> framesReceived() const;
    QList<QByteArray> repliesSent() const;  // init replies and frame replies, in order
    QStringList faultsInjected() const;     // names of the random faults, in order ("late", "vanish", ...)
    bool exchangeMode() const;              // an init message was accepted
    void resetLog();

signals:
    void initMessageReceived(const QByteArray& message, bool checksumGood);
    void frameReceived(const QByteArray& frame);
    void replySent(const QByteArray& reply);
    // Every byte written to the device, in order: replies (as shaped), raw and garbage bytes.
    void bytesWritten(const QByteArray& bytes);
    // Every byte read from the device, in order, as it came.
    void bytesReceived(const QByteArray& bytes);
    void faultInjected(const QString& name);
    // A random "vanish" fault hung the device up; it comes back on a new pseudo-terminal.
    void deviceVanished();
    void deviceReturned(const QString& devicePath);
    // Bytes of an unfinished message or frame thrown away after the line went idle.
    void partialDropped(const QByteArray& bytes);
    // One human-readable line per message, frame, reply or dropped partial
    // ("rx frame 50 checksum good", "tx reply 50", "drop partial 12").
    void logMessage(const QString& line);
    // The device failed (read or write error, end of file); the simulator has closed it.
    void deviceError(const QString& description);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

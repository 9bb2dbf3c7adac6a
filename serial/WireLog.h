#pragma once

#include "WireEvent.h"
#include "WireRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// One line of the log file's format, from wherever it comes (an event as it
// happens, a row of the monitor's view being exported).
struct WireLogRow
{
    qint64 wallMs = 0;      // wall-clock time, milliseconds since the epoch
    qint64 elapsedUs = 0;   // since logging (or the export) began
    WireRecord::Direction direction = WireRecord::Direction::None;
    WireRecord::Kind kind = WireRecord::Kind::Stray;
    QByteArrayView bytes;
    qint64 responseUs = -1; // replies only
    QString note;
};

// The log file of the line: CSV, UTF-8, one row per WireEvent, in the format
// docs/wire-log.md describes. Rows are collected in memory and written by a
// timer, so a row reaches the file within FlushInterval (and at stop(), and
// when the log goes away); a killed process loses at most that much.
//
// A file that cannot be opened or written (no such folder, no permission, a
// full disk) is reported once by failed() with a Chinese text fit to show;
// logging then stops and the rest of the tool goes on. The file keeps the
// whole rows written before; a row cut by the failing write is taken back.
class WireLog : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds FlushInterval{100};

    explicit WireLog(QObject* parent = nullptr);
    ~WireLog() override;

    // Starts a new file at `path` (an existing one is replaced) and writes the
    // header at once, so a file that cannot be written is known now. False, with
    // failed() emitted, when it cannot.
    bool start(const QString& path);
    // Writes what is collected and closes the file.
    void stop();
    // From the next start(): once a file would grow past `maxBytes` (0: never),
    // the log goes on in a new file, each with its header, named as partName()
    // says. Rows are never split, so every event is in exactly one file.
    void setRotation(qint64 maxBytes);
    // Part 0 is `path` itself; part N inserts ".N" before the suffix
    // (capture.csv, capture.1.csv, capture.2.csv, ...).
    static QString partName(const QString& path, int part);
    bool isActive() const;
    QString fileName() const;

    // "time,elapsed_us,direction,kind,length,bytes,response_us,note" and the line end.
    static QByteArray header();
    // One line, ending in CR LF.
    static void appendRow(QByteArray& out, const WireLogRow& row);
    static QByteArray formatRow(const WireLogRow& row);

public slots:
    void record(const WireEvent& event);

signals:
    // The file could not be opened or written; logging has stopped.
    void failed(const QString& text);

private:
    void writePending();
    void fail(const QString& text);
    bool openPart(int part);

    QFile m_file;
    QByteArray m_pending;
    QTimer m_flushTimer;
    qint64 m_startUs = 0;
    qint64 m_rotateBytes = 0;
    qint64 m_fileBytes = 0;  // written to the file now open
    QString m_path;          // as started: part 0
    int m_part = 0;
    bool m_followsReply = false;
};

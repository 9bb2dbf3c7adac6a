#pragma once

#include "WireEvent.h"
#include "WireRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Reads the log file's format (docs/wire-log.md) back, a line at a time, with
// no copy of the file: a row's fields are views into the text, decoded only
// when asked. Strict on the columns the tool writes, so a file that is not a
// log, or a line that was cut or changed, is told apart from a row.
namespace WireLogReader {

// A row as read, its bytes and note still as they stand in the line.
struct Row
{
    qint64 wallMs = 0;
    qint64 elapsedUs = 0;
    WireRecord::Direction direction = WireRecord::Direction::None;
    WireRecord::Kind kind = WireRecord::Kind::Stray;
    int length = 0;
    qint64 responseUs = -1;
    QByteArrayView time;   // the time column as written
    QByteArrayView hex;    // "0A FF 13", checked: `length` bytes
    QByteArrayView note;   // the raw field, quotes and all
};

// Where the line starting at `from` ends (before its CR LF or LF) and where the
// next one starts; a line break inside a quoted note does not end the line.
// `complete` false for a last line without its line end.
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    bool complete = true;
};
Line lineAt(QByteArrayView text, qsizetype from);

// The first line of every log, without its line end.
QByteArrayView headerLine();

// False, with the reason in Chinese (naming the column), for anything that is
// not a row as the tool writes it. `line` is without its line end.
bool parse(QByteArrayView line, Row& row, QString* why = nullptr);

QByteArray bytesOf(const Row& row);
QString noteOf(const Row& row);

// "2024-05-01T14:03:22.123+08:00" (or ...Z) to milliseconds since the epoch.
bool parseIsoTime(QByteArrayView text, qint64* wallMs);

// What the note of an initialisation reply says of it; None when it says nothing.
WireRecord::Verdict verdictOf(const Row& row, QByteArrayView bytes);
// Reply rows: leading bytes recorded before as stray, as the note says.
int earlierBytesOf(const Row& row);

// Turns the rows of a log back into the events that made them, so what reads
// events (the link statistics) takes a log as it took the line. Times are the
// log's elapsed_us.
class EventRebuilder
{
public:
    WireEvent eventOf(const Row& row, const QByteArray& bytes);

private:
    WireEvent::Purpose m_purpose = WireEvent::Purpose::None;  // of the last frame written
    QByteArray m_stray;  // the latest stray bytes, for a reply that began among them
};

} // namespace WireLogReader

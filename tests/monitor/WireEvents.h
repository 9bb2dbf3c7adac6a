#pragma once

#include "WireEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Events as the serial layer makes them, for feeding the record by hand.
namespace WireEvents {

inline WireEvent make(WireEvent::Kind kind, const QByteArray& bytes = {}, qint64 timeUs = 0)
{
    WireEvent event;
    event.kind = kind;
    event.bytes = bytes;
    event.timeUs = timeUs;
    return event;
}

inline WireEvent written(const QByteArray& bytes, WireEvent::Purpose purpose, qint64 sequence = 0, qint64 timeUs = 0)
{
    WireEvent event = make(WireEvent::Kind::Written, bytes, timeUs);
    event.purpose = purpose;
    event.sequence = sequence;
    return event;
}

inline WireEvent reply(const QByteArray& bytes, WireEvent::Purpose purpose, qint64 responseUs, qint64 timeUs = 0,
                       int earlierBytes = 0, const QByteArray& whole = {})
{
    WireEvent event = make(WireEvent::Kind::Reply, bytes, timeUs);
    event.purpose = purpose;
    event.responseUs = responseUs;
    event.earlierBytes = earlierBytes;
    event.reply = whole.isEmpty() ? bytes : whole;
    return event;
}

inline WireEvent withNote(WireEvent event, const QString& note)
{
    event.note = note;
    return event;
}

// An initialisation reply: status bytes 2 and 3 as given, the checksum right or
// spoiled.
inline QByteArray initReply(quint8 status2, quint8 status3, bool checksumRight = true)
{
    QByteArray reply(49, '\0');
    reply[2] = char(status2);
    reply[3] = char(status3);
    int sum = 0;
    for (int i = 0; i < 48; ++i)
        sum += quint8(reply[i]);
    reply[48] = char((sum + (checksumRight ? 0 : 1)) & 0xFF);
    return reply;
}

// RFC 4180 reading of a CSV text: rows of fields, quotes undone.
inline QList<QStringList> parseCsv(const QByteArray& csv)
{
    const QString text = QString::fromUtf8(csv);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace WireEvents

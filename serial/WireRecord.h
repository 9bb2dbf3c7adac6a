#pragma once

#include "WireEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QtGlobal>

// How the record of the line (the monitor's rows, the log file, an export)
// names and describes a WireEvent: one place, so that all of them agree.
namespace WireRecord {

enum class Kind : quint8 {
    PortOpen,
    PortClose,
    PortLost,
    Init,       // TX: an initialisation message
    InitReply,  // RX: its reply, with the verdict
    Frame,      // TX: an exchange frame, with its count
    Write,      // TX: bytes written for no transaction the caller named
    Reply,      // RX: an exchange reply (or a reply to bytes of no named purpose)
    Timeout,    // RX: what had arrived when the time limit passed, thrown away
    Discarded,  // RX: what had arrived when the waiting window went away, not taken as a reply
    Stray,      // RX: bytes outside any wait: late, surplus, unsolicited
    Clear,      // RX: bytes a clear of the receive buffer dropped unseen
};
inline constexpr int KindCount = int(Kind::Clear) + 1;

enum class Direction : quint8 { None, Tx, Rx };
inline constexpr int DirectionCount = 3;

enum class Verdict : quint8 { None, Accepted, Rejected, ChecksumError };

// What follows from an event for its row; small, so a store can keep it per
// row and make the note again when it is shown.
struct Facts
{
    Kind kind = Kind::Stray;
    Direction direction = Direction::None;
    Verdict verdict = Verdict::None;
    bool surplus = false;   // Stray right after a Reply: bytes past the reply's length
    int length = 0;         // bytes in the row
    int earlierBytes = 0;   // Reply: leading bytes already recorded as Stray
    qint64 sequence = 0;    // the caller's count (exchange count), 0 when not counted
    qint32 baudRate = 0;
    QString text;           // the event's own note: device and settings, a reason
};

// `followsReply`: the event before this one was a Reply.
Facts factsOf(const WireEvent& event, bool followsReply);

// The note of a row, in the tool's language.
QString note(const Facts& facts);

// The names in the log file: "port-open", "init-reply", ...
QLatin1StringView csvName(Kind kind);
// The names on screen: 端口打开, 初始化应答, ...
QString displayName(Kind kind);
// TX, RX or empty for the log file; 发送, 接收, — on screen.
QLatin1StringView csvName(Direction direction);
QString displayName(Direction direction);

// Rows whose bytes are compared with the previous row of the same group:
// replies with the previous reply of the same kind, frames with the previous
// frame. -1 for a kind that is not compared.
inline constexpr int ComparisonGroups = 4;
int comparisonGroup(Kind kind);
// Which bytes of `now` differ from `before`. A reply that began with bytes
// recorded as stray holds only the rest (`earlier` leading bytes not in it):
// bytes are compared by their position in the reply; a position `before`
// holds in a stray row is not compared, one past its end is new.
QList<bool> differences(QByteArrayView now, int nowEarlier, QByteArrayView before, int beforeEarlier);

// "0A FF 13": two upper-case digits a byte, single spaces between.
void appendHex(QByteArray& out, QByteArrayView bytes);
QByteArray hex(QByteArrayView bytes);
// Reads a hex dump as ParseHexDump does ("0a ff 13", "0AFF13", "0x0A,0xFF").
// `ok` false on anything else or nothing.
QByteArray parseHex(const QString& text, bool* ok);

} // namespace WireRecord

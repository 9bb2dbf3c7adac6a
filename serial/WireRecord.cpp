/*
 * Maps each WireEvent to the facts of its row. kindOf picks a Kind from the event's kind and
 * purpose, factsOf adds direction, verdict, counts and the event's own text, and note turns those
 * facts into the row's words, so a store that keeps only Facts can rebuild the note. csvName gives
 * the names the log file writes, which the log reader matches when reading, and displayName gives
 * the on-screen names. comparisonGroup and differences choose which bytes to mark against an
 * earlier row, and appendHex, hex and parseHex convert between bytes and hex text.
 */
#include "WireRecord.h"

#include "HexByte.h"

#include "InitMessage.h"
#include "PubType.h"

#include <algorithm>
#include <cstring>
#include <QCoreApplication>

namespace WireRecord {

namespace {

// A written event is split by purpose into init, frame or plain write. A reply becomes init-reply
// only for an init message; every other purpose, None included, gives a plain reply.
Kind kindOf(const WireEvent& event)
{
    using K = WireEvent::Kind;
    using P = WireEvent::Purpose;
    switch (event.kind) {
    case K::PortOpened:
        return Kind::PortOpen;
    case K::PortClosed:
        return Kind::PortClose;
    case K::PortLost:
        return Kind::PortLost;
    case K::Written:
        return event.purpose == P::InitMessage ? Kind::Init
            : event.purpose == P::ExchangeFrame ? Kind::Frame
                                                : Kind::Write;
    case K::Reply:
        return event.purpose == P::InitMessage ? Kind::InitReply : Kind::Reply;
    case K::TimedOut:
        return Kind::Timeout;
    case K::Stray:
        return Kind::Stray;
    case K::Abandoned:
        return Kind::Discarded;
    case K::Cleared:
        return Kind::Clear;
    }
    // Reached only for a value outside the listed kinds.
    return Kind::Stray;
}

Verdict verdictOf(const QByteArray& reply)
{
    // Only a reply of exactly one init block is judged; any other size, empty included, gives
    // None.
    PubType::InitBlock block{};
    if (reply.size() != qsizetype(block.size()))
        return Verdict::None;
    std::memcpy(block.data(), reply.constData(), block.size());
    switch (CheckInitReply(block)) {
    case InitReplyVerdict::ReplyAccepted:
        return Verdict::Accepted;
    case InitReplyVerdict::ReplyRejected:
        return Verdict::Rejected;
    case InitReplyVerdict::ReplyChecksumError:
        return Verdict::ChecksumError;
    }
    return Verdict::None;
}

QString joined(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    // An empty side is dropped, so no separator is left at either end; the separator is translated
    // along with the notes.
    return first + QCoreApplication::translate("WireRecord", "；") + second;
}

} // namespace

Facts factsOf(const WireEvent& event, bool followsReply)
{
    Facts facts;
    facts.kind = kindOf(event);
    facts.length = int(event.bytes.size());
    // Written is always TX. A reply, or any other event that carries bytes, such as a close with
    // unread bytes, is RX; an event without bytes has no direction.
    if (event.kind == WireEvent::Kind::Written)
        facts.direction = Direction::Tx;
    else if (event.kind == WireEvent::Kind::Reply || !event.bytes.isEmpty())
        facts.direction = Direction::Rx;
    if (facts.kind == Kind::InitReply)
        facts.verdict = verdictOf(event.reply);
    // The caller must say whether the previous event was a reply; only a stray event right after
    // one is surplus.
    facts.surplus = event.kind == WireEvent::Kind::Stray && followsReply;
    // Only replies carry earlier bytes, and a negative count becomes 0.
    facts.earlierBytes = event.kind == WireEvent::Kind::Reply ? std::max(event.earlierBytes, 0) : 0;
    facts.sequence = event.sequence;
    facts.baudRate = event.baudRate;
    facts.text = event.note;
    return facts;
}

QString note(const Facts& facts)
{
    QString own;
    switch (facts.kind) {
    case Kind::PortOpen:
        // The baud words appear only when the event has no text of its own.
        if (facts.text.isEmpty() && facts.baudRate > 0)
            own = QCoreApplication::translate("WireRecord", "%1 波特").arg(facts.baudRate);
        break;
    case Kind::PortClose:
    case Kind::PortLost:
        if (facts.length > 0)
            own = QCoreApplication::translate("WireRecord", "丢弃未读的 %1 字节").arg(facts.length);
        break;
    case Kind::Init:
        if (facts.sequence > 0)
            own = QCoreApplication::translate("WireRecord", "第 %1 次").arg(facts.sequence);
        break;
    case Kind::Frame:
        // A frame always gets a note: its count, or 不计数 when sequence is 0.
        own = facts.sequence > 0
            ? QCoreApplication::translate("WireRecord", "第 %1 次交换").arg(facts.sequence)
            : QCoreApplication::translate("WireRecord", "不计数");
        break;
    case Kind::InitReply:
        switch (facts.verdict) {
        case Verdict::Accepted:
            own = QCoreApplication::translate("WireRecord", "接受");
            break;
        case Verdict::Rejected:
            own = QCoreApplication::translate("WireRecord", "拒绝");
            break;
        case Verdict::ChecksumError:
            own = QCoreApplication::translate("WireRecord", "校验和错误");
            break;
        case Verdict::None:
            break;
        }
        // After its verdict, an init reply continues into the reply case, so both kinds can name
        // earlier bytes with the verdict first. For example, accepted with 3 earlier bytes gives
        // 接受；前 3 字节已记为多余字节.
        [[fallthrough]];
    case Kind::Reply:
        if (facts.earlierBytes > 0)
            own = joined(own,
                QCoreApplication::translate("WireRecord", "前 %1 字节已记为多余字节")
                    .arg(facts.earlierBytes));
        break;
    case Kind::Timeout:
        own = facts.length > 0
            ? QCoreApplication::translate("WireRecord", "应答超时：已收到 %1 字节，丢弃").arg(facts.length)
            : QCoreApplication::translate("WireRecord", "应答超时：未收到字节");
        break;
    case Kind::Discarded:
        own = facts.length > 0
            ? QCoreApplication::translate("WireRecord", "等待中止：已收到 %1 字节，未作应答")
                  .arg(facts.length)
            : QCoreApplication::translate("WireRecord", "等待中止");
        break;
    case Kind::Stray:
        own = facts.surplus ? QCoreApplication::translate("WireRecord", "应答之后多出")
                            : QCoreApplication::translate("WireRecord", "无等待时到达（迟到或未请求）");
        break;
    case Kind::Clear:
        // The count is stated even when it is zero.
        own = QCoreApplication::translate("WireRecord", "清除接收缓冲区，丢弃 %1 字节").arg(facts.length);
        break;
    case Kind::Write:
        break;
    }
    // The event's own words first: the device opened, the reason a port was lost.
    return joined(facts.text, own);
}

// These names fill the log's kind column, and the reader's kindNamed compares fields against them
// byte for byte, so each must stay distinct.
QLatin1StringView csvName(Kind kind)
{
    switch (kind) {
    case Kind::PortOpen:
        return QLatin1StringView("port-open");
    case Kind::PortClose:
        return QLatin1StringView("port-close");
    case Kind::PortLost:
        return QLatin1StringView("port-lost");
    case Kind::Init:
        return QLatin1StringView("init");
    case Kind::InitReply:
        return QLatin1StringView("init-reply");
    case Kind::Frame:
        return QLatin1StringView("frame");
    case Kind::Write:
        return QLatin1StringView("write");
    case Kind::Reply:
        return QLatin1StringView("reply");
    case Kind::Timeout:
        return QLatin1StringView("timeout");
    case Kind::Discarded:
        return QLatin1StringView("discarded");
    case Kind::Stray:
        return QLatin1StringView("stray");
    case Kind::Clear:
        return QLatin1StringView("clear");
    }
    // Empty only for a value outside the listed kinds.
    return {};
}

QString displayName(Kind kind)
{
    switch (kind) {
    case Kind::PortOpen:
        return QCoreApplication::translate("WireRecord", "端口打开");
    case Kind::PortClose:
        return QCoreApplication::translate("WireRecord", "端口关闭");
    case Kind::PortLost:
        return QCoreApplication::translate("WireRecord", "端口断开");
    case Kind::Init:
        return QCoreApplication::translate("WireRecord", "初始化报文");
    case Kind::InitReply:
        return QCoreApplication::translate("WireRecord", "初始化应答");
    case Kind::Frame:
        return QCoreApplication::translate("WireRecord", "交换帧");
    case Kind::Write:
        return QCoreApplication::translate("WireRecord", "写入");
    case Kind::Reply:
        return QCoreApplication::translate("WireRecord", "交换应答");
    case Kind::Timeout:
        return QCoreApplication::translate("WireRecord", "超时");
    case Kind::Discarded:
        return QCoreApplication::translate("WireRecord", "中止丢弃");
    case Kind::Stray:
        return QCoreApplication::translate("WireRecord", "多余字节");
    case Kind::Clear:
        return QCoreApplication::translate("WireRecord", "清除缓冲");
    }
    return {};
}

QLatin1StringView csvName(Direction direction)
{
    switch (direction) {
    case Direction::Tx:
        return QLatin1StringView("TX");
    case Direction::Rx:
        return QLatin1StringView("RX");
    case Direction::None:
        break;
    }
    // None, like any unlisted value, writes an empty direction column, which parse reads back as
    // None.
    return QLatin1StringView("");
}

QString displayName(Direction direction)
{
    switch (direction) {
    case Direction::Tx:
        return QCoreApplication::translate("WireRecord", "发送");
    case Direction::Rx:
        return QCoreApplication::translate("WireRecord", "接收");
    case Direction::None:
        break;
    }
    return QStringLiteral("—");
}

// One group from 0 to 3 for each compared kind, all below ComparisonGroups; every other kind gives
// -1.
int comparisonGroup(Kind kind)
{
    switch (kind) {
    case Kind::Init:
        return 0;
    case Kind::InitReply:
        return 1;
    case Kind::Frame:
        return 2;
    case Kind::Reply:
        return 3;
    default:
        return -1;
    }
}

QList<bool> differences(QByteArrayView now, int nowEarlier, QByteArrayView before, int beforeEarlier)
{
    // One entry per byte of now; the two rows are aligned by each byte's position in the whole
    // reply.
    QList<bool> differs(now.size(), false);
    for (qsizetype i = 0; i < now.size(); ++i) {
        // Worked: now began 2 bytes into its reply and before at 0, so now[0] is compared with
        // before[2]. Reversed, now[0] and now[1] get at −2 and −1, a part that before held as
        // stray, and stay false, while now[2] meets before[0]. An at past before's end is true.
        const qsizetype at = i + nowEarlier - beforeEarlier;
        differs[i] = at >= 0 && (at >= before.size() || before[at] != now[i]);
    }
    return differs;
}

void appendHex(QByteArray& out, QByteArrayView bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    if (bytes.isEmpty())
        return;
    const qsizetype start = out.size();
    // One resize for n bytes, two digits each plus n − 1 spaces, so 3 bytes take 8 characters; the
    // empty case returns before this, so the size never shrinks.
    out.resize(start + bytes.size() * 3 - 1);
    char* at = out.data() + start;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // High nibble first, in upper case: 0x0A is written as 0A.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            *at++ = ' ';
        *at++ = Digits[byte >> 4];
        *at++ = Digits[byte & 0x0F];
    }
}

QByteArray hex(QByteArrayView bytes)
{
    QByteArray out;
    appendHex(out, bytes);
    return out;
}

QByteArray parseHex(const QString& text, bool* ok)
{
    const auto bytes = ParseHexDump(text);
    if (ok)
        *ok = bytes.has_value();
    // On failure the result is empty and ok, if given, is false; on success the bytes are copied
    // out of ParseHexDump's result.
    return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())) : QByteArray();
}

} // namespace WireRecord

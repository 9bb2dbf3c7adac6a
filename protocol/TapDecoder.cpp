/*
 * Turns two timestamped byte streams into named items. feed() appends each read to its side's open
 * Message, which closes when that side is silent for the gap or the other side begins after it.
 * release() passes closed messages to deliver() in the order of their first bytes. deliver() holds
 * them in m_held until lengths come from an initialisation or learnLengths(), and
 * interpretHost()/interpretBridge() pair requests with answers through m_awaiting and m_awaited.
 * emitItem() updates m_figures and queues the item for take(); advance() and finish() drive the
 * same path without bytes.
 */
#include "TapDecoder.h"

#include "Checksum.h"
#include "LineTime.h"
#include "PubType.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace {

constexpr std::size_t index(TapDecoder::Side side)
{
    return std::size_t(side);
}

constexpr TapDecoder::Side otherSide(TapDecoder::Side side)
{
    return side == TapDecoder::Side::Host ? TapDecoder::Side::Bridge : TapDecoder::Side::Host;
}

// A view over the same storage, not a copy: valid only while `bytes` lives unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Exactly InitBlockLength bytes, with the byte at InitChecksum equal to ByteSumChecksum taken from
// position 0 to InitChecksum - 1.
bool isInitMessage(const QByteArray& bytes)
{
    if (bytes.size() != PubType::InitBlockLength)
        return false;
    return ByteSumChecksum(bytesOf(bytes), 0, PubType::InitChecksum - 1) == quint8(bytes[PubType::InitChecksum]);
}

} // namespace

// A minUs of -1 means no sample yet, so the first sample sets it instead of being compared; sumUs
// is a double so meanUs() does not truncate.
void TapDecoder::Span::add(qint64 us)
{
    ++count;
    lastUs = us;
    minUs = minUs < 0 ? us : std::min(minUs, us);
    maxUs = std::max(maxUs, us);
    sumUs += double(us);
}

// Faulty kinds plus the counters kept beside them; a Frame with a wrong checksum counts once,
// through framesChecksumWrong, since Frame items themselves are not added.
qint64 TapDecoder::Figures::faults() const
{
    return count(Kind::HostOther) + count(Kind::ShortReply) + count(Kind::Surplus) + count(Kind::Stray)
        + count(Kind::TimedOut) + initsRejected + initsChecksumWrong + framesChecksumWrong;
}

// 7/2 characters of 11 bits, rounded up: at 9600 baud (77,000,000 + 19,199) / 19,200 = 4011 µs; at
// 115200 it is 335 µs, below the floor, so 1500 µs is used. An unknown baud rate gives 0 and so
// the floor.
qint64 TapDecoder::defaultGapUs(qint32 baudRate)
{
    // 3.5 characters: a sender that writes a block at once leaves no silence
    // of even one character inside it, and the answer of the other side, or
    // the host's next request, comes after a far longer pause.
    const qint64 chars = baudRate > 0 ? (qint64(7) * LineBitsPerByte * 1'000'000 + 2 * baudRate - 1) / (2 * baudRate) : 0;
    return std::max(chars, MinDefaultGapUs);
}

// 49 bytes at 115200: (539,000 + 115,199) / 115,200 = 5 ms, plus 1000, so 1,005,000 µs.
qint64 TapDecoder::replyLimitUs(int bytes, qint32 baudRate)
{
    return ReplyTimeLimitMs(bytes, baudRate) * 1000;
}

TapDecoder::TapDecoder()
    : TapDecoder(Options{})
{
}

// A non-positive gapUs falls back to the baud-derived gap. Lengths are taken only when both are
// positive, a missing source being recorded as User.
TapDecoder::TapDecoder(Options options)
    : m_options(options)
    , m_gapUs(options.gapUs > 0 ? options.gapUs : defaultGapUs(options.baudRate))
{
    // Each slot keeps its side, since closed messages carry it and deliver() and interpret()
    // dispatch on it.
    m_open[index(Side::Host)].side = Side::Host;
    m_open[index(Side::Bridge)].side = Side::Bridge;
    if (options.sendLength > 0 && options.replyLength > 0) {
        setLengths(options.sendLength, options.replyLength,
                   options.lengthSource == LengthSource::None ? LengthSource::User : options.lengthSource);
    }
}

// A positive Options::replyLimitUs replaces the tool's limit for whatever length is awaited.
qint64 TapDecoder::limitFor(int bytes) const
{
    return m_options.replyLimitUs > 0 ? m_options.replyLimitUs : replyLimitUs(bytes, m_options.baudRate);
}

// --- Splitting the directions into messages --------------------------------

void TapDecoder::feed(Side side, QByteArrayView bytes, qint64 arrivalUs)
{
    // An empty read moves no time: silences, last-byte times and time-outs stay as they were.
    if (bytes.isEmpty())
        return;
    const Side other = otherSide(side);
    Message& open = m_open[index(side)];
    // The first byte of this read came its line time before the last. An
    // estimate: it cannot be before what this side sent last, and a message
    // read wholly after the other side's last byte is taken to follow it (on a
    // pseudo-terminal there is no line time at all, and an answer comes at once).
    qint64 firstUs = arrivalUs - LineTimeUs(bytes.size() - 1, m_options.baudRate);
    firstUs = std::max(firstUs, m_lastByteUs[index(side)]);
    if (open.bytes.isEmpty())
        firstUs = std::max(firstUs, m_lastByteUs[index(other)]);
    // Never later than the read itself. E.g. 10 bytes at 115200 arriving at 10,000 µs: the line
    // time of 9 bytes is 860 µs, so firstUs is 9,140 unless an earlier byte limit lies later.
    firstUs = std::min(firstUs, arrivalUs);

    // A negative difference, when the other side's byte is later than this estimate, leaves the
    // maximum unchanged.
    if (m_lastAnyUs >= 0)
        m_figures.longestSilenceUs = std::max(m_figures.longestSilenceUs, firstUs - m_lastAnyUs);

    // Either the silence or a turn of the other side ends a message: the line
    // is one of requests and answers.
    if (!open.bytes.isEmpty() && firstUs - open.lastUs >= m_gapUs)
        close(side);
    // The other side's message closes only if its last read came no later than this read's first
    // byte, so overlapping reads do not end each other's messages.
    const Message& across = m_open[index(other)];
    if (!across.bytes.isEmpty() && across.lastUs <= firstUs)
        close(other);

    // A 5000-byte read into an empty message appends 4096 bytes, closes them as cut, then opens a
    // second cut message with the remaining 904, timed at arrivalUs since the estimated first time
    // belongs to the first part.
    for (qsizetype at = 0; at < bytes.size();) {
        if (open.bytes.isEmpty()) {
            open.firstUs = at == 0 ? firstUs : arrivalUs;
            open.cut = at > 0;
        }
        const qsizetype part = std::min<qsizetype>(bytes.size() - at, MaxMessageBytes - open.bytes.size());
        open.bytes.append(bytes.sliced(at, part));
        open.lastUs = arrivalUs;
        at += part;
        if (open.bytes.size() >= MaxMessageBytes) {
            open.cut = true;
            close(side);
            // What follows is the same message, cut: it starts a part of its own.
            m_open[index(side)].cut = true;
        }
    }
    // Set after the loop, so the next read's estimate starts no earlier than these bytes.
    m_lastByteUs[index(side)] = arrivalUs;
    m_lastAnyUs = std::max(m_lastAnyUs, arrivalUs);
    // Also passes arrivalUs to checkTimeout() as the bound when no message is pending.
    release(arrivalUs);
}

// A direction closes only after a full gap since its last read; closed messages may still wait in
// release() for the other side.
void TapDecoder::advance(qint64 nowUs)
{
    for (const Side side : {Side::Host, Side::Bridge}) {
        const Message& open = m_open[index(side)];
        if (!open.bytes.isEmpty() && nowUs - open.lastUs >= m_gapUs)
            close(side);
    }
    release(nowUs);
}

// Both sides close whatever the gap, and the bound is at least the last byte seen, so a deadline
// passed by then is told as TimedOut.
void TapDecoder::finish(qint64 nowUs)
{
    close(Side::Host);
    close(Side::Bridge);
    release(std::max(nowUs, m_lastAnyUs));
    // Lengths never learnt: what was held is told as it is.
    while (!m_held.empty()) {
        Message message = std::move(m_held.front());
        m_held.pop_front();
        interpret(std::move(message));
    }
    m_learning = false;
}

// One past the awaited deadline, because checkTimeout() acts only on a bound strictly beyond it.
qint64 TapDecoder::nextDeadlineUs() const
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Message& open : m_open) {
        if (!open.bytes.isEmpty())
            next = std::min(next, open.lastUs + m_gapUs);
    }
    if (m_awaiting)
        next = std::min(next, m_awaited.deadlineUs + 1);
    return next == std::numeric_limits<qint64>::max() ? -1 : next;
}

// Leaves the queue empty, so each item is returned once.
std::vector<TapDecoder::Item> TapDecoder::take()
{
    return std::exchange(m_items, {});
}

// Closing a side with nothing open does nothing, so finish() can close both unconditionally.
void TapDecoder::close(Side side)
{
    Message& open = m_open[index(side)];
    if (open.bytes.isEmpty())
        return;
    m_closed[index(side)].push_back(std::move(open));
    open = Message{};
    open.side = side;
}

// Ended messages go on in the order of their first bytes, each once nothing
// the other side still has open began before it.
void TapDecoder::release(qint64 nowUs)
{
    for (;;) {
        int pick = -1;
        for (const Side side : {Side::Host, Side::Bridge}) {
            const auto& closed = m_closed[index(side)];
            if (closed.empty())
                continue;
            // On equal firstUs the Host wins, being looked at first.
            if (pick < 0 || closed.front().firstUs < m_closed[std::size_t(pick)].front().firstUs)
                pick = int(side);
        }
        if (pick < 0)
            break;
        auto& closed = m_closed[std::size_t(pick)];
        const Message& across = m_open[index(otherSide(Side(pick)))];
        // The other side still has open a message that began earlier; it must be told first, so
        // the loop waits rather than reorder.
        if (!across.bytes.isEmpty() && across.firstUs < closed.front().firstUs)
            break;
        Message message = std::move(closed.front());
        closed.pop_front();
        deliver(std::move(message));
    }
    // The bound is the earliest first byte not yet told, or nowUs when nothing waits: a deadline
    // counts as passed only when nothing that could answer it is still pending.
    qint64 boundUs = nowUs;
    for (const Side side : {Side::Host, Side::Bridge}) {
        if (!m_open[index(side)].bytes.isEmpty())
            boundUs = std::min(boundUs, m_open[index(side)].firstUs);
        if (!m_closed[index(side)].empty())
            boundUs = std::min(boundUs, m_closed[index(side)].front().firstUs);
    }
    checkTimeout(boundUs);
}

// Nothing began before `boundUs` that is not told yet: a request whose
// limit passed before it got no answer in time.
void TapDecoder::checkTimeout(qint64 boundUs)
{
    // A bound equal to the deadline is still in time. After a time-out, m_afterTimeout makes
    // bridge bytes Stray with Fault::Late until the host sends again.
    if (!m_awaiting || boundUs <= m_awaited.deadlineUs)
        return;
    m_awaiting = false;
    m_afterTimeout = true;
    Item item;
    item.kind = Kind::TimedOut;
    item.side = Side::Bridge;
    item.timeUs = m_awaited.deadlineUs;
    item.sequence = m_awaited.sequence;
    item.request = m_awaited.request;
    item.expected = m_awaited.expected;
    emitItem(std::move(item));
}

// --- Naming the messages ----------------------------------------------------

void TapDecoder::deliver(Message&& message)
{
    // Time-outs up to this message's start, and the end of any awaited answer when the host
    // speaks, are told first, keeping items in time order.
    checkTimeout(message.firstUs);
    if (message.side == Side::Host)
        hostSpeaks(message.firstUs);
    // A cut message is never taken as initialisation, whatever its bytes.
    const bool init = message.side == Side::Host && !message.cut && isInitMessage(message.bytes);
    if (init && !m_held.empty()) {
        // An initialisation names the lengths: what came before is told as it is.
        m_learning = false;
        while (!m_held.empty()) {
            Message held = std::move(m_held.front());
            m_held.pop_front();
            interpret(std::move(held));
        }
    }
    // Held: every message while learning, or a host message with no lengths known; a bridge
    // message before learning starts is interpreted at once.
    if (!init && !lengthsKnown() && (m_learning || message.side == Side::Host)) {
        m_learning = true;
        m_held.push_back(std::move(message));
        learnLengths();
        return;
    }
    interpret(std::move(message));
}

// The host sends again: an answer still awaited did not come before it.
void TapDecoder::hostSpeaks(qint64 atUs)
{
    // This TimedOut keeps the Item's default side and is timed at the host's new message, not at
    // the deadline.
    if (!m_awaiting)
        return;
    m_awaiting = false;
    Item item;
    item.kind = Kind::TimedOut;
    item.fault = Fault::NotAwaited;
    item.timeUs = atUs;
    item.sequence = m_awaited.sequence;
    item.request = m_awaited.request;
    item.expected = m_awaited.expected;
    emitItem(std::move(item));
}

// Mid-run with nothing to say the lengths: the same frame length answered by
// the same reply length, a few times running, is taken as the lengths.
void TapDecoder::learnLengths()
{
    // Checks the last 2 × 3 = 6 held messages: alternating host and bridge, none cut, all host
    // ones one length and all bridge ones another; e.g. 12, 8, 12, 8, 12, 8 gives 12 and 8.
    const qsizetype needed = 2 * ObservedPairsNeeded;
    if (qsizetype(m_held.size()) >= needed) {
        const auto from = m_held.end() - needed;
        const qsizetype sendLength = from->bytes.size();
        const qsizetype replyLength = (from + 1)->bytes.size();
        bool steady = true;
        for (auto it = from; it != m_held.end() && steady; it += 2) {
            steady = it->side == Side::Host && (it + 1)->side == Side::Bridge && !it->cut && !(it + 1)->cut
                && it->bytes.size() == sendLength && (it + 1)->bytes.size() == replyLength;
        }
        // Lengths above 255 do not fit the one-byte SD_in_len and SD_out_len fields, so such a
        // pattern is not taken.
        if (steady && sendLength <= 255 && replyLength <= 255) {
            setLengths(int(sendLength), int(replyLength), LengthSource::Observed);
            m_learning = false;
            // Swapped out first so the queue is empty; the replay applies the same time-out checks
            // as deliver(), now with the learnt lengths.
            std::deque<Message> held = std::exchange(m_held, {});
            for (Message& message : held) {
                checkTimeout(message.firstUs);
                if (message.side == Side::Host)
                    hostSpeaks(message.firstUs);
                interpret(std::move(message));
            }
            return;
        }
    }
    // With no steady pattern, the oldest beyond MaxHeldMessages are told as they are, bounding
    // memory while learning goes on.
    while (qsizetype(m_held.size()) > MaxHeldMessages) {
        Message oldest = std::move(m_held.front());
        m_held.pop_front();
        interpret(std::move(oldest));
    }
}

void TapDecoder::interpret(Message&& message)
{
    if (message.side == Side::Host)
        interpretHost(std::move(message));
    else
        interpretBridge(std::move(message));
}

void TapDecoder::interpretHost(Message&& message)
{
    // Any host message ends the after-time-out state, so a later unawaited bridge message is a
    // plain Stray.
    m_afterTimeout = false;
    Item item;
    item.side = Side::Host;
    item.firstUs = message.firstUs;
    item.lastUs = message.lastUs;
    item.timeUs = message.lastUs;
    item.fault = message.cut ? Fault::Cut : Fault::None;
    const qsizetype size = message.bytes.size();

    if (!message.cut && isInitMessage(message.bytes)) {
        item.kind = Kind::Init;
        item.sequence = ++m_inits;
        const int sendLength = quint8(message.bytes[PubType::SD_in_len]);
        const int replyLength = quint8(message.bytes[PubType::SD_out_len]);
        // Zero length bytes keep the current lengths; the Init is still awaited for a 49-byte
        // answer.
        if (sendLength > 0 && replyLength > 0)
            setLengths(sendLength, replyLength, LengthSource::Initialisation);
        m_awaiting = true;
        m_awaited = {Kind::Init, item.sequence, message.lastUs, message.lastUs + limitFor(PubType::InitBlockLength),
                     PubType::InitBlockLength};
    } else if (!message.cut && lengthsKnown() && size == m_sendLength) {
        item.kind = Kind::Frame;
        item.sequence = ++m_frames;
        // The last byte must equal ByteSumChecksum taken from 0 to m_sendLength - 2.
        if (ByteSumChecksum(bytesOf(message.bytes), 0, m_sendLength - 2) != quint8(message.bytes[m_sendLength - 1]))
            item.fault = Fault::FrameChecksumWrong;
        // The first Frame has no cycle, so the cycle Span counts one fewer than the frames.
        if (m_lastFrameFirstUs >= 0)
            item.cycleUs = message.firstUs - m_lastFrameFirstUs;
        m_lastFrameFirstUs = message.firstUs;
        m_awaiting = true;
        m_awaited = {Kind::Frame, item.sequence, message.lastUs, message.lastUs + limitFor(m_replyLength),
                     m_replyLength};
    } else {
        // Checked in order: a cut message is Cut even at 49 bytes, and 49 uncut bytes are
        // InitChecksumWrong even while lengths are unknown.
        item.kind = Kind::HostOther;
        item.expected = m_sendLength;
        if (message.cut)
            item.fault = Fault::Cut;
        else if (size == PubType::InitBlockLength)
            item.fault = Fault::InitChecksumWrong;
        else if (!lengthsKnown())
            item.fault = Fault::UnknownLength;
        else
            item.fault = size < m_sendLength ? Fault::ShortFrame : Fault::LongFrame;
    }
    item.bytes = std::move(message.bytes);
    emitItem(std::move(item));
}

void TapDecoder::interpretBridge(Message&& message)
{
    Item item;
    item.side = Side::Bridge;
    item.firstUs = message.firstUs;
    item.lastUs = message.lastUs;
    item.timeUs = message.lastUs;
    if (!m_awaiting) {
        item.kind = Kind::Stray;
        item.fault = message.cut ? Fault::Cut : m_afterTimeout ? Fault::Late : Fault::None;
        item.bytes = std::move(message.bytes);
        emitItem(std::move(item));
        return;
    }
    m_awaiting = false;
    const Awaited awaited = m_awaited;
    item.sequence = awaited.sequence;
    item.request = awaited.request;
    item.expected = awaited.expected;
    // Judged by the last read: a Frame ending at 1,000 µs with a 1,005,000 µs limit has deadline
    // 1,006,000; a reply ending at 1,006,001 gives TimedOut at 1,006,000 then a Late Stray.
    if (message.lastUs > awaited.deadlineUs) {
        // Begun in time, ended too late: the tool would have given up at the limit.
        Item timedOut;
        timedOut.kind = Kind::TimedOut;
        timedOut.fault = Fault::Late;
        timedOut.timeUs = awaited.deadlineUs;
        timedOut.sequence = awaited.sequence;
        timedOut.request = awaited.request;
        timedOut.expected = awaited.expected;
        emitItem(std::move(timedOut));
        m_afterTimeout = true;
        item.kind = Kind::Stray;
        item.fault = Fault::Late;
        item.sequence = 0;
        item.bytes = std::move(message.bytes);
        emitItem(std::move(item));
        return;
    }
    item.responseUs = message.lastUs - awaited.lastUs;
    // Floored at 0, since the estimated first byte can lie before the request's last read.
    item.firstByteUs = std::max<qint64>(message.firstUs - awaited.lastUs, 0);
    const qsizetype size = message.bytes.size();
    // A short reply still answers the request: nothing more is awaited for it.
    if (size < awaited.expected) {
        item.kind = Kind::ShortReply;
        item.bytes = std::move(message.bytes);
        emitItem(std::move(item));
        return;
    }
    item.kind = awaited.request == Kind::Init ? Kind::InitReply : Kind::Reply;
    // Only the awaited bytes form the answer; the rest follow as Surplus at the reply's last read,
    // so each byte still appears in one item.
    item.bytes = message.bytes.first(awaited.expected);
    if (item.kind == Kind::InitReply) {
        // expected is InitBlockLength for an Init, so the copy fills the block exactly.
        PubType::InitBlock reply{};
        std::memcpy(reply.data(), item.bytes.constData(), reply.size());
        item.verdict = CheckInitReply(reply);
    }
    const qint64 lastUs = message.lastUs;
    emitItem(std::move(item));
    if (size > awaited.expected) {
        Item surplus;
        surplus.kind = Kind::Surplus;
        surplus.side = Side::Bridge;
        surplus.firstUs = lastUs;
        surplus.lastUs = lastUs;
        surplus.timeUs = lastUs;
        surplus.sequence = awaited.sequence;
        surplus.request = awaited.request;
        surplus.expected = awaited.expected;
        surplus.bytes = message.bytes.sliced(awaited.expected);
        emitItem(std::move(surplus));
    }
}

void TapDecoder::setLengths(int sendLength, int replyLength, LengthSource source)
{
    // Repeating the same lengths and source changes nothing, so lengths are announced only after a
    // real change.
    if (sendLength == m_sendLength && replyLength == m_replyLength && source == m_lengthSource)
        return;
    m_sendLength = sendLength;
    m_replyLength = replyLength;
    m_lengthSource = source;
    m_lengthsAnnounced = false;
    m_figures.sendLength = sendLength;
    m_figures.replyLength = replyLength;
    m_figures.lengthSource = source;
}

void TapDecoder::emitItem(Item&& item)
{
    // The first item after a change carries the lengths, whatever its kind.
    if (!m_lengthsAnnounced) {
        m_lengthsAnnounced = true;
        item.lengthsFrom = m_lengthSource;
        item.sendLength = m_sendLength;
        item.replyLength = m_replyLength;
    }
    Figures& f = m_figures;
    f.bytes[index(item.side)] += item.bytes.size();
    ++f.items[std::size_t(item.kind)];
    switch (item.kind) {
    case Kind::InitReply:
        switch (item.verdict) {
        case InitReplyVerdict::ReplyAccepted:
            ++f.initsAccepted;
            break;
        case InitReplyVerdict::ReplyRejected:
            ++f.initsRejected;
            break;
        case InitReplyVerdict::ReplyChecksumError:
            ++f.initsChecksumWrong;
            break;
        }
        break;
    case Kind::Reply:
        // Only full Replies feed these Spans; InitReply and ShortReply times are left out.
        f.response.add(item.responseUs);
        f.firstByte.add(item.firstByteUs);
        break;
    case Kind::Frame:
        if (item.fault == Fault::FrameChecksumWrong)
            ++f.framesChecksumWrong;
        if (item.cycleUs >= 0)
            f.cycle.add(item.cycleUs);
        break;
    default:
        break;
    }
    m_items.push_back(std::move(item));
}

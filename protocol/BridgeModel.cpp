#include "BridgeModel.h"

#include "PubType.h"

#include <algorithm>
#include <utility>
#include <QCoreApplication>

namespace {

// Bounds of the random faults: "slow" stays well inside any reply time limit,
// garbage and surplus are short enough to look like line noise.
constexpr int SlowReplyMaxMs = 50;
constexpr int GarbageMaxBytes = 16;
constexpr int SurplusMaxBytes = 8;
constexpr qint64 UsPerMs = 1000;

// Deliberately not the tool's own checksum code: a bridge sharing it would agree
// with any mistake in it and hide that mistake from every test that talks to it.
std::uint8_t sumOf(const QByteArray& bytes, int first, int last)
{
    unsigned sum = 0;
    for (int i = first; i <= last; ++i)
        sum += std::uint8_t(bytes[i]);
    return std::uint8_t(sum & 0xFF);
}

bool initChecksumGood(const QByteArray& message)
{
    return message.size() == BridgeModel::InitLength
        && sumOf(message, 0, PubType::InitChecksum - 1) == std::uint8_t(message[PubType::InitChecksum]);
}

QByteArray fitted(QByteArray data, int length)
{
    data.truncate(length);
    if (data.size() < length)
        data.append(length - data.size(), '\0');
    return data;
}

} // namespace

QString BridgeModel::faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Reject:
        return QCoreApplication::translate("BridgeModel", "拒绝初始化");
    case FaultKind::SpoilChecksum:
        return QCoreApplication::translate("BridgeModel", "校验和错误");
    case FaultKind::Silent:
        return QCoreApplication::translate("BridgeModel", "静默");
    case FaultKind::Delay:
        return QCoreApplication::translate("BridgeModel", "延迟");
    case FaultKind::Short:
        return QCoreApplication::translate("BridgeModel", "缺字节");
    case FaultKind::Surplus:
        return QCoreApplication::translate("BridgeModel", "多余字节");
    case FaultKind::Garbage:
        return QCoreApplication::translate("BridgeModel", "干扰字节");
    case FaultKind::Offline:
        return QCoreApplication::translate("BridgeModel", "离线");
    }
    return {};
}

QString BridgeModel::randomName(Random fault)
{
    switch (fault) {
    case Random::None:
        return {};
    case Random::Late:
        return QStringLiteral("late");
    case Random::Slow:
        return QStringLiteral("slow");
    case Random::Silence:
        return QStringLiteral("silence");
    case Random::Short:
        return QStringLiteral("short");
    case Random::Surplus:
        return QStringLiteral("surplus");
    case Random::Garbage:
        return QStringLiteral("garbage");
    case Random::Reject:
        return QStringLiteral("reject");
    case Random::BadChecksum:
        return QStringLiteral("bad-checksum");
    case Random::Vanish:
        return QStringLiteral("vanish");
    }
    return {};
}

bool BridgeModel::isInit(MessageKind kind)
{
    return kind == MessageKind::InitAccepted || kind == MessageKind::InitRejected
        || kind == MessageKind::InitChecksumWrong;
}

bool BridgeModel::isFrame(MessageKind kind)
{
    return kind == MessageKind::Frame || kind == MessageKind::FrameChecksumWrong;
}

QString BridgeModel::Message::note() const
{
    QString text;
    switch (kind) {
    case MessageKind::InitAccepted:
        text = QCoreApplication::translate("BridgeModel", "初始化报文，接受");
        break;
    case MessageKind::InitRejected:
        text = QCoreApplication::translate("BridgeModel", "初始化报文，拒绝");
        break;
    case MessageKind::InitChecksumWrong:
        text = QCoreApplication::translate("BridgeModel", "初始化报文校验和错误，拒绝");
        break;
    case MessageKind::Frame:
        text = QCoreApplication::translate("BridgeModel", "数据帧");
        break;
    case MessageKind::FrameChecksumWrong:
        text = QCoreApplication::translate("BridgeModel", "数据帧校验和错误，照常应答");
        break;
    case MessageKind::Partial:
        return QCoreApplication::translate("BridgeModel", "残缺报文，丢弃，不应答");
    case MessageKind::Garbage:
        return QCoreApplication::translate("BridgeModel", "报文后多余的字节，丢弃，不应答");
    }
    QStringList applied;
    for (FaultKind fault : faults) {
        switch (fault) {
        case FaultKind::Delay:
            applied << QCoreApplication::translate("BridgeModel", "延迟 %1 ms").arg(delayMs);
            break;
        case FaultKind::Garbage:
            applied << QCoreApplication::translate("BridgeModel", "先发 %1 个干扰字节").arg(garbage.size());
            break;
        default:
            applied << faultName(fault);
            break;
        }
    }
    if (!randomFault.isEmpty())
        applied << QCoreApplication::translate("BridgeModel", "随机故障 %1").arg(randomFault);
    if (!applied.isEmpty())
        text += QCoreApplication::translate("BridgeModel", "；故障：%1")
                    .arg(applied.join(QCoreApplication::translate("BridgeModel", "、")));
    if (!answered)
        text += QCoreApplication::translate("BridgeModel", "；不应答");
    return text;
}

BridgeModel::BridgeModel() = default;

void BridgeModel::setSetup(const Setup& setup)
{
    const bool reseed = setup.random.enabled
        && (!m_setup.random.enabled || setup.random.seed != m_setup.random.seed);
    m_setup = setup;
    m_setup.faults.silentNext = std::max(m_setup.faults.silentNext, 0);
    if (reseed)
        m_random.seed(setup.random.seed);
}

void BridgeModel::goOffline(int afterMessages)
{
    m_offlineCountdown = std::max(afterMessages, 0);
}

void BridgeModel::restart()
{
    m_pending.clear();
    m_pendingTrails = false;
    m_exchange = false;
    m_inLength = 0;
    m_outLength = 0;
    m_framesSinceAcceptance = 0;
}

QList<BridgeModel::Message> BridgeModel::feed(const QByteArray& bytes, qint64 nowUs)
{
    QList<Message> messages;
    if (m_pending.isEmpty())
        m_pendingTrails = false;
    m_pending += bytes;
    bool completedHere = false;
    for (;;) {
        const int length = m_exchange ? m_inLength : InitLength;
        if (m_pending.size() < length)
            break;
        const QByteArray unit = m_pending.left(length);
        m_pending.remove(0, length);
        completedHere = true;
        Message message = take(unit, nowUs);
        const bool vanish = message.vanish;
        messages.append(std::move(message));
        if (vanish) {
            // The device is gone, and with it whatever else it had taken in.
            restart();
            return messages;
        }
    }
    if (completedHere)
        m_pendingTrails = !m_pending.isEmpty();
    return messages;
}

QList<BridgeModel::Message> BridgeModel::lineIdle(qint64 nowUs)
{
    if (m_pending.isEmpty())
        return {};
    QByteArray leftover = std::exchange(m_pending, {});
    const bool trails = std::exchange(m_pendingTrails, false);
    // Frames are told apart by count alone, so a host that initialises again
    // during exchange leaves a 49-byte part of a frame (frames are longer):
    // taken as an initialisation message, it lets the host in again.
    if (m_exchange && leftover.size() == InitLength && initChecksumGood(leftover)) {
        Message message = takeInit(leftover, nowUs);
        if (message.vanish)
            restart();
        return { message };
    }
    Message message;
    message.kind = trails ? MessageKind::Garbage : MessageKind::Partial;
    message.received = leftover;
    ++m_counts.messages;
    return { message };
}

BridgeModel::Message BridgeModel::take(const QByteArray& unit, qint64 nowUs)
{
    return m_exchange ? takeFrame(unit, nowUs) : takeInit(unit, nowUs);
}

void BridgeModel::count(Message& message, FaultKind kind)
{
    message.faults.append(kind);
    ++m_counts.faults[size_t(kind)];
}

bool BridgeModel::unanswered(Message& message, qint64 nowUs)
{
    if (m_offlineCountdown >= 0 && m_offlineCountdown-- == 0)
        m_offlineUntilUs = nowUs + qint64(std::max(m_setup.faults.offlineMs, 0)) * UsPerMs;
    if (m_offlineUntilUs >= 0 && nowUs < m_offlineUntilUs) {
        count(message, FaultKind::Offline);
        return true;
    }
    m_offlineUntilUs = -1;
    if (m_setup.faults.silent) {
        count(message, FaultKind::Silent);
        return true;
    }
    if (m_setup.faults.silentNext > 0) {
        --m_setup.faults.silentNext;
        count(message, FaultKind::Silent);
        return true;
    }
    return false;
}

BridgeModel::Message BridgeModel::takeInit(const QByteArray& received, qint64 nowUs)
{
    Message message;
    message.received = received;
    message.sequence = ++m_counts.inits;
    ++m_counts.messages;
    const bool checksumGood = initChecksumGood(received);
    message.kind = checksumGood ? MessageKind::InitAccepted : MessageKind::InitChecksumWrong;
    if (m_taken)
        m_taken(message.kind, received);
    // A bridge that does not listen does not act on the message either.
    if (unanswered(message, nowUs))
        return message;

    const Random fault = drawFault(true);
    message.randomFault = randomName(fault);
    if (fault == Random::Vanish) {
        message.vanish = true;
        return message;
    }

    const bool rejectedByFault = checksumGood && (m_setup.faults.rejectInit || fault == Random::Reject);
    const bool accepted = checksumGood && !rejectedByFault;
    if (rejectedByFault) {
        message.kind = MessageKind::InitRejected;
        if (m_setup.faults.rejectInit)
            count(message, FaultKind::Reject);
    }
    QByteArray reply(InitLength, '\0');
    reply[0] = received[0];
    reply[1] = received[1];
    reply[3] = char(accepted ? StatusAccepted : StatusRejected);
    std::uint8_t checksum = sumOf(reply, 0, PubType::InitChecksum - 1);
    if (m_setup.faults.spoilChecksum)
        count(message, FaultKind::SpoilChecksum);
    if (m_setup.faults.spoilChecksum || fault == Random::BadChecksum)
        ++checksum;
    reply[PubType::InitChecksum] = char(checksum);

    if (accepted) {
        m_inLength = std::uint8_t(received[PubType::SD_in_len]);
        m_outLength = std::uint8_t(received[PubType::SD_out_len]);
        // Without both lengths there is no frame to take or to answer: keep waiting for an init message.
        m_exchange = m_inLength > 0 && m_outLength > 0;
        m_framesSinceAcceptance = 0;
    } else {
        m_exchange = false;
    }
    // A reply lost on the line: the bridge has acted on the message all the same.
    if (fault == Random::Silence)
        return message;
    message.reply = reply;
    shape(message, fault);
    return message;
}

BridgeModel::Message BridgeModel::takeFrame(const QByteArray& frame, qint64 nowUs)
{
    Message message;
    message.received = frame;
    message.sequence = ++m_counts.frames;
    ++m_counts.messages;
    const int last = int(frame.size()) - 1;
    message.kind = sumOf(frame, 0, last - 1) == std::uint8_t(frame[last]) ? MessageKind::Frame
                                                                           : MessageKind::FrameChecksumWrong;
    if (m_taken)
        m_taken(message.kind, frame);
    if (unanswered(message, nowUs))
        return message;

    const Random fault = drawFault(false);
    message.randomFault = randomName(fault);
    if (fault == Random::Vanish) {
        message.vanish = true;
        return message;
    }
    const QByteArray data = frameReplyData(frame);
    ++m_framesSinceAcceptance;
    if (fault == Random::Silence)
        return message;
    message.reply = data;
    shape(message, fault);
    return message;
}

QByteArray BridgeModel::frameReplyData(const QByteArray& frame) const
{
    switch (m_setup.mode) {
    case ReplyMode::Typed:
        return fitted(m_setup.typedData, m_outLength);
    case ReplyMode::Loopback:
        return fitted(frame.left(frame.size() - 1), m_outLength);
    case ReplyMode::Counting:
        break;
    }
    QByteArray reply(m_outLength, '\0');
    for (int i = 0; i < m_outLength; ++i)
        reply[i] = char((m_framesSinceAcceptance + i) & 0xFF);
    return reply;
}

// The set faults, then the random one, on a reply that goes out.
void BridgeModel::shape(Message& message, Random random)
{
    const Faults& faults = m_setup.faults;
    message.answered = true;
    QByteArray& reply = message.reply;
    if (faults.shortBy > 0) {
        reply.chop(std::min<qsizetype>(faults.shortBy, reply.size()));
        count(message, FaultKind::Short);
    }
    if (faults.surplusBytes > 0) {
        reply.append(faults.surplusBytes, SurplusByte);
        count(message, FaultKind::Surplus);
    }
    if (faults.garbageBytes > 0) {
        QByteArray noise(faults.garbageBytes, '\0');
        for (char& byte : noise)
            byte = char(m_noise() & 0xFF);
        message.garbage += noise;
        count(message, FaultKind::Garbage);
    }
    if (faults.delayMs > 0) {
        message.delayMs = faults.delayMs;
        count(message, FaultKind::Delay);
    }

    switch (random) {
    case Random::Late:
        message.delayMs += std::max(m_setup.random.lateReplyMs, 0);
        break;
    case Random::Slow:
        message.delayMs += drawBetween(1, SlowReplyMaxMs);
        break;
    case Random::Short:
        reply.chop(drawBetween(1, int(reply.size())));
        break;
    case Random::Surplus:
        reply.append(randomBytes(drawBetween(1, SurplusMaxBytes)));
        break;
    case Random::Garbage:
        message.garbage += randomBytes(drawBetween(1, GarbageMaxBytes));
        break;
    case Random::None:
    case Random::Silence:
    case Random::Reject:
    case Random::BadChecksum:
    case Random::Vanish:
        break;
    }
}

BridgeModel::Random BridgeModel::drawFault(bool initMessage)
{
    // Drawn by index, so the sequence for a seed never depends on a library's distribution code.
    static constexpr Random InitFaults[] = { Random::Late, Random::Slow, Random::Silence, Random::Short,
        Random::Surplus, Random::Garbage, Random::Reject, Random::BadChecksum, Random::Vanish };
    static constexpr Random FrameFaults[] = { Random::Late, Random::Slow, Random::Silence, Random::Short,
        Random::Surplus, Random::Garbage, Random::Vanish };

    if (!m_setup.random.enabled)
        return Random::None;
    if (int(m_random() % 100) >= m_setup.random.percent)
        return Random::None;
    Random fault = initMessage ? InitFaults[m_random() % std::size(InitFaults)]
                               : FrameFaults[m_random() % std::size(FrameFaults)];
    // A device that cannot be made to come back goes silent instead.
    if (fault == Random::Vanish && !m_setup.random.mayVanish)
        fault = Random::Silence;
    return fault;
}

int BridgeModel::drawBetween(int lowest, int highest)
{
    if (highest <= lowest)
        return lowest;
    return lowest + int(m_random() % std::uint64_t(highest - lowest + 1));
}

QByteArray BridgeModel::randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(m_random() & 0xFF);
    return bytes;
}

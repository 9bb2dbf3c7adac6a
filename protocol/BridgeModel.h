#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <random>

// The bridge's side of the line, with neither a port nor a clock of its own:
// bytes from the host go in (with the time they came), and out come the
// messages they made, what each was, and what the bridge answers to it. Both
// the emulator window's engine and bridge-sim run on it.
//
// How the bytes are taken apart, the way the bridge does it, by count alone:
// - until an initialisation message is accepted, every 49 bytes are one
//   initialisation message. A good checksum gets an accepted reply (byte 2 =
//   00, byte 3 = AA, bytes 0 and 1 echoed, byte 48 the checksum), a wrong one
//   a rejected reply (byte 3 = 55). Accepted with both lengths (bytes 24 and
//   25) above 0, the bridge takes frames from then on;
// - after that every SD_in_len bytes are one frame, answered with SD_out_len
//   bytes whatever its checksum says (the note tells a wrong one). A frame of
//   the wrong length therefore shifts the frames that follow, as on the bridge;
// - bytes that do not make a whole message before the line is idle
//   (lineIdle()) are dropped unanswered: a partial message when they came on
//   their own, garbage when they came with the end of a message (the host wrote
//   more than one message holds). An idle 49-byte block with a good
//   initialisation checksum during exchange is a new initialisation message,
//   so the host can initialise again.
class BridgeModel
{
public:
    enum class ReplyMode {
        Typed,     // the reply data as the user typed it, cut or filled with 00 to SD_out_len
        Counting,  // byte i of the reply to frame k (from 0 after the acceptance): (k + i) mod 256
        Loopback,  // the data bytes of the frame just taken (not its checksum byte), cut or filled with 00
    };

    // Each fault applies from the next message on; the counts say how often one was applied.
    struct Faults
    {
        bool rejectInit = false;     // answer initialisation messages as rejected
        bool spoilChecksum = false;  // reply checksum + 1 (initialisation replies: frame replies carry none)
        bool silent = false;         // answer nothing
        int silentNext = 0;          // answer none of the next N messages (counted down)
        int delayMs = 0;             // each reply that much later
        int shortBy = 0;             // leave N bytes off each reply
        int surplusBytes = 0;        // add N bytes (EE) to each reply
        int garbageBytes = 0;        // send N noise bytes before each reply
        int offlineMs = 0;           // how long goOffline() stays away

        bool operator==(const Faults&) const = default;

        // What the window offers and a profile may keep.
        static constexpr int MaxSilentNext = 9999;
        static constexpr int MaxDelayMs = 60000;
        static constexpr int MaxBytes = 255;  // shortBy, surplusBytes, garbageBytes
        static constexpr int MaxOfflineMs = 3600 * 1000;
    };

    // A device that misbehaves now and then, reproducibly for a seed: each
    // message draws whether its reply goes wrong and how.
    struct RandomFaults
    {
        bool enabled = false;
        std::uint64_t seed = 0;
        int percent = 20;
        int lateReplyMs = 1500;
        bool mayVanish = false;  // only where the device can come back (bridge-sim's own pseudo-terminal)

        bool operator==(const RandomFaults&) const = default;
    };

    struct Setup
    {
        ReplyMode mode = ReplyMode::Counting;
        QByteArray typedData;  // Typed mode, at most MaxReplyData bytes
        Faults faults;
        RandomFaults random;

        bool operator==(const Setup&) const = default;
    };

    enum class FaultKind { Reject, SpoilChecksum, Silent, Delay, Short, Surplus, Garbage, Offline };
    static constexpr int FaultKindCount = int(FaultKind::Offline) + 1;
    static QString faultName(FaultKind kind);  // 拒绝初始化, 校验和错误, ...

    enum class MessageKind {
        InitAccepted,
        InitRejected,        // good checksum, the bridge said no (reject fault)
        InitChecksumWrong,   // answered as rejected
        Frame,
        FrameChecksumWrong,  // answered all the same
        Partial,             // dropped, unanswered
        Garbage,             // dropped, unanswered
    };
    static bool isInit(MessageKind kind);
    static bool isFrame(MessageKind kind);

    struct Message
    {
        MessageKind kind = MessageKind::Partial;
        QByteArray received;
        qint64 sequence = 0;      // initialisation messages and frames, each counted from 1
        bool answered = false;    // false: a fault kept it unanswered (or it was dropped)
        bool vanish = false;      // a random fault: the device goes away now
        QByteArray garbage;       // goes out at once, before the reply
        QByteArray reply;         // as it goes out (faults applied)
        int delayMs = 0;          // after the message's last byte
        QList<FaultKind> faults;  // the set faults applied to this message, in order
        QString randomFault;      // the random fault drawn for it ("late", "vanish", ...), or empty
        // "初始化报文，接受；回答延迟 20 ms" and the like, in the tool's language.
        QString note() const;
    };

    struct Counts
    {
        qint64 messages = 0;  // everything taken apart: initialisation messages, frames, partial, garbage
        qint64 inits = 0;
        qint64 frames = 0;
        qint64 replies = 0;  // replies that went out (replySent())
        std::array<qint64, FaultKindCount> faults{};
    };

    BridgeModel();

    Setup setup() const { return m_setup; }
    // From the next message on. The random generator starts afresh only when
    // the random faults start or get a new seed.
    void setSetup(const Setup& setup);
    // Offline for Faults::offlineMs from the next message on (after
    // `afterMessages` more messages), then answers again.
    void goOffline(int afterMessages = 0);
    bool offlinePending() const { return m_offlineCountdown >= 0; }
    // Until when (time of feed()) the bridge stays away; -1: it does not.
    qint64 offlineUntilUs() const { return m_offlineUntilUs; }

    // Told of each initialisation message and frame as soon as it is taken
    // apart, before the faults and the reply are worked out: a setup set from
    // there applies to that message's reply already (bridge-sim's signals have
    // always come at that point).
    using Taken = std::function<void(MessageKind kind, const QByteArray& received)>;
    void setTakenHook(Taken hook) { m_taken = std::move(hook); }

    // Bytes as they came, `nowUs` when they came (any steady clock in µs).
    QList<Message> feed(const QByteArray& bytes, qint64 nowUs);
    // The line was idle: what waits is dropped (or taken as an initialisation
    // message, see above). Nothing when nothing waits.
    QList<Message> lineIdle(qint64 nowUs);
    bool hasPending() const { return !m_pending.isEmpty(); }

    // Back to waiting for an initialisation message (a new line).
    void restart();
    bool exchangeMode() const { return m_exchange; }
    int sendLength() const { return m_inLength; }   // SD_in_len of the accepted message
    int replyLength() const { return m_outLength; } // SD_out_len of the accepted message

    const Counts& counts() const { return m_counts; }
    // A reply went out on the line. Counted there, not when the model made it:
    // a delayed reply dropped with the line never reached the host.
    void replySent() { ++m_counts.replies; }
    void resetCounts() { m_counts = {}; }

    static constexpr int InitLength = 49;
    static constexpr int MaxReplyData = 255;  // SD_out_len is one byte
    static constexpr int IdleMs = 200;
    static constexpr char SurplusByte = char(0xEE);
    static constexpr std::uint8_t StatusAccepted = 0xAA;
    static constexpr std::uint8_t StatusRejected = 0x55;

private:
    Message take(const QByteArray& unit, qint64 nowUs);
    Message takeInit(const QByteArray& message, qint64 nowUs);
    Message takeFrame(const QByteArray& frame, qint64 nowUs);
    // Whether the faults keep this message unanswered (and the bridge from acting on it).
    bool unanswered(Message& message, qint64 nowUs);
    enum class Random { None, Late, Slow, Silence, Short, Surplus, Garbage, Reject, BadChecksum, Vanish };
    static QString randomName(Random fault);
    Random drawFault(bool initMessage);
    void shape(Message& message, Random random);
    int drawBetween(int lowest, int highest);
    QByteArray randomBytes(int count);
    QByteArray frameReplyData(const QByteArray& frame) const;
    void count(Message& message, FaultKind kind);

    Setup m_setup;
    Taken m_taken;
    QByteArray m_pending;
    bool m_pendingTrails = false;  // the waiting bytes came with the end of a message
    bool m_exchange = false;
    int m_inLength = 0;
    int m_outLength = 0;
    qint64 m_framesSinceAcceptance = 0;
    int m_offlineCountdown = -1;  // messages before going offline; -1: not asked to
    qint64 m_offlineUntilUs = -1;
    Counts m_counts;
    std::mt19937_64 m_random;
    std::mt19937 m_noise{0x4C6F72u};  // the garbage fault's bytes: noise, but the same in every run
};

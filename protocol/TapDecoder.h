#pragma once

#include "InitMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <deque>
#include <vector>

// Reads a line between a host device and the bridge that the tool only
// watches: the bytes of each direction with the time each read of them
// arrived, in; named messages, the pairs of request and reply, the verdicts of
// initialisation replies and the times, out. The same rules as the tool's own:
// a 49-byte host block with a right checksum is an initialisation message and
// names the frame lengths, its answer is judged by CheckInitReply, a frame is
// SD_in_len bytes and its reply SD_out_len bytes within the tool's reply time
// limit.
//
// Messages are told apart by silence: a direction that stays idle for the gap
// (by default 3.5 character times, see defaultGapUs) ends its message. Times
// are a monotonic clock in microseconds, supplied by the caller; nothing here
// reads a clock, so a scripted stream decodes exactly as a live one.
//
// Every byte fed comes out in exactly one item, in the order of the first
// bytes of the messages. Memory is bounded: a message is cut at
// MaxMessageBytes, and at most MaxHeldMessages wait while the lengths are
// being learnt from the line.
class TapDecoder
{
public:
    enum class Side : quint8 { Host, Bridge };  // who sent the bytes
    enum class LengthSource : quint8 { None, Initialisation, Profile, User, Observed };

    static constexpr int MaxMessageBytes = 4096;
    static constexpr int MaxHeldMessages = 32;
    // The learnt lengths need this many frames of one length, each answered by
    // a block of one length.
    static constexpr int ObservedPairsNeeded = 3;

    struct Options
    {
        qint32 baudRate = 115200;
        qint64 gapUs = -1;  // -1: defaultGapUs(baudRate)
        // The frame lengths before any initialisation message is seen; 0: not known.
        int sendLength = 0;
        int replyLength = 0;
        LengthSource lengthSource = LengthSource::None;  // where the two came from
        qint64 replyLimitUs = -1;  // -1: the tool's (line time of the reply plus one second)
    };

    enum class Kind : quint8 {
        Init,        // host: initialisation message
        Frame,       // host: exchange frame of SD_in_len bytes
        HostOther,   // host: anything else; `fault` says what
        InitReply,   // bridge: the 49-byte answer to an Init; `verdict`
        Reply,       // bridge: the SD_out_len-byte answer to a Frame
        ShortReply,  // bridge: an answer with fewer bytes than awaited
        Surplus,     // bridge: bytes past the awaited length, right after its Reply/InitReply
        Stray,       // bridge: bytes while nothing was awaited
        TimedOut,    // no answer within the limit (no bytes): what was awaited is `request`
    };
    enum class Fault : quint8 {
        None,
        ShortFrame,          // HostOther: fewer bytes than SD_in_len
        LongFrame,           // HostOther: more bytes than SD_in_len
        InitChecksumWrong,   // HostOther: 49 bytes whose checksum is not right
        UnknownLength,       // HostOther: no frame length known yet
        FrameChecksumWrong,  // Frame: its last byte is not the sum of the others
        NotAwaited,          // TimedOut: the host sent again before the answer came
        Late,                // Stray: what came after the limit of a request; TimedOut: its end
        Cut,                 // a message longer than MaxMessageBytes, in parts
    };

    struct Item
    {
        Kind kind = Kind::Stray;
        Side side = Side::Bridge;
        Fault fault = Fault::None;
        QByteArray bytes;
        qint64 firstUs = -1;  // first byte (estimated from its read and the line time)
        qint64 lastUs = -1;   // the read that brought the last byte
        qint64 timeUs = 0;    // when it is told: lastUs, or the time-out's moment
        // Init and its answers: the initialisation's number; Frame and its
        // answers: the frame's; 0 for the rest.
        qint64 sequence = 0;
        Kind request = Kind::Frame;  // answers and time-outs: Init or Frame
        int expected = 0;            // the length awaited (answers, HostOther)
        InitReplyVerdict verdict = InitReplyVerdict::ReplyRejected;  // InitReply
        qint64 responseUs = -1;   // answers: last byte of the request -> last byte of the answer
        qint64 firstByteUs = -1;  // answers: last byte of the request -> first byte of the answer
        qint64 cycleUs = -1;      // Frame: since the first byte of the frame before
        // Set on the first item decoded with new lengths: where they come from.
        LengthSource lengthsFrom = LengthSource::None;
        int sendLength = 0;
        int replyLength = 0;
    };

    struct Span
    {
        qint64 count = 0;
        qint64 lastUs = -1;
        qint64 minUs = -1;
        qint64 maxUs = -1;
        double sumUs = 0;
        void add(qint64 us);
        double meanUs() const { return count > 0 ? sumUs / double(count) : -1; }
    };

    // What the whole capture looked like; counts of the items and their times.
    struct Figures
    {
        std::array<qint64, 2> bytes{};  // per Side
        std::array<qint64, 9> items{};  // per Kind
        qint64 initsAccepted = 0;
        qint64 initsRejected = 0;
        qint64 initsChecksumWrong = 0;
        qint64 framesChecksumWrong = 0;
        Span response;   // exchanges: last byte to last byte
        Span firstByte;  // exchanges: last byte of the frame to first byte of the reply
        Span cycle;      // host: first byte of a frame to that of the next
        qint64 longestSilenceUs = 0;  // no byte either way
        int sendLength = 0;
        int replyLength = 0;
        LengthSource lengthSource = LengthSource::None;
        qint64 count(Kind kind) const { return items[std::size_t(kind)]; }
        // Items that show something wrong on the line.
        qint64 faults() const;
    };

    TapDecoder();
    explicit TapDecoder(Options options);

    // `bytes` came from `side` in one read at `arrivalUs`.
    void feed(Side side, QByteArrayView bytes, qint64 arrivalUs);
    // Time has passed: ends messages whose gap is over and requests whose limit is.
    void advance(qint64 nowUs);
    // The end of the capture: everything still open is told.
    void finish(qint64 nowUs);
    // When advance() has something to do next, or -1.
    qint64 nextDeadlineUs() const;

    // The items decoded since the last call, in order.
    std::vector<Item> take();
    const Figures& figures() const { return m_figures; }
    qint64 gapUs() const { return m_gapUs; }

    // 3.5 character times at `baudRate` (11 bits a character), but at least
    // MinDefaultGapUs: bytes are timed by the read that brings them, and a
    // USB adapter hands them over in steps of about a millisecond, so a
    // shorter silence can be the adapter's and not the sender's.
    static constexpr qint64 MinDefaultGapUs = 1500;
    static qint64 defaultGapUs(qint32 baudRate);
    // The tool's reply time limit for `bytes` bytes at `baudRate`.
    static qint64 replyLimitUs(int bytes, qint32 baudRate);

private:
    struct Message
    {
        Side side = Side::Host;
        QByteArray bytes;
        qint64 firstUs = -1;
        qint64 lastUs = -1;
        bool cut = false;
    };
    struct Awaited
    {
        Kind request = Kind::Frame;
        qint64 sequence = 0;
        qint64 lastUs = 0;
        qint64 deadlineUs = 0;
        int expected = 0;
    };

    void close(Side side);
    void release(qint64 nowUs);
    void checkTimeout(qint64 boundUs);
    void deliver(Message&& message);
    void hostSpeaks(qint64 atUs);
    void interpret(Message&& message);
    void interpretHost(Message&& message);
    void interpretBridge(Message&& message);
    bool lengthsKnown() const { return m_sendLength > 0 && m_replyLength > 0; }
    void setLengths(int sendLength, int replyLength, LengthSource source);
    void learnLengths();
    void emitItem(Item&& item);
    qint64 limitFor(int bytes) const;

    Options m_options;
    qint64 m_gapUs = 0;

    std::array<Message, 2> m_open;  // per Side; empty bytes: none open
    std::array<std::deque<Message>, 2> m_closed;  // ended, waiting for the other side
    std::array<qint64, 2> m_lastByteUs{-1, -1};
    qint64 m_lastAnyUs = -1;

    int m_sendLength = 0;
    int m_replyLength = 0;
    LengthSource m_lengthSource = LengthSource::None;
    bool m_lengthsAnnounced = true;  // the next item carries the lengths when false
    bool m_learning = false;         // messages are held until the lengths are learnt
    std::deque<Message> m_held;

    bool m_awaiting = false;
    Awaited m_awaited;
    bool m_afterTimeout = false;  // the last request timed out and the host has not sent since
    qint64 m_inits = 0;
    qint64 m_frames = 0;
    qint64 m_lastFrameFirstUs = -1;

    std::vector<Item> m_items;
    Figures m_figures;
};

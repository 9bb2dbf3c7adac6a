#pragma once

#include "EngineLog.h"
#include "LineSettings.h"
#include "TapDecoder.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class Profile;
class SharedLinkStatistics;

// What a line tap watches and how.
struct TapSettings
{
    enum class Mode {
        Passive,      // two receive-only ports, one per direction; nothing is ever written
        PassThrough,  // the host on one port, the bridge on the other; each byte is passed on at once
    };
    // As a host device: the tap makes a pseudo-terminal for the host side (pass-through only).
    static QString pseudoTerminalName() { return QStringLiteral("pty"); }

    Mode mode = Mode::Passive;
    // Passive: the port that receives what the host sends. Pass-through: the
    // host's port, or pseudoTerminalName().
    QString hostDevice;
    // Passive: the port that receives what the bridge sends. Pass-through: the bridge's port.
    QString bridgeDevice;
    LineSettings line;
    TapDecoder::Options decoding;  // its baud rate is the line's
    QString logPath;               // empty: no log file
    qint64 rotateBytes = 0;        // 0: one file
    std::chrono::milliseconds reopenInterval{500};  // how often a lost port is tried again

    // For a capture that joins a running line: the profile's baud rate, and its
    // frame lengths when it sets both.
    void useProfile(const Profile& profile);
    // Frame lengths the user gave.
    void useLengths(int sendLength, int replyLength);
    // The silence that ends a message, in character times at the line's baud rate.
    void useGapCharacters(double characters);

    // Whether two names ("ttyUSB0", "/dev/ttyUSB0", a link to it) are one device.
    static bool sameDevice(const QString& a, const QString& b);
};

// The decoder's figures, written by the tap's thread and read by anyone.
class SharedTapFigures
{
public:
    void set(const TapDecoder::Figures& figures)
    {
        const QMutexLocker lock(&m_mutex);
        m_figures = figures;
    }
    TapDecoder::Figures get() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_figures;
    }

private:
    mutable QMutex m_mutex;
    TapDecoder::Figures m_figures;
};

// The line tap's ports, on a thread of their own: reads each side as its bytes
// arrive and stamps them there, passes them on in pass-through, decodes them
// (TapDecoder) and turns what it names into WireEvents for the statistics, the
// log file and, through `post`, the owner. A port that vanishes is reported
// and tried again until it returns; the other side goes on meanwhile.
class TapEngine : public QObject
{
    Q_OBJECT

public:
    struct Note
    {
        enum class Kind { Wire, PortLost, PortBack, LogFailed };
        Kind kind = Kind::Wire;
        WireEvent event;
        QString text;
    };
    using Post = std::function<void(Note&&)>;

    TapEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics, std::shared_ptr<SharedTapFigures> figures);
    ~TapEngine() override;

    // Everything below runs on the engine's thread.

    // Opens both sides (and the log); false with a text fit to show when
    // either cannot be, and then nothing is left open.
    bool start(const TapSettings& settings, QString& error);
    // After a failed start: whether the log file was what failed.
    bool logStartFailed() const { return m_logStartFailed; }
    // Tells what is still open in the decoder, closes the ports and the log.
    // Returns why the log failed, if it did.
    QString stop();
    bool isRunning() const { return m_running; }
    // The pseudo-terminal made for the host side, or empty.
    QString pseudoTerminalPath() const;
    QString logFileName() const;

    // The row a decoded item makes: its kind, purpose, number and note.
    static WireEvent eventOf(const TapDecoder::Item& item);
    // "主机侧（/dev/ttyUSB0）"
    static QString sideLabel(TapDecoder::Side side, const QString& device);

private:
    struct Port;

    bool openSide(TapDecoder::Side side, QString& error);
    void closeSide(TapDecoder::Side side, WireEvent::Kind kind, const QString& note);
    void onReadable(TapDecoder::Side side);
    void onPortError(TapDecoder::Side side, int error);
    void lose(TapDecoder::Side side, const QString& problem);
    void tryReopen();
    void passOn(TapDecoder::Side to, const QByteArray& bytes);
    void writeBacklog(TapDecoder::Side side);
    void decoded();
    void schedule();
    void postEvent(WireEvent&& event);

    Post m_post;
    bool m_logStartFailed = false;
    std::shared_ptr<SharedLinkStatistics> m_statistics;
    std::shared_ptr<SharedTapFigures> m_figures;
    EngineLog m_log{[this](const QString& text) {
        Note note;
        note.kind = Note::Kind::LogFailed;
        note.text = text;
        m_post(std::move(note));
    }};
    TapSettings m_settings;
    std::unique_ptr<TapDecoder> m_decoder;
    std::array<std::unique_ptr<Port>, 2> m_ports;
    QTimer m_decodeTimer{this};
    QTimer m_reopenTimer{this};
    bool m_running = false;
};

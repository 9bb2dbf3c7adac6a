#pragma once

#include "BridgeModel.h"
#include "EngineLog.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;
class SharedLinkStatistics;

// The line of the bridge emulator, on a thread of its own: it owns the port
// (a serial device, or the master of a pseudo-terminal), reads each chunk as
// it arrives, feeds BridgeModel and writes what it answers at once, or when
// the reply's delay is up, from a timer of its own. Everything it does also
// goes to the statistics and the log file here, and to `post` for the face
// (BridgeEmulator), in order.
class EmulatorEngine : public QObject
{
    Q_OBJECT

public:
    struct Note
    {
        enum class Kind { Wire, PortLost, LogFailed, Status };
        Kind kind = Kind::Wire;
        WireEvent event;
        QString text;
    };
    using Post = std::function<void(Note&&)>;

    EmulatorEngine(Post post, std::shared_ptr<SharedLinkStatistics> statistics);
    ~EmulatorEngine() override;

    // Everything below runs on the engine's thread.
    bool open(const QString& device, const QString& label, qint32 baudRate, QString& error);
    bool openPseudoTerminal(QString& devicePath, QString& error);
    void close();
    bool isOpen() const;

    BridgeModel::Setup setup() const { return m_model.setup(); }
    void setSetup(const BridgeModel::Setup& setup);
    void goOffline();
    void resetCounts();

    bool startLog(const QString& path, QString& error);
    // Returns why the log failed, if it did (also posted as LogFailed when it happened).
    QString stopLog();
    bool logActive() const;
    QString logFileName() const;

    // What the window shows, published after every change under a lock of its own.
    struct Status
    {
        BridgeModel::Counts counts;
        bool exchange = false;
        int sendLength = 0;
        int replyLength = 0;
        QByteArray lastInit;
        BridgeModel::MessageKind lastInitKind = BridgeModel::MessageKind::InitAccepted;
        QByteArray lastFrame;
        QByteArray frameBefore;
        int silentLeft = 0;
        bool offlinePending = false;
        qint64 offlineUntilUs = -1;
        quint64 revision = 0;
    };
    Status status() const;  // any thread

private:
    struct Reply
    {
        QByteArray bytes;
        WireEvent::Purpose purpose = WireEvent::Purpose::None;
        qint64 sequence = 0;
        qint64 requestUs = 0;  // last byte of the request
        qint64 dueUs = 0;
    };

    void received(const QByteArray& bytes, qint64 timeUs);
    void lineIdle();
    void handle(const QList<BridgeModel::Message>& messages, qint64 timeUs);
    void sendDue();
    void armReplyTimer();
    void sendReply(const Reply& reply);
    bool write(const QByteArray& bytes);
    void postEvent(WireEvent&& event);
    void publish();
    void lose(const QString& reason);
    void closeLine(WireEvent::Kind kind, const QString& note);

    // The pseudo-terminal's master, read and written without Qt's serial code.
    void readMaster();
    void flushMaster();

    Post m_post;
    std::shared_ptr<SharedLinkStatistics> m_statistics;
    EngineLog m_log{[this](const QString& text) {
        Note note;
        note.kind = Note::Kind::LogFailed;
        note.text = text;
        m_post(std::move(note));
    }};
    BridgeModel m_model;

    QSerialPort* m_port = nullptr;  // child: lives on this thread
    QString m_label;
    int m_master = -1;
    int m_heldSlave = -1;  // keeps the master free of hang-ups while the host reopens its end
    QSocketNotifier* m_masterRead = nullptr;
    QSocketNotifier* m_masterWrite = nullptr;
    QByteArray m_unwritten;

    QTimer m_idleTimer{this};
    QTimer m_replyTimer{this};
    std::deque<Reply> m_replies;

    mutable QMutex m_statusMutex;
    Status m_status;
    QByteArray m_lastInit;
    BridgeModel::MessageKind m_lastInitKind = BridgeModel::MessageKind::InitAccepted;
    QByteArray m_lastFrame;
    QByteArray m_frameBefore;
};

#pragma once

#include "LineSettings.h"
#include "PortMap.h"
#include "WireEvent.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QEventLoop;
class ReplyTransaction;
class SerialLatencyControl;

// The one serial port component of the tool (the main window owns it; every
// other window reaches it through the main window). The operation names follow
// the component the windows were designed against: PortOpen, CommPort,
// Settings, InputMode, Output, InBufferCount, InputLen, Input.
//
// A failing operation returns false (or nullopt) and leaves a description in
// ErrorDescription(): Chinese, naming port number and device and the system's
// reason, fit to be shown to the user as it stands.
//
// The port is watched while open: an error that means the device is gone
// (adapter pulled, other end hung up) closes the component at once, ends any
// wait, and emits portLost() once.
//
// Everything that passes the line is also told to observers as WireEvents
// (wireEvent(), see WireEvent.h). Received bytes are taken from the port as
// they arrive, into the component's own buffer, so each has its arrival time;
// InBufferCount, Input and ClearInBuffer work on that buffer.
class MSComm : public QObject
{
    Q_OBJECT

public:
    enum class InputModeKind { Text = 0, Binary = 1 };
    enum class WaitResult {
        Ready,     // the wanted number of bytes is waiting
        TimedOut,  // the time limit passed first
        PortLost,  // the port failed or was closed during the wait
        Abandoned  // abandonWaits() was called (the waiting window closes)
    };
    Q_ENUM(WaitResult)

    explicit MSComm(PortMap portMap = {}, QObject* parent = nullptr);
    ~MSComm() override;

    bool PortOpen() const;
    bool SetPortOpen(bool open);

    int CommPort() const;
    bool SetCommPort(int port);  // refused while open

    QString Settings() const;  // e.g. "115200,e,8,1"
    bool SetSettings(const QString& text);

    // Kept for parity with the component of the window design, which the main
    // window sets to binary at start; bytes pass as they are in either mode.
    InputModeKind InputMode() const;
    void SetInputMode(InputModeKind mode);

    bool Output(const QByteArray& bytes);  // queues all bytes; refused while closed

    int InBufferCount() const;   // bytes waiting; 0 while closed
    bool ClearInBuffer();        // InBufferCount = 0: discards waiting bytes; refused while closed

    int InputLen() const;
    void SetInputLen(int count);  // 0 = every waiting byte
    std::optional<QByteArray> Input();  // nullopt while closed

    QString ErrorDescription() const;

    // Whether the driver hands received bytes over at once (its low-latency
    // flag, see SerialLatencyControl). Asked for at every opening and given
    // back as it was when the port closes or is lost; a device that does not
    // take it is used as it is. False while closed.
    bool lowLatency() const;
    // Stands in for the driver's flag (tests); nullptr for the system's own.
    void setLatencyControl(std::unique_ptr<SerialLatencyControl> control);

    // The wait beneath every reply transaction (windows use ReplyTransaction,
    // which writes, waits, reads and reports in one step). Returns when `count`
    // bytes are waiting, when `limit` passes, when the port is lost, or when
    // abandonWaits() is called or the application is quitting. Meanwhile the
    // event loop runs (clicks, timers, repaints; handlers may nest inside)
    // without polling: a silent port costs no CPU.
    WaitResult waitForInput(int count, std::chrono::milliseconds limit);
    // Ends every wait in progress with Abandoned (ReplyTransaction::abandon ends just its own).
    void abandonWaits();
    bool isWaiting() const;

    // Line time of `bytes` bytes at the baud rate in force (11 bits a byte) plus one second.
    std::chrono::milliseconds replyTimeLimit(int bytes) const;

    const PortMap& portMap() const;
    QString deviceFor(int port) const;  // the device that port stands for right now, or empty

signals:
    void portLost(const QString& description);
    // Delivered from the event loop, never from inside the port's own read
    // notification, so a handler may start a wait of its own.
    void bytesArrived();
    // Emitted by abandonWaits(); every wait in progress ends with Abandoned.
    void waitsAbandoned();
    // Everything on the line, in order, synchronously (see WireEvent.h). A
    // handler must not write, read or wait on this component. Nothing is built
    // while nobody is connected.
    void wireEvent(const WireEvent& event);

private:
    friend class ReplyTransaction;

    // How a reply transaction's own abandon() reaches the wait it is in.
    struct WaitStop
    {
        bool requested = false;
        QEventLoop* loop = nullptr;  // set while the wait runs
        void request();
    };
    WaitResult wait(int count, std::chrono::milliseconds limit, WaitStop* stop);

    // The purpose and sequence events are tagged with while a transaction runs.
    struct ReplyContext
    {
        WireEvent::Purpose purpose = WireEvent::Purpose::None;
        qint64 sequence = 0;
    };
    // From here received bytes are held for the end of the reply wait instead
    // of being shown as Stray at once. Returns the context to restore.
    ReplyContext beginReplyWait(WireEvent::Purpose purpose, qint64 sequence);
    // Reports the end of the wait and, when Ready, takes the reply's bytes.
    QByteArray endReplyWait(WaitResult result, int replyLength, const ReplyContext& outer);
    // Drops the received bytes the tool holds (all shown already).
    void dropShownReceived();
    // Why the port last closed: the loss, or a close by the tool ("端口 1（…）已关闭。").
    QString closeDescription() const;

    struct Private;
    std::unique_ptr<Private> d;
};

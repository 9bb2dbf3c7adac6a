#pragma once

#include "SimProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MSComm;
class MonitorWindow;
class frmExchange;
class frmMain;
class QPushButton;

// The tool as a user has it just before pressing 连续发送: the main window with
// port 1 open on a bridge-sim pseudo-terminal, the bridge initialised for n and
// m, and the exchange window shown with its send data confirmed. Everything is
// driven through the window's own buttons; the grids repaint as on screen.
class ToolRig
{
public:
    // The 通讯记录 window beside the exchange window: never opened, shown and
    // following the newest row, or that and its log file on.
    enum class Monitor { Closed, Open, OpenWithLog };

    struct Setup
    {
        QString simProgram;
        int n = 50;
        int m = 50;
        int paceBaud = 0;  // 0: the simulator answers at once
        Monitor monitor = Monitor::Closed;
        int replyDelayMs = 0; // the simulator waits this long before each reply, on top of the pacing
        // Span::responseUs filled from the wire events; the line is observed throughout then.
        bool responseTimes = false;
    };

    // Wall and CPU time of `exchanges` exchanges in a row.
    struct Span
    {
        int exchanges = 0;
        double wallSeconds = 0;
        double cpuSeconds = 0;
        double medianIntervalSeconds = 0;  // the typical exchange, without the machine's hiccups
        // Response times of the measured exchanges (Setup::responseTimes), as the
        // line's thread stamped them; -1 for a reply complete before its frame was out.
        std::vector<qint64> responseUs = {};
        double rate() const { return wallSeconds > 0 ? exchanges / wallSeconds : 0; }
        double cpuPerExchange() const { return exchanges > 0 ? cpuSeconds / exchanges : 0; }
    };

    struct SilentWait
    {
        Span run;             // the run going on against a silent bridge (exchanges = time-outs)
        Span single;          // one 单次发送 waiting until its time limit
    };

    explicit ToolRig(Setup setup);
    ~ToolRig();
    ToolRig(const ToolRig&) = delete;
    ToolRig& operator=(const ToolRig&) = delete;

    bool start(QString* error);
    // The tool's serial component, for observers of the line (after start()).
    MSComm& comm();
    // The 通讯记录 window, or nullptr when the setup keeps it closed.
    MonitorWindow* monitor() const;

    // 连续发送, `warmUp` exchanges unmeasured, then `count` measured ones, then 停止.
    // `completed` is told the running total after each exchange of the run.
    std::optional<Span> continuous(int warmUp, int count, QString* error,
                                   const std::function<void(int)>& completed = {});

    // A run that loses its bridge: after `warmUp` answered exchanges the
    // simulator stops answering; measured over `seconds` of waiting, then a
    // single exchange's wait. The rig is spent afterwards.
    std::optional<SilentWait> silentWait(int warmUp, double seconds, QString* error);

private:
    bool initialiseBridge(QString* error);
    QPushButton* button(const char* name) const;
    void stopAndSettle();

    Setup m_setup;
    SimProcess m_sim;
    QTemporaryDir m_logDir;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<frmExchange> m_window;
};

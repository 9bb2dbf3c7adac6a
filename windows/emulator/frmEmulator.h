#pragma once

#include "BridgeEmulator.h"
#include "PortMap.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGridLayout;
class ByteFieldRow;
class ElidedLabel;

// 模拟总线桥: picks a port of its own and a baud rate, answers there as the
// bridge would (BridgeEmulator), and shows what it took and how it answered.
// The reply data and the faults can be changed at any time; they apply from
// the next message on.
class frmEmulator : public QWidget
{
    Q_OBJECT

public:
    // `portInUse(n)`: whether the tool's own port n is open right now.
    frmEmulator(PortMap portMap, std::function<bool(int)> portInUse, QWidget* parent = nullptr);
    ~frmEmulator() override;

    BridgeEmulator& emulator() { return m_emulator; }
    // The setup as the controls show it, and back.
    BridgeModel::Setup setupShown() const;
    void showSetup(const BridgeModel::Setup& setup);

    void StartButton_Click();
    void StopButton_Click();
    void OfflineButton_Click();
    // 开始记录到文件... asks for a file (the tool's file dialog) and starts the
    // emulator's log there; 停止记录 writes what is collected and closes it.
    // The log goes on across 开始 and 停止 of the line.
    void LogButton_Click();

private:
    void buildControls();
    void applySetup();
    void refresh();
    void growToShowAllLines();
    void sizeReplyGrid(int length);
    void showLogState();

    PortMap m_portMap;
    std::function<bool(int)> m_portInUse;
    BridgeEmulator m_emulator;
    std::optional<quint64> m_shownRevision; // none yet: the first refresh shows the empty state

    QComboBox* m_cmbPort = nullptr;
    QComboBox* m_cmbBaud = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_lblState = nullptr;
    QPushButton* m_logButton = nullptr;
    ElidedLabel* m_lblLog = nullptr;
    QString m_logFailure;  // shown in place of the file until the next log starts
    QString m_logFolder;   // where the last log went: the next is suggested there
    QLabel* m_lblInit = nullptr;
    QLabel* m_lblFrame = nullptr;
    QLabel* m_lblCounts = nullptr;
    QComboBox* m_cmbMode = nullptr;
    QGridLayout* m_replyGrid = nullptr;
    QList<QLineEdit*> m_txtReply;
    ByteFieldRow* m_replyRow = nullptr;  // paste and Ctrl+Shift+C over m_txtReply
    QCheckBox* m_chkReject = nullptr;
    QCheckBox* m_chkChecksum = nullptr;
    QCheckBox* m_chkSilent = nullptr;
    QSpinBox* m_spnSilentNext = nullptr;
    QSpinBox* m_spnDelay = nullptr;
    QSpinBox* m_spnShort = nullptr;
    QSpinBox* m_spnSurplus = nullptr;
    QSpinBox* m_spnGarbage = nullptr;
    QSpinBox* m_spnOffline = nullptr;
    bool m_showing = false;  // controls being filled: no setup from them yet
};

#pragma once

#include "BridgeEmulator.h"
#include "PortMap.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGridLayout;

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

private:
    void buildControls();
    void applySetup();
    void refresh();
    void sizeReplyGrid(int length);

    PortMap m_portMap;
    std::function<bool(int)> m_portInUse;
    BridgeEmulator m_emulator;
    quint64 m_shownRevision = 0;

    QComboBox* m_cmbPort = nullptr;
    QComboBox* m_cmbBaud = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_lblState = nullptr;
    QLabel* m_lblInit = nullptr;
    QLabel* m_lblFrame = nullptr;
    QLabel* m_lblCounts = nullptr;
    QComboBox* m_cmbMode = nullptr;
    QGridLayout* m_replyGrid = nullptr;
    QList<QLineEdit*> m_txtReply;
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

#pragma once

#include "TapEngine.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class MSComm;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TapSource;
class WireSource;

// 线路监听: watches a host device and the bridge talk, from two receive-only
// ports or passed through the tool. The tap runs on its own thread
// (TapSource); its rows go to 通讯记录 through `attach`, called once, at the
// first start. The window stays usable while it runs and may be closed: the
// capture goes on until 停止.
class TapWindow : public QWidget
{
    Q_OBJECT

public:
    using Attach = std::function<void(WireSource&)>;

    TapWindow(const MSComm& comm, Attach attach, QWidget* parent = nullptr);
    ~TapWindow() override;

    TapSource& source() { return *m_source; }
    QString statusText() const;

    // What the user chose, checked: nullopt with the reason in `error` (a text
    // fit to show) when it cannot be started.
    std::optional<TapSettings> chosenSettings(QString& error) const;

public slots:
    void cmdStart_Click();
    void cmdStop_Click();

signals:
    void monitorRequested();

private:
    enum class PortRole { HostSide, BridgeSide };

    void buildLayout();
    void fillPortChoices(QComboBox* box, PortRole role);
    void modeChanged();
    void lengthsChoiceChanged();
    void chooseProfile();
    void chooseLogFile();
    void showRunning();
    void refreshStatus();
    void tell(const QString& text);
    std::optional<QString> deviceOf(const QComboBox* box, PortRole role, QString& error) const;

    const MSComm& m_comm;
    Attach m_attach;
    std::unique_ptr<TapSource> m_source;
    bool m_attached = false;

    QRadioButton* m_passive = nullptr;
    QRadioButton* m_passThrough = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLabel* m_bridgeLabel = nullptr;
    QComboBox* m_hostPort = nullptr;
    QComboBox* m_bridgePort = nullptr;
    QComboBox* m_baud = nullptr;
    QDoubleSpinBox* m_gap = nullptr;
    QComboBox* m_lengthsFrom = nullptr;
    QLineEdit* m_profilePath = nullptr;
    QPushButton* m_profileBrowse = nullptr;
    QSpinBox* m_sendLength = nullptr;
    QSpinBox* m_replyLength = nullptr;
    QCheckBox* m_logOn = nullptr;
    QLineEdit* m_logPath = nullptr;
    QPushButton* m_logBrowse = nullptr;
    QSpinBox* m_rotate = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_pseudoTerminal = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_settingsPart = nullptr;
    QTimer m_refresh;
};

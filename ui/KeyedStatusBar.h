#pragma once

#include <QList>
#include <QStatusBar>
#include <QStringList>

#include <map>

class QLabel;

// The main window's status panels, as the window design names them: the port
// number, the line settings, a notice panel ("comm"), a counter panel
// ("comm1"), the run time.
enum class StatusPanel { Status, Settings, Comm, Comm1, RunTime };

// The design's key of a panel ("Status", "Settings", "comm", "comm1", "RunTime").
QString statusPanelKey(StatusPanel panel);

// The main window's status bar: panels addressed by StatusPanel, never by
// position. Other windows write their notices and counters here.
class KeyedStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    struct PanelSpec
    {
        StatusPanel panel = StatusPanel::Comm;
        QString initialText;
        QString toolTip;
        int widthTwips = 0;
    };

    explicit KeyedStatusBar(const QList<PanelSpec>& panels, QWidget* parent = nullptr);

    void setPanelText(StatusPanel panel, const QString& text);
    QString panelText(StatusPanel panel) const;
    QLabel* panel(StatusPanel panel) const;
    // The design's keys of the panels, left to right.
    QStringList keys() const;

private:
    std::map<StatusPanel, QLabel*> m_panels;  // labels owned by the status bar
    QList<StatusPanel> m_order;
    QList<StatusPanel> m_fixedToolTips;
};

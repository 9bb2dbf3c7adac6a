#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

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
//
// A panel's text is its own at once (panelText(), the tooltip of a notice
// panel), but the label shows a new text at most every DisplayPacing::IntervalMs
// as texts come: each repaint of a label is a repaint of the main window, and
// a count raised with every exchange would otherwise repaint it a hundred
// times a second. A text held back is shown with the next change that is due,
// or DisplayPacing::LatestMs after it came when no change follows.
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
    struct Panel
    {
        QLabel* label = nullptr;  // owned by the status bar
        QString text;
        bool held = false;            // text not shown yet
        QElapsedTimer shownAsItCame;  // the last text shown as it came, not held back
    };

    void showHeldTexts();

    std::map<StatusPanel, Panel> m_panels;
    QList<StatusPanel> m_order;
    QList<StatusPanel> m_fixedToolTips;
    QTimer m_heldTimer;
};

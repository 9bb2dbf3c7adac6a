#pragma once

#include <QHash>
#include <QStatusBar>
#include <QStringList>

class QLabel;

// The main window's status bar: panels addressed by key, never by position.
// Other windows write their notices and counters here.
class KeyedStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    struct PanelSpec
    {
        QString key;
        QString initialText;
        QString toolTip;
        int widthTwips = 0;
    };

    explicit KeyedStatusBar(const QList<PanelSpec>& panels, QWidget* parent = nullptr);

    void setPanelText(const QString& key, const QString& text);
    QString panelText(const QString& key) const;
    QLabel* panel(const QString& key) const;
    QStringList keys() const;

private:
    QHash<QString, QLabel*> m_panels;  // owned by the status bar
    QStringList m_keys;
    QStringList m_fixedToolTips;
};

#include "KeyedStatusBar.h"

#include "Fonts.h"
#include "Twips.h"

#include <QFont>
#include <QLabel>

#include <algorithm>

namespace {

// Panels stand side by side at their designed widths; when the window is
// narrower than all of them together, the ones on the right are cut off, as
// on the original bar, instead of every panel being squeezed unreadable.
class PanelStrip : public QWidget
{
public:
    using QWidget::QWidget;

    QLabel* addPanel(const QString& text, int width)
    {
        auto* label = new QLabel(text, this);
        label->setGeometry(m_width, 0, width, label->sizeHint().height() + 4);
        m_width += width;
        m_height = std::max(m_height, label->height());
        return label;
    }
    QSize sizeHint() const override { return {m_width, m_height}; }
    QSize minimumSizeHint() const override { return {0, m_height}; }

private:
    int m_width = 0;
    int m_height = 0;
};

} // namespace

QString statusPanelKey(StatusPanel panel)
{
    switch (panel) {
    case StatusPanel::Status:
        return QStringLiteral("Status");
    case StatusPanel::Settings:
        return QStringLiteral("Settings");
    case StatusPanel::Comm:
        return QStringLiteral("comm");
    case StatusPanel::Comm1:
        return QStringLiteral("comm1");
    case StatusPanel::RunTime:
        return QStringLiteral("RunTime");
    }
    return {};
}

KeyedStatusBar::KeyedStatusBar(const QList<PanelSpec>& panels, QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("SbrStatus"));
    setSizeGripEnabled(true);
    setFont(SongFont(9));
    auto* strip = new PanelStrip(this);
    for (const PanelSpec& spec : panels) {
        QLabel* label = strip->addPanel(spec.initialText, Twips::toPixels(spec.widthTwips));
        label->setObjectName(QStringLiteral("SbrStatus_") + statusPanelKey(spec.panel));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setToolTip(spec.toolTip);
        m_panels[spec.panel] = label;
        m_order << spec.panel;
        if (!spec.toolTip.isEmpty())
            m_fixedToolTips << spec.panel;
    }
    // Permanent: a stray showMessage() must never hide the panels.
    addPermanentWidget(strip, 1);
}

void KeyedStatusBar::setPanelText(StatusPanel which, const QString& text)
{
    QLabel* label = panel(which);
    if (!label)
        return;
    label->setText(text);
    // Notice panels have no tooltip of their own: show their whole text there,
    // since a long notice can be wider than its panel.
    if (!m_fixedToolTips.contains(which))
        label->setToolTip(text);
}

QString KeyedStatusBar::panelText(StatusPanel which) const
{
    const QLabel* label = panel(which);
    return label ? label->text() : QString();
}

QLabel* KeyedStatusBar::panel(StatusPanel which) const
{
    const auto found = m_panels.find(which);
    return found == m_panels.end() ? nullptr : found->second;
}

QStringList KeyedStatusBar::keys() const
{
    QStringList keys;
    for (StatusPanel panel : m_order)
        keys << statusPanelKey(panel);
    return keys;
}

#include "KeyedStatusBar.h"

#include "DisplayPacing.h"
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
        m_panels[spec.panel] = Panel{label, spec.initialText, false, {}};
        m_order << spec.panel;
        if (!spec.toolTip.isEmpty())
            m_fixedToolTips << spec.panel;
    }
    // Permanent: a stray showMessage() must never hide the panels.
    addPermanentWidget(strip, 1);

    m_heldTimer.setSingleShot(true);
    m_heldTimer.setInterval(DisplayPacing::LatestMs);
    connect(&m_heldTimer, &QTimer::timeout, this, &KeyedStatusBar::showHeldTexts);
}

void KeyedStatusBar::setPanelText(StatusPanel which, const QString& text)
{
    const auto found = m_panels.find(which);
    if (found == m_panels.end())
        return;
    Panel& shown = found->second;
    shown.text = text;
    // Notice panels have no tooltip of their own: show their whole text there,
    // since a long notice can be wider than its panel.
    if (!m_fixedToolTips.contains(which))
        shown.label->setToolTip(text);
    // Only texts shown as they came are spaced: counting the held ones too
    // could hold back every text that follows one.
    if (shown.shownAsItCame.isValid() && shown.shownAsItCame.elapsed() < DisplayPacing::IntervalMs) {
        shown.held = true;
        if (!m_heldTimer.isActive())
            m_heldTimer.start();
        return;
    }
    shown.label->setText(text);
    shown.held = false;
    shown.shownAsItCame.start();
    if (std::none_of(m_panels.cbegin(), m_panels.cend(), [](const auto& entry) { return entry.second.held; }))
        m_heldTimer.stop();
}

void KeyedStatusBar::showHeldTexts()
{
    for (auto& entry : m_panels) {
        Panel& shown = entry.second;
        if (shown.held)
            shown.label->setText(shown.text);
        shown.held = false;
    }
}

QString KeyedStatusBar::panelText(StatusPanel which) const
{
    const auto found = m_panels.find(which);
    return found == m_panels.end() ? QString() : found->second.text;
}

QLabel* KeyedStatusBar::panel(StatusPanel which) const
{
    const auto found = m_panels.find(which);
    return found == m_panels.end() ? nullptr : found->second.label;
}

QStringList KeyedStatusBar::keys() const
{
    QStringList keys;
    for (StatusPanel panel : m_order)
        keys << statusPanelKey(panel);
    return keys;
}

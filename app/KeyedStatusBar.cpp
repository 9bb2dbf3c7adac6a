#include "KeyedStatusBar.h"

#include "Twips.h"

#include <QFont>
#include <QLabel>

namespace {

// A panel wants its designed width but, like the original bar, gives way when
// the window is narrower than all panels together.
class StatusPanel : public QLabel
{
public:
    StatusPanel(const QString& text, int width, QWidget* parent)
        : QLabel(text, parent)
        , m_width(width)
    {
        setMinimumWidth(1);
        setMaximumWidth(width);
    }
    QSize sizeHint() const override { return {m_width, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {1, QLabel::minimumSizeHint().height()}; }

private:
    int m_width;
};

} // namespace

KeyedStatusBar::KeyedStatusBar(const QList<PanelSpec>& panels, QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("SbrStatus"));
    setSizeGripEnabled(true);
    setFont(QFont(QStringLiteral("SimSun"), 9));
    for (const PanelSpec& spec : panels) {
        auto* label = new StatusPanel(spec.initialText, Twips::toPixels(spec.widthTwips), this);
        label->setObjectName(QStringLiteral("SbrStatus_") + spec.key);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setToolTip(spec.toolTip);
        // Permanent widgets: a stray showMessage() must never hide the panels.
        addPermanentWidget(label);
        m_panels.insert(spec.key, label);
        m_keys << spec.key;
    }
}

void KeyedStatusBar::setPanelText(const QString& key, const QString& text)
{
    if (QLabel* label = m_panels.value(key))
        label->setText(text);
}

QString KeyedStatusBar::panelText(const QString& key) const
{
    const QLabel* label = m_panels.value(key);
    return label ? label->text() : QString();
}

QLabel* KeyedStatusBar::panel(const QString& key) const
{
    return m_panels.value(key);
}

QStringList KeyedStatusBar::keys() const
{
    return m_keys;
}

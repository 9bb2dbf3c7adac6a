#include "UnconfirmedHint.h"

#include "Controls.h"
#include "ElidedLabel.h"
#include "InitMessage.h"
#include "PubType.h"
#include "Texts.h"
#include "Twips.h"

#include <QLineEdit>

namespace {

// In Frame1's checksum row, after the text of the label "校验和" (which ends
// near 5350) up to the frame's inner edge.
namespace Layout {

constexpr int Left = 5460;
constexpr int Width = 2355;
constexpr int Top = 9360 + 15;
constexpr int Height = 255;

} // namespace Layout

const QColor WarningColour(200, 60, 0);

} // namespace

UnconfirmedHint::UnconfirmedHint(QWidget* frame, const QList<QLineEdit*>& fields, QObject* parent)
    : QObject(parent)
    , m_fields(fields)
{
    m_label = new ElidedLabel(Qt::ElideRight, frame);
    m_label->setObjectName(QStringLiteral("lblUnconfirmed"));
    // Frame1's style sheet would hand a label made after it the application font.
    m_label->setFont(frame->window()->font());
    m_label->setGeometry(Twips::rect(Layout::Left, Layout::Top, Layout::Width, Layout::Height));
    Controls::setTextColour(m_label, WarningColour);

    for (int i = 0; i < PubType::InitChecksum && i < m_fields.size(); ++i)
        connect(m_fields[i], &QLineEdit::textChanged, this, &UnconfirmedHint::refresh);
    refresh();
}

QString UnconfirmedHint::text() const
{
    return m_shown ? m_label->toolTip() : QString();
}

void UnconfirmedHint::refresh()
{
    QStringList texts;
    for (int i = 0; i < PubType::InitChecksum && i < m_fields.size(); ++i)
        texts << m_fields[i]->text();
    m_shown = !FieldsMatchInitMessage(texts);
    if (!m_shown) {
        m_label->hide();
        return;
    }
    const bool confirmed = InitMessageConfirmed();
    m_label->setFullText(confirmed ? Texts::UnconfirmedHint() : Texts::UnconfirmedHintNever());
    const QString whole = confirmed ? Texts::UnconfirmedText() : Texts::UnconfirmedTextNever();
    m_label->setToolTip(whole);
    m_label->setAccessibleDescription(whole);
    m_label->show();
}

#include "InitHintPanel.h"

#include "Controls.h"
#include "PubType.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using InitMessageHints::Level;

namespace {

// Room the window's layout leaves free, in twips, relative to Frame1. The
// description labels of the left half end with their text near 2300, those of
// SD_in_len and SD_out_len near 6620; the left half of the checksum row is empty.
namespace Layout {

constexpr int HintLeft = 2310;
constexpr int HintWidth = 1395;  // up to the right half's address column at 3735
constexpr int TotalLeft = 6660;
constexpr int TotalWidth = 1155;  // up to the frame's inner edge
constexpr int DetailLeft = 120;
constexpr int DetailWidth = 3555;
constexpr int LabelHeight = 255;
constexpr int LabelDrop = 15;
constexpr int RowTop(int row) { return 600 + 360 * row; }
constexpr int ChecksumRowTop = 9360;

} // namespace Layout

const QColor PlainColour(0, 110, 0);
const QColor OutsideColour(128, 128, 128);
const QColor WarningColour(200, 60, 0);

QColor colourOf(Level level)
{
    switch (level) {
    case Level::Outside:
        return OutsideColour;
    case Level::Warning:
        return WarningColour;
    case Level::Plain:
        break;
    }
    return PlainColour;
}

} // namespace

InitHintPanel::InitHintPanel(QWidget* frame, const QList<QLineEdit*>& fields, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_fields(fields)
{
    QList<int> hinted{PubType::StationNo, PubType::IdentHigh};
    for (int k = 0; k < InitMessageHints::ConfigurationFields; ++k)
        hinted << PubType::CfgData + k;
    for (int index : hinted)
        m_fieldHints.insert(index, addHintLabel(Controls::elementName("lblHint", index), Layout::HintLeft,
                                                Layout::RowTop(index), Layout::HintWidth));
    m_inputTotal = addHintLabel(QStringLiteral("lblInTotal"), Layout::TotalLeft,
                                Layout::RowTop(PubType::SD_in_len - 24), Layout::TotalWidth);
    m_outputTotal = addHintLabel(QStringLiteral("lblOutTotal"), Layout::TotalLeft,
                                 Layout::RowTop(PubType::SD_out_len - 24), Layout::TotalWidth);
    m_detail = addHintLabel(QStringLiteral("lblHintLine"), Layout::DetailLeft, Layout::ChecksumRowTop,
                            Layout::DetailWidth);

    for (int i = 0; i < PubType::InitChecksum && i < m_fields.size(); ++i)
        connect(m_fields[i], &QLineEdit::textChanged, this, &InitHintPanel::refresh);
    connect(qApp, &QApplication::focusChanged, this, &InitHintPanel::onFocusChanged);
    refresh();
}

QLabel* InitHintPanel::addHintLabel(const QString& name, int left, int top, int width)
{
    auto* label = new QLabel(m_frame);
    label->setObjectName(name);
    // Frame1's style sheet would hand a label made after it the application font.
    label->setFont(m_frame->window()->font());
    label->setGeometry(Twips::rect(left, top + Layout::LabelDrop, width, Layout::LabelHeight));
    label->show();
    return label;
}

void InitHintPanel::setHint(QLabel* label, const QString& text, const QString& toolTip, Level level)
{
    // Cut to the room there is; the whole text is the tooltip.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width()));
    label->setToolTip(toolTip);
    label->setAccessibleDescription(toolTip);
    Controls::setTextColour(label, colourOf(level));
}

void InitHintPanel::refresh()
{
    QStringList texts;
    for (int i = 0; i < PubType::InitChecksum && i < m_fields.size(); ++i)
        texts << m_fields[i]->text();
    m_explanation = InitMessageHints::Explain(texts);

    for (int i = 0; i < m_explanation.fields.size() && i < m_fields.size(); ++i) {
        const InitMessageHints::FieldHint& hint = m_explanation.fields[i];
        m_fields[i]->setToolTip(hint.longText);
        m_fields[i]->setAccessibleDescription(hint.longText);
        if (QLabel* label = m_fieldHints.value(i))
            setHint(label, hint.shortText, hint.longText, hint.level);
    }
    setHint(m_inputTotal, m_explanation.inputTotalText, m_explanation.fields[PubType::SD_in_len].longText,
            m_explanation.inputTotalLevel);
    setHint(m_outputTotal, m_explanation.outputTotalText, m_explanation.fields[PubType::SD_out_len].longText,
            m_explanation.outputTotalLevel);
    showDetail();
}

void InitHintPanel::showDetail()
{
    const int index = m_focusedField ? int(m_fields.indexOf(m_focusedField.data())) : -1;
    const bool explained = index >= 0 && index < m_explanation.fields.size()
                           && !m_explanation.fields[index].longText.isEmpty();
    Level level = m_explanation.warnings.isEmpty() ? Level::Plain : Level::Warning;
    if (explained) {
        m_detailText = m_explanation.fields[index].longText;
        level = m_explanation.fields[index].level == Level::Warning ? Level::Warning : Level::Plain;
    } else {
        m_detailText = m_explanation.summary;
    }
    QString toolTip = m_detailText;
    if (!explained && m_explanation.warnings.size() > 1)
        toolTip = m_explanation.warnings.join(QLatin1Char('\n'));
    setHint(m_detail, m_detailText, toolTip, level);
}

void InitHintPanel::onFocusChanged(QWidget*, QWidget* now)
{
    // Focus gone to another window (a message box, the assistant) leaves the line as it is.
    if (!now || now->window() != m_frame->window())
        return;
    auto* field = qobject_cast<QLineEdit*>(now);
    m_focusedField = field && m_fields.contains(field) ? field : nullptr;
    showDetail();
}

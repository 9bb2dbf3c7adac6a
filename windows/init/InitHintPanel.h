#pragma once

#include "InitMessageHints.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QWidget;

// The explained hints of the initialisation window: a short decoded text beside
// the station address, the ident number and each configuration byte, the
// configuration's input and output totals beside SD_in_len and SD_out_len, and
// one line under the message rows that explains the field being edited (or,
// when none is, the configuration as a whole and what is worth pointing out).
// The same long texts are the fields' tooltips and accessible descriptions.
//
// It only reads the fields, as they are typed; it refuses nothing and puts its
// labels into room the window's layout leaves free, so no control moves.
class InitHintPanel : public QObject
{
    Q_OBJECT

public:
    // fields: Text1(0) to Text1(48), children of frame.
    InitHintPanel(QWidget* frame, const QList<QLineEdit*>& fields, QObject* parent = nullptr);

    const InitMessageHints::Explanation& explanation() const { return m_explanation; }
    // What the line under the rows shows now.
    QString detailText() const { return m_detailText; }

public slots:
    void refresh();

private:
    QLabel* addHintLabel(const QString& name, int left, int top, int width);
    void setHint(QLabel* label, const QString& text, const QString& toolTip, InitMessageHints::Level level);
    void showDetail();
    void onFocusChanged(QWidget* previous, QWidget* now);

    QWidget* m_frame = nullptr;
    QList<QLineEdit*> m_fields;
    QHash<int, QLabel*> m_fieldHints;  // by message byte index
    QLabel* m_inputTotal = nullptr;
    QLabel* m_outputTotal = nullptr;
    QLabel* m_detail = nullptr;
    QPointer<QLineEdit> m_focusedField;
    InitMessageHints::Explanation m_explanation;
    QString m_detailText;
};

#pragma once

#include <QList>
#include <QObject>

class ElidedLabel;
class QLineEdit;
class QWidget;

// Says, beside the checksum, while the message fields differ from the message
// last confirmed: 发送报文 writes that one, not what the fields show, and
// nothing else on the window tells an edit that has not been confirmed.
//
// Fields are compared as the confirm reads them, so a value typed again the
// same way (or as 013 for 13) shows nothing. It follows every keystroke and
// every confirm; it refuses nothing and takes room the layout leaves free.
class UnconfirmedHint : public QObject
{
    Q_OBJECT

public:
    // fields: Text1(0) to Text1(48), children of frame (Frame1).
    UnconfirmedHint(QWidget* frame, const QList<QLineEdit*>& fields, QObject* parent = nullptr);

    // True while the fields differ from the confirmed message.
    bool isShown() const { return m_shown; }
    // The whole explanation while shown, else empty.
    QString text() const;

public slots:
    void refresh();

private:
    QList<QLineEdit*> m_fields;
    ElidedLabel* m_label = nullptr;
    bool m_shown = false;
};

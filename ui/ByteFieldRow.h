#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLineEdit;

// A row of byte fields: the initialisation editor's 49, the send grid's n,
// the reply fields. Typing stays the fields' own; this adds what a row can do
// as a whole:
// - a hex dump pasted into a field (Ctrl+V, Shift+Insert, the context menu)
//   spreads over that field and the ones after it, one byte a field, shown as
//   typed bytes are; a paste of anything but hex bytes, or of more bytes than
//   there are fields left, is refused whole, with a message, and changes
//   nothing. A paste of one or two digits with nothing else is an ordinary
//   paste into the field, as before.
// - Ctrl+Shift+C (also in the context menu) copies the row as one hex line,
//   "13 06 FA", as the tool reads the fields; empty fields at the end are left
//   out.
class ByteFieldRow : public QObject
{
    Q_OBJECT

public:
    ByteFieldRow(QList<QLineEdit*> fields, QWidget* window);

    // For a row whose fields come and go (the emulator's reply grid follows
    // SD_out_len): these fields from now on.
    void setFields(QList<QLineEdit*> fields);

    // Spreads `text` from field `first` on. False, changing nothing, with the
    // reason in `why`, when it is not a dump of hex bytes or does not fit.
    bool paste(int first, const QString& text, QString* why = nullptr);
    // The row as one hex line; empty, with the reason in `why`, when a field
    // holds no byte.
    QString hexLine(QString* why = nullptr) const;
    // hexLine() to the clipboard, or the reason shown.
    bool copyToClipboard();

signals:
    // Fields first.. first + count - 1 took a paste. Shown as typed bytes are,
    // but a field's textEdited() is not emitted for it.
    void pasted(int first, int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A paste into `field`: false when the field should take it as usual.
    bool pasteInto(int field);
    void refuse(const QString& why);
    int indexOf(QObject* field) const;

    QList<QLineEdit*> m_fields;
    QWidget* m_window;
};

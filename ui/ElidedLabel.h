#pragma once

#include <QLabel>

// A one-line label for texts that may be longer than the room it gets: it
// shows as much as fits, with "…" where it is cut, and always has the whole
// text as its tooltip. It asks for no more room than "…", so a long text never
// widens its window.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitting();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

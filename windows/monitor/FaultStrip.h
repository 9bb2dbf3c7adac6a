#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class LogRecordModel;

// A narrow strip beside a log's scroll bar: a mark for every place along the
// whole view where a fault lies, in the colour of its kind; a click goes there.
class FaultStrip : public QWidget
{
    Q_OBJECT

public:
    explicit FaultStrip(const LogRecordModel& model, QWidget* parent = nullptr);

    static QColor colourOf(int faultBit);
    // Where the marks begin and end, so they line up with the scroll bar's groove.
    void setMargins(int top, int bottom);
    // Rows of the view with a mark, by pixel row of the strip (for tests).
    int markedPixels() const;

    QSize sizeHint() const override { return {10, 100}; }

public slots:
    // The rows or the filter changed: the marks are laid out again.
    void invalidate();

signals:
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();

    const LogRecordModel& m_model;
    QImage m_marks;  // one pixel row per strip row, laid out when needed
    bool m_dirty = true;
    int m_top = 0;
    int m_bottom = 0;
    int m_markedPixels = 0;
};

#include "FaultStrip.h"

#include "LogRecordModel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

FaultStrip::FaultStrip(const LogRecordModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("faultStrip"));
    setFixedWidth(10);
    setToolTip(tr("故障在记录中的位置：红色超时，橙色多余或丢弃的字节，黑色端口关闭或断开，紫色初始化被拒绝或"
                  "校验和错误；点击跳到该处"));
    setCursor(Qt::PointingHandCursor);
}

QColor FaultStrip::colourOf(int faultBit)
{
    switch (faultBit) {
    case 0:
        return QColor(0xD0, 0x00, 0x00);  // time-out
    case 1:
        return QColor(0xE0, 0x80, 0x00);  // stray or discarded
    case 2:
        return QColor(0x20, 0x20, 0x20);  // port closed or lost
    default:
        return QColor(0x80, 0x20, 0xA0);  // initialisation refused
    }
}

void FaultStrip::setMargins(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
    invalidate();
}

void FaultStrip::invalidate()
{
    m_dirty = true;
    update();
}

int FaultStrip::markedPixels() const
{
    const_cast<FaultStrip*>(this)->rebuild();
    return m_markedPixels;
}

void FaultStrip::rebuild()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const int pixels = std::max(height() - m_top - m_bottom, 1);
    m_marks = QImage(1, pixels, QImage::Format_ARGB32_Premultiplied);
    m_marks.fill(Qt::transparent);
    std::vector<int> kindAt(std::size_t(pixels), -1);
    const int rows = m_model.rowCount();
    if (rows > 0) {
        // Later kinds are drawn over earlier ones: a lost port shows over the
        // time-outs that came with it.
        for (int bit = 0; bit < WireLogFaultCount; ++bit) {
            for (const quint32 id : m_model.logIndex().faultRows(bit)) {
                const int row = m_model.rowOf(id);
                if (row < 0)
                    continue;
                kindAt[std::size_t(qint64(row) * pixels / rows)] = bit;
            }
        }
    }
    m_markedPixels = 0;
    for (int y = 0; y < pixels; ++y) {
        if (kindAt[std::size_t(y)] >= 0) {
            m_marks.setPixelColor(0, y, colourOf(kindAt[std::size_t(y)]));
            ++m_markedPixels;
        }
    }
}

void FaultStrip::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.drawImage(QRect(1, m_top, width() - 2, m_marks.height()), m_marks);
}

void FaultStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

void FaultStrip::mousePressEvent(QMouseEvent* event)
{
    const int rows = m_model.rowCount();
    const int pixels = std::max(height() - m_top - m_bottom, 1);
    if (rows == 0 || event->button() != Qt::LeftButton)
        return;
    const int y = std::clamp(int(event->position().y()) - m_top, 0, pixels - 1);
    // The rows this pixel stands for: a mark there leads to its fault, not to
    // whichever row happens to begin the pixel.
    const int first = int(std::min<qint64>(qint64(y) * rows / pixels, rows - 1));
    const int end = int(std::clamp<qint64>((qint64(y) + 1) * rows / pixels, first + 1, rows));
    const WireLogIndex& index = m_model.logIndex();
    constexpr quint8 AnyFault = TimeoutFault | StrayFault | PortFault | InitFault;
    for (qint64 id = index.nextFault(m_model.idAt(first) - 1, AnyFault, WireLogIndex::Direction::Forward);
         id >= 0 && id <= m_model.idAt(end - 1); id = index.nextFault(id, AnyFault, WireLogIndex::Direction::Forward)) {
        if (m_model.shows(id)) {
            emit rowClicked(m_model.rowOf(id));
            return;
        }
    }
    emit rowClicked(first);
}

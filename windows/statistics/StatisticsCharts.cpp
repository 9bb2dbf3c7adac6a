#include "StatisticsCharts.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor PlotBackground(0xFF, 0xFF, 0xFF);
const QColor GridColour(0xE4, 0xE4, 0xE4);
const QColor AxisColour(0x80, 0x80, 0x80);
const QColor MeanColour(0x1F, 0x5F, 0xBF);
const QColor SpreadColour(0x9F, 0xBF, 0xEF);
const QColor TimeOutColour(0xD0, 0x20, 0x20);
const QColor OutOfStepColour(0x8E, 0x3C, 0xC8);
const QColor LostColour(0x30, 0x30, 0x30);
const QColor RateColour(0x2A, 0x8A, 0x3A);
const QColor RateFill(0xBF, 0xE5, 0xC5);
const QColor LimitColour(0xD0, 0x60, 0x10);
const QColor BarColour(0x6F, 0x9F, 0xDF);
const QColor TailColour(0xD0, 0x80, 0x80);

constexpr double UsPerMs = 1000.0;

int decimalsFor(double step)
{
    return step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
}

} // namespace

// ---------------------------------------------------------------- ChartView

ChartView::ChartView(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QColor ChartView::outOfStepColour()
{
    return OutOfStepColour;
}

QSize ChartView::minimumSizeHint() const
{
    return { 320, 140 };
}

QSize ChartView::sizeHint() const
{
    return { 560, 200 };
}

ChartView::Axis ChartView::roundAxis(double low, double high, int ticks)
{
    if (!(high > low))
        high = low + 1;
    const double raw = (high - low) / std::max(ticks, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double residual = raw / magnitude;
    const double step = (residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10) * magnitude;
    return { low, std::ceil(high / step - 1e-9) * step, step };
}

double ChartView::xOf(const QRectF& plot, const ChartTimeSpan& span, qint64 us)
{
    const double width = double(std::max<qint64>(span.toUs - span.fromUs, 1));
    return plot.left() + plot.width() * double(us - span.fromUs) / width;
}

double ChartView::yOf(const QRectF& plot, const Axis& axis, double value)
{
    const double share = std::clamp((value - axis.low) / axis.span(), 0.0, 1.0);
    return plot.bottom() - plot.height() * share;
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QFontMetrics metrics = fontMetrics();

    const double left = metrics.horizontalAdvance(QStringLiteral("00000.00")) + 8;
    const double top = metrics.height() + 8;
    painter.setPen(palette().windowText().color());
    painter.drawText(
        QRectF(left, 2, width() - left, metrics.height()), Qt::AlignLeft | Qt::AlignTop, m_title);

    const double bottom = metrics.height() + 8;
    const QRectF plot(
        left, top, std::max(width() - left - 12, 10.0), std::max(height() - top - bottom, 10.0));
    painter.fillRect(plot, PlotBackground);

    if (hasData()) {
        painter.save();
        paintPlot(painter, plot);
        painter.restore();
    } else {
        painter.setPen(AxisColour);
        painter.drawText(plot, Qt::AlignCenter, tr("尚无数据"));
    }
    painter.setPen(AxisColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
}

void ChartView::drawValueAxis(QPainter& painter, const QRectF& plot, const Axis& axis, int decimals) const
{
    const QFontMetrics metrics = fontMetrics();
    for (double value = axis.low; value <= axis.high + axis.step * 1e-6; value += axis.step) {
        const double y = yOf(plot, axis, value);
        painter.setPen(GridColour);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(AxisColour);
        const QRectF label(0, y - metrics.height() / 2.0, plot.left() - 4, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(value, 'f', decimals));
    }
}

void ChartView::drawTimeAxis(QPainter& painter, const QRectF& plot, const ChartTimeSpan& span) const
{
    const QFontMetrics metrics = fontMetrics();
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    const qint64 spanUs = std::max<qint64>(span.toUs - span.fromUs, 1);
    const int room = std::max(int(plot.width() / labelWidth), 1);
    static constexpr qint64 Steps[] { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200 };
    qint64 stepUs = Steps[std::size(Steps) - 1] * 1'000'000;
    for (qint64 seconds : Steps) {
        if (spanUs / (seconds * 1'000'000) <= room) {
            stepUs = seconds * 1'000'000;
            break;
        }
    }
    // Ticks on round wall-clock times.
    const qint64 fromEpoch = span.fromUs + span.epochOffsetUs;
    const qint64 localShiftUs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1'000'000;
    qint64 tick = ((fromEpoch + localShiftUs) / stepUs + 1) * stepUs - localShiftUs;
    for (; tick <= span.toUs + span.epochOffsetUs; tick += stepUs) {
        const double x = xOf(plot, span, tick - span.epochOffsetUs);
        painter.setPen(GridColour);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QRectF label(x - labelWidth / 2, plot.bottom() + 2, labelWidth, metrics.height());
        if (x + (labelWidth - 24) / 2 > width())
            continue; // a time cut in half says nothing
        painter.setPen(AxisColour);
        const QString text = QDateTime::fromMSecsSinceEpoch(tick / 1000).toString(QStringLiteral("hh:mm:ss"));
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void ChartView::drawLegend(
    QPainter& painter, const QRectF& plot, const QList<QPair<QColor, QString>>& entries) const
{
    const QFontMetrics metrics = fontMetrics();
    // On the title's line, right-aligned, so it never hides the newest data.
    double x = plot.right();
    const double y = 2;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        const double textWidth = metrics.horizontalAdvance(entry->second);
        x -= textWidth;
        painter.setPen(palette().windowText().color());
        painter.drawText(
            QRectF(x, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, entry->second);
        x -= 14;
        painter.fillRect(QRectF(x, y + metrics.height() / 2.0 - 4, 10, 8), entry->first);
        x -= 12;
    }
}

// ---------------------------------------------------------------- TimeSeriesChart

void TimeSeriesChart::setData(const QList<LinkStatistics::SeriesPoint>& points, const ChartTimeSpan& span)
{
    m_points = points;
    m_span = span;
    update();
}

// ---------------------------------------------------------------- ResponseTimeChart

ResponseTimeChart::ResponseTimeChart(QWidget* parent)
    : TimeSeriesChart(tr("响应时间 (毫秒)"), parent)
{
    setObjectName(QStringLiteral("chartResponseTime"));
}

bool ResponseTimeChart::hasData() const
{
    return std::any_of(points().cbegin(), points().cend(), [](const LinkStatistics::SeriesPoint& point) {
        return point.answered || point.timedOut || point.outOfStep || point.portLost;
    });
}

void ResponseTimeChart::paintPlot(QPainter& painter, const QRectF& plot)
{
    double highest = 0;
    for (const LinkStatistics::SeriesPoint& point : points())
        highest = std::max(highest, point.responseMaxUs / UsPerMs);
    const Axis axis = roundAxis(0, highest > 0 ? highest * 1.05 : 10, 4);
    drawValueAxis(painter, plot, axis, decimalsFor(axis.step));
    drawTimeAxis(painter, plot, span());
    painter.setClipRect(plot);

    const double pointWidth
        = std::max(xOf(plot, span(), span().fromUs + span().intervalUs) - plot.left(), 1.0);
    QPainterPath mean;
    bool joined = false;
    for (const LinkStatistics::SeriesPoint& point : points()) {
        const double left = xOf(plot, span(), point.startUs);
        const double middle = left + pointWidth / 2;
        if (point.timedOut > 0) {
            // The interval in which a reply failed to come, with a mark at the top.
            painter.fillRect(QRectF(left, plot.top(), std::max(pointWidth, 2.0), plot.height()),
                QColor(TimeOutColour.red(), TimeOutColour.green(), TimeOutColour.blue(), 40));
            QPolygonF mark({ QPointF(middle - 4, plot.top()), QPointF(middle + 4, plot.top()),
                QPointF(middle, plot.top() + 7) });
            painter.setPen(Qt::NoPen);
            painter.setBrush(TimeOutColour);
            painter.drawPolygon(mark);
        }
        if (point.outOfStep > 0) {
            // Replies that were not the answer to their frame, with a mark at the bottom.
            painter.fillRect(QRectF(left, plot.top(), std::max(pointWidth, 2.0), plot.height()),
                QColor(OutOfStepColour.red(), OutOfStepColour.green(), OutOfStepColour.blue(), 40));
            QPolygonF mark({ QPointF(middle - 4, plot.bottom()), QPointF(middle + 4, plot.bottom()),
                QPointF(middle, plot.bottom() - 7) });
            painter.setPen(Qt::NoPen);
            painter.setBrush(OutOfStepColour);
            painter.drawPolygon(mark);
        }
        if (point.portLost > 0) {
            painter.setPen(QPen(LostColour, 2));
            painter.drawLine(QPointF(middle, plot.top()), QPointF(middle, plot.bottom()));
        }
        if (point.answered == 0) {
            joined = false;
            continue;
        }
        const double top = yOf(plot, axis, point.responseMaxUs / UsPerMs);
        const double bottom = yOf(plot, axis, point.responseMinUs / UsPerMs);
        if (pointWidth >= 3)
            painter.fillRect(
                QRectF(left + 0.5, top, pointWidth - 1, std::max(bottom - top, 1.0)), SpreadColour);
        else {
            painter.setPen(SpreadColour);
            painter.drawLine(QPointF(middle, top), QPointF(middle, bottom));
        }
        const QPointF at(middle, yOf(plot, axis, point.meanResponseUs() / UsPerMs));
        if (joined)
            mean.lineTo(at);
        else
            mean.moveTo(at);
        joined = true;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MeanColour, 1.5));
    painter.drawPath(mean);
    painter.setClipping(false);
    drawLegend(painter, plot,
        { { MeanColour, tr("平均") }, { SpreadColour, tr("最小至最大") }, { TimeOutColour, tr("超时") },
            { OutOfStepColour, tr("错位应答") }, { LostColour, tr("端口丢失") } });
}

// ---------------------------------------------------------------- RateChart

RateChart::RateChart(QWidget* parent)
    : TimeSeriesChart(tr("交换速率 (次/秒)"), parent)
{
    setObjectName(QStringLiteral("chartRate"));
}

bool RateChart::hasData() const
{
    return !points().isEmpty();
}

void RateChart::paintPlot(QPainter& painter, const QRectF& plot)
{
    const double perSecond = 1'000'000.0 / double(span().intervalUs);
    double highest = 0;
    for (const LinkStatistics::SeriesPoint& point : points())
        highest
            = std::max({ highest, point.answered * perSecond, point.outOfStep * perSecond, point.lineLimit });
    const Axis axis = roundAxis(0, highest > 0 ? highest * 1.1 : 10, 4);
    drawValueAxis(painter, plot, axis, decimalsFor(axis.step));
    drawTimeAxis(painter, plot, span());
    painter.setClipRect(plot);

    // An interval still running would show a rate that is only part counted.
    QPainterPath rate;
    QPainterPath limit;
    QPainterPath outOfStep;
    bool limitJoined = false;
    bool anyOutOfStep = false;
    double firstX = -1;
    double lastX = -1;
    for (const LinkStatistics::SeriesPoint& point : points()) {
        if (point.startUs + span().intervalUs > span().nowUs)
            break;
        const double left = xOf(plot, span(), point.startUs);
        const double right = xOf(plot, span(), point.startUs + span().intervalUs);
        const double y = yOf(plot, axis, point.answered * perSecond);
        const double outOfStepY = yOf(plot, axis, point.outOfStep * perSecond);
        if (firstX < 0) {
            rate.moveTo(left, plot.bottom());
            outOfStep.moveTo(left, outOfStepY);
            firstX = left;
        }
        rate.lineTo(left, y);
        rate.lineTo(right, y);
        outOfStep.lineTo(left, outOfStepY);
        outOfStep.lineTo(right, outOfStepY);
        anyOutOfStep = anyOutOfStep || point.outOfStep > 0;
        lastX = right;
        if (point.lineLimit > 0) {
            const double limitY = yOf(plot, axis, point.lineLimit);
            if (limitJoined)
                limit.lineTo(right, limitY);
            else {
                limit.moveTo(left, limitY);
                limit.lineTo(right, limitY);
            }
            limitJoined = true;
        } else {
            limitJoined = false;
        }
    }
    if (firstX >= 0) {
        rate.lineTo(lastX, plot.bottom());
        rate.closeSubpath();
        painter.setPen(QPen(RateColour, 1.5));
        painter.setBrush(RateFill);
        painter.drawPath(rate);
    }
    painter.setBrush(Qt::NoBrush);
    if (anyOutOfStep) {
        painter.setPen(QPen(OutOfStepColour, 2));
        painter.drawPath(outOfStep);
    }
    painter.setPen(QPen(LimitColour, 1.5, Qt::DashLine));
    painter.drawPath(limit);
    painter.setClipping(false);
    drawLegend(painter, plot,
        { { RateColour, tr("已应答") }, { OutOfStepColour, tr("错位应答") },
            { LimitColour, tr("线路极限") } });
}

// ---------------------------------------------------------------- ResponseHistogramChart

ResponseHistogramChart::ResponseHistogramChart(QWidget* parent)
    : ChartView(tr("响应时间分布 (毫秒)"), parent)
{
    setObjectName(QStringLiteral("chartHistogram"));
}

void ResponseHistogramChart::setData(
    const LinkStatistics::Distribution& distribution, qint64 p50Us, qint64 p99Us)
{
    m_distribution = distribution;
    m_p50Us = p50Us;
    m_p99Us = p99Us;
    update();
}

bool ResponseHistogramChart::hasData() const
{
    return !m_distribution.counts.isEmpty();
}

void ResponseHistogramChart::paintPlot(QPainter& painter, const QRectF& plot)
{
    const QList<qint64>& counts = m_distribution.counts;
    const qint64 most = std::max(*std::max_element(counts.cbegin(), counts.cend()), m_distribution.above);
    const Axis countAxis = roundAxis(0, double(most), 4);
    drawValueAxis(painter, plot, countAxis, 0);

    // One slot per bin, and one more for the tail when there is one.
    const int places = int(counts.size()) + (m_distribution.above > 0 ? 1 : 0);
    const double slotWidth = plot.width() / places;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < counts.size(); ++i) {
        const double top = yOf(plot, countAxis, double(counts[i]));
        painter.fillRect(
            QRectF(plot.left() + i * slotWidth + 0.5, top, std::max(slotWidth - 1, 1.0), plot.bottom() - top),
            BarColour);
    }
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(AxisColour);
    if (m_distribution.above > 0) {
        const double left = plot.left() + counts.size() * slotWidth;
        const double top = yOf(plot, countAxis, double(m_distribution.above));
        painter.fillRect(
            QRectF(left + 0.5, top, std::max(slotWidth - 1, 1.0), plot.bottom() - top), TailColour);
    }

    // Milliseconds under the bins: a few round values.
    const double fromMs = m_distribution.fromUs / UsPerMs;
    const double toMs = m_distribution.toUs / UsPerMs;
    const double binsWidth = counts.size() * slotWidth;
    const Axis timeAxis = roundAxis(fromMs, toMs, std::max(int(binsWidth / 70), 1));
    const int decimals = decimalsFor(timeAxis.step);
    for (double ms = std::ceil(fromMs / timeAxis.step - 1e-9) * timeAxis.step; ms <= toMs + 1e-9;
         ms += timeAxis.step) {
        const double x = plot.left() + binsWidth * (ms - fromMs) / (toMs - fromMs);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.drawText(QRectF(x - 40, plot.bottom() + 2, 80, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, QString::number(ms, 'f', decimals));
    }
    if (m_distribution.above > 0) {
        painter.drawText(QRectF(plot.left() + binsWidth, plot.bottom() + 2, slotWidth + 30, metrics.height()),
            Qt::AlignLeft | Qt::AlignTop, tr("更长"));
    }

    // The median and p99 as lines where they fall among the bins.
    const auto markAt = [&](qint64 us, const QString& text, const QColor& colour, int row) {
        if (us < m_distribution.fromUs || us >= m_distribution.toUs)
            return;
        const double x = plot.left()
            + binsWidth * double(us - m_distribution.fromUs)
                / double(m_distribution.toUs - m_distribution.fromUs);
        painter.setPen(QPen(colour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(colour);
        painter.drawText(QPointF(x + 3, plot.top() + 2 + metrics.ascent() + row * metrics.height()), text);
    };
    markAt(m_p50Us, QStringLiteral("p50"), MeanColour, 0);
    markAt(m_p99Us, QStringLiteral("p99"), TimeOutColour, 1);
}

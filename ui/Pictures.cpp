#include "Pictures.h"

#include "Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace Pictures {

namespace {

QPixmap blank(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap lamp(Lamp colour)
{
    QPixmap pixmap = blank(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = colour == Lamp::Green ? QColor(0, 190, 0) : QColor(220, 0, 0);
    QRadialGradient shine(QPointF(6, 6), 9);
    shine.setColorAt(0, base.lighter(170));
    shine.setColorAt(1, base.darker(120));
    p.setBrush(shine);
    p.setPen(QPen(base.darker(200), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pixmap;
}

QPixmap toolbarPicture(const QString& key)
{
    QPixmap pixmap = blank(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 90), 1.2));

    if (key == QLatin1String("ini")) {
        // A sheet with lines: the initialisation message.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        for (int y = 4; y <= 11; y += 3)
            p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
    } else if (key == QLatin1String("exchange")) {
        // Two opposite arrows.
        p.setBrush(QColor(0, 120, 200));
        p.drawPolygon(QPolygonF({{1, 5}, {6, 1}, {6, 3.5}, {14, 3.5}, {14, 6.5}, {6, 6.5}, {6, 9}}));
        p.setBrush(QColor(0, 160, 60));
        p.drawPolygon(QPolygonF({{15, 11}, {10, 7}, {10, 9.5}, {2, 9.5}, {2, 12.5}, {10, 12.5}, {10, 15}}));
    } else if (key == QLatin1String("properties")) {
        // A plug with its pins: port settings.
        p.setBrush(QColor(200, 200, 210));
        p.drawRoundedRect(QRectF(2.5, 5.5, 11, 7), 2, 2);
        p.setBrush(QColor(60, 60, 60));
        for (int x = 4; x <= 11; x += 2)
            p.drawEllipse(QPointF(x + 0.5, 9), 0.8, 0.8);
    } else if (key == QLatin1String("portopen")) {
        // A connector with a cable.
        p.setBrush(QColor(240, 190, 0));
        p.drawRect(QRectF(7.5, 4.5, 6, 7));
        p.drawLine(QPointF(1, 8), QPointF(7.5, 8));
        p.drawLine(QPointF(13.5, 6), QPointF(15.5, 6));
        p.drawLine(QPointF(13.5, 10), QPointF(15.5, 10));
    } else if (key == QLatin1String("help")) {
        p.setBrush(QColor(0, 90, 200));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
    } else if (key == QLatin1String("exit")) {
        // An open door.
        p.setBrush(QColor(150, 90, 40));
        p.drawRect(QRectF(3.5, 1.5, 8, 13));
        p.setBrush(QColor(240, 240, 240));
        p.drawPolygon(QPolygonF({{11.5, 1.5}, {14.5, 3}, {14.5, 15}, {11.5, 14.5}}));
    }
    return pixmap;
}

QPixmap splash()
{
    QPixmap pixmap(480, 320);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(16, 52, 120));
    sky.setColorAt(1, QColor(4, 18, 48));
    p.fillRect(pixmap.rect(), sky);

    // A bus line with stations hanging off it.
    p.setPen(QPen(QColor(120, 190, 255), 3));
    p.drawLine(40, 220, 440, 220);
    for (int x = 80; x <= 400; x += 80) {
        p.drawLine(x, 220, x, 250);
        p.setBrush(QColor(30, 90, 170));
        p.drawRoundedRect(x - 22, 250, 44, 26, 4, 4);
    }

    p.setPen(Qt::white);
    QFont title = SongFont(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 60, 480, 50), Qt::AlignCenter,
        QCoreApplication::translate("Pictures", "嵌入式PROFIBUS总线桥调试系统"));
    QFont subtitle(QStringLiteral("MS Sans Serif"), 11);
    p.setFont(subtitle);
    p.drawText(QRect(0, 115, 480, 30), Qt::AlignCenter, QStringLiteral("Embeded Bridge Communication System"));
    p.drawText(QRect(0, 150, 480, 30), Qt::AlignCenter, QStringLiteral("V2.1"));
    return pixmap;
}

} // namespace Pictures

#include "platform/gui/phoneicon.h"

#include <QPainter>
#include <QPainterPath>

namespace vodrel {

QPixmap TelephonePicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

    const QColor body(0x1f, 0x4e, 0x8c);
    const QColor dark(0x12, 0x2f, 0x56);
    const QColor light(0xe8, 0xef, 0xf8);

    // Base of the telephone: a trapezoid with rounded corners.
    QPainterPath base;
    base.moveTo(14, 30);
    base.lineTo(50, 30);
    base.quadTo(53, 30, 54, 33);
    base.lineTo(59, 53);
    base.quadTo(60, 58, 55, 58);
    base.lineTo(9, 58);
    base.quadTo(4, 58, 5, 53);
    base.lineTo(10, 33);
    base.quadTo(11, 30, 14, 30);
    p.setPen(QPen(dark, 1.5));
    p.setBrush(body);
    p.drawPath(base);

    // Dial: a light ring with twelve keys.
    p.setBrush(light);
    p.setPen(QPen(dark, 1.2));
    p.drawEllipse(QPointF(32, 44), 10.5, 10.5);
    p.setBrush(dark);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(26.2 + col * 4.4, 38.2 + row * 4.4, 2.8, 2.8), 0.8, 0.8);

    // Handset resting on top: two ear pieces joined by a curved grip.
    QPainterPath handset;
    handset.moveTo(6, 22);
    handset.cubicTo(6, 8, 58, 8, 58, 22);
    handset.lineTo(58, 26);
    handset.quadTo(58, 29, 55, 29);
    handset.lineTo(46, 29);
    handset.quadTo(43, 29, 43, 26);
    handset.lineTo(43, 22);
    handset.cubicTo(40, 17, 24, 17, 21, 22);
    handset.lineTo(21, 26);
    handset.quadTo(21, 29, 18, 29);
    handset.lineTo(9, 29);
    handset.quadTo(6, 29, 6, 26);
    handset.closeSubpath();
    p.setPen(QPen(dark, 1.5));
    p.setBrush(body.lighter(115));
    p.drawPath(handset);

    // A red recording dot: this telephone records.
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xd9, 0x30, 0x25));
    p.drawEllipse(QPointF(52, 50), 6, 6);
    return pixmap;
}

QIcon TelephoneIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(TelephonePicture(size));
    return icon;
}

}  // namespace vodrel

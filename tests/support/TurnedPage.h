// A page as it lies on a scanner's glass: turned a little about its centre.
#pragma once

#include <QImage>
#include <QPainter>
#include <Qt>

namespace marksheet::testing {

/// `page` turned `degrees` (clockwise) about its centre, on a picture of its own size; white where the
/// turned page leaves the glass bare.
inline QImage TurnedOnTheGlass(const QImage& page, double degrees) {
    QImage turned(page.size(), QImage::Format_RGB32);
    turned.fill(Qt::white);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(turned.width() / 2.0, turned.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-turned.width() / 2.0, -turned.height() / 2.0);
    painter.drawImage(0, 0, page);
    painter.end();
    return turned;
}

}  // namespace marksheet::testing

// A filled-in form as a candidate and a scanner leave it: a name written in grey pencil into the name
// field, the page turned a little on the glass, saved as a JPEG. What the readers' canvas loses (the
// handwriting) and a person looking at the sheet needs.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <filesystem>
#include <string>
#include <variant>

#include "form/FormLayout.h"
#include "tests/support/TurnedPage.h"

namespace marksheet::testing {

/// The name and subject field of an A4 form rendered at `dpi`, in canvas pixels.
inline QRectF NameFieldOnCanvas(double dpi) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(dpi)));
    return QRectF(layout.details.left, layout.details.top, layout.details.right - layout.details.left,
                  layout.details.bottom - layout.details.top);
}

/// Writes `name` in grey pencil into the name field of `form` (an A4 form rendered at `dpi`), turns the
/// page `degrees` about its centre and saves it as JPEG `scan`. Gives what went wrong, or nothing.
inline std::string WritePencilledScan(const std::filesystem::path& form, const std::filesystem::path& scan,
                                      double dpi, const QString& name, double degrees) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(dpi)));
    QImage sheet(QString::fromStdString(form.string()));
    if (sheet.isNull()) return "cannot load " + form.string();
    sheet = sheet.convertToFormat(QImage::Format_RGB32);
    const QRectF field = NameFieldOnCanvas(dpi);
    const QRectF details(layout.ToPictureX(field.left()), layout.ToPictureY(field.top()),
                         layout.ToPictureX(field.right()) - layout.ToPictureX(field.left()),
                         layout.ToPictureY(field.bottom()) - layout.ToPictureY(field.top()));
    {
        QPainter painter(&sheet);
        QFont hand(QStringLiteral("serif"));
        hand.setPixelSize(static_cast<int>(details.height() / 3));
        painter.setFont(hand);
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(details, Qt::AlignCenter, name);
    }
    const QImage turned = TurnedOnTheGlass(sheet, degrees);
    if (!turned.save(QString::fromStdString(scan.string()), "JPEG", 90))
        return "cannot write " + scan.string();
    return {};
}

}  // namespace marksheet::testing

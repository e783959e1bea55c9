// Filled forms drawn in any ink and disturbed as printing and scanning would (turned, scaled,
// shifted, blurred, JPEG), for the preparation's tests.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <string>
#include <vector>

#include "form/FormLayout.h"
#include "picture/Picture.h"
#include "tests/accuracy/SheetDamage.h"

namespace marksheet {

/// One filled box: the grid (number or answer), its column and row (from 1), its ink and how much of
/// it is covered (from the left, 0..1).
struct FilledBox {
    bool numberGrid = false;
    int column = 1, row = 1;
    QColor ink{0, 0, 0};
    double covered = 1;
};

/// The boxes of a fill (number and answers as marksheet-form takes them), all in one ink.
std::vector<FilledBox> BoxesOf(const FormFill& fill, QColor ink, double covered = 1);

/// The blank form with the boxes painted over it.
QImage DrawFilledForm(const FormLayout& layout, const std::vector<FilledBox>& boxes);

/// The picture of a sheet drawn at `dpi` as the scanner sees it under the damage's turn, scale, shift
/// and blur (ScanOf), of the same size, on white.
QImage DamageSheet(const QImage& sheet, Damage damage, double dpi);

/// A QImage as a decoded picture (0x00BBGGRR per pixel).
Picture ToPicture(const QImage& image);

}  // namespace marksheet

// A form filled in pencil, as a hand leaves it: the boxes a filled form has black are laid on the blank
// form in a grainy mid grey, the page turned a little on the scanner's glass, saved as a JPEG. Far
// lighter than the ink a plain reading takes for a mark.
//   pencil_fill BLANK FILLED OUT.jpg
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TurnedPage.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: pencil_fill BLANK FILLED OUT.jpg\n");
        return 2;
    }
    QImage blank(QString::fromLocal8Bit(argv[1])), filled(QString::fromLocal8Bit(argv[2]));
    if (blank.isNull() || filled.isNull() || blank.size() != filled.size()) {
        std::fprintf(stderr, "pencil_fill: two forms of one size are needed\n");
        return 1;
    }
    blank = blank.convertToFormat(QImage::Format_RGB32);
    filled = filled.convertToFormat(QImage::Format_RGB32);
    unsigned grain = 12345;
    for (int y = 0; y < blank.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(blank.scanLine(y));
        const auto* mark = reinterpret_cast<const QRgb*>(filled.constScanLine(y));
        for (int x = 0; x < blank.width(); ++x) {
            grain = grain * 1103515245u + 12345u;
            // Where only the filled form is dark: a box filled by the candidate.
            if (qGray(mark[x]) < 100 && qGray(out[x]) > 100) {
                const int grey = 120 + static_cast<int>((grain >> 16) % 40);
                out[x] = qRgb(grey, grey, grey + 4);
            }
        }
    }
    const QImage turned = marksheet::testing::TurnedOnTheGlass(blank, 1.0);
    if (!turned.save(QString::fromLocal8Bit(argv[3]), "JPEG", 85)) {
        std::fprintf(stderr, "pencil_fill: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

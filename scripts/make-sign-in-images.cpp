// Draws the sign-in dialog's picture and the glyph strips of its two
// buttons (app/images/*.png). The PNGs are kept in the repository; run this
// again only to change them:
//
//   g++ -std=c++20 -fPIC scripts/make-sign-in-images.cpp -o /tmp/make-sign-in-images
//       $(pkg-config --cflags --libs Qt6Gui)      (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/make-sign-in-images app/images
//
// The picture is 344 by 349 pixels; the dialog's boxes and buttons sit on
// its lower right part, so it carries the box titles "User name" and
// "Password" left of them. Each glyph strip is 36 by 18: the image shown
// while the pointer is over the button, then the one shown otherwise.
// Olive (128, 128, 0) is the buttons' transparent colour.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>

namespace {

const QColor kOlive(128, 128, 0);
const QColor kBlue(105, 105, 182);

QPainterPath gear(QPointF centre, double outer, double inner, int teeth) {
    QPainterPath path;
    const int points = teeth * 4;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * M_PI * i / points;
        const double r = (i % 4 < 2) ? outer : inner;
        const QPointF p = centre + QPointF(r * qCos(angle), r * qSin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    path.addEllipse(centre, inner * 0.45, inner * 0.45);
    return path;
}

QImage picture() {
    QImage image(344, 349, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A band of the buttons' blue with two gears and the program's line.
    QLinearGradient band(0, 0, 0, 205);
    band.setColorAt(0, kBlue.darker(140));
    band.setColorAt(1, kBlue.lighter(130));
    p.fillRect(QRect(0, 0, 344, 205), band);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(gear(QPointF(250, 95), 70, 56, 12));
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawPath(gear(QPointF(158, 138), 40, 31, 9));

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(18, 24, 320, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelmora"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(13);
    p.setFont(line);
    p.drawText(QRect(20, 66, 320, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Maintenance Management"));

    // A thin line under the band, the box titles left of the boxes.
    p.setPen(QPen(kBlue, 2));
    p.drawLine(0, 206, 344, 206);
    QFont box(QStringLiteral("DejaVu Sans"));
    box.setPixelSize(12);
    box.setBold(true);
    p.setFont(box);
    p.setPen(kBlue.darker(150));
    p.drawText(QRect(90, 231, 102, 21), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("User name"));
    p.drawText(QRect(90, 268, 102, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Password"));
    // Underlines where the borderless password box sits.
    p.setPen(QPen(QColor(190, 190, 215), 1));
    p.drawLine(199, 287, 329, 287);
    return image;
}

// Two 18 by 18 images side by side on olive: hot (bright), then normal.
QImage strip(bool signIn) {
    QImage image(36, 18, QImage::Format_RGB32);
    image.fill(kOlive);
    QPainter p(&image);
    for (int i = 0; i < 2; ++i) {
        const bool hot = i == 0;
        const QPointF o(i * 18, 0);
        if (signIn) {
            // An arrow into a door frame.
            const QColor c = hot ? QColor(40, 200, 70) : QColor(230, 230, 240);
            p.setPen(QPen(c, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(o + QPointF(10, 2), QSizeF(5, 14)));
            QPainterPath arrow;
            arrow.moveTo(o + QPointF(2, 8));
            arrow.lineTo(o + QPointF(7, 8));
            arrow.lineTo(o + QPointF(7, 5));
            arrow.lineTo(o + QPointF(11, 9));
            arrow.lineTo(o + QPointF(7, 13));
            arrow.lineTo(o + QPointF(7, 10));
            arrow.lineTo(o + QPointF(2, 10));
            arrow.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(arrow);
        } else {
            // A cross.
            const QColor c = hot ? QColor(235, 60, 50) : QColor(230, 230, 240);
            p.setPen(QPen(c, 3, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(o + QPointF(4, 4), o + QPointF(13, 13));
            p.drawLine(o + QPointF(13, 4), o + QPointF(4, 13));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok = picture().save(out.filePath(QStringLiteral("sign_in.png"))) &&
                    strip(true).save(out.filePath(QStringLiteral("sign_in_glyph.png"))) &&
                    strip(false).save(out.filePath(QStringLiteral("quit_glyph.png")));
    if (!ok) {
        std::fprintf(stderr, "the images could not be written\n");
        return 1;
    }
    return 0;
}

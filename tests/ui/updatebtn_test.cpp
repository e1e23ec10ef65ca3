/*
 * Checks that a TLUpdateBtn takes its look from its object name: a picture over the whole button,
 * with a caption drawn on it or already part of it. Buttons are rendered off screen to RGB32
 * images and compared with the bare picture stretched to the same size, or with another button's
 * rendering. Whole images are compared exactly, so size and pixel format must agree on both sides.
 */
#include "ui/updatebtn.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

const QSize kButtonSize(90, 25);
const QRect kCaptionBox(8, 2, 74, 21); // where a centred caption may draw

QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A button as the dialogs place it, with a text of its own under the picture.
QImage GrabButton(const QString& objectName, const QString& text = QStringLiteral("Text"),
                  bool enabled = true, bool down = false)
{
    TLUpdateBtn button(nullptr);
    button.setObjectName(objectName);
    button.setText(text);
    button.setFixedSize(kButtonSize);
    button.setEnabled(enabled);
    button.setDown(down);
    return Grab(button);
}

QImage PictureStretched(const QString& picture)
{
    QImage image(kButtonSize, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before painting. The picture is then
    // stretched with the painter's default hints; smoothing on one side alone would break the
    // exact comparison.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawPixmap(image.rect(), QPixmap(picture));
    return image;
}

bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    // Tolerance 60 against white accepts channels from 195 up, which takes in blended glyph edges.
    return qAbs(qRed(pixel) - colour.red()) <= tolerance && qAbs(qGreen(pixel) - colour.green()) <= tolerance &&
           qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

struct CaptionPixels
{
    int nDifferentInside = 0;  // pixels that differ from the bare picture inside the caption box
    int nDifferentOutside = 0; // ... and outside it
    int nCaptionColoured = 0;  // differing pixels close to the caption colour
};

// Pixels equal to the picture are skipped first, so white or black that belongs to the picture
// itself does not count as caption. The grab sets the loop bounds, so the picture must be at least
// as large.
CaptionPixels CompareWithPicture(const QImage& grab, const QImage& picture, const QColor& captionColour)
{
    CaptionPixels counts;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            if (grab.pixel(x, y) == picture.pixel(x, y))
                continue;
            if (!kCaptionBox.contains(x, y)) {
                ++counts.nDifferentOutside;
                continue;
            }
            ++counts.nDifferentInside;
            if (Near(grab.pixel(x, y), captionColour, 60))
                ++counts.nCaptionColoured;
        }
    }
    return counts;
}

const char kConfirm[] = ":/RUZuroRuzaza/BKConfirm.bmp";
const char kCancel[] = ":/RUZuroRuzaza/BKCancle.bmp";
const QColor kBlueFace(0x5B, 0x72, 0xDC); // left edge of the blue gradient
const QColor kPaleFace(0xED, 0xF3, 0xFC);

} // namespace

TEST(UpdateBtn, EachObjectNameShowsItsFaceAndCaption)
{
    struct Row
    {
        const char* name;
        const char* picture;
        QColor face;
        bool caption;
        QColor captionColour;
    };
    const Row rows[] = {
        {"update", kConfirm, kBlueFace, true, Qt::white},
        {"startdownload", kConfirm, kBlueFace, true, Qt::white},
        {"finished", kConfirm, kBlueFace, true, Qt::white},
        {"close", kCancel, kPaleFace, true, Qt::black},
        {"exit", kCancel, kPaleFace, true, Qt::black},
        {"confirm", kConfirm, kBlueFace, true, Qt::white},
        {"quitdlg", ":/RUZuroRuzaza/MessageYes.BMP", kBlueFace, false, QColor()},
        {"cancel", ":/RUZuroRuzaza/MessageNo.BMP", kPaleFace, false, QColor()},
        {"SeclectInstallPath", kCancel, kPaleFace, true, Qt::black},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage grab = GrabButton(row.name);
        // Column 3 lies left of the caption box, so the sample hits the face, and on the blue
        // faces it is close to the left edge whose colour is expected.
        EXPECT_TRUE(Near(grab.pixel(3, 12), row.face, 16)) << QColor(grab.pixel(3, 12)).name().toStdString();
        const QImage picture = PictureStretched(row.picture);
        if (!row.caption) {
            EXPECT_EQ(grab, picture) << "nothing but the picture, which carries its own text";
            continue;
        }
        const CaptionPixels counts = CompareWithPicture(grab, picture, row.captionColour);
        EXPECT_EQ(counts.nDifferentOutside, 0) << "the picture covers the standard rendering";
        EXPECT_GT(counts.nCaptionColoured, 20) << "a caption in its colour";
    }
}

TEST(UpdateBtn, CaptionsDifferByName)
{
    // The two names of a pair share one picture in the table above, so a difference has to come
    // from the caption.
    EXPECT_NE(GrabButton("close"), GrabButton("exit"));
    EXPECT_NE(GrabButton("update"), GrabButton("startdownload"));
    EXPECT_NE(GrabButton("finished"), GrabButton("confirm"));
}

TEST(UpdateBtn, OtherNamesKeepTheStandardLook)
{
    // Names are matched exactly: another case or a trailing space is enough to lose the picture.
    for (const char* name : {"", "other", "Close", "UPDATE", "exit "}) {
        QPushButton standard(nullptr);
        standard.setObjectName(name);
        standard.setText("Text");
        standard.setFixedSize(kButtonSize);
        EXPECT_EQ(GrabButton(name), Grab(standard)) << '"' << name << '"';
    }
}

TEST(UpdateBtn, ARenamedButtonTakesItsNewLookAtTheNextPaint)
{
    TLUpdateBtn button(nullptr);
    button.setFixedSize(kButtonSize);
    button.setText("Text");
    button.setObjectName("exit");
    const QImage asExit = Grab(button);
    button.setObjectName("close");
    // The same button is grabbed again after the rename; equality with a fresh button shows that
    // nothing of the earlier caption is left.
    const QImage asClose = Grab(button);
    EXPECT_NE(asClose, asExit);
    EXPECT_EQ(asClose, GrabButton("close"));
    EXPECT_EQ(asExit, GrabButton("exit"));
}

TEST(UpdateBtn, StatesDoNotChangeTheLook)
{
    // One name with the blue picture, one with the pale one and one whose picture carries its own
    // text.
    for (const char* name : {"update", "exit", "quitdlg"}) {
        const QImage normal = GrabButton(name);
        EXPECT_EQ(GrabButton(name, "Text", false), normal) << name << " disabled";
        EXPECT_EQ(GrabButton(name, "Text", true, true), normal) << name << " pressed";
    }
}

TEST(UpdateBtn, TheChangeButtonsOwnTextStaysHidden)
{
    // The caption under this name does not come from text(): the images are equal with a text set
    // and with none.
    EXPECT_EQ(GrabButton("SeclectInstallPath", QStringLiteral("更改")), GrabButton("SeclectInstallPath", QString()));
}

// The titles of both windows as the system's window platform shows them, with the fonts the
// system has: white text inside the dark strip, every widget in the dialog family, and the
// message boxes captioned by their kind. Runs at the DPI of the Wine prefix.
#include "tests/ui/dialogaccess.h"
#include "tests/ui/pixels.h"

#include "ui/messagebox.h"
#include "ui/ruzuroruzaza.h"

#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The title's white text on the strip, left of the close icon.
void ExpectTitleOnStrip(QWidget& window, const QLabel& title, const QRect& strip)
{
    EXPECT_TRUE(strip.contains(title.geometry())) << "label reaches below the strip";
    const QImage image = Grab(window);
    const QRect ink = LightInkBounds(image, QRect(0, 0, title.geometry().right(), strip.height()));
    ASSERT_FALSE(ink.isNull()) << "no title text on the strip";
    EXPECT_GE(ink.left(), title.x());
    EXPECT_GE(ink.height(), 6);
    EXPECT_LE(ink.bottom(), strip.bottom());
    EXPECT_GE(ink.width(), title.fontMetrics().horizontalAdvance(title.text()) / 2) << "the whole title";
}

} // namespace

TEST(TitlesOnWindows, TheDialogTitleIsWhiteOnTheStripInBothModes)
{
    for (bool bUpdateMode : {false, true}) {
        SCOPED_TRACE(bUpdateMode ? "update mode" : "install mode");
        auto dialog = LaidOutDialog(bUpdateMode);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const RUZuroRuzazaTestAccess a(*dialog);
        ExpectTitleOnStrip(*dialog, *a.TitleLabel(), a.TitleBar()->geometry());
        for (QWidget* widget : dialog->findChildren<QWidget*>())
            EXPECT_EQ(widget->font().family(), "Microsoft YaHei") << widget->metaObject()->className();
        EXPECT_TRUE(QFontInfo(a.TitleLabel()->font()).family() != QLatin1String("MS Shell Dlg 2"))
            << "a real family stands in for the dialog family";
    }
}

TEST(TitlesOnWindows, EachBoxIsCaptionedByItsKindAndShowsItsStripTitle)
{
    const struct
    {
        const char* kind;
        const char* caption;
    } rows[] = {{"changeInstallPath", "提示"}, {"UpdateSucceed", "升级成功"}, {"isQuitDialog", "提示"}, {"TipInstall", "提示"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        TLMessageBox box(nullptr);
        box.setWindowFlags(TLMessageBox::FlagsForKind(QLatin1String(row.kind)));
        box.setFixedSize(TLMessageBox::SizeForKind(QLatin1String(row.kind)));
        box.setObjectName(QLatin1String(row.kind));
        box.SetMessage(QStringLiteral("升级成功"));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(row.caption));
        wchar_t caption[64] = {};
        GetWindowTextW(reinterpret_cast<HWND>(box.winId()), caption, 64);
        EXPECT_EQ(QString::fromWCharArray(caption), QString::fromUtf8(row.caption)) << "as the system shows it";
        ExpectTitleOnStrip(box, *box.TitleLabel(), box.TitleBar()->geometry().intersected(box.rect()));
        box.done(0);
    }
}

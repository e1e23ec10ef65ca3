// The main dialog after its layout step, in both modes; run at 96 and at 144 DPI.
#include "ui/dialogaccess.h"

#include "tests/ui/pixels.h"

#include "platform/fakedriveinfo.h"
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The cast comes before the shift, so products such as kGiB * 87 (93415538688) are computed in 64
// bits; in 32 bits they would wrap.
constexpr quint64 kGiB = quint64(1) << 30;

// Gives 0 when QT_FONT_DPI is unset or not a number. SetUp compares the result with the real
// screen, so such a run stops there instead of measuring at an unknown scale.
int TestDpi()
{
    return qEnvironmentVariableIntValue("QT_FONT_DPI");
}

using Getter = std::function<QWidget*(const RUZuroRuzazaTestAccess&)>;

// Bit flags: a row's modes are masked with the mode under test, and kBoth is kUpdate | kInstall,
// so it passes either mask.
enum Modes
{
    kUpdate = 1,
    kInstall = 2,
    kBoth = 3,
};

// Expected place of one widget in 96 DPI units relative to the dialog; the test scales the numbers
// with Px before comparing.
struct GeometryRow
{
    const char* name;
    // A function instead of a pointer, because the table outlives the dialogs: each dialog built
    // by a test is asked afresh through its own access object.
    Getter widget;
    int modes;
    // With width 0 the height is not read either, but the position is still checked.
    int x, y, width, height; // width 0: the widget fits its text
};

const std::vector<GeometryRow>& GeometryTable()
{
    using A = RUZuroRuzazaTestAccess;
    // Built at the first call and shared by later ones. Hidden widgets are listed too, so some
    // places coincide: the update and start buttons both sit at 489,416, the close and finish
    // buttons both at 599,416.
    static const std::vector<GeometryRow> rows = {
        {"title strip", [](const A& a) { return a.TitleBar(); }, kBoth, 0, 0, 723, 30},
        {"close icon", [](const A& a) { return a.CloseIconBtn(); }, kBoth, 698, 7, 15, 15},
        {"title label", [](const A& a) { return a.TitleLabel(); }, kBoth, 20, 10, 300, 18},
        {"caption", [](const A& a) { return a.CaptionLabel(); }, kBoth, 107, 50, 0, 0},
        {"update progress", [](const A& a) { return a.UpdateProgress(); }, kUpdate, 87, 365, 530, 30},
        {"install progress", [](const A& a) { return a.InstallProgress(); }, kInstall, 114, 238, 500, 30},
        {"explanation", [](const A& a) { return a.InstallTipLabel(); }, kInstall, 87, 115, 533, 68},
        {"path label", [](const A& a) { return a.PathLabel(); }, kInstall, 87, 188, 213, 32},
        {"path edit", [](const A& a) { return a.PathEdit(); }, kInstall, 87, 224, 460, 30},
        {"change button", [](const A& a) { return a.SelectPathBtn(); }, kInstall, 555, 226, 90, 25},
        {"space line", [](const A& a) { return a.SpaceLabel(); }, kInstall, 87, 260, 513, 30},
        {"shortcut label", [](const A& a) { return a.ShortcutLabel(); }, kInstall, 87, 310, 513, 30},
        {"shortcut edit", [](const A& a) { return a.ShortcutEdit(); }, kInstall, 87, 345, 460, 30},
        {"update button", [](const A& a) { return a.UpdateBtn(); }, kUpdate, 489, 416, 90, 25},
        {"start button", [](const A& a) { return a.StartBtn(); }, kInstall, 489, 416, 90, 25},
        {"close button", [](const A& a) { return a.CloseBtn(); }, kBoth, 599, 416, 90, 25},
        {"finish button", [](const A& a) { return a.FinishBtn(); }, kBoth, 599, 416, 90, 25},
    };
    return rows;
}

// A machine whose root disk holds the home folder and has 87.5 GiB free.
class DialogLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a screen that ignores the
        // requested DPI gives one clear message instead of a list of wrong positions.
        ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), TestDpi());
        m_strSavedHome = qgetenv("HOME");
        // Resolves symbolic links in the temporary path. The same string serves as HOME, as mount
        // point and as the start of the expected install path, so it has to be in one form.
        m_strHome = QFileInfo(m_tmp.path()).canonicalFilePath();
        // Has to happen before a dialog is built, because the proposed install path is derived
        // from HOME during layout.
        qputenv("HOME", QFile::encodeName(m_strHome));
        m_drives.Mount("/", "ext4", "/dev/sda1");
        // The extra half GiB shows how the dialog rounds: 87.5 has to appear as 87, where rounding
        // to nearest would give 88.
        m_drives.SetFreeBytes("/", kGiB * 87 + kGiB / 2);
    }
    // HOME belongs to the process, not to the fixture, so later tests would otherwise inherit a
    // temporary folder that has been removed.
    void TearDown() override { qputenv("HOME", m_strSavedHome); }

    // Laid out as at start and shown.
    std::unique_ptr<RUZuroRuzaza> ShownDialog(bool bUpdateMode)
    {
        auto dialog = LaidOutDialog(bUpdateMode);
        dialog->show();
        return dialog;
    }

    QTemporaryDir m_tmp;
    QByteArray m_strSavedHome;
    QString m_strHome;
    // The fixture is constructed anew for each test, so mounts added by one test do not reach the
    // next. Changes have to be made before ShownDialog, since the space line is filled during
    // layout.
    FakeDriveInfo m_drives;
};

} // namespace

TEST_F(DialogLayoutTest, EveryWidgetSitsAtItsScaledPlace)
{
    for (bool bUpdateMode : {true, false}) {
        const auto dialog = ShownDialog(bUpdateMode);
        const RUZuroRuzazaTestAccess access(*dialog);
        for (const GeometryRow& row : GeometryTable()) {
            // For example, a kInstall row in update mode gives 2 & 1 = 0 and is skipped, while a
            // kBoth row gives 3 & 1 = 1 and is checked.
            if ((row.modes & (bUpdateMode ? kUpdate : kInstall)) == 0)
                continue;
            SCOPED_TRACE(std::string(row.name) + (bUpdateMode ? " (update mode)" : " (install mode)"));
            QWidget* widget = row.widget(access);
            // The position is relative to the parent, so the table holds only for direct children
            // of the dialog.
            EXPECT_EQ(widget->pos(), QPoint(Px(row.x), Px(row.y)));
            if (row.width == 0) {
                EXPECT_EQ(widget->size(), widget->sizeHint()) << "fits its text";
                continue;
            }
            const QSize fixed(Px(row.width), Px(row.height));
            EXPECT_EQ(widget->size(), fixed);
            // Equal minimum and maximum prove that the size is fixed; a widget that was merely
            // resized would pass the size check above but could still change later.
            EXPECT_EQ(widget->minimumSize(), fixed);
            EXPECT_EQ(widget->maximumSize(), fixed);
        }
    }
}

// The expected numbers are written out instead of going through Px, so a scaling mistake shared by
// Px and the dialog shows up here. Fractions are dropped: 723 * 1.5 = 1084.5 becomes 1084, and 87
// * 1.5 = 130.5 becomes 130.
TEST_F(DialogLayoutTest, AtHighDpiTheStripAndTheBarGrowByHalf)
{
    const auto dialog = ShownDialog(true);
    const RUZuroRuzazaTestAccess access(*dialog);
    const bool high = TestDpi() == 144;
    EXPECT_EQ(access.TitleBar()->geometry(), high ? QRect(0, 0, 1084, 45) : QRect(0, 0, 723, 30));
    EXPECT_EQ(access.UpdateProgress()->pos(), high ? QPoint(130, 547) : QPoint(87, 365));
    EXPECT_EQ(access.CloseIconBtn()->iconSize(), high ? QSize(30, 30) : QSize(20, 20));
}

TEST_F(DialogLayoutTest, EachModeShowsItsOwnWidgets)
{
    using A = RUZuroRuzazaTestAccess;
    // Two separate flags, because the install progress bar and the finish button are hidden in
    // both modes at start; the geometry table still checks their places.
    struct Row
    {
        const char* name;
        Getter widget;
        bool inUpdateMode;
        bool inInstallMode;
    };
    const Row rows[] = {
        {"title strip", [](const A& a) { return a.TitleBar(); }, true, true},
        {"title label", [](const A& a) { return a.TitleLabel(); }, true, true},
        {"close icon", [](const A& a) { return a.CloseIconBtn(); }, true, true},
        {"caption", [](const A& a) { return a.CaptionLabel(); }, true, true},
        {"update progress", [](const A& a) { return a.UpdateProgress(); }, true, false},
        {"install progress", [](const A& a) { return a.InstallProgress(); }, false, false},
        {"explanation", [](const A& a) { return a.InstallTipLabel(); }, false, true},
        {"path label", [](const A& a) { return a.PathLabel(); }, false, true},
        {"path edit", [](const A& a) { return a.PathEdit(); }, false, true},
        {"change button", [](const A& a) { return a.SelectPathBtn(); }, false, true},
        {"space line", [](const A& a) { return a.SpaceLabel(); }, false, true},
        {"shortcut label", [](const A& a) { return a.ShortcutLabel(); }, false, true},
        {"shortcut edit", [](const A& a) { return a.ShortcutEdit(); }, false, true},
        {"description box", [](const A& a) { return a.FileListEdit(); }, true, false},
        {"update button", [](const A& a) { return a.UpdateBtn(); }, true, false},
        {"start button", [](const A& a) { return a.StartBtn(); }, false, true},
        {"close button", [](const A& a) { return a.CloseBtn(); }, true, true},
        {"finish button", [](const A& a) { return a.FinishBtn(); }, false, false},
    };
    for (bool bUpdateMode : {true, false}) {
        const auto dialog = ShownDialog(bUpdateMode);
        const RUZuroRuzazaTestAccess access(*dialog);
        for (const Row& row : rows) {
            // isVisible is true only when the parents are shown as well, so this needs a dialog
            // after show().
            EXPECT_EQ(row.widget(access)->isVisible(), bUpdateMode ? row.inUpdateMode : row.inInstallMode)
                << row.name << (bUpdateMode ? " (update mode)" : " (install mode)");
        }
        // Enabled and visible are independent: in install mode the update button is hidden yet
        // still enabled.
        EXPECT_EQ(access.UpdateBtn()->isEnabled(), !bUpdateMode) << "disabled until the check reports";
        EXPECT_TRUE(access.StartBtn()->isEnabled());
        EXPECT_TRUE(access.CloseBtn()->isEnabled());
        // One button carries a different object name in each mode, so a lookup by name has to take
        // the mode into account.
        EXPECT_EQ(access.CloseBtn()->objectName(), bUpdateMode ? "close" : "exit");
        // The starting values are the same in both modes: update mode also begins on PathPage, and
        // install mode also reports Connecting.
        EXPECT_EQ(access.PageState(), RUZuroRuzaza::PathPage);
        EXPECT_EQ(access.UpdateState(), RUZuroRuzaza::Connecting);
        EXPECT_TRUE(access.HasNoEngineYet());
    }
}

// Among siblings the later child is painted over the earlier one and receives the mouse first.
// Creating the strip after its label or close icon would cover them.
TEST_F(DialogLayoutTest, WidgetsAreStackedInCreationOrder)
{
    const auto dialog = ShownDialog(false);
    const RUZuroRuzazaTestAccess a(*dialog);
    const QList<QWidget*> expected = {
        a.FileListEdit(),  a.CaptionLabel(),    a.InstallTipLabel(), a.SpaceLabel(), a.ShortcutLabel(),
        a.PathLabel(),     a.PathEdit(),        a.ShortcutEdit(),    a.SelectPathBtn(), a.StartBtn(),
        a.UpdateBtn(),     a.CloseBtn(),        a.FinishBtn(),       a.UpdateProgress(), a.InstallProgress(),
        a.TitleBar(),      a.TitleLabel(),      a.CloseIconBtn()};
    QList<QWidget*> children;
    // The dialog may also own objects that are not widgets; these are left out. An additional
    // child widget does make the comparison fail and needs its place in the expected list.
    for (QObject* child : dialog->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            children << widget;
    }
    EXPECT_EQ(children, expected);
    // childAt returns the topmost visible child. Point 30,15 lies in both the strip (0 to 30 high)
    // and the label (from 20,10, 300 by 18), so the answer depends on the stacking.
    EXPECT_EQ(dialog->childAt(Px(30), Px(15)), a.TitleLabel()) << "the title label lies on the strip";
    EXPECT_EQ(dialog->childAt(Px(705), Px(14)), a.CloseIconBtn());
}

TEST_F(DialogLayoutTest, NamesTextsAndFonts)
{
    const auto dialog = ShownDialog(false);
    const RUZuroRuzazaTestAccess a(*dialog);
    EXPECT_EQ(dialog->objectName(), "RUZuroRuzazaClass");
    // Object names are matched letter by letter by findChild and by style sheet selectors, so a
    // changed spelling has to be changed wherever the name is used.
    EXPECT_EQ(a.SelectPathBtn()->objectName(), "SeclectInstallPath");
    EXPECT_EQ(a.StartBtn()->objectName(), "startdownload");
    EXPECT_EQ(a.UpdateBtn()->objectName(), "update");
    EXPECT_EQ(a.FinishBtn()->objectName(), "finished");

    EXPECT_EQ(a.TitleLabel()->text(), "Mirabo安装程序");
    EXPECT_EQ(a.CaptionLabel()->text(), "Mirabo TalvoInfo");
    EXPECT_EQ(a.InstallTipLabel()->text(),
              "软件将被安装到以下列出的文件夹中。如需更改路径可以键入新的地址，或\r\n点击“更改”选择现有文件夹。");
    EXPECT_EQ(a.PathLabel()->text(), "安装路径：");
    EXPECT_EQ(a.ShortcutLabel()->text(), "快捷方式名称: （可键入新名称）");
    EXPECT_EQ(a.PathEdit()->text(), m_strHome + "/Program Files/Mirabo");
    // The stored path and the edit field have to agree from the start, before the user has typed
    // anything.
    EXPECT_EQ(a.InstallPath(), a.PathEdit()->text());
    EXPECT_EQ(a.ShortcutEdit()->text(), "Mirabo");
    EXPECT_EQ(a.SelectPathBtn()->text(), "更改");
    EXPECT_TRUE(a.FileListEdit()->isReadOnly());

    for (QLabel* label : {a.InstallTipLabel(), a.PathLabel(), a.SpaceLabel(), a.ShortcutLabel()}) {
        // family() returns the requested family, not the font finally used for drawing, so the
        // check also passes on a machine without this font.
        EXPECT_EQ(label->font().family(), "Microsoft YaHei");
        EXPECT_EQ(label->font().pointSize(), 12);
        EXPECT_FALSE(label->font().bold());
        EXPECT_FALSE(label->font().italic());
    }
    EXPECT_EQ(a.CaptionLabel()->font().family(), "Microsoft YaHei");
    EXPECT_EQ(a.CaptionLabel()->font().pointSize(), 22);
    EXPECT_TRUE(a.CaptionLabel()->font().bold());
    EXPECT_FALSE(a.CaptionLabel()->font().italic());
}

// The title is white ink on the strip in both modes: its label lies inside the strip, whatever
// line height the font its text falls back to would have asked for.
TEST_F(DialogLayoutTest, TheTitleIsWhiteOnTheStripInBothModes)
{
    for (bool bUpdateMode : {true, false}) {
        SCOPED_TRACE(bUpdateMode ? "update mode" : "install mode");
        const auto dialog = ShownDialog(bUpdateMode);
        const RUZuroRuzazaTestAccess a(*dialog);
        const QRect strip = a.TitleBar()->geometry();
        // Both rectangles are in dialog coordinates: at 96 DPI the label ends at 10 + 18 = 28
        // within a strip of 30.
        EXPECT_TRUE(strip.contains(a.TitleLabel()->geometry())) << "label below the strip";
        const QImage image = dialog->grab().toImage();
        // The search stops at 300 units, well before the close icon at 698, whose light pixels
        // could otherwise be taken for title text.
        const QRect ink = LightInkBounds(image, QRect(0, 0, Px(300), strip.height()));
        ASSERT_FALSE(ink.isNull()) << "no title text on the strip";
        EXPECT_GE(ink.left(), Px(20));
        EXPECT_GE(ink.height(), 6) << "a line of text, not a stray pixel";
        const QFontMetrics metrics(a.TitleLabel()->font());
        // Half the text's advance is a loose bound: ink is narrower than the advance and a
        // fallback font may differ, but a title cut down to a character or two still fails.
        EXPECT_GE(ink.width(), metrics.horizontalAdvance(a.TitleLabel()->text()) / 2) << "the whole title";
    }
}

// Every widget of the dialog, in both modes, uses the dialog family: those that set no font of
// their own inherit it from the dialog.
TEST_F(DialogLayoutTest, EveryWidgetUsesTheDialogFamily)
{
    for (bool bUpdateMode : {true, false}) {
        const auto dialog = ShownDialog(bUpdateMode);
        // The search is recursive, so inner widgets such as the viewport and scroll bars of the
        // description box are checked as well.
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            EXPECT_EQ(widget->font().family(), "Microsoft YaHei")
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << (bUpdateMode ? " (update mode)" : " (install mode)");
        }
        const RUZuroRuzazaTestAccess a(*dialog);
        EXPECT_EQ(a.TitleLabel()->font().pointSize(), 9);
        EXPECT_EQ(a.PathEdit()->font().pointSize(), 9) << "the size of the system's own dialogs";
    }
}

TEST_F(DialogLayoutTest, TitleStripProgressBarsAndCloseIcon)
{
    const auto dialog = ShownDialog(true);
    const RUZuroRuzazaTestAccess a(*dialog);
    EXPECT_EQ(a.TitleBar()->palette().color(QPalette::Window), QColor("#383F50"));
    // Without this flag a child widget does not paint its palette's window colour, and the strip
    // would show the dialog's background.
    EXPECT_TRUE(a.TitleBar()->autoFillBackground());
    EXPECT_TRUE(a.TitleBar()->text().isEmpty());
    EXPECT_EQ(a.TitleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(a.TitleLabel()->text(), "升级程序");
    EXPECT_FALSE(a.CloseIconBtn()->icon().isNull());
    EXPECT_EQ(a.CloseIconBtn()->iconSize(), QSize(Px(20), Px(20)));
    EXPECT_TRUE(a.CloseIconBtn()->text().isEmpty());

    // Compared as an exact string, tabs included; the two bars differ in the number of tabs, so
    // the texts are not interchangeable.
    EXPECT_EQ(a.UpdateProgress()->styleSheet(), "QProgressBar::chunk {\t\t\t\tbackground-color: #6780D1;\t\t\t\t}");
    EXPECT_EQ(a.InstallProgress()->styleSheet(), "QProgressBar::chunk {\t\t\tbackground-color: #6780D1;\t\t\t}");
    for (QProgressBar* bar : {a.UpdateProgress(), a.InstallProgress()}) {
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(bar->isTextVisible());
    }

    const QImage image = dialog->grab().toImage();
    // The strip covers rows 0 to 29 at 96 DPI, so row 29 has its colour and row 30 no longer does;
    // at 144 DPI the border lies between rows 44 and 45.
    EXPECT_EQ(QColor(image.pixel(Px(300), Px(30) - 1)), QColor("#383F50"));
    EXPECT_NE(QColor(image.pixel(Px(300), Px(30))), QColor("#383F50"));
}

TEST_F(DialogLayoutTest, SpaceLineShowsNeededAndFreeSpace)
{
    const auto dialog = ShownDialog(false);
    const RUZuroRuzazaTestAccess a(*dialog);
    EXPECT_EQ(a.NeedSpace(), "500");
    EXPECT_EQ(a.FreeSpace(), "87");
    EXPECT_EQ(a.SpaceLabel()->text(), "所需空间：500MB     选定驱动器的可用空间：87GB");
}

TEST_F(DialogLayoutTest, FreeSpaceOfTheDriveHoldingTheProposedPath)
{
    // The home folder now lies on a mount of its own inside the root disk. The deeper mount has to
    // win; picking the root would show 87GB.
    m_drives.Mount(m_strHome, "xfs", "/dev/sdb2");
    // Multiplying first keeps the fraction: this is 1.9 GiB, shown as 1, whereas 19 / 10 on its
    // own would already be 1.
    m_drives.SetFreeBytes(m_strHome, kGiB * 19 / 10);
    const auto dialog = ShownDialog(false);
    const RUZuroRuzazaTestAccess a(*dialog);
    EXPECT_EQ(a.SpaceLabel()->text(), "所需空间：500MB     选定驱动器的可用空间：1GB");
}

TEST_F(DialogLayoutTest, AHomeThatIsNotFixedGivesTheRootFolderAndItsSpace)
{
    // A network file system does not count as a fixed drive, so the proposal moves to the root
    // folder and the space line follows it with the root's 87.5 GiB.
    m_drives.Mount(m_strHome, "nfs4", "server:/home");
    const auto dialog = ShownDialog(false);
    const RUZuroRuzazaTestAccess a(*dialog);
    EXPECT_EQ(a.PathEdit()->text(), "/Program Files/Mirabo");
    EXPECT_EQ(a.SpaceLabel()->text(), "所需空间：500MB     选定驱动器的可用空间：87GB");
}

TEST_F(DialogLayoutTest, UnknownFreeSpaceShowsZero)
{
    // Takes over from the fixture's drives, which still hold the root mount. Declared before the
    // dialog, it is destroyed after it.
    FakeDriveInfo nothingMounted;
    const auto dialog = ShownDialog(false);
    EXPECT_EQ(RUZuroRuzazaTestAccess(*dialog).SpaceLabel()->text(), "所需空间：500MB     选定驱动器的可用空间：0GB");
}

TEST_F(DialogLayoutTest, NativeHandleAndRoundedCorners)
{
    for (bool bUpdateMode : {true, false}) {
        const auto dialog = ShownDialog(bUpdateMode);
        const RUZuroRuzazaTestAccess a(*dialog);
        EXPECT_NE(a.NativeHandle(), WId(0));
        EXPECT_EQ(a.NativeHandle(), dialog->winId());

        const QRegion mask = dialog->mask();
        // The last pixel is one less than the size: 722 across at 96 DPI, 1083 at 144.
        const int right = Px(723) - 1;
        const int bottom = Px(462) - 1;
        // The bounding rectangle stays the full dialog although the corners are cut, because the
        // straight edges still reach the border.
        EXPECT_EQ(mask.boundingRect(), QRect(0, 0, Px(723), Px(462)));
        for (const QPoint& corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        // The inset of 3 is in real pixels and not scaled, so the rounding has to stay this small
        // at 144 DPI too. The two edge midpoints show that only the corners are cut.
        for (const QPoint& inside : {QPoint(3, 3), QPoint(right / 2, 0), QPoint(0, bottom / 2), QPoint(right - 3, bottom - 3)})
            EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
    }
}

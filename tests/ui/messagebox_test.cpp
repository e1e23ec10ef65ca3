// The message box of each kind: window, buttons, message, answers and the end of the process;
// run at 96 and at 144 DPI.
#include "ui/messagebox.h"

#include "platform/processend.h"

#include "tests/ui/pixels.h"
#include "ui/updatebtn.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Where a button is expected, in design pixels; the tests scale the values with Px or PxRect
// before comparing.
struct ButtonPlace
{
    const char* objectName;
    int x, y, width, height;
};

// What is expected of one kind of box. The tests take the first message, and the top of the first
// shown button, without checking, so neither list may be empty.
struct KindRow
{
    const char* kind;
    unsigned flags;
    // Design pixels; the width is 355 for every kind.
    int height;
    std::vector<ButtonPlace> shown;
    // These buttons exist in the box too and are only invisible, so looking them up must not give
    // null.
    std::vector<const char*> hidden;
    bool bCloseIcon;
    QRect messageRect; // design pixels
    std::vector<const char*> messages;
    const char* windowTitle;
};

// Built on the first call and shared by the tests, which walk the rows and check each kind in
// turn.
const std::vector<KindRow>& Kinds()
{
    // The flags of UpdateSucceed lack the bit 0x800, Qt's FramelessWindowHint, so it is the one
    // kind with a window frame. TipInstall is the one kind without a close icon, so it can only be
    // answered by its two buttons.
    static const std::vector<KindRow> rows = {
        {"changeInstallPath",
         0x08002803,
         144,
         {{"confirm", 137, 106, 68, 25}},
         {"quitdlg", "cancel"},
         true,
         QRect(129, 52, 169, 72),
         {"路径为空,请选取路径进行安装", "无效的磁盘路径，请重新选择", "安装路径空间不足，请更换到空间充足的路径"},
         "提示"},
        {"UpdateSucceed",
         0x08002003,
         144,
         {{"confirm", 137, 106, 68, 25}},
         {"quitdlg", "cancel"},
         true,
         QRect(129, 52, 169, 72),
         {"升级成功"},
         "升级成功"},
        {"isQuitDialog",
         0x08002803,
         169,
         {{"quitdlg", 157, 123, 85, 25}, {"cancel", 247, 123, 85, 25}},
         {"confirm"},
         true,
         QRect(85, 59, 199, 72),
         {"升级未完成，此时退出会升级失败，是否取消升级？", "升级未完成，是否取消升级？", "安装未完成，是否取消安装？"},
         "提示"},
        {"TipInstall",
         0x08002803,
         169,
         {{"quitdlg", 157, 123, 85, 25}, {"cancel", 247, 123, 85, 25}},
         {"confirm"},
         false,
         QRect(85, 59, 199, 72),
         {"下载完成,是否安装更新程序?"},
         "提示"},
    };
    return rows;
}

// Records how the box ended the process instead of ending it.
std::vector<int> g_endCodes;
// Installed as a plain function, so the codes go into a global list. Unlike a real end of the
// process it returns, and the code that called it carries on.
void RecordEnd(int code)
{
    g_endCodes.push_back(code);
}

// A box as the callers make one.
std::unique_ptr<TLMessageBox> MakeBox(const QString& kind, const QString& message)
{
    auto box = std::make_unique<TLMessageBox>(nullptr);
    box->setWindowFlags(TLMessageBox::FlagsForKind(kind));
    box->setFixedSize(TLMessageBox::SizeForKind(kind));
    // The object name is what tells the box its kind: the two calls above only give it flags and a
    // size. Which buttons it shows and what they answer depend on this name.
    box->setObjectName(kind);
    box->SetMessage(message);
    return box;
}

// Finds a button by the name used in the tables. "close icon" is a name of these tests only and
// leads to the icon's accessor; other names are looked up as object names and give null when there
// is no such child.
QWidget* Button(TLMessageBox& box, const char* name)
{
    if (QString::fromLatin1(name) == QLatin1String("close icon"))
        return box.CloseIconBtn();
    return box.findChild<TLUpdateBtn*>(QLatin1String(name));
}

// Shows the box without running it and returns what it painted.
QImage ShownAndGrabbed(TLMessageBox& box)
{
    box.show();
    // An ASSERT cannot be used here because it returns without a value, and this function returns
    // an image.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    return Grab(box);
}

// Replaces the function that ends the process while a test runs. Without this, the first box that
// ends the process would take the whole test program with it.
class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global, so codes left by an earlier test are removed first.
        g_endCodes.clear();
        // The call hands back the function that was installed before, which TearDown puts back.
        m_previousEnd = platform::SetEndProcessFunction(&RecordEnd);
    }
    void TearDown() override { platform::SetEndProcessFunction(m_previousEnd); }

private:
    platform::EndProcessFunction m_previousEnd = nullptr;
};

} // namespace

TEST_F(MessageBoxTest, EachKindHasItsFlagsAndSize)
{
    for (const KindRow& row : Kinds()) {
        // Both are asked by name alone, before any box exists, as MakeBox does.
        EXPECT_EQ(unsigned(TLMessageBox::FlagsForKind(QLatin1String(row.kind))), row.flags) << row.kind;
        EXPECT_EQ(TLMessageBox::SizeForKind(QLatin1String(row.kind)), QSize(Px(355), Px(row.height))) << row.kind;
    }
    EXPECT_EQ(TLMessageBox::SizeForKind(QStringLiteral("tipinstall")), QSize()); // names are exact
}

TEST_F(MessageBoxTest, TitleStripTitleAndCloseIcon)
{
    // No kind is set here: the strip, the title and the close icon are there from construction.
    TLMessageBox box(nullptr);
    // The strip is laid out 723 wide, more than twice the width of a box, so it always reaches the
    // right edge.
    EXPECT_EQ(box.TitleBar()->geometry(), PxRect(0, 0, 723, 25));
    EXPECT_TRUE(box.TitleBar()->autoFillBackground());
    EXPECT_EQ(box.TitleBar()->palette().color(QPalette::Window), QColor("#383F50"));
    EXPECT_EQ(box.TitleLabel()->text(), "提示");
    EXPECT_EQ(box.TitleLabel()->geometry(), PxRect(20, 7, 200, 16));
    EXPECT_EQ(box.TitleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(box.CloseIconBtn()->geometry(), PxRect(330, 5, 15, 15));
    EXPECT_EQ(box.CloseIconBtn()->iconSize(), QSize(Px(20), Px(20)));
    EXPECT_FALSE(box.CloseIconBtn()->icon().isNull());
}

// Each kind captions its window: the framed success box would otherwise show the program's name
// above its strip. The title text is white on the strip, inside it, in the dialog family, as are
// all the box's widgets.
TEST_F(MessageBoxTest, EachKindHasItsWindowTitleAndALegibleStripTitle)
{
    for (const KindRow& row : Kinds()) {
        SCOPED_TRACE(row.kind);
        auto box = MakeBox(QLatin1String(row.kind), QString::fromUtf8(row.messages.front()));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(row.windowTitle));
        const QImage image = ShownAndGrabbed(*box);
        EXPECT_TRUE(box->TitleBar()->geometry().contains(box->TitleLabel()->geometry()));
        // The search stops at 300 because the close icon starts at 330 and its white cross would
        // otherwise count as title text.
        const QRect ink = LightInkBounds(image, QRect(0, 0, Px(300), Px(25)));
        ASSERT_FALSE(ink.isNull()) << "no title text on the strip";
        // The title label starts at 20, so light pixels further left would not belong to the text.
        EXPECT_GE(ink.left(), Px(20));
        EXPECT_GE(ink.height(), 6);
        for (QWidget* widget : box->findChildren<QWidget*>())
            EXPECT_EQ(widget->font().family(), "Microsoft YaHei") << widget->objectName().toStdString();
    }
}

// The close picture covers the icon's whole button: no button frame shows around it.
TEST_F(MessageBoxTest, TheCloseIconShowsNoButtonFrame)
{
    auto box = MakeBox("isQuitDialog", QString::fromUtf8("升级未完成，是否取消升级？"));
    ShownAndGrabbed(*box);
    // The helper gives an empty string when it finds no frame, otherwise the pixel at fault, which
    // goes into the failure message.
    const QString fault = CloseIconFrameFault(*box->CloseIconBtn());
    EXPECT_TRUE(fault.isEmpty()) << "frame pixel " << fault.toStdString();
    const QImage face = Grab(*box->CloseIconBtn());
    EXPECT_TRUE(Near(face.pixel(face.width() / 2, face.height() / 2), Qt::white, 40)) << "the cross is in the middle";
}

TEST_F(MessageBoxTest, EachKindShowsItsButtonsInTheirPlaces)
{
    for (const KindRow& row : Kinds()) {
        SCOPED_TRACE(row.kind);
        auto box = MakeBox(QLatin1String(row.kind), QString::fromUtf8(row.messages.front()));
        ShownAndGrabbed(*box);
        for (const ButtonPlace& place : row.shown) {
            QWidget* button = Button(*box, place.objectName);
            // Has to be fatal, since the button is dereferenced on the next lines.
            ASSERT_NE(button, nullptr) << place.objectName;
            EXPECT_TRUE(button->isVisible()) << place.objectName;
            EXPECT_EQ(button->geometry(), PxRect(place.x, place.y, place.width, place.height)) << place.objectName;
        }
        // Checked after the box is shown, because a child of a hidden window reports itself
        // invisible whatever its own setting.
        for (const char* name : row.hidden)
            EXPECT_FALSE(Button(*box, name)->isVisible()) << name;
        EXPECT_EQ(box->CloseIconBtn()->isVisible(), row.bCloseIcon);
    }
}

TEST_F(MessageBoxTest, PaintsTheLightBackgroundTheStripTheFacesAndRoundedCorners)
{
    for (const KindRow& row : Kinds()) {
        SCOPED_TRACE(row.kind);
        // The message is left empty so that no text can lie under a sampled point.
        auto box = MakeBox(QLatin1String(row.kind), QString());
        const QImage image = ShownAndGrabbed(*box);
        // The point (20, 100) is below the strip and left of the message rectangles and of all
        // shown buttons, so only the background can be there. The point (200, 3) is on the strip,
        // above the title label, which starts at 7.
        EXPECT_TRUE(Near(image.pixel(Px(20), Px(100)), QColor("#E8ECF1"), 2));
        EXPECT_TRUE(Near(image.pixel(Px(200), Px(3)), QColor("#383F50"), 2));
        for (const ButtonPlace& place : row.shown) {
            const QColor face = QLatin1String(place.objectName) == QLatin1String("cancel") ? kPaleFace : kBlueFace;
            // Sampled 4 in from the left edge and 12 down, about half the height of 25, to stay
            // clear of the caption. For the confirm button at (137, 106) that is (141, 118).
            EXPECT_TRUE(Near(image.pixel(Px(place.x) + Px(4), Px(place.y) + Px(12)), face, 24)) << place.objectName;
        }
        const QRegion mask = box->mask();
        // The corner pixels are cut off, but the pixel three in from the corner is kept, so the
        // rounding stays small. These points are device pixels and are not scaled.
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(box->width() - 1, box->height() - 1)));
        EXPECT_TRUE(mask.contains(QPoint(3, 3)));
        EXPECT_TRUE(mask.contains(QPoint(box->width() / 2, 0)));
    }
}

// Every message lies inside its kind's rectangle, wrapped to its width when it is too long for
// one line, in the window-text colour.
TEST_F(MessageBoxTest, MessageIsDrawnWrappedInTheKindsRectangle)
{
    for (const KindRow& row : Kinds()) {
        for (const char* message : row.messages) {
            SCOPED_TRACE(message);
            auto box = MakeBox(QLatin1String(row.kind), QString::fromUtf8(message));
            const QImage image = ShownAndGrabbed(*box);
            // Below the strip, above the buttons.
            const int nButtonsTop = Px(row.shown.front().y);
            // The message rectangle reaches below the top of the buttons: for changeInstallPath it
            // ends at 52 + 72 = 124 while the button starts at 106. The search stops at the
            // buttons so that their faces and captions do not count as message text.
            const QRect body(0, Px(25), box->width(), nButtonsTop - Px(25));
            const QRect ink = InkBounds(image, body);
            const QRect allowed = PxRect(row.messageRect.x(), row.messageRect.y(), row.messageRect.width(),
                                         row.messageRect.height());
            ASSERT_FALSE(ink.isNull());
            EXPECT_TRUE(allowed.contains(ink)) << "ink " << ink << " outside " << allowed;
            // Staying inside the rectangle is not enough: the text also has to start at its upper
            // left corner, give or take a few pixels.
            EXPECT_LE(ink.left() - allowed.left(), Px(2));
            EXPECT_LE(ink.top() - allowed.top(), Px(6));
            // The same font as the message is measured here to tell whether the text fits on one
            // line. Only if it does not may the ink be taller than a single line.
            const QFontMetrics metrics(QFont(QStringLiteral("Microsoft YaHei"), 11));
            const bool bTooLongForOneLine =
                metrics.horizontalAdvance(QString::fromUtf8(message)) > allowed.width();
            EXPECT_EQ(ink.height() > metrics.height(), bTooLongForOneLine) << "ink " << ink;
            // The edges of the letters are blended with the background, so the darkest pixel is
            // the one closest to the true text colour.
            EXPECT_TRUE(Near(Darkest(image, ink).rgb(), box->palette().color(QPalette::WindowText), 40));
        }
    }
}

TEST_F(MessageBoxTest, ButtonsAnswerByKind)
{
    struct Row
    {
        const char* kind;
        const char* button;
        int result;
    };
    // UpdateSucceed answers 0 whichever way it is closed. TipInstall has no row for the close icon
    // because that kind does not show it.
    const Row rows[] = {
        {"changeInstallPath", "confirm", 6}, {"changeInstallPath", "close icon", 2},
        {"UpdateSucceed", "confirm", 0},     {"UpdateSucceed", "close icon", 0},
        {"isQuitDialog", "quitdlg", 1},      {"isQuitDialog", "cancel", 2},
        {"isQuitDialog", "close icon", 2},   {"TipInstall", "quitdlg", 1},
        {"TipInstall", "cancel", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.button);
        auto box = MakeBox(QLatin1String(row.kind), QStringLiteral("?"));
        box->setResult(-1);
        // QDialog::exec sets the result to 0 when it starts, so the 0 expected of UpdateSucceed
        // does not prove that a click took place; this flag does.
        bool bClicked = false;
        // exec blocks, so the click is queued beforehand and runs once the box's own event loop
        // has started.
        QTimer::singleShot(0, box.get(), [&] {
            QWidget* button = Button(*box, row.button);
            EXPECT_TRUE(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            bClicked = true;
        });
        EXPECT_EQ(box->exec(), row.result);
        EXPECT_TRUE(bClicked);
        EXPECT_FALSE(box->isVisible());
    }
    // Answering through a button or the close icon must not end the process for any of these
    // kinds.
    EXPECT_TRUE(g_endCodes.empty());
}

TEST_F(MessageBoxTest, TheOneCallProtocolReturnsTheAnswer)
{
    // Ask makes its own box and returns only when it is answered, so the box has to be reached
    // from inside its event loop, as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<TLMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "TipInstall");
        EXPECT_EQ(box->Message(), "下载完成,是否安装更新程序?");
        EXPECT_EQ(box->size(), QSize(Px(355), Px(169)));
        // Ask has to apply the kind's flags, size and name itself, the steps that MakeBox takes
        // for the other tests.
        EXPECT_EQ(unsigned(box->windowFlags()), 0x08002803u);
        QTest::mouseClick(box->findChild<TLUpdateBtn*>(QStringLiteral("cancel")), Qt::LeftButton);
    });
    EXPECT_EQ(TLMessageBox::Ask(QStringLiteral("TipInstall"), QStringLiteral("下载完成,是否安装更新程序?")), 2);
}

// No caller shows the confirm button of another kind; if one did, it ends the process.
TEST_F(MessageBoxTest, ConfirmOfAnotherKindEndsTheProcess)
{
    auto box = MakeBox(QStringLiteral("somethingElse"), QStringLiteral("?"));
    box->show();
    QTest::mouseClick(box->findChild<TLUpdateBtn*>(QStringLiteral("confirm")), Qt::LeftButton);
    // Exactly one end with code 0. The test gets this far only because RecordEnd returns.
    EXPECT_EQ(g_endCodes, std::vector<int>{0});
}

TEST_F(MessageBoxTest, ClosedByTheWindowSystemEndsTheProcessButDoneDoesNot)
{
    for (const KindRow& row : Kinds()) {
        SCOPED_TRACE(row.kind);
        // The previous row left its own code 0 in the list, which would fail the check for an
        // empty list below.
        g_endCodes.clear();
        auto box = MakeBox(QLatin1String(row.kind), QStringLiteral("?"));
        box->show();
        // done closes the box with an answer and must not count as a close from outside. The same
        // box is then shown again and closed, which has to record a single end.
        box->done(2);
        EXPECT_TRUE(g_endCodes.empty());
        box->show();
        box->close(); // what the window system's close request comes to
        EXPECT_EQ(g_endCodes, std::vector<int>{0});
    }
}

// The real end: a child process runs a box that the window system closes.
TEST(MessageBoxProcess, ClosedByTheWindowSystemExitsWithCodeZero)
{
    // In this style gtest runs the test program anew for the child instead of continuing in a bare
    // fork, which matters in a Qt program that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This test does not use the fixture, so the real end function is in place in the child. If
    // the box merely closed, exec would return and the child would exit with 3, which fails the
    // check for code 0.
    EXPECT_EXIT(
        {
            auto box = MakeBox(QStringLiteral("isQuitDialog"), QStringLiteral("?"));
            QTimer::singleShot(0, box.get(), [&] { box->close(); });
            box->exec();
            std::_Exit(3); // not reached when the box ends the process
        },
        ::testing::ExitedWithCode(0), "");
}

// What the main dialog paints and shows in each page and update state; run at 96 and 144 DPI.
#include "tests/ui/dialogaccess.h"
#include "tests/ui/pixels.h"

#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using A = RUZuroRuzazaTestAccess;
using R = RUZuroRuzaza;

// One string the dialog must paint. The flag picks between bold 22 point for a headline and
// regular 12 point; the rectangle is in unscaled design units and goes through PxRect when it is
// drawn.
struct Text
{
    bool bHeadline;
    QString text;
    QRect designRect;
};

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// The last two numbers are a width and a height, not a second corner: the status line starts at
// (87, 132) and may run 620 wide and 200 high, down to 332. That it overlaps the progress line
// starting at 330 does no harm, because both texts are short and aligned to the top.
const QRect kStatusLine(87, 132, 620, 200);
const QRect kProgressLine(87, 330, 620, 360);

// One state to enter and the texts expected in it. The texts must be complete, because the
// comparison also fails on a text that is painted but not listed; an empty list therefore demands
// bare background and logo.
struct StateRow
{
    const char* name;
    bool bUpdateMode;
    int nPageState;
    int nUpdateState;
    const char* errMsg;
    std::vector<Text> texts;
};

const std::vector<StateRow>& States()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Where the install failure has no reason, the lines below keep their places at 280,
    // 310 and 340 instead of moving up to 250.
    static const std::vector<StateRow> rows = {
        {"path page", false, R::PathPage, R::Connecting, "", {}},
        {"installing", false, R::Installing, R::Connecting, "", {{false, U("正在下载安装文件..."), QRect(114, 193, 614, 223)}}},
        {"install succeeded",
         false,
         R::InstallSucceeded,
         R::Connecting,
         "",
         {{true, U("安装成功"), QRect(187, 182, 620, 230)},
          {false, U("Mirabo安装已完成。"), QRect(187, 250, 620, 270)},
          {false, U("感谢您选择Mirabo！"), QRect(187, 280, 620, 300)},
          {false, U("请单击“完成”退出该安装程序。"), QRect(187, 310, 620, 330)}}},
        {"install failed with a reason",
         false,
         R::InstallFailed,
         R::Connecting,
         "下载安装文件失败,",
         {{true, U("安装失败"), QRect(187, 182, 620, 230)},
          {false, U("下载安装文件失败,"), QRect(187, 250, 620, 270)},
          {false, U("可能存在网络或权限问题，"), QRect(187, 280, 620, 300)},
          {false, U("或者杀毒软件拦截，"), QRect(187, 310, 620, 330)},
          {false, U("请检查后重新安装。"), QRect(187, 340, 620, 360)}}},
        {"install failed without a reason: the reason line stays blank",
         false,
         R::InstallFailed,
         R::Connecting,
         "",
         {{true, U("安装失败"), QRect(187, 182, 620, 230)},
          {false, U("可能存在网络或权限问题，"), QRect(187, 280, 620, 300)},
          {false, U("或者杀毒软件拦截，"), QRect(187, 310, 620, 330)},
          {false, U("请检查后重新安装。"), QRect(187, 340, 620, 360)}}},
        {"connecting",
         true,
         R::UpdatePage,
         R::Connecting,
         "",
         {{false, U("正在连接升级服务器..."), kStatusLine}, {false, U("总进度"), kProgressLine}}},
        {"update found",
         true,
         R::UpdatePage,
         R::UpdateFound,
         "",
         {{false, U("检测到可升级的版本..."), kStatusLine}, {false, U("总进度"), kProgressLine}}},
        {"up to date",
         true,
         R::UpdatePage,
         R::UpToDate,
         "",
         {{false, U("未检测到可升级版本..."), kStatusLine}, {false, U("已最新"), kProgressLine}}},
        {"update failed: the reason runs into the fixed text",
         true,
         R::UpdatePage,
         R::UpdateFailed,
         "获取IP失败,",
         {{false, U("获取IP失败,升级失败，请重新点击升级"), kStatusLine}, {false, U("总进度"), kProgressLine}}},
        {"updating",
         true,
         R::UpdatePage,
         R::Updating,
         "",
         {{false, U("正在升级..."), kStatusLine}, {false, U("总进度"), kProgressLine}}},
        {"install deferred: no texts", true, R::UpdatePage, R::InstallDeferred, "", {}},
    };
    return rows;
}


// The dialog has to be on screen before a state is entered, since repaint() does nothing on a
// hidden widget and isVisible() is false for children of a hidden parent.
std::unique_ptr<RUZuroRuzaza> ShownDialog(bool bUpdateMode)
{
    auto dialog = LaidOutDialog(bUpdateMode);
    dialog->show();
    // An EXPECT, because the ASSERT macros return without a value and so can't stand in a function
    // that returns the dialog. A timeout is reported and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
}

// Sets the states first and then paints synchronously, so widget visibility can be checked on
// return without running the event loop. Leaving out errMsg clears a reason set by an earlier
// step.
void EnterState(RUZuroRuzaza& dialog, int nPageState, int nUpdateState, const QString& errMsg = QString())
{
    A::SetStates(dialog, nPageState, nUpdateState);
    A::SetErrMsg(dialog, errMsg);
    // Any repaint brings the widgets in line with the states: here one pixel of bare background
    // (a region that only children cover would not reach the dialog's own paint pass).
    dialog.repaint(PxRect(700, 100, 1, 1));
}

// The background and the logo stretched into their places, with the texts drawn over them as
// the state's table says: what the dialog must look like wherever no widget covers it.
QImage Expected(const RUZuroRuzaza& dialog, const std::vector<Text>& texts)
{
    QImage image(dialog.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so it is filled before anything is drawn on it.
    image.fill(dialog.palette().color(QPalette::Window));
    QPainter painter(&image);
    // The picture starts below the title strip, at 30, and ends at 30 + 432 = 462. Background,
    // logo and texts must be drawn in this order, since each may cover the one before.
    painter.drawPixmap(PxRect(0, 30, 723, 432), QPixmap(QStringLiteral(":/RUZuroRuzaza/UpdateBkg.BMP")));
    painter.drawPixmap(PxRect(37, 43, 60, 60), QPixmap(QStringLiteral(":/RUZuroRuzaza/logo.BMP")));
    painter.setPen(dialog.palette().color(QPalette::WindowText));
    for (const Text& text : texts) {
        QFont font(QStringLiteral("Microsoft YaHei"), text.bHeadline ? 22 : 12);
        font.setBold(text.bHeadline);
        painter.setFont(font);
        const QRect& r = text.designRect;
        // The width of the rectangle decides where a long text wraps; the flags must match the
        // dialog's own drawing, or the glyphs shift and the comparison fails.
        painter.drawText(PxRect(r.x(), r.y(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         text.text);
    }
    return image;
}

// Pixels below the title strip and outside every visible child that differ from the expected
// picture; their bounding rectangle goes to the failure message.
int Differences(const RUZuroRuzaza& dialog, const QImage& painted, const QImage& expected, QRect* bounds)
{
    QRegion covered;
    // Direct children only: their geometry is in the dialog's coordinates, the same as the pixel
    // positions below, while that of deeper widgets is relative to another parent.
    for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            covered += child->geometry();
    }
    int count = 0;
    // The title strip is left out here because the expected picture doesn't draw it; a sample in
    // the next test looks at it instead.
    for (int y = Px(30); y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            // The tolerance of 24 lets small differences in scaling and text smoothing pass, while
            // a missing or misplaced text still stands out.
            if (covered.contains(QPoint(x, y)) || Near(painted.pixel(x, y), QColor(expected.pixel(x, y)), 24))
                continue;
            // The caller passes a null rectangle, which the union ignores, so the first difference
            // sets the bounds and later ones widen them: pixels (10, 40) and (20, 50) give a
            // rectangle of 11 by 11 at (10, 40).
            ++count;
            *bounds |= QRect(x, y, 1, 1);
        }
    }
    return count;
}

// Takes a position in design units, so the same sample point serves both resolutions. It must lie
// inside the dialog, as QImage gives no meaningful colour outside the image.
QColor At(const QImage& image, int designX, int designY)
{
    return QColor(image.pixel(Px(designX), Px(designY)));
}

} // namespace

// A fresh dialog for each row keeps widgets or texts of one state from leaking into the next, and
// the trace names the row that failed.
TEST(DialogPainting, EachStateDrawsItsTextsAndNothingElse)
{
    for (const StateRow& row : States()) {
        SCOPED_TRACE(row.name);
        auto dialog = ShownDialog(row.bUpdateMode);
        EnterState(*dialog, row.nPageState, row.nUpdateState, U(row.errMsg));
        const QImage painted = Grab(*dialog);
        QRect bounds;
        EXPECT_EQ(Differences(*dialog, painted, Expected(*dialog, row.texts), &bounds), 0) << "differ in " << bounds;
    }
}

// Sampled without any reference drawing: the light patterned background, the blue logo and the
// dark ink of a text where the table puts it.
TEST(DialogPainting, BackgroundLogoAndInkAtTheirPlaces)
{
    auto dialog = ShownDialog(true);
    EnterState(*dialog, R::UpdatePage, R::UpToDate);
    const QImage painted = Grab(*dialog);

    EXPECT_GT(qGray(At(painted, 660, 120).rgb()), 200) << "light background";
    EXPECT_GT(qGray(At(painted, 30, 450).rgb()), 200) << "down to the bottom edge";
    const QColor logo = At(painted, 45, 73);
    EXPECT_GT(logo.blue(), logo.red() + 100) << "blue logo ring";
    EXPECT_TRUE(Near(At(painted, 300, 15).rgb(), QColor("#383F50"), 2)) << "the strip is not painted over";

    // The search area begins at 125, 7 units above the text's rectangle, so that ink sitting too
    // high is found and fails the check against 132 instead of being cut off.
    const QRect statusInk = InkBounds(painted, PxRect(87, 125, 620, 40));
    EXPECT_FALSE(statusInk.isNull());
    // A glyph may begin slightly off its origin, so the left edge is allowed to be less than 4
    // units away from 87.
    EXPECT_LT(qAbs(statusInk.left() - Px(87)), Px(4));
    EXPECT_GE(statusInk.top(), Px(132));
    const QRect progressInk = InkBounds(painted, PxRect(87, 323, 620, 40));
    EXPECT_FALSE(progressInk.isNull());
    EXPECT_GE(progressInk.top(), Px(330));
    EXPECT_LT(progressInk.bottom(), Px(365)) << "above the progress bar";
    EXPECT_LT(progressInk.width(), statusInk.width()) << "已最新 is shorter than the status line";
}

// The widget is looked up through a function of the access object, so one table serves whichever
// dialog is being checked.
struct Visibility
{
    const char* name;
    std::function<QWidget*(const A&)> widget;
};

// The order here fixes the position of each flag in Shown(). Adding or moving a row means changing
// the expected strings of both tests that compare them.
const std::vector<Visibility>& Widgets()
{
    static const std::vector<Visibility> widgets = {
        {"explanation", [](const A& a) { return a.InstallTipLabel(); }},
        {"path edit", [](const A& a) { return a.PathEdit(); }},
        {"change button", [](const A& a) { return a.SelectPathBtn(); }},
        {"space line", [](const A& a) { return a.SpaceLabel(); }},
        {"shortcut edit", [](const A& a) { return a.ShortcutEdit(); }},
        {"install progress", [](const A& a) { return a.InstallProgress(); }},
        {"start button", [](const A& a) { return a.StartBtn(); }},
        {"update button", [](const A& a) { return a.UpdateBtn(); }},
        {"close button", [](const A& a) { return a.CloseBtn(); }},
        {"finish button", [](const A& a) { return a.FinishBtn(); }},
        {"description box", [](const A& a) { return a.FileListEdit(); }},
    };
    return widgets;
}

// Visible widgets as a string of flags in the order of Widgets(): '1' shown, '0' hidden; the
// last character tells whether the update button is enabled.
std::string Shown(const RUZuroRuzaza& dialog)
{
    const A access(dialog);
    std::string flags;
    for (const Visibility& widget : Widgets())
        flags += widget.widget(access)->isVisible() ? '1' : '0';
    // Eleven flags and one sign make twelve characters. The sign is independent of the flag for
    // the update button: on the path page the button is hidden and still enabled, which reads
    // "11111010100+".
    return flags + (access.UpdateBtn()->isEnabled() ? "+" : "-");
}

// In both modes the close picture covers the icon's whole button: no button frame shows.
TEST(DialogPainting, TheCloseIconShowsNoButtonFrame)
{
    for (const bool bUpdateMode : {true, false}) {
        auto dialog = ShownDialog(bUpdateMode);
        QPushButton* icon = A(*dialog).CloseIconBtn();
        const QString fault = CloseIconFrameFault(*icon);
        EXPECT_TRUE(fault.isEmpty()) << (bUpdateMode ? "update mode" : "install mode") << ": frame pixel "
                                     << fault.toStdString();
    }
}

// Each flow keeps one dialog through all its steps, so a widget that the previous page showed and
// the next one fails to hide is caught.
TEST(DialogPainting, TheInstallFlowShowsEachStatesWidgets)
{
    struct Step
    {
        int nPageState;
        const char* shown; // explanation ... description box, then the update button's enabling
    };
    //  expl path chg space short iprog start upd close finish desc
    const Step success[] = {
        {R::PathPage, "11111" "0" "1" "0" "1" "0" "0" "+"},
        {R::Installing, "00000" "1" "0" "0" "0" "0" "0" "+"},
        {R::InstallSucceeded, "00000" "0" "0" "0" "0" "1" "0" "+"},
    };
    const Step failure[] = {
        {R::Installing, "00000" "1" "0" "0" "0" "0" "0" "+"},
        {R::InstallFailed, "00000" "0" "0" "0" "0" "1" "0" "+"},
    };
    // Success and failure both end the flow, so each gets its own dialog. The arrays have
    // different lengths, 3 and 2, and are copied into vectors so that one loop can take both.
    for (const auto& steps : {std::vector<Step>(std::begin(success), std::end(success)),
                              std::vector<Step>(std::begin(failure), std::end(failure))}) {
        auto dialog = ShownDialog(false);
        for (const Step& step : steps) {
            EnterState(*dialog, step.nPageState, R::Connecting);
            EXPECT_EQ(Shown(*dialog), step.shown) << "page state " << step.nPageState;
        }
    }
}

// The rows must stay in this order, because the last character depends on what came before:
// Updating leaves the button's enabling alone, giving "-" after UpdateFound and "+" after
// UpdateFailed, whose paint enables it. UpToDate disables it again.
TEST(DialogPainting, TheUpdatePageShowsEachStatesWidgets)
{
    struct Step
    {
        int nUpdateState;
        const char* shown;
    };
    //  expl path chg space short iprog start upd close finish desc
    const Step steps[] = {
        {R::Connecting, "00000" "0" "0" "1" "1" "0" "1" "-"},
        {R::UpdateFound, "00000" "0" "0" "1" "1" "0" "1" "-"}, // enabled by the check's slot
        {R::Updating, "00000" "0" "0" "0" "0" "0" "1" "-"},
        {R::UpdateFailed, "00000" "0" "0" "1" "1" "0" "1" "+"},
        {R::Updating, "00000" "0" "0" "0" "0" "0" "1" "+"},
        {R::InstallDeferred, "00000" "0" "0" "1" "0" "0" "1" "+"},
        {R::UpToDate, "00000" "0" "0" "1" "0" "0" "1" "-"},
    };
    auto dialog = ShownDialog(true);
    for (const Step& step : steps) {
        EnterState(*dialog, R::UpdatePage, step.nUpdateState);
        EXPECT_EQ(Shown(*dialog), step.shown) << "update state " << step.nUpdateState;
    }
}

// Texts wait in a queue until a paint in a fitting state moves them into the box, one per line;
// hence each round queues first and enters the state afterwards.
TEST(DialogPainting, TheDescriptionBoxTakesEachTextOnce)
{
    auto dialog = ShownDialog(true);
    const A access(*dialog);
    A::QueueDescription(*dialog, U("2.0 版本更新说明"));
    A::QueueDescription(*dialog, U("修复若干问题"));
    EnterState(*dialog, R::UpdatePage, R::UpdateFound);

    QTextEdit* box = access.FileListEdit();
    EXPECT_EQ(box->toPlainText(), U("2.0 版本更新说明\n修复若干问题"));
    EXPECT_EQ(access.QueuedDescriptions(), 0u);
    EXPECT_EQ(box->geometry(), PxRect(87, 170, 530, 150));
    EXPECT_EQ(box->font().pointSize(), 11);
    EXPECT_FALSE(box->font().bold());
    EXPECT_EQ(box->font().family(), "Microsoft YaHei");

    A::QueueDescription(*dialog, U("修复若干问题"));
    A::QueueDescription(*dialog, U("修复"));   // already contained as part of a text
    A::QueueDescription(*dialog, U("新功能"));
    EnterState(*dialog, R::UpdatePage, R::UpdateFound);
    EXPECT_EQ(box->toPlainText(), U("2.0 版本更新说明\n修复若干问题\n新功能"));
    // Skipped duplicates leave the queue as well: three texts were queued, one line was added and
    // none is left waiting.
    EXPECT_EQ(access.QueuedDescriptions(), 0u);

    // Release notes are plain text, also when they look like markup.
    A::QueueDescription(*dialog, "<b>bold</b> &amp; <img src=\"x.png\">");
    EnterState(*dialog, R::UpdatePage, R::UpdateFound);
    // Read as markup, the text would lose its tags and "&amp;" would turn into "&", so finding it
    // letter for letter shows that it was inserted as plain text.
    EXPECT_TRUE(box->toPlainText().endsWith("\n<b>bold</b> &amp; <img src=\"x.png\">"));
}

// The update state is the same UpdateFound that empties the queue on the update page, so it is the
// page that holds the text back here. It must stay queued, neither shown nor dropped.
TEST(DialogPainting, ThePathPageLeavesTheDescriptionWaiting)
{
    auto dialog = ShownDialog(false);
    const A access(*dialog);
    A::QueueDescription(*dialog, U("说明"));
    EnterState(*dialog, R::PathPage, R::UpdateFound);
    EXPECT_FALSE(access.FileListEdit()->isVisible());
    EXPECT_EQ(access.QueuedDescriptions(), 1u);
    EXPECT_TRUE(access.FileListEdit()->toPlainText().isEmpty());
}

// A real drag: the dialog's window on an X server (the one ./test.sh starts), the pointer moved
// and pressed by xdotool, the window's place read back from the X server.
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

// The X connection trips the strict string checks of ./test.sh in a system library; the
// suppressions name it. Options given in ASAN_OPTIONS are added to these.
extern "C" const char* __asan_default_options()
{
    return "suppressions=" TALVO_SOURCE_DIR "/tests/asan.supp";
}

namespace {

// Chosen before the test main creates the application: the X server when there is one, else
// the offscreen platform, where these tests skip themselves. No OpenGL: its plugin is unloaded
// at exit, and what it keeps could not be named to the leak checker.
const bool g_bPlatformChosen = [] {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    return true;
}();

const QPoint kStart(200, 150);

// Runs xdotool with the arguments while the dialog keeps handling its events.
QString Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    EXPECT_TRUE(xdotool.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().constData();
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
}

// Presses the left button at one screen position, moves in two steps to another, releases.
void DragOnScreen(QPoint from, QPoint to)
{
    const QPoint middle = (from + to) / 2;
    auto at = [](QPoint point) { return QStringList{QString::number(point.x()), QString::number(point.y())}; };
    Xdotool(QStringList{"mousemove", "--sync"} + at(from) + QStringList{"mousedown", "1", "mousemove", "--sync"} +
            at(middle) + QStringList{"mousemove", "--sync"} + at(to) + QStringList{"mouseup", "1"});
}

// Where the X server has the window.
QPoint PlaceOnTheServer(const QWidget& window)
{
    const QString geometry =
        Xdotool({QStringLiteral("getwindowgeometry"), QString::number(window.winId())});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(geometry);
    EXPECT_TRUE(match.hasMatch()) << geometry.toStdString();
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

class RealDrag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run through ./test.sh, which starts one";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        m_dialog = std::make_unique<RUZuroRuzaza>(nullptr);
        m_dialog->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                 Qt::FramelessWindowHint);
        m_dialog->setFixedSize(scale(723), scale(462));
        m_dialog->SetUpdateMode(true);
        m_dialog->InitLayout();
        m_dialog->move(kStart);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return PlaceOnTheServer(*m_dialog) == kStart; }, 5000));
    }

    std::unique_ptr<RUZuroRuzaza> m_dialog;
};

} // namespace

TEST_F(RealDrag, TheWindowFollowsThePointerThatGripsTheTitleStrip)
{
    const QPoint grip = kStart + QPoint(scale(300), scale(30) - 1);
    DragOnScreen(grip, grip + QPoint(80, 66));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog->pos() == kStart + QPoint(80, 66); }, 5000))
        << "at " << m_dialog->pos().x() << ", " << m_dialog->pos().y();
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlaceOnTheServer(*m_dialog) == kStart + QPoint(80, 66); }, 5000));
}

TEST_F(RealDrag, APressBelowTheStripLeavesTheWindowInPlace)
{
    const QPoint below = kStart + QPoint(scale(300), scale(30));
    DragOnScreen(below, below + QPoint(80, 66));
    QTest::qWait(200);
    EXPECT_EQ(m_dialog->pos(), kStart);
    EXPECT_EQ(PlaceOnTheServer(*m_dialog), kStart);
}

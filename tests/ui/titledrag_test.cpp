// Moving the main dialog and the message box by their title strips, with mouse input that
// enters through the window as real input does; run at 96 and at 144 DPI.
#include "tests/ui/dialogaccess.h"
#include "tests/ui/pixels.h"

#include "ui/messagebox.h"
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <memory>

#include <gtest/gtest.h>

namespace {

const QPoint kStart(100, 100); // where each window starts, on the screen

struct Draggable
{
    std::unique_ptr<QWidget> window;
    int nStripHeight; // real pixels
};

Draggable MainDialog()
{
    return {LaidOutDialog(true), Px(30)};
}

Draggable QuitBox()
{
    auto box = std::make_unique<TLMessageBox>(nullptr);
    box->setWindowFlags(TLMessageBox::FlagsForKind(QStringLiteral("isQuitDialog")));
    box->setFixedSize(TLMessageBox::SizeForKind(QStringLiteral("isQuitDialog")));
    box->setObjectName(QStringLiteral("isQuitDialog"));
    return {std::move(box), Px(25)};
}

// Mouse input at screen positions, delivered to the window under test.
class Mouse
{
public:
    explicit Mouse(QWidget& window) : m_pWindow(window.windowHandle()) {}
    ~Mouse()
    {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            if (m_held.testFlag(button))
                Release(button, m_last);
        }
    }

    void Press(Qt::MouseButton button, QPoint global)
    {
        m_held |= button;
        QTest::mousePress(m_pWindow, button, {}, Local(global));
    }
    void MoveTo(QPoint global) { QTest::mouseMove(m_pWindow, Local(global)); }
    void Release(Qt::MouseButton button, QPoint global)
    {
        m_held &= ~Qt::MouseButtons(button);
        QTest::mouseRelease(m_pWindow, button, {}, Local(global));
    }

private:
    QPoint Local(QPoint global)
    {
        m_last = global;
        const QPoint local = m_pWindow->mapFromGlobal(global);
        EXPECT_FALSE(local.isNull()) << "QTest would take (0, 0) for the window's centre";
        return local;
    }

    QWindow* m_pWindow;
    Qt::MouseButtons m_held;
    QPoint m_last;
};

// One window shown at its start position; run for the main dialog and for the message box.
class Scene
{
public:
    explicit Scene(Draggable (*make)()) : m_draggable(make())
    {
        // Moves without a button held then reach the window as well, which must ignore them.
        Window().setMouseTracking(true);
        Window().move(kStart);
        Window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window()));
        EXPECT_EQ(Window().pos(), kStart);
    }

    QWidget& Window() { return *m_draggable.window; }
    // A screen position over the strip's last row.
    QPoint InStrip() { return kStart + QPoint(Px(300), m_draggable.nStripHeight - 1); }
    // The one just below it.
    QPoint BelowStrip() { return kStart + QPoint(Px(300), m_draggable.nStripHeight); }

private:
    Draggable m_draggable;
};

template <typename Body>
void ForBothWindows(Body body)
{
    for (auto make : {&MainDialog, &QuitBox}) {
        SCOPED_TRACE(make == &MainDialog ? "main dialog" : "message box");
        Scene scene(make);
        body(scene);
    }
}

} // namespace

TEST(TitleDrag, APressInTheStripDragsTheWindowUntilTheLeftButtonIsReleased)
{
    ForBothWindows([](Scene& scene) {
        Mouse mouse(scene.Window());
        const QPoint grip = scene.InStrip();
        mouse.Press(Qt::LeftButton, grip);
        mouse.MoveTo(grip + QPoint(50, 40));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(50, 40));
        mouse.MoveTo(grip + QPoint(30, 50));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(30, 50));
        mouse.Release(Qt::LeftButton, grip + QPoint(30, 50));

        mouse.MoveTo(grip + QPoint(80, 80));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(30, 50)) << "the drag ended";
    });
}

TEST(TitleDrag, APressJustBelowTheStripMovesNothing)
{
    ForBothWindows([](Scene& scene) {
        Mouse mouse(scene.Window());
        const QPoint grip = scene.BelowStrip();
        mouse.Press(Qt::LeftButton, grip);
        mouse.MoveTo(grip + QPoint(50, 40));
        mouse.Release(Qt::LeftButton, grip + QPoint(50, 40));
        EXPECT_EQ(scene.Window().pos(), kStart);
    });
}

// Any button starts a drag; the window follows only while a button is held, and only a
// release of the left button ends the drag.
TEST(TitleDrag, OnlyTheLeftButtonEndsADrag)
{
    ForBothWindows([](Scene& scene) {
        Mouse mouse(scene.Window());
        const QPoint grip = scene.InStrip();
        mouse.Press(Qt::RightButton, grip);
        mouse.MoveTo(grip + QPoint(20, 20));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(20, 20));
        mouse.Release(Qt::RightButton, grip + QPoint(20, 20));

        mouse.MoveTo(grip + QPoint(30, 30)); // now below the strip
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(20, 20)) << "no button held";

        // The drag still runs: with the left button held below the strip the window follows again,
        // keeping the cursor where it gripped the strip.
        mouse.Press(Qt::LeftButton, grip + QPoint(30, 30));
        mouse.MoveTo(grip + QPoint(45, 35));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(45, 35));
        mouse.Release(Qt::LeftButton, grip + QPoint(45, 35));

        const QPoint below = grip + QPoint(45, 35 + 40);
        mouse.Press(Qt::LeftButton, below);
        mouse.MoveTo(below + QPoint(15, 5));
        mouse.Release(Qt::LeftButton, below + QPoint(15, 5));
        EXPECT_EQ(scene.Window().pos(), kStart + QPoint(45, 35)) << "ended by the left release";
    });
}

// A target whose |x| + |y| is at most the start-drag distance is not taken.
TEST(TitleDrag, StopsShortOfTheTopLeftCorner)
{
    ForBothWindows([](Scene& scene) {
        const int distance = QApplication::startDragDistance();
        ASSERT_GT(distance, 1);
        Mouse mouse(scene.Window());
        const QPoint grip = scene.InStrip();
        const QPoint offset = grip - kStart;
        mouse.Press(Qt::LeftButton, grip);
        mouse.MoveTo(offset + QPoint(distance - 2, 2)); // target |x| + |y| = distance
        EXPECT_EQ(scene.Window().pos(), kStart);
        mouse.MoveTo(offset + QPoint(distance - 1, 2));
        EXPECT_EQ(scene.Window().pos(), QPoint(distance - 1, 2));
        mouse.MoveTo(offset + QPoint(1, 1));
        EXPECT_EQ(scene.Window().pos(), QPoint(distance - 1, 2));
        mouse.Release(Qt::LeftButton, offset + QPoint(1, 1));
    });
}

TEST(TitleDrag, TheDialogRecordsAPressAtTheStripsLastRowOnly)
{
    for (int y : {Px(30) - 1, Px(30)}) {
        Draggable draggable = MainDialog();
        auto& dialog = static_cast<RUZuroRuzaza&>(*draggable.window);
        dialog.move(kStart);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Mouse mouse(dialog);
        mouse.Press(Qt::LeftButton, kStart + QPoint(Px(722), y));
        EXPECT_EQ(RUZuroRuzazaTestAccess(dialog).Dragging(), y == Px(30) - 1) << "y " << y;
        mouse.Release(Qt::LeftButton, kStart + QPoint(Px(722), y));
        EXPECT_FALSE(RUZuroRuzazaTestAccess(dialog).Dragging());
    }
}

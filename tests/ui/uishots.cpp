// talvo_uishots FOLDER [SUFFIX]
// Shows the main dialog in each page and update state and the message box of each kind, one
// after the other, and saves what the screen shows of each window as FOLDER/<scene>SUFFIX.png
// (for example install-succeeded-96dpi.png); prints each path. Run on an X server to see the
// windows as the program shows them (scripts/screenshots.sh does).
#include "tests/ui/dialogaccess.h"

#include "ui/messagebox.h"
#include "ui/ruzuroruzaza.h"
#include "ui/screenautozoom.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

using A = RUZuroRuzazaTestAccess;
using R = RUZuroRuzaza;

void ShowAndSettle(QWidget& window)
{
    window.move(40, 40);
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.repaint();
}

// Lets the window be mapped and painted (twice, so that widgets placed by the first paint are
// drawn in their places) before its part of the screen is taken.
QPixmap ShownOnScreen(QWidget& window)
{
    ShowAndSettle(window);
    QApplication::processEvents();
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

struct DialogScene
{
    const char* name;
    bool bUpdateMode;
    int nPageState;
    int nUpdateState;
    const char* errMsg;
    int nProgress;
};

const DialogScene kDialogScenes[] = {
    {"install-path", false, R::PathPage, R::Connecting, "", 0},
    {"install-installing", false, R::Installing, R::Connecting, "", 40},
    {"install-succeeded", false, R::InstallSucceeded, R::Connecting, "", 100},
    {"install-failed", false, R::InstallFailed, R::Connecting, "目标文件打开失败,", 60},
    {"update-connecting", true, R::UpdatePage, R::Connecting, "", 0},
    {"update-found", true, R::UpdatePage, R::UpdateFound, "", 0},
    {"update-uptodate", true, R::UpdatePage, R::UpToDate, "", 0},
    {"update-failed", true, R::UpdatePage, R::UpdateFailed, "获取IP失败,", 20},
    {"update-updating", true, R::UpdatePage, R::Updating, "", 63},
    {"update-deferred", true, R::UpdatePage, R::InstallDeferred, "", 90},
};

QPixmap ShotOf(const DialogScene& scene)
{
    R dialog(nullptr);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::FramelessWindowHint);
    dialog.setFixedSize(scale(723), scale(462));
    dialog.SetUpdateMode(scene.bUpdateMode);
    dialog.InitLayout();
    if (scene.nPageState == R::InstallSucceeded || scene.nPageState == R::InstallFailed) {
        // Both are reached from the installing page, which has hidden the start button.
        A::SetStates(dialog, R::Installing, scene.nUpdateState);
        ShowAndSettle(dialog);
    }
    A::SetStates(dialog, scene.nPageState, scene.nUpdateState);
    A::SetErrMsg(dialog, QString::fromUtf8(scene.errMsg));
    const A access(dialog);
    if (scene.nUpdateState == R::UpdateFound || scene.nUpdateState == R::UpdateFailed ||
        scene.nUpdateState == R::InstallDeferred) {
        A::QueueDescription(dialog, QString::fromUtf8("Mirabo 2.1.0 更新内容："));
        A::QueueDescription(dialog, QString::fromUtf8("1. 行情刷新更快；2. 修复若干已知问题。"));
        access.UpdateBtn()->setEnabled(true); // as the check's result does
    }
    (scene.bUpdateMode ? access.UpdateProgress() : access.InstallProgress())->setValue(scene.nProgress);
    return ShownOnScreen(dialog);
}

struct BoxScene
{
    const char* kind;
    const char* message;
};

const BoxScene kBoxScenes[] = {
    {"changeInstallPath", "安装路径空间不足，请更换到空间充足的路径"},
    {"UpdateSucceed", "升级成功"},
    {"isQuitDialog", "升级未完成，此时退出会升级失败，是否取消升级？"},
    {"TipInstall", "下载完成,是否安装更新程序?"},
};

QPixmap ShotOf(const BoxScene& scene)
{
    TLMessageBox box(nullptr);
    box.setWindowFlags(TLMessageBox::FlagsForKind(QLatin1String(scene.kind)));
    box.setFixedSize(TLMessageBox::SizeForKind(QLatin1String(scene.kind)));
    box.setObjectName(QLatin1String(scene.kind));
    box.SetMessage(QString::fromUtf8(scene.message));
    QPixmap shot = ShownOnScreen(box);
    box.done(0); // hidden without a close event, which would end this program
    return shot;
}

bool Save(const QPixmap& shot, const QString& path)
{
    if (!shot.save(path))
        return false;
    std::printf("%s\n", QDir::toNativeSeparators(path).toLocal8Bit().constData());
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // As the program itself starts.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: talvo_uishots FOLDER [SUFFIX]\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);
    bool bSaved = true;
    for (const DialogScene& scene : kDialogScenes)
        bSaved &= Save(ShotOf(scene), folder + "/" + scene.name + suffix + ".png");
    for (const BoxScene& scene : kBoxScenes)
        bSaved &= Save(ShotOf(scene), folder + "/box-" + scene.kind + suffix + ".png");
    return bSaved ? 0 : 1;
}

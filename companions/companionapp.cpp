#include "companions/companionapp.h"

#include "platform/arguments.h"
#include "platform/narrowtext.h"
#include "ui/fonts.h"
#include "ui/messagebox.h"
#include "ui/resources.h"

#include <QApplication>
#include <QIcon>

namespace {

// The kinds of the updater's own boxes: a notice and a question with 是 and 否.
const char kNoticeKind[] = "changeInstallPath";
const char kQuestionKind[] = "isQuitDialog";
constexpr int kYes = 1;

// Before the application object exists: the updater's DPI settings.
void PrepareCompanionDpi()
{
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    qputenv("QT_SCALE_FACTOR", QByteArray::number(1.0, 'g', 6));
}

// After it exists: the font substitution and the window icon.
void SetUpCompanionApplication()
{
    platform::UseLosslessNarrowText();
    EnsureChineseFontSubstitution();
    EnsureResourcesLoaded();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/RUZuroRuzaza/RUZuroRuzaza.bmp")));
}

} // namespace

int RunCompanion(int argc, char* argv[],
                 const std::function<int(const QString& programFolder, const QStringList& arguments)>& run)
{
    const QStringList arguments = platform::ProgramArguments(argc, argv);
    PrepareCompanionDpi();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    SetUpCompanionApplication();
    return run(QCoreApplication::applicationDirPath(), arguments);
}

void TellUser(const QString& message)
{
    TLMessageBox::Ask(QLatin1String(kNoticeKind), message);
}

bool AskUser(const QString& message)
{
    return TLMessageBox::Ask(QLatin1String(kQuestionKind), message) == kYes;
}

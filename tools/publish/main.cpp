// publish: the release manager's command.
//   publish keygen DIR
//   publish release SOURCE VERSION TREE BROKER [--notes FILE] [--key SECRETKEY] [--installpath ENTRY=PATH]...
//                   [--expires DAYS] [--updater-folder DIR]
//   publish updater EXE VERSION TREE BROKER [--key SECRETKEY] [--expires DAYS]
#include "publisher.h"
#include "updaterfolder.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Differs from the 1 that Release returns when staging fails.
constexpr int kUsageError = 2;

// Returns the exit code, so a caller can print the help and leave in one statement.
int Usage()
{
    std::fputs("usage: publish keygen DIR\n"
               "       publish release SOURCE VERSION TREE BROKER [--notes FILE] [--key SECRETKEY]"
               " [--installpath ENTRY=PATH]... [--expires DAYS] [--updater-folder DIR]\n"
               "       publish updater EXE VERSION TREE BROKER [--key SECRETKEY] [--expires DAYS]\n",
               stderr);
    return kUsageError;
}

// Splits "--name value" options off the positional arguments; false on an unknown option or
// one without its value.
bool SplitOptions(const QStringList& arguments, const QStringList& known, QStringList* positional,
                  QList<QPair<QString, QString>>* options)
{
    // Positional arguments and options may be mixed freely. Options keep their command-line order
    // and repeats, which lets --installpath occur several times.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QLatin1String("--"))) {
            positional->append(argument);
            continue;
        }
        if (!known.contains(argument) || i + 1 >= arguments.size())
            return false;
        // The next argument is the value whatever it looks like, even if it starts with two
        // dashes; the increment keeps the loop from reading it again.
        options->append({argument, arguments.at(++i)});
    }
    return true;
}

// DAYS of --expires: a whole number of days from now, 1 to 36500.
bool ParseDays(const QString& text, int* days)
{
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    // Comparing with the number written back refuses other spellings of it, such as "+5" or "007".
    // On failure *days is left as it was.
    if (!isNumber || value < 1 || value > 36500 || text != QString::number(value))
        return false;
    *days = value;
    return true;
}

int Release(const QStringList& arguments)
{
    QStringList positional;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(arguments, {"--notes", "--key", "--installpath", "--expires", "--updater-folder"}, &positional, &options) ||
        positional.size() != 4)
        return Usage();
    // The final 0 is expiresDays; ParseDays refuses 0, so it stays 0 only when --expires was not
    // given.
    publisher::ReleaseOptions release{positional.at(0), positional.at(1), positional.at(2), positional.at(3), {}, {}, {}, 0};
    // Deletes its folder when destroyed, so it lives in the function's scope: release.source may
    // point into it until publisher::Release has returned.
    QTemporaryDir staging;
    // Options apply in command-line order, so a repeated --notes, --key or --expires leaves its
    // last value.
    for (const auto& option : options) {
        if (option.first == QLatin1String("--updater-folder")) {
            QString reason;
            if (!publisher::StageWithUpdaterFolder(release.source, option.second, staging.path(), &reason)) {
                std::fprintf(stderr, "publish: %s\n", reason.toLocal8Bit().constData());
                return 1;
            }
            // From here on the release is made from the staged folder instead of SOURCE.
            release.source = staging.path();
        } else if (option.first == QLatin1String("--notes")) {
            release.notesFile = option.second;
        } else if (option.first == QLatin1String("--key")) {
            release.secretKeyFile = option.second;
        } else if (option.first == QLatin1String("--expires")) {
            if (!ParseDays(option.second, &release.expiresDays))
                return Usage();
        } else {
            // Only --installpath gets here, as SplitOptions let no other name through. The first
            // equals sign separates: "a=b=c" gives entry "a" and path "b=c". A missing sign (-1)
            // or an empty entry (0) is a usage error, while an empty path is accepted.
            const int equals = option.second.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return Usage();
            release.installPaths.insert(option.second.left(equals), option.second.mid(equals + 1));
        }
    }
    return publisher::Release(release);
}

int Updater(const QStringList& arguments)
{
    QStringList positional;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(arguments, {"--key", "--expires"}, &positional, &options) || positional.size() != 4)
        return Usage();
    publisher::UpdaterOptions updater{positional.at(0), positional.at(1), positional.at(2), positional.at(3), {}, 0};
    for (const auto& option : options) {
        if (option.first == QLatin1String("--key"))
            updater.secretKeyFile = option.second;
        else if (!ParseDays(option.second, &updater.expiresDays))
            return Usage();
    }
    return publisher::Updater(updater);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Drops the program's own name. The list must then be checked for emptiness before takeFirst,
    // which needs an element; what remains after it are the command's own arguments.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("keygen"))
        return arguments.size() == 1 ? publisher::Keygen(arguments.first()) : Usage();
    if (command == QLatin1String("release"))
        return Release(arguments);
    if (command == QLatin1String("updater"))
        return Updater(arguments);
    return Usage();
}

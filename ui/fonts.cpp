/*
 * Builds the windows' fonts from one family name and, where that family is not installed,
 * registers substitutes for it with Qt. Callers therefore go on asking for the design family and
 * need no check of their own.
 */
#include "ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace {

const char kDesignFamily[] = "Microsoft YaHei";

// Simplified-Chinese sans families, best first.
const char* const kPreferredFamilies[] = {
    "Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN", "WenQuanYi Micro Hei",
    "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN",
};

QStringList InstalledSubstitutes(const QFontDatabase& database)
{
    const QStringList installed = database.families();
    QStringList substitutes;
    for (const char* family : kPreferredFamilies) {
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
            substitutes << QLatin1String(family);
    }
    // mid(0, 1) takes at most one family and yields an empty list when there is none;
    // InsertSubstitution then registers nothing.
    if (substitutes.isEmpty()) // any family that claims Simplified Chinese
        substitutes = database.families(QFontDatabase::SimplifiedChinese).mid(0, 1);
    return substitutes;
}

void InsertSubstitution()
{
    const QFontDatabase database;
    if (database.families().contains(QLatin1String(kDesignFamily), Qt::CaseInsensitive))
        return;
    const QStringList substitutes = InstalledSubstitutes(database);
    if (!substitutes.isEmpty())
        QFont::insertSubstitutions(QLatin1String(kDesignFamily), substitutes);
}

} // namespace

void EnsureChineseFontSubstitution()
{
    // A local static is initialised once, even when threads arrive together; the comma expression
    // runs the insertion and stores true.
    static const bool done = (InsertSubstitution(), true);
    (void)done;
}

QFont DesignFont(int pointSize, bool bold)
{
    QFont font(QLatin1String(kDesignFamily), pointSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

QFont WindowFont()
{
    return DesignFont(9, false);
}

void UseWindowFont(QWidget* window)
{
    const QFont font = WindowFont();
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // setFont raises this attribute, so children served by an earlier call are skipped as
        // well.
        if (!child->testAttribute(Qt::WA_SetFont))
            child->setFont(font);
    }
    window->setFont(font);
}

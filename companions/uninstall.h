#pragma once

#include <QString>
#include <QStringList>

// Removing an installation: the client's running processes, the desktop and start-menu links
// that point into the root, the uninstall entry and the root with everything in it.
struct UninstallOutcome
{
    QStringList strScheduled; // held open: removed when the machine starts next
    QStringList strRemaining; // could be neither removed nor scheduled
};

class CUninstall
{
public:
    CUninstall(const QString& root, const QString& productName);

    // The root (an installation root: it holds start.ini), the uninstall entry or a link of the
    // product is still there.
    bool HasAnythingToRemove() const;
    UninstallOutcome RemoveAll();

private:
    bool RootIsAnInstallation() const;
    bool EntryNamesThisRoot() const;
    QStringList OwnLinks() const;
    void RemoveTree(const QString& folder, UninstallOutcome& outcome) const;
    void RemoveOne(const QString& path, bool bFolder, UninstallOutcome& outcome) const;

    QString m_strRoot;
    QString m_strProductName;
};

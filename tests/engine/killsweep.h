#pragma once

// Runs of the headless updater that are ended just before their N-th file-system change, for
// every N of a whole run, with a look at the tree after each: does the launcher start a complete
// version, are the user's files there, and does a second run end with the new version?
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>

namespace killsweep {

// Relative path -> content of the files a version folder must hold.
using FileMap = std::map<QString, QByteArray>;

struct ChainEnd
{
    bool bKilled = false;  // the first process was ended by the kill point
    int nExitCode = -1;    // its exit code when it ended by itself
    bool bChainEnded = false; // every process it started has ended too
    QString strStory;         // when the chain did not end: what was seen
};

// Starts program with arguments and waits for it and every process it starts (they inherit a
// shared lock on lockFile) to end.
ChainEnd RunChain(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& lockFile, int timeoutMs);

// The names of the files of map that folder lacks or holds with other content.
QStringList Differences(const QString& folder, const FileMap& expected);

// Runs the program and returns its standard output, trimmed; empty when it does not start or end.
QByteArray OutputOf(const QString& program);

// Copies a tree with its permissions and links.
bool CopyTree(const QString& from, const QString& to);

} // namespace killsweep

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The commands of the release publisher. Each returns 0 on success; on failure it has written
// one line to standard error and the update tree is as it was.
namespace publisher {

int Keygen(const QString& folder);

struct ReleaseOptions
{
    QString source;
    QString version;
    QString tree;
    QString broker;
    QString notesFile;
    QString secretKeyFile;
    QMap<QString, QString> installPaths; // top-level entry -> folder inside the version
    int expiresDays = 0;                 // 0: the manifests never expire
};
int Release(const ReleaseOptions& options);

struct UpdaterOptions
{
    QString executable;
    QString version;
    QString tree;
    QString broker;
    QString secretKeyFile;
    int expiresDays = 0;
};
int Updater(const UpdaterOptions& options);

} // namespace publisher

#pragma once

// An installation root laid out as the install and update runs leave it, for the tests of the
// launcher, the rollback and the uninstaller.
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CompanionTree
{
public:
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString Version(const QString& name) const { return Root() + "/" + name; }

    // A version folder with its layout marker and, unless bClient is false, the recording client.
    void AddVersion(const QString& name, bool bClient = true, bool bMarker = true)
    {
        QDir().mkpath(Version(name) + "/RUZuroRuzazaDir");
        if (bMarker)
            testsupport::WriteFile(Version(name) + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
        if (bClient)
            QFile::copy(QStringLiteral(TALVO_CLIENTRECORDER_PATH), Version(name) + "/TLClient.exe");
        testsupport::WriteFile(Version(name) + "/trader.ini", "[account]\r\nlast=" + name.toUtf8() + "\r\n");
    }
    void SetRecords(const QStringList& versions)
    {
        QByteArray records;
        int second = 10;
        for (const QString& version : versions)
            records += "[202401011200" + QByteArray::number(second++) + "]\r\nVersion=" + version.toUtf8() + "\r\n";
        testsupport::WriteFile(Root() + "/VersionRecord.ini", records);
    }
    void SetLaunched(const QString& version, const QString& product = QString())
    {
        QByteArray start = "[path]\r\nver=" + version.toUtf8() + "\r\nname=TLClient.exe\r\n";
        if (!product.isEmpty())
            start += "[StartMenu]\r\nname=" + product.toUtf8() + "\r\n";
        testsupport::WriteFile(Root() + "/start.ini", start);
    }
    // Versions 1.0 and 2.0, both recorded, 2.0 launched, with product as the start-menu name.
    void LayOutTwoVersions(const QString& product)
    {
        AddVersion("1.0");
        AddVersion("2.0");
        SetRecords({"1.0", "2.0"});
        SetLaunched("2.0", product);
    }
    // The client of a version, running (as "TLClient.exe") until it is ended.
    QProcess* StartClient(const QString& version)
    {
        auto* client = new QProcess;
        m_clients.emplace_back(client);
        client->setWorkingDirectory(Version(version));
        client->start(Version(version) + "/TLClient.exe", {"--wait"});
        client->waitForStarted();
        return client;
    }
    ~CompanionTree()
    {
        for (auto& client : m_clients) {
            client->kill();
            client->waitForFinished();
        }
    }

private:
    QTemporaryDir m_tmp;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

/*
 * Prepares an installation that has a signed update waiting for it. SetUp makes two key pairs,
 * publishes client 1.0, installs it below a temporary root and then publishes 2.0 for the same
 * broker. The order counts, because the installation keeps whatever manifest the server holds at
 * that moment. A test may then change the served tree or the installation, and calls StartEngine
 * before it runs the engine, since StartEngine takes its folders from m_running and its key from
 * m_publicKey. InstallVersion moves m_running, so it belongs before StartEngine.
 */
#pragma once

// Whole runs against the nginx update server with releases the publisher made with a key of the
// test's own, and an installation made from one of them.
#include "engine/manifestsignature.h"
#include "engine/runfixture.h"
#include "platform/privateprofile.h"
#include "tools/publishtool.h"

#include <QDir>
#include <QFile>

#include <map>

using testsupport::ReadFile;
using testsupport::RunPublish;
using testsupport::WriteFile;

// A client release folder: file path -> content.
using ClientFiles = std::map<QString, QByteArray>;

// The version goes into TLClient.exe alone. The other three files are the same bytes for every
// version, which is what lets a later release reuse the packages of an earlier one.
inline ClientFiles Client(const QByteArray& version)
{
    return {{"TLClient.exe", "#!/bin/sh\n# client " + version + "\n"},
            {"Start.exe", "#!/bin/sh\n# launcher\n"},
            {"default.ini", "[view]\r\ntheme=blue\r\n"},
            {"quote.dll", "quote plug-in\n"}};
}

class SignedReleaseTest : public RunFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Started());
        ASSERT_EQ(RunPublish({"keygen", Keys()}).exitCode, 0);
        ASSERT_EQ(RunPublish({"keygen", m_tmp.path() + "/other-keys"}).exitCode, 0);
        m_publicKey = manifestsignature::DecodeKey(ReadFile(Keys() + "/release.pub"), 32);
        ASSERT_EQ(m_publicKey.size(), 32);

        ASSERT_EQ(Publish("1.0", Client("1.0")), 0);
        // Must stand between the two publications: it copies the served productNew.ini, which the
        // next call replaces with 2.0's.
        InstallRunningVersion(Client("1.0"));
        ASSERT_EQ(Publish("2.0", Client("2.0")), 0);
    }

    QString Keys() const { return m_tmp.path() + "/keys"; }
    QString Root() const { return m_tmp.path() + "/Mirabo"; }
    QString Running() const { return m_running; }
    QString Manifest(const char* name = "productNew.ini") const { return m_server.Tree() + "/brokers/42/" + name; }

    // Writes the files to a folder and runs the publisher on it. A caller's extra list replaces
    // the default, so a signed release with further options has to name "--key" again; it is
    // expanded to the key file's path below.
    int Publish(const QByteArray& version, const ClientFiles& files, const QStringList& extra = {"--key"},
                const QString& broker = "42")
    {
        const QString folder = m_tmp.path() + "/release-" + QString::fromLatin1(version);
        // Publishing a version twice uses the same folder; without this, files left from the first
        // time would be published too.
        QDir(folder).removeRecursively();
        for (const auto& file : files) {
            WriteFile(folder + "/" + file.first, file.second);
            if (file.first.endsWith(".exe"))
                QFile::setPermissions(folder + "/" + file.first, QFile::permissions(folder + "/" + file.first) |
                                                                     QFileDevice::ExeOwner);
        }
        QStringList arguments{"release", folder, QString::fromLatin1(version), m_server.Tree(), broker};
        for (const QString& argument : extra)
            arguments << (argument == "--key" ? QStringList{"--key", Keys() + "/release.key"} : QStringList{argument});
        const testsupport::PublishResult result = RunPublish(arguments);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void. Callers get the code and can stop on it themselves.
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return result.exitCode;
    }

    // Version 1.0 as an installation of the published 1.0: its files, its manifest, the
    // updater, and the launcher's configuration naming it.
    void InstallRunningVersion(const ClientFiles& files) { InstallVersion("1.0", files, ReadFile(Manifest())); }

    // The version folder Root()/folder as an installation made from manifest, the only one.
    void InstallVersion(const QString& folder, const ClientFiles& files, const QByteArray& manifest)
    {
        const QString version = Root() + "/" + folder;
        for (const auto& file : files) {
            WriteFile(version + "/" + file.first, file.second);
            if (file.first.endsWith(".exe"))
                QFile::setPermissions(version + "/" + file.first,
                                      QFile::permissions(version + "/" + file.first) | QFileDevice::ExeOwner);
        }
        WriteFile(version + "/productNew.ini", manifest);
        WriteFile(version + "/IsNewDirConstructure.ini", "[Structure]\r\nval=isNewDirStructure\r\n");
        WriteFile(version + "/trader.ini", "[account]\r\nlast=8801\r\n");
        WriteFile(version + "/RUZuroRuzazaDir/RUZuroRuzaza.exe", "updater 1");
        WriteFile(version + "/RUZuroRuzazaDir/selfupdate.ini", "[files]\r\nversion=1.0.0.1\r\n");
        WriteFile(Root() + "/start.ini", "[path]\r\nver=" + folder.toUtf8() + "\r\nname=TLClient.exe\r\n");
        WriteFile(Root() + "/VersionRecord.ini", "[2026121900000]\r\nVersion=" + folder.toUtf8() + "\r\n");
        // Running() and StartEngine refer to this folder from now on. An earlier version's folder
        // is not removed here.
        m_running = version;
    }

    void StartEngine(bool withKey = true)
    {
        if (withKey) {
            ASSERT_TRUE(m_engine.SetReleaseKey(m_publicKey));
        }
        m_engine.SetUpdateMode(true);
        m_engine.SetAppDir(Running() + "/RUZuroRuzazaDir");
        m_engine.SetClientDir(Running());
        m_engine.SetProductName("Mirabo");
        ASSERT_EQ(m_engine.InitUpdate("42", m_server.Address(), 0, m_log.Log()), 0);
        m_engine.m_updateInfoShown = true;
    }


    // The running version as the launcher finds it: start.ini names it and its files are those
    // of 1.0.
    void ExpectRunningVersionUntouched()
    {
        // Fits only tests in which 1.0 is the running version, since the version entry and the
        // file contents are compared with 1.0.
        CIniReader start;
        start.Load(Root() + "/start.ini");
        EXPECT_EQ(start.Value("path", "ver"), "1.0");
        for (const auto& file : Client("1.0"))
            EXPECT_EQ(ReadFile(Running() + "/" + file.first), file.second) << file.first.toStdString();
        EXPECT_EQ(ReadFile(Running() + "/RUZuroRuzazaDir/RUZuroRuzaza.exe"), "updater 1");
        EXPECT_FALSE(QFile::exists(Root() + "/2.0/TLClient.exe"));
        EXPECT_EQ(m_success.count(), 0);
    }

    QByteArray m_publicKey;
    QString m_running;
};


#pragma once

// A release on the nginx update server and a home folder of the user's own, for the tests of
// whole update and install runs.
#include "common/logcapture.h"
#include "common/testsupport.h"
#include "common/updateserver.h"
#include "common/userfolders.h"
#include "engine/talvoupdateimp.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

class RunFixture : public ::testing::Test
{
protected:

    // Publishes a release of version for broker "42": one zip package per entry of packages
    // (package name -> files inside), answered for the query type.
    QByteArray PublishRelease(int type, const QByteArray& version,
                              const std::map<QString, std::vector<testsupport::ZipEntry>>& packages);
    // The progress values emitted so far, in order.
    QList<int> Progress() const;

    QTemporaryDir m_tmp;
    UserFolders m_userFolders;
    testsupport::UpdateServer m_server;
    LogCapture m_log;
    CTalvoUpdateImp m_engine;
    QSignalSpy m_progress{&m_engine, &CTalvoUpdateImp::SIGNAL_UPDATEDOWNLOADPROGRESS};
    QSignalSpy m_fail{&m_engine, &CTalvoUpdateImp::SIGNAL_INSTALL_FAIL};
    QSignalSpy m_success{&m_engine, &CTalvoUpdateImp::SIGNAL_INSTALL_SUCCESS};
    QSignalSpy m_ask{&m_engine, &CTalvoUpdateImp::SIGNAL_TIPINSTALL};
    QSignalSpy m_installStart{&m_engine, &CTalvoUpdateImp::SIGNAL_INSTALL_START};
};

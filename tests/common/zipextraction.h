#pragma once

#include "support/talvozipper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// An archive and an existing destination folder in a temporary folder, and the zipper that
// extracts the one into the other.
class ZipExtractionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_dest)); }
    int ExtractArchive() { return m_zipper.UnCompressZipFile(QFile::encodeName(m_zip), QFile::encodeName(m_dest)); }

    QTemporaryDir m_tmp;
    QString m_zip = m_tmp.path() + "/package.zip";
    QString m_dest = m_tmp.path() + "/stage";
    CTalvoZipper m_zipper;
};

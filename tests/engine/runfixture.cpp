/*
 * Builds real zip packages in the server's tree with a manifest that describes them, and turns
 * recorded progress signals into plain numbers for the tests to compare.
 */
#include "engine/runfixture.h"

#include <QCryptographicHash>

QByteArray RunFixture::PublishRelease(int type, const QByteArray& version,
                                      const std::map<QString, std::vector<testsupport::ZipEntry>>& packages)
{
    QByteArray manifest = "[files]\r\nversion=" + version + "\r\ncount=" +
                          QByteArray::number(static_cast<int>(packages.size())) + "\r\n";
    int number = 0;
    // The map runs in the order of its keys, so file.1 is the package whose name sorts first.
    for (const auto& package : packages) {
        const QString path = m_server.Tree() + "/release/" + QString::fromLatin1(version) + "/" + package.first;
        EXPECT_TRUE(testsupport::MakeZip(path, package.second));
        // Read back from disk, so that MD5 and size describe the very bytes the server delivers.
        const QByteArray bytes = testsupport::ReadFile(path);
        manifest += "[file." + QByteArray::number(++number) + "]\r\nname=" + package.first.toUtf8() +
                    "\r\nurl=/release/" + version + "/" + package.first.toUtf8() +
                    "\r\nMD5=" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() +
                    "\r\nsize=" + QByteArray::number(bytes.size()) +
                    "\r\ninstallpath=.\r\ninstallmethod=1\r\nversion=" + version + "\r\n";
    }
    m_server.SetManifest("42", type, manifest);
    return manifest;
}

QList<int> RunFixture::Progress() const
{
    QList<int> values;
    // The value is the first argument of each emission.
    for (const QVariantList& emission : m_progress)
        values << emission.at(0).toInt();
    return values;
}

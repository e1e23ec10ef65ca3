// Archives made by the archivers other people use, each run on the same folder here; every one
// must extract to exactly that folder. The archivers are the Debian packages the project's
// scripts install; one that is missing skips its case.
#include "support/talvozipper.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ListFilesBelow;
using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::Noise;

namespace {

struct Producer
{
    const char* name;
    const char* program; // looked up in PATH; the case is skipped without it
    // A shell command run in the source folder: it writes the archive "$OUT" of the entries $IN.
    const char* command;
    // Info-ZIP's zip on Linux stores UTF-8 names without the UTF-8 flag, which read as code page
    // 936 like those of the Chinese Windows archivers: its folders hold ASCII names only.
    bool bFlagsUtf8Names = true;
};

const Producer kProducers[] = {
    {"BsdtarToAFile", "bsdtar", "bsdtar --format zip -cf \"$OUT\" $IN"},
    {"BsdtarToAPipe", "bsdtar", "bsdtar --format zip -cf - $IN | cat > \"$OUT\""},
    {"BsdtarStored", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf \"$OUT\" $IN"},
    {"InfoZip", "zip", "zip -q -r \"$OUT\" $IN", false},
    {"InfoZipToAPipe", "zip", "zip -q -r - $IN | cat > \"$OUT\"", false},
    {"SevenZip", "7zz", "7zz a -tzip -bd -y \"$OUT\" $IN >/dev/null"},
    {"SevenZipStored", "7zz", "7zz a -tzip -mx0 -bd -y \"$OUT\" $IN >/dev/null"},
    {"Python", "python3",
     "python3 -c 'import os, sys, zipfile\n"
     "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
     "    for top in sys.argv[2:]:\n"
     "        z.write(top)\n"
     "        for root, dirs, files in os.walk(top):\n"
     "            for name in dirs + files: z.write(os.path.join(root, name))' \"$OUT\" $IN"},
    {"PythonToAStream", "python3",
     "python3 -c 'import os, sys, zipfile\n"
     "class Stream:\n"
     "    def __init__(self, out): self.out = out\n"
     "    def write(self, data): return self.out.write(data)\n"
     "    def flush(self): self.out.flush()\n"
     "with zipfile.ZipFile(Stream(sys.stdout.buffer), \"w\", zipfile.ZIP_DEFLATED) as z:\n"
     "    for top in sys.argv[1:]:\n"
     "        for root, dirs, files in os.walk(top) if os.path.isdir(top) else [(\"\", [], [top])]:\n"
     "            for name in files:\n"
     "                path = os.path.join(root, name)\n"
     "                with open(path, \"rb\") as f, z.open(path, \"w\") as e: e.write(f.read())' $IN | cat > \"$OUT\""},
};

void PrintTo(const Producer& producer, std::ostream* out)
{
    *out << producer.name;
}

class ZipProducerTest : public ::testing::TestWithParam<Producer>
{
protected:
    void SetUp() override
    {
        const std::map<QString, QByteArray> files = {
            {"a.txt", "plain text\n"},
            {"empty.txt", ""},
            {"sub/deeper/noise.bin", Noise(150000, 7)},
            {"sub/repeated.txt", QByteArray(300000, 'r')},
            {QString::fromUtf8("中文目录/子目录/文件名.txt"), "named in Chinese"},
        };
        for (const auto& [name, content] : files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(m_source + "/" + name).path()));
            ASSERT_TRUE(WriteFile(m_source + "/" + name, content));
        }
        ASSERT_TRUE(QDir().mkpath(m_dest));
    }

    QTemporaryDir m_tmp;
    QString m_source = m_tmp.path() + "/source";
    QString m_zip = m_tmp.path() + "/made.zip";
    QString m_dest = m_tmp.path() + "/stage";
};

} // namespace

TEST_P(ZipProducerTest, ExtractsToTheFolderItWasMadeFrom)
{
    const Producer& producer = GetParam();
    if (QStandardPaths::findExecutable(producer.program).isEmpty())
        GTEST_SKIP() << producer.program << " is not installed";
    QString in = "a.txt empty.txt sub";
    if (producer.bFlagsUtf8Names)
        in += QString::fromUtf8(" 中文目录");
    else
        ASSERT_TRUE(QDir(m_source + QString::fromUtf8("/中文目录")).removeRecursively());
    QProcess shell;
    shell.setWorkingDirectory(m_source);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OUT", m_zip);
    environment.insert("IN", in);
    environment.insert("LC_ALL", "C.UTF-8");
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {"-c", producer.command});
    ASSERT_TRUE(shell.waitForFinished(60000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    CTalvoZipper zipper;
    ASSERT_EQ(zipper.UnCompressZipFile(QFile::encodeName(m_zip), QFile::encodeName(m_dest)), CTalvoZipper::Ok)
        << zipper.FailureReason().toStdString();
    const QStringList files = ListFilesBelow(m_source);
    EXPECT_EQ(ListFilesBelow(m_dest), files);
    for (const QString& file : files)
        EXPECT_TRUE(ReadFile(m_dest + "/" + file) == ReadFile(m_source + "/" + file)) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Archivers, ZipProducerTest, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& info) { return std::string(info.param.name); });

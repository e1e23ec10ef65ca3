// The release key setting as CMake takes it: a key file must decode, with the updater's own
// decoder, to exactly 32 bytes; NONE or no setting builds a keyless updater and says so; the
// folder to ship is keyless only when NONE is asked for by name.
#include "common/testsupport.h"
#include "engine/manifestsignature.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace {

// Outcome of one CMake run. The default of false stands unless CMake finished in time, ended
// normally and returned 0.
struct Configured
{
    bool succeeded = false;
    QString output;
};

class ReleaseKeySettingTest : public ::testing::Test
{
protected:
    // Configures the small project with the setting; shipped: the folder a vendor ships.
    Configured Configure(const QString& setting, bool shipped, bool leftOut = false)
    {
        // The build folder is the same for each call within a test, so CMake's cache carries over
        // from one call to the next. That is why both variables are passed on every run instead of
        // relying on a default.
        QStringList arguments{"-S", QStringLiteral(TALVO_KEY_SETTING_PROJECT), "-B", m_tmp.path() + "/build",
                              QStringLiteral("-DTALVO_SHIPPED_BUILD=%1").arg(shipped ? "ON" : "OFF")};
        // Leaving the setting out takes -U, which removes the cache entry; with the argument
        // simply missing, the value of an earlier call in the same build folder would still apply.
        arguments << (leftOut ? QStringLiteral("-UTALVO_RELEASE_KEY") : "-DTALVO_RELEASE_KEY=" + setting);
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(TALVO_CMAKE_COMMAND), arguments);
        Configured result;
        // A CMake that cannot be started makes waitForFinished return false as well, so it counts
        // as a failed configuration.
        result.succeeded = cmake.waitForFinished(120000) && cmake.exitStatus() == QProcess::NormalExit &&
                           cmake.exitCode() == 0;
        // CMake wraps its messages: one line, single spaces.
        result.output = QString::fromLocal8Bit(cmake.readAll()).simplified();
        return result;
    }

    // The counter gives each call its own file (key1.pub, key2.pub and so on), so a later case
    // does not overwrite the key of an earlier one.
    QString KeyFile(const QByteArray& text)
    {
        const QString path = m_tmp.path() + QStringLiteral("/key%1.pub").arg(++m_files);
        WriteFile(path, text);
        return path;
    }

    // Makes a fresh key pair on each call and returns the public half as text. The secret half is
    // left in m_secretKeyText, which stays empty until this has run.
    QByteArray PublicKeyText()
    {
        QByteArray publicKey;
        QByteArray secretKey;
        EXPECT_TRUE(manifestsignature::MakeKeyPair(&publicKey, &secretKey));
        m_secretKeyText = manifestsignature::EncodeKey(secretKey);
        return manifestsignature::EncodeKey(publicKey);
    }

    QTemporaryDir m_tmp;
    QByteArray m_secretKeyText;
    int m_files = 0;
};

// The key text with its last digit replaced: the same 43 digits, stray bits set.
QByteArray WithLastDigit(QByteArray text, char digit)
{
    // 32 bytes are 256 bits: 42 base64 digits carry 252 of them, and the digit at index 42 carries
    // the last 4 plus two unused low bits. The text is taken by value, so the caller's key stays
    // intact.
    text[42] = digit;
    return text;
}

} // namespace

TEST_F(ReleaseKeySettingTest, AKeyFileOfPublishKeygenIsCompiledIn)
{
    const QByteArray text = PublicKeyText();
    const QString path = KeyFile(text + "\n");
    const Configured configured = Configure(path, true);
    ASSERT_TRUE(configured.succeeded) << configured.output.toStdString();
    EXPECT_TRUE(configured.output.contains("Release key: " + path)) << configured.output.toStdString();
    // The brackets show the text's exact ends: the newline written to the file must not reach the
    // compiled-in key.
    EXPECT_TRUE(configured.output.contains("compiled-in key text [" + text + "]")) << configured.output.toStdString();
}

TEST_F(ReleaseKeySettingTest, AnythingThatIsNotExactly32BytesStopsTheConfiguration)
{
    const QByteArray text = PublicKeyText();
    // One of the 48 last digits that the decoder refuses: the low bits of the last digit set.
    char stray = 'A';
    // 'B' has the value 1 and so sets an unused bit. The starting 'A' has the value 0 and sets
    // none, so if no digit were refused, the first case below would hold a valid key and fail the
    // test.
    for (const char digit : QByteArray("BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
        if (manifestsignature::DecodeKey(WithLastDigit(text, digit), 32).isEmpty()) {
            stray = digit;
            break;
        }
    // 31, 32 and 33 bytes all encode to 44 characters, and the quote replaces one digit, so
    // several of these texts have the length of a proper key and only decoding tells them apart.
    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"non-canonical last digit", WithLastDigit(text, stray)},
        {"31 bytes", QByteArray(31, 'k').toBase64()},
        {"33 bytes", QByteArray(33, 'k').toBase64()},
        {"the secret key", m_secretKeyText},
        {"padding dropped", text.left(43)},
        {"a quote in the text", text.left(20) + "\"" + text.mid(21)},
        {"an empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        // Configured as not shipped, so the rule that the folder to ship needs a key cannot be the
        // cause of the failure.
        const Configured configured = Configure(KeyFile(c.content), false);
        EXPECT_FALSE(configured.succeeded) << c.name;
        EXPECT_TRUE(configured.output.contains("holds no public key written by \"publish keygen\""))
            << c.name << "\n" << configured.output.toStdString();
    }
    // KeyFile does not create this name, and a path without a file has a message of its own, apart
    // from the one for bad content.
    const Configured missing = Configure(m_tmp.path() + "/absent.pub", false);
    EXPECT_FALSE(missing.succeeded);
    EXPECT_TRUE(missing.output.contains("no key file at")) << missing.output.toStdString();
}

TEST_F(ReleaseKeySettingTest, AKeylessUpdaterIsBuiltOnlyWhereItIsAskedFor)
{
    const Configured named = Configure("NONE", true);
    ASSERT_TRUE(named.succeeded) << named.output.toStdString();
    EXPECT_TRUE(named.output.contains("Release key: none (TALVO_RELEASE_KEY=NONE): this updater accepts unsigned manifests"))
        << named.output.toStdString();
    EXPECT_TRUE(named.output.contains("compiled-in key text []"));

    // This run reuses the build folder configured with NONE just above, so it also shows that the
    // removed setting does not linger in the cache.
    const Configured leftOut = Configure(QString(), false, true);
    ASSERT_TRUE(leftOut.succeeded) << leftOut.output.toStdString();
    EXPECT_TRUE(leftOut.output.contains("Release key: none (TALVO_RELEASE_KEY not set)")) << leftOut.output.toStdString();

    // The same missing setting that has just passed must stop the configuration once the build is
    // marked as shipped.
    const Configured shippedWithout = Configure(QString(), true, true);
    EXPECT_FALSE(shippedWithout.succeeded);
    EXPECT_TRUE(shippedWithout.output.contains("the folder to ship needs the release key"))
        << shippedWithout.output.toStdString();

    // CMake's if() takes these words as false. They must be refused as bad key file names and not
    // slip through as if no key had been set.
    for (const char* falseWord : {"OFF", "FALSE", "0", "NOTFOUND"}) {
        const Configured configured = Configure(QString::fromLatin1(falseWord), false);
        EXPECT_FALSE(configured.succeeded) << falseWord;
        EXPECT_TRUE(configured.output.contains("names no key file")) << falseWord << configured.output.toStdString();
    }
}

// The resources compiled into RUZuroRuzaza.exe, read back from the built file with the system's
// own resource and version calls: the application manifest, the version information and the
// icon.
#include "common/testsupport.h"
#include "shipsettings.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <windows.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

QString UpdaterPath()
{
    // The path is fixed at build time and taken as UTF-8, so folders with other than ASCII letters
    // work.
    return QString::fromUtf8(TALVO_UPDATER_PATH);
}

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

// The program loaded for its resources only: nothing of it runs.
struct ResourceModule
{
    ResourceModule()
        : handle(LoadLibraryExW(Wide(UpdaterPath()).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    // Resource data lies inside the mapped file, so whatever a caller keeps must be copied before
    // this runs.
    ~ResourceModule()
    {
        if (handle != nullptr)
            FreeLibrary(handle);
    }
    HMODULE handle;
};

QByteArray ManifestBytes()
{
    const ResourceModule module;
    if (module.handle == nullptr)
        return {};
    // CREATEPROCESS_MANIFEST_RESOURCE_ID: the manifest the loader applies to the process.
    HRSRC found = FindResourceW(module.handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module.handle, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    // This constructor copies the bytes, so the result stays valid after module is released on
    // return.
    return data != nullptr ? QByteArray(data, int(SizeofResource(module.handle, found))) : QByteArray();
}

// Each element of the manifest as "name=text" and each attribute as "name@attribute=value".
QSet<QString> ManifestFacts(const QByteArray& manifest)
{
    // A set keeps one entry for each distinct fact. An attribute found with two values gives two
    // entries, as assemblyIdentity@version does with the version of the controls and that of the
    // program.
    QSet<QString> facts;
    QXmlStreamReader reader(manifest);
    // The last start tag seen; text is filed under it. This suits elements that hold either text
    // or children, not both.
    QString element;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // name() leaves out the namespace prefix, so the facts do not depend on the prefixes
            // the manifest uses.
            element = reader.name().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                facts << element + "@" + attribute.name().toString() + "=" + attribute.value().toString();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            facts << element + "=" + reader.text().toString().trimmed();
        }
    }
    // The loop also ends at a parse error, because atEnd() is then true. The error becomes a fact
    // of its own so that the test can see it.
    if (reader.hasError())
        facts << "error: " + reader.errorString();
    return facts;
}

QByteArray VersionInfo()
{
    const std::wstring path = Wide(UpdaterPath());
    DWORD ignored = 0;
    // A size of 0 means that the file has no version information or could not be read; the result
    // is then empty.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    QByteArray info(int(size), '\0');
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
        return {};
    return info;
}

// VerQueryValueW hands back pointers into info, so they are valid only as long as that buffer.
// Failures come back as marker texts that show in the failed comparison and tell a missing
// language table from a missing string.
QString VersionString(QByteArray& info, const QString& name)
{
    // Matches an entry of the translation table: two 16-bit words, language first. Only the first
    // entry is used.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        length < sizeof(Translation))
        return QStringLiteral("<no translation>");
    // The strings lie under language and code page as four hex digits each. Language 0x0409 with
    // code page 0x04B0 gives \StringFileInfo\040904b0\CompanyName.
    const QString key = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                            .arg(translation->language, 4, 16, QLatin1Char('0'))
                            .arg(translation->codePage, 4, 16, QLatin1Char('0'))
                            .arg(name);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(info.data(), Wide(key).c_str(), reinterpret_cast<void**>(&text), &length) || length == 0)
        return QStringLiteral("<missing>");
    return QString::fromWCharArray(text, int(length) - 1); // the length counts the terminating zero
}

// Width and height stay 0 unless all rows were read, so callers must check them before they call
// At, which does no range check.
struct IconPixels
{
    int width = 0;
    int height = 0;
    // Each value reads as 0xAARRGGBB: alpha in the top byte, blue in the lowest.
    std::vector<quint32> bgra; // top row first
    quint32 At(int x, int y) const { return bgra[size_t(y * width + x)]; }
};

// The program's icon as the system picks it for a size, with its colour bits.
IconPixels ProgramIcon(int side)
{
    IconPixels pixels;
    const ResourceModule module;
    HICON icon = static_cast<HICON>(
        LoadImageW(module.handle, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    if (icon == nullptr)
        return pixels;
    ICONINFO info{};
    // GetIconInfo makes new bitmaps for colour and mask that belong to the caller, hence the two
    // DeleteObject calls below.
    if (GetIconInfo(icon, &info)) {
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        format.bmiHeader.biWidth = bitmap.bmWidth;
        // The negative height asks for the top row first. With a positive one, row 0 would be the
        // bottom of the picture.
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        // With 32 bits a pixel the rows need no padding, so width times height values hold the
        // picture exactly: 256 for 16 by 16.
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        pixels.bgra.resize(size_t(bitmap.bmWidth) * size_t(bitmap.bmHeight));
        HDC screen = GetDC(nullptr);
        // GetDIBits returns the number of rows it copied. Anything short of the full height leaves
        // the size at 0.
        if (GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.bgra.data(), &format, DIB_RGB_COLORS) ==
            bitmap.bmHeight) {
            pixels.width = bitmap.bmWidth;
            pixels.height = bitmap.bmHeight;
        }
        ReleaseDC(nullptr, screen);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    // The icon was loaded without LR_SHARED, so it has to be destroyed here.
    DestroyIcon(icon);
    return pixels;
}

} // namespace

TEST(ProgramResources, TheManifestRunsAsTheUserPerMonitorAwareWithThemedControlsAndLongPaths)
{
    const QByteArray manifest = ManifestBytes();
    ASSERT_FALSE(manifest.isEmpty()) << "no application manifest in " << UpdaterPath().toStdString();
    const QSet<QString> facts = ManifestFacts(manifest);
    // Only these facts are required; the manifest may hold more.
    const char* const expected[] = {
        "requestedExecutionLevel@level=asInvoker",
        "requestedExecutionLevel@uiAccess=false",
        // Qt 5.15 asks for per-monitor awareness, version 1, itself
        "dpiAware=true/pm",
        "dpiAwareness=PerMonitor",
        "longPathAware=true",
        "assemblyIdentity@name=Microsoft.Windows.Common-Controls",
        "assemblyIdentity@version=6.0.0.0",
        "assemblyIdentity@publicKeyToken=6595b64144ccf1df",
        "assemblyIdentity@version=" TALVO_SHIP_VERSION,
        "supportedOS@Id={35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
        "supportedOS@Id={4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
        "supportedOS@Id={1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
        "supportedOS@Id={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10 and 11
    };
    for (const char* fact : expected)
        EXPECT_TRUE(facts.contains(QString::fromUtf8(fact))) << fact << "\n" << manifest.toStdString();
    // Checked separately, because a manifest that breaks off after the expected elements would
    // still contain all of them.
    for (const QString& fact : facts)
        EXPECT_FALSE(fact.startsWith("error: ")) << fact.toStdString();
}

TEST(ProgramResources, TheVersionInformationNamesTheProjectsVersionAndSettings)
{
    QByteArray info = VersionInfo();
    ASSERT_FALSE(info.isEmpty()) << "no version information";
    const struct
    {
        const char* name;
        const char* value;
    } rows[] = {
        {"CompanyName", TALVO_SHIP_COMPANY_NAME},
        {"ProductName", TALVO_SHIP_PRODUCT_NAME},
        {"FileDescription", TALVO_SHIP_FILE_DESCRIPTION},
        {"FileVersion", TALVO_SHIP_VERSION},
        {"ProductVersion", TALVO_SHIP_VERSION},
        {"LegalCopyright", TALVO_SHIP_LEGAL_COPYRIGHT},
        {"OriginalFilename", "RUZuroRuzaza.exe"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VersionString(info, QString::fromUtf8(row.name)), QString::fromUtf8(row.value)) << row.name;
    // The rows above follow the build settings, whatever they say. This line fixes the text
    // itself, which has to equal the Publisher value in the registry.
    EXPECT_EQ(VersionString(info, QStringLiteral("CompanyName")), QString::fromUtf8("Talvo信息技术股份有限公司"))
        << "the publisher the uninstall entry names";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\" gives the fixed binary block, which holds the version as numbers apart from the
    // strings checked above.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const int parts[] = {TALVO_SHIP_VERSION_PARTS};
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), parts[0]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), parts[1]);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), parts[2]);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), parts[3]);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

// The logo at each size the shell asks for: a blue disc in the middle, transparent corners.
TEST(ProgramResources, TheIconIsTheLogoAtTheShellsSizes)
{
    for (int side : {16, 32, 48, 256}) {
        SCOPED_TRACE(side);
        const IconPixels icon = ProgramIcon(side);
        // Must be an ASSERT: without pixels, At would read from an empty vector.
        ASSERT_EQ(icon.width, side) << "no icon of that size";
        ASSERT_EQ(icon.height, side);
        const quint32 corner = icon.At(0, 0);
        EXPECT_EQ(corner >> 24, 0u) << "the corner is transparent";
        // For side 16 this is column 3 of row 8, for side 256 column 33 of row 128.
        const quint32 disc = icon.At(side / 8 + 1, side / 2); // on the disc, left of the ring
        // 0xFF2060C0 splits into red 32, green 96 and blue 192. That passes, as 192 is above both
        // 32 + 60 and 96 + 20.
        const int blue = int(disc & 0xFF), green = int((disc >> 8) & 0xFF), red = int((disc >> 16) & 0xFF);
        EXPECT_GT(blue, red + 60) << std::hex << disc;
        EXPECT_GT(blue, green + 20) << std::hex << disc;
        EXPECT_EQ(disc >> 24, 0xFFu) << "opaque";
    }
}

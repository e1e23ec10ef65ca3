/*
 * Packs square images into the bytes of one icon file, in memory. Each image is first encoded by
 * itself, as PNG from 256 pixels and as a bitmap below that, because the directory in front must
 * state every entry's size and offset. The directory and then the entries are written in the order
 * of the images.
 */
#include "iconfile.h"

#include <QBuffer>
#include <QDataStream>

namespace {

constexpr int kPngFromSide = 256;

// A bitmap entry: the header (its height counts the colour rows and the mask rows), the pixels
// bottom row first in BGRA, then the 1-bit mask (set where fully transparent), each mask row
// padded to 32 bits.
QByteArray BitmapEntry(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int side = image.width();
    // Rounds up to whole 32-bit words: 20 pixels take 4 bytes a row, 40 pixels take 8.
    const int maskStride = ((side + 31) / 32) * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The image size counts pixels and mask without this 40-byte header: 1024 + 64 = 1088 for 16
    // pixels, while the directory later states the whole entry, 1128.
    out << quint32(40) << qint32(side) << qint32(2 * side) << quint16(1) << quint16(32) << quint32(0)
        << quint32(side * side * 4 + side * maskStride) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    for (int y = side - 1; y >= 0; --y) {
        for (int x = 0; x < side; ++x) {
            const QRgb pixel = image.pixel(x, y);
            out << quint8(qBlue(pixel)) << quint8(qGreen(pixel)) << quint8(qRed(pixel)) << quint8(qAlpha(pixel));
        }
    }
    for (int y = side - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < side; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A partly
            // transparent pixel leaves its bit clear.
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.writeRawData(row.constData(), row.size());
    }
    return bytes;
}

QByteArray PngEntry(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

} // namespace

QByteArray IconFileOf(const std::vector<QImage>& images)
{
    std::vector<QByteArray> entries;
    for (const QImage& image : images)
        entries.push_back(image.width() >= kPngFromSide ? PngEntry(image) : BitmapEntry(image));

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size()); // reserved, type icon, count
    // Entry data starts after the 6-byte header and 16 bytes per image, so at 134 for eight
    // images.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        const quint8 sideByte = side >= 256 ? 0 : quint8(side); // 0 stands for 256
        out << sideByte << sideByte << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(entries[i].size()) << offset;
        offset += quint32(entries[i].size());
    }
    for (const QByteArray& entry : entries)
        out.writeRawData(entry.constData(), entry.size());
    return file;
}

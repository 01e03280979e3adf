/*
 * Builds converter test inputs: zip archives written member by member with QuaZip, PNG bytes from
 * images, patterned pictures in several formats, a G-code header, and raw PNG chunks with CRC-32
 * checksums. StandardArchive joins GcodeHeader and PngBytes into the list that WriteZipArchive
 * writes, while PngClaimingSize and PngChunk build or patch PNG bytes by hand.
 */
#include "archive_builder.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

bool WriteZipArchive(const QString& path, const ArchiveMembers& members)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = true;
    for (const auto& m : members) {
        QuaZipFile file(&zip);
        // A member that fails to open stops the loop; members already written stay in the archive
        // and false is returned.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(m.first))) {
            ok = false;
            break;
        }
        // A short write counts as a failure.
        ok = file.write(m.second) == m.second.size();
        file.close();
        if (!ok)
            break;
    }
    // The archive is closed even after a failure, and the QuaZip error is read only after closing,
    // so an error from closing also yields false.
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

QByteArray PngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage PatternLayer(int width, int height, int layer)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<uchar>((x * 7 + y * 3 + 40 * layer) % 256);
    }
    return image;
}

QImage PatternPicture(QImage::Format format)
{
    QImage image(29, 17, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 8, y * 15, (x * y) % 256, 255 - x * 4));
    return image;
}

QImage MonoPicture()
{
    QImage mono(29, 17, QImage::Format_Mono);
    mono.fill(0);
    for (int i = 0; i < 17; ++i)
        mono.setPixel(i, i, 1);
    return mono;
}

QImage Grey16Picture()
{
    QImage grey16(29, 17, QImage::Format_Grayscale16);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 29; ++x)
            reinterpret_cast<quint16*>(grey16.scanLine(y))[x] = quint16(x * 2000 + y * 97);
    return grey16;
}

QByteArray GcodeHeader(int totalLayers, int resolutionX, int resolutionY)
{
    return QStringLiteral(";fileName:part\n;resolutionX:%1\n;resolutionY:%2\n;layerHeight:0.05\n"
                          ";totalLayer:%3\n;machineZ:150\nG21\nG90\n;after:header\n")
        .arg(resolutionX)
        .arg(resolutionY)
        .arg(totalLayers)
        .toLatin1();
}

ArchiveMembers StandardArchive(const QImage& preview, const QVector<QImage>& layers)
{
    ArchiveMembers members;
    // With no layers the header takes the preview's size, which is 0 x 0 when the preview is null
    // too.
    const QImage& first = layers.isEmpty() ? preview : layers.first();
    members.append({"run.gcode", GcodeHeader(layers.size(), first.width(), first.height())});
    if (!preview.isNull())
        members.append({"preview.png", PngBytes(preview)});
    for (int i = 0; i < layers.size(); ++i)
        members.append({QString::number(i + 1) + ".png", PngBytes(layers.at(i))});
    return members;
}

namespace {

quint32 crc32Of(const unsigned char* data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray& bytes, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(v >> (24 - 8 * i));
}

} // namespace

QByteArray PngClaimingSize(const QByteArray& png, quint32 width, quint32 height)
{
    // Signature (8), then the IHDR chunk: length, type, 13 data bytes, CRC.
    QByteArray bytes = png;
    // The offsets assume the IHDR chunk comes first: 8 signature bytes, 4 length bytes and 4 type
    // bytes put the width at 16 and the height at 20. The checksum covers 17 bytes from 12 (type
    // plus 13 data bytes) and is stored at 29.
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    putBigEndian(bytes, 29, crc32Of(reinterpret_cast<const unsigned char*>(bytes.constData()) + 12, 17));
    return bytes;
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    putBigEndian(chunk, 0, quint32(data.size()));
    chunk += QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    // The checksum skips the 4 length bytes.
    putBigEndian(crc, 0, crc32Of(reinterpret_cast<const unsigned char*>(chunk.constData()) + 4, chunk.size() - 4));
    return chunk + crc;
}

void ForEachPngPass(int width, int height, bool interlaced, const std::function<void(int w, int h)>& pass)
{
    if (!interlaced) {
        pass(width, height);
        return;
    }
    static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : adam7)
        pass((width - p[0] + p[2] - 1) / p[2], (height - p[1] + p[3] - 1) / p[3]);
}

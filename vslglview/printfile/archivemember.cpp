/*
 * Reads and decodes members of an open QuaZip archive under fixed limits: ReadArchiveMember pulls
 * a member into memory with a byte cap, ArchiveImageSizeProblem judges stated image sizes, and
 * DecodeArchiveImage and DecodeArchiveImageRows hand PNG data to DecodePngRows with a header check
 * that refuses oversized pictures before any pixel is allocated. RepeatedMemberName scans the
 * archive's name list for duplicates.
 */
#include "printfile/archivemember.h"

#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

MemberRead ReadArchiveMember(QuaZip& zip, QuaZipFile& file, const QString& name, qint64 maxBytes,
                             QByteArray& bytes)
{
    bytes.clear();
    if (!zip.setCurrentFile(name, QuaZip::csDefault))
        return MemberRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return MemberRead::Unreadable;
    // The size in the directory may lie; it only decides whether to start.
    if (file.usize() > maxBytes) {
        file.close();
        return MemberRead::TooLarge;
    }
    // The stated size has already passed the maxBytes test, so it is only a hint for the
    // reservation.
    if (file.usize() > 0)
        bytes.reserve(static_cast<int>(file.usize()));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) {
            file.close();
            bytes.clear();
            return MemberRead::Unreadable;
        }
        if (n == 0)
            break;
        // Checked before appending, so `bytes` never exceeds maxBytes even when the directory size
        // understated the member.
        if (bytes.size() + n > maxBytes) {
            file.close();
            bytes.clear();
            return MemberRead::TooLarge;
        }
        bytes.append(chunk, static_cast<int>(n));
    }
    file.close();
    // Closing the member is where the checksum comparison is reported through getZipError, so a
    // corrupt member is caught only here.
    if (file.getZipError() != UNZ_OK) {
        bytes.clear();
        return MemberRead::Unreadable;
    }
    return MemberRead::Ok;
}

QString ArchiveImageSizeProblem(const QSize& size)
{
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("not an image");
    // The product is taken in 64 bits: 16384 x 8192 passes the side test but is 134217728 pixels,
    // twice kMaxArchiveImagePixels, so it is refused.
    if (size.width() > kMaxArchiveImageSide || size.height() > kMaxArchiveImageSide ||
        qint64(size.width()) * size.height() > kMaxArchiveImagePixels)
        return QStringLiteral("image of %1 x %2 pixels is too large").arg(size.width()).arg(size.height());
    return QString();
}

bool DecodeArchiveImage(const QByteArray& bytes, QImage& image, QString& error, qint64 maxDecodedBytes,
                        const std::function<QString(const PngHeader&)>& also)
{
    // With a null row callback the whole image is decoded into `image`, and the flag is discarded.
    bool rowsHandedOn = false;
    return DecodeArchiveImageRows(bytes, nullptr, image, rowsHandedOn, error, maxDecodedBytes, also);
}

bool DecodeArchiveImageRows(const QByteArray& bytes, const PngGreyRows& greyRows, QImage& image, bool& rowsHandedOn,
                            QString& error, qint64 maxDecodedBytes,
                            const std::function<QString(const PngHeader&)>& also)
{
    // Checks run in order: size limits, then the caller's `also`, then the decode budget.
    return DecodePngRows(bytes, greyRows, image, rowsHandedOn, error, [maxDecodedBytes, &also](const PngHeader& header) {
        const QString size = ArchiveImageSizeProblem(header.size);
        if (!size.isEmpty())
            return size;
        if (also) {
            const QString refused = also(header);
            if (!refused.isEmpty())
                return refused;
        }
        // The MB figure rounds up: 3 MB plus one byte reports 4 MB.
        const qint64 need = PngReaderBytes(header);
        if (need > maxDecodedBytes)
            return QStringLiteral("image of %1 x %2 pixels at %3 bits takes %4 MB to decode, more than the %5 MB allowed")
                .arg(header.size.width())
                .arg(header.size.height())
                .arg(header.bitDepth)
                .arg((need + (1 << 20) - 1) >> 20)
                .arg(maxDecodedBytes >> 20);
        return QString();
    });
}

QString RepeatedMemberName(QuaZip& zip)
{
    QSet<QString> seen;
    // Returns the first name met a second time, in the order the archive lists them.
    for (const QString& name : zip.getFileNameList()) {
        if (seen.contains(name))
            return name;
        seen.insert(name);
    }
    return QString();
}

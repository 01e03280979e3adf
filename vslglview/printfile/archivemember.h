#pragma once

#include "printfile/pngpicture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QuaZip;
class QuaZipFile;

// Largest layer or preview image taken from an archive, per side and in
// pixels; an archive claiming more is refused before anything is allocated.
constexpr int kMaxArchiveImageSide = 16384;
constexpr qint64 kMaxArchiveImagePixels = qint64(8192) * 8192;
// Largest decoded image, in bytes of pixels (a 16-bit RGBA picture takes 8
// bytes a pixel).
constexpr qint64 kMaxArchiveDecodedBytes = qint64(512) << 20;
// Largest compressed image member read into memory.
constexpr qint64 kMaxArchiveMemberBytes = qint64(64) << 20;

enum class MemberRead { Ok, Missing, Unreadable, TooLarge };

// The first name two members of the open archive share; empty when none do.
QString RepeatedMemberName(QuaZip& zip);

// Reads the member `name` of the open archive whole through `file` (bound to
// `zip`), at most `maxBytes`. The member's checksum is verified.
MemberRead ReadArchiveMember(QuaZip& zip, QuaZipFile& file, const QString& name, qint64 maxBytes,
                             QByteArray& bytes);

// Why an image of `size` is not taken (no image, too large); empty when it is.
QString ArchiveImageSizeProblem(const QSize& size);

// Decodes PNG data, and PNG only (DecodePng): archive members are named
// ".png", and handing them to whichever image plugin claims the data would
// let a drawing or any other format run. The header is judged (size against
// the limits above, PngReaderBytes against `maxDecodedBytes`) before a pixel
// is allocated; `also`, when set, judges a header of a size within the
// limits before the budget does (a reason it gives refuses the picture).
// False with a reason in `error` when the data is not a complete PNG, too
// large or damaged.
bool DecodeArchiveImage(const QByteArray& bytes, QImage& image, QString& error,
                        qint64 maxDecodedBytes = kMaxArchiveDecodedBytes,
                        const std::function<QString(const PngHeader&)>& also = nullptr);
// The same judging, with the rows of an 8-bit grey picture handed on as
// DecodePngRows hands them.
bool DecodeArchiveImageRows(const QByteArray& bytes, const PngGreyRows& greyRows, QImage& image, bool& rowsHandedOn,
                            QString& error, qint64 maxDecodedBytes = kMaxArchiveDecodedBytes,
                            const std::function<QString(const PngHeader&)>& also = nullptr);

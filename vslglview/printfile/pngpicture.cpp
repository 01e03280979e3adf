#include "printfile/pngpicture.h"

#include <QColorSpace>
#include <QPointF>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// What data that is no PNG looks like, for the message.
QString whatTheDataIs(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("it is empty");
    if (bytes.startsWith("\x1f\x8b"))
        return QStringLiteral("it holds gzip-compressed data, a compressed SVG drawing for one");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("it holds a JPEG image");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("it holds a GIF image");
    if (bytes.startsWith("BM"))
        return QStringLiteral("it holds a BMP image");
    if (bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("it holds a TIFF image");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("it holds a WebP image");
    const QByteArray text = bytes.left(256).trimmed();
    if (text.startsWith('<') || text.startsWith("\xef\xbb\xbf<"))
        return QStringLiteral("it holds XML text, an SVG drawing for one");
    return QStringLiteral("its first bytes are no PNG signature");
}

// The signature, then the image header as the first chunk (13 bytes).
bool startsAsPng(const QByteArray& bytes, QString& error)
{
    if (!bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
        error = QStringLiteral("not a PNG image (%1)").arg(whatTheDataIs(bytes));
        return false;
    }
    if (bytes.size() < 8 + 8 + 13 + 4 || bytes.mid(8, 8) != QByteArray("\0\0\0\x0dIHDR", 8)) {
        error = QStringLiteral("not a PNG image (its header is missing or damaged)");
        return false;
    }
    return true;
}

// Chunks the decoded image does not depend on, left unread: texts above all,
// whose few packed bytes may unpack to gigabytes.
const png_byte kUnread[] = "bKGD\0eXIf\0hIST\0iTXt\0pCAL\0sCAL\0sBIT\0sPLT\0tEXt\0tIME\0zTXt";
constexpr int kUnreadCount = sizeof kUnread / 5;

// One read of one picture: what libpng's callbacks learn, and the image.
struct Reading
{
    bool headerOnly = false;
    const std::function<QString(const PngHeader&)>* judge = nullptr;
    // Set: the rows of an 8-bit grey picture without interlacing go here.
    const PngGreyRows* greyRows = nullptr;
    bool rowsHandedOn = false;
    png_uint_32 nextRow = 0;
    PngHeader header;
    bool headerRead = false;
    // A reason of our own, given in a callback.
    QString refusal;
    QImage image;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    bool fromPalette = false;
    bool rowsDone = false;
    bool ended = false;
    bool runsOn = false;
    // libpng's words: of damaged image data it reads on past, and of the
    // error that stopped it.
    char damage[128] = {};
    char failure[128] = {};
    // The chunk libpng read when it stopped.
    png_uint_32 chunk = 0;
    // Bytes libpng allocated before the image data, all told.
    qint64 allocatedBeforeData = 0;
};

// What libpng may allocate before the image data, all told: a colour
// profile and a little more. libpng unpacks every profile a picture holds,
// each taking the place of the one before, so that a few kilobytes of packed
// profiles could cost it gigabytes; past this it has no room for them and
// leaves them out.
constexpr qint64 kMaxBeforeData = kMaxPngProfileBytes + (1 << 20);

png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    auto* r = static_cast<Reading*>(png_get_mem_ptr(png));
    if (!r->headerRead) {
        if (qint64(size) > kMaxBeforeData - r->allocatedBeforeData)
            return nullptr;
        r->allocatedBeforeData += qint64(size);
    }
    return std::malloc(size);
}

void release(png_structp, png_voidp memory)
{
    std::free(memory);
}

void onError(png_structp png, png_const_charp message)
{
    auto* r = static_cast<Reading*>(png_get_error_ptr(png));
    qstrncpy(r->failure, message, sizeof r->failure);
    r->chunk = png_get_io_chunk_type(png);
    png_longjmp(png, 1);
}

QString chunkName(png_uint_32 chunk)
{
    const char name[4] = {char(chunk >> 24), char(chunk >> 16), char(chunk >> 8), char(chunk)};
    return QString::fromLatin1(name, 4);
}

// libpng's words for damaged image data, said as what they mean here.
QString damageOf(const char* message, png_uint_32 chunk)
{
    if (std::strstr(message, "Not enough compressed data"))
        return QStringLiteral("its image data stop at its \"%1\" chunk before their stream ends").arg(chunkName(chunk));
    if (std::strstr(message, "CRC error"))
        return QStringLiteral("its \"%1\" chunk fails its checksum").arg(chunkName(chunk));
    if (std::strstr(message, "ADLER32"))
        return QStringLiteral("its image data fail their checksum");
    if (std::strstr(message, "Truncated compressed data"))
        return QStringLiteral("its image data are damaged past their last row");
    if (std::strstr(message, "bad adaptive filter value"))
        return QStringLiteral("a row of its image data names a filter there is none of");
    if (std::strstr(message, "Decompression error"))
        return QStringLiteral("its image data cannot be unpacked");
    return QString::fromLatin1(message);
}

// Warnings about ancillary chunks leave those chunks out, as Qt's reader
// does. Of the image data, bytes after the stream's end are left as the
// reader leaves them; data that run on past the rows, or whose checksum or
// end after them is broken, refuse the picture.
void onWarning(png_structp png, png_const_charp message)
{
    auto* r = static_cast<Reading*>(png_get_error_ptr(png));
    if (std::strstr(message, "Extra compressed data"))
        r->runsOn = true;
    else if (!std::strstr(message, "ADLER32") && !std::strstr(message, "Truncated compressed data"))
        return;
    if (!r->damage[0])
        qstrncpy(r->damage, message, sizeof r->damage);
}

// Sets libpng's transformations up as Qt's PNG reader does; the format the
// rows then have.
QImage::Format setUpRows(png_structp png, png_infop info, const PngHeader& h)
{
    png_set_interlace_handling(png);
    const bool keyed = h.transparency;
    QImage::Format format;
    switch (h.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (h.bitDepth == 1) {
            png_set_invert_mono(png);
            format = QImage::Format_Mono;
        } else if (h.bitDepth == 16 && !keyed) {
            format = QImage::Format_Grayscale16;
        } else if (h.bitDepth == 16) {
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            format = QImage::Format_RGBA64;
        } else if (h.bitDepth == 8 && !keyed) {
            png_set_expand(png);
            format = QImage::Format_Grayscale8;
        } else {
            if (h.bitDepth < 8)
                png_set_packing(png);
            format = QImage::Format_Indexed8;
        }
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (h.bitDepth != 1)
            png_set_packing(png);
        format = h.bitDepth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
        break;
    default:
        if (h.bitDepth == 16) {
            format = QImage::Format_RGBA64;
            if (!(h.colorType & PNG_COLOR_MASK_ALPHA) && !keyed) {
                png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
                format = QImage::Format_RGBX64;
            } else if (keyed) {
                // The key made the alpha it stands for, which Qt's reader
                // leaves out (handing six bytes a pixel on into eight).
                png_set_expand(png);
            }
            if (!(h.colorType & PNG_COLOR_MASK_COLOR))
                png_set_gray_to_rgb(png);
        } else {
            png_set_expand(png);
            if (h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb(png);
            format = QImage::Format_ARGB32;
            if (!(h.colorType & PNG_COLOR_MASK_ALPHA) && !keyed) {
                png_set_filler(png, 0xff, Q_BYTE_ORDER == Q_BIG_ENDIAN ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
                format = QImage::Format_RGB32;
            }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
            png_set_swap_alpha(png);
#else
            png_set_bgr(png);
#endif
        }
        break;
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (h.bitDepth == 16)
        png_set_swap(png);
#endif
    png_read_update_info(png, info);
    return format;
}

// The colour table Qt's reader gives the image.
void setColourTable(png_structp png, png_infop info, const PngHeader& h, QImage& image)
{
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    png_get_tRNS(png, info, &alphas, &alphaCount, &key);
    if (h.colorType == PNG_COLOR_TYPE_GRAY && image.format() == QImage::Format_Mono) {
        image.setColorCount(2);
        image.setColor(1, qRgb(0, 0, 0));
        image.setColor(0, qRgb(255, 255, 255));
        if (h.transparency && key && key->gray == 0)
            image.setColor(1, qRgba(0, 0, 0, 0));
        else if (h.transparency && key && key->gray == 1)
            image.setColor(0, qRgba(255, 255, 255, 0));
    } else if (h.colorType == PNG_COLOR_TYPE_GRAY && image.format() == QImage::Format_Indexed8) {
        const int colours = h.bitDepth < 8 ? 1 << h.bitDepth : 256;
        image.setColorCount(colours);
        for (int i = 0; i < colours; ++i) {
            const int c = i * 255 / (colours - 1);
            image.setColor(i, qRgba(c, c, c, 0xff));
        }
        if (h.transparency && key && key->gray < colours)
            image.setColor(key->gray, 0);
    } else if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        image.setColorCount(image.format() == QImage::Format_Mono ? 2 : entries);
        int i = 0;
        for (; alphas && i < alphaCount && i < entries; ++i)
            image.setColor(i, qRgba(palette[i].red, palette[i].green, palette[i].blue, alphas[i]));
        for (; i < entries; ++i)
            image.setColor(i, qRgba(palette[i].red, palette[i].green, palette[i].blue, 0xff));
    }
}

bool validChromaticity(double x, double y)
{
    return x >= 0 && x <= 1 && y > 0 && y <= 1 && x + y <= 1;
}

// The colour space Qt's reader gives the image: a profile's, else sRGB's,
// else one of the gamma (with the chromaticities when they are valid);
// invalid when there is none.
QColorSpace colourSpaceOf(png_structp png, png_infop info)
{
    QColorSpace space;
    enum { None, Gamma, Srgb, Profile } from = None;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP) && png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
        space = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), int(length)));
        if (space.isValid())
            from = Profile;
    }
    int intent = -1;
    if (png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent) && intent >= 0 && intent <= 3 &&
        from <= Srgb) {
        space = QColorSpace::SRgb;
        from = Srgb;
    }
    double gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma) && float(gamma) > 0 &&
        from <= Gamma) {
        double w[2] = {}, r[2] = {}, g[2] = {}, b[2] = {};
        if (png_get_valid(png, info, PNG_INFO_cHRM))
            png_get_cHRM(png, info, &w[0], &w[1], &r[0], &r[1], &g[0], &g[1], &b[0], &b[1]);
        const float transfer = 1.0f / float(gamma);
        if (validChromaticity(w[0], w[1]) && validChromaticity(r[0], r[1]) && validChromaticity(g[0], g[1]) &&
            validChromaticity(b[0], b[1]))
            space = QColorSpace(QPointF(w[0], w[1]), QPointF(r[0], r[1]), QPointF(g[0], g[1]), QPointF(b[0], b[1]),
                                QColorSpace::TransferFunction::Gamma, transfer);
        else
            space = QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, transfer);
        from = Gamma;
    }
    return from != None && space.isValid() ? space : QColorSpace();
}

// What the chunks read so far state of the picture.
void readHeader(png_structp png, png_infop info, PngHeader& h)
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    h.size = QSize(int(width), int(height));
    h.bitDepth = depth;
    h.colorType = colorType;
    h.interlaced = interlace != PNG_INTERLACE_NONE;
    h.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP) &&
        png_get_iCCP(png, info, &name, &compression, &profile, &profileLength))
        h.profileBytes = profileLength;
}

// At the first image data chunk: the header is known, the picture judged,
// the rows set up and the image made. Every libpng call that may fail comes
// before any object of this function's own.
void onHeader(png_structp png, png_infop info)
{
    auto* r = static_cast<Reading*>(png_get_progressive_ptr(png));
    readHeader(png, info, r->header);
    r->headerRead = true;
    if (!r->headerOnly && r->judge && *r->judge)
        r->refusal = (*r->judge)(r->header);
    if (r->headerOnly || !r->refusal.isEmpty()) {
        png_process_data_pause(png, 0);
        return;
    }
    const QImage::Format format = setUpRows(png, info, r->header);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Such rows come once each, in order, as the image would hold them.
    if (r->greyRows && *r->greyRows && PngRowsAreGreyBytes(r->header) && rowBytes == size_t(r->header.size.width())) {
        r->rowsHandedOn = true;
        return;
    }
    // The pixels of the image handed in are written over when nothing else
    // shares them and they fit: every row is written, and what a colour
    // table or an offset carries is set below.
    const bool reuse = r->image.size() == r->header.size && r->image.format() == format && r->image.colorCount() == 0 &&
                       r->image.isDetached();
    if (!reuse)
        r->image = QImage(r->header.size, format);
    r->image.setOffset(QPoint());
    if (r->image.isNull() || size_t(r->image.bytesPerLine()) < rowBytes) {
        r->refusal = QStringLiteral("image of %1 x %2 pixels cannot be held in memory")
                         .arg(r->header.size.width())
                         .arg(r->header.size.height());
        r->image = QImage();
        png_process_data_pause(png, 0);
        return;
    }
    if (r->header.interlaced && format == QImage::Format_Mono)
        r->image.fill(0); // the bits past a row's last pixel, which no pass sets
    setColourTable(png, info, r->header, r->image);
    r->image.setColorSpace(colourSpaceOf(png, info));
    r->image.setDotsPerMeterX(int(png_get_x_pixels_per_meter(png, info)));
    r->image.setDotsPerMeterY(int(png_get_y_pixels_per_meter(png, info)));
    png_int_32 x = 0, y = 0;
    int unit = PNG_OFFSET_PIXEL;
    png_get_oFFs(png, info, &x, &y, &unit);
    if (unit == PNG_OFFSET_PIXEL)
        r->image.setOffset(QPoint(x, y));
    r->fromPalette = r->header.colorType == PNG_COLOR_TYPE_PALETTE && format == QImage::Format_Indexed8;
    r->bits = r->image.bits();
    r->bytesPerLine = r->image.bytesPerLine();
}

void onRow(png_structp png, png_bytep row, png_uint_32 number, int pass)
{
    auto* r = static_cast<Reading*>(png_get_progressive_ptr(png));
    const png_uint_32 height = png_uint_32(r->header.size.height());
    if (r->rowsHandedOn) {
        if (row && number == r->nextRow && number < height) {
            (*r->greyRows)(row, r->header.size.width());
            r->rowsDone = ++r->nextRow == height;
        }
        return;
    }
    if (!r->bits || number >= height)
        return;
    if (row)
        png_progressive_combine_row(png, r->bits + qsizetype(number) * r->bytesPerLine, row);
    // With the passes combined here, the last pass ends every picture.
    if (number == height - 1 && pass == (r->header.interlaced ? 6 : 0))
        r->rowsDone = true;
}

void onEnd(png_structp png, png_infop)
{
    auto* r = static_cast<Reading*>(png_get_progressive_ptr(png));
    r->ended = true;
    png_process_data_pause(png, 0); // what follows the end chunk is no part of the picture
}

// The one frame libpng's errors jump back to: it holds nothing to destroy.
bool processAll(png_structp png, png_infop info, const QByteArray& bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_process_data(png, info, reinterpret_cast<png_bytep>(const_cast<char*>(bytes.constData())),
                     size_t(bytes.size()));
    return true;
}

// Reads `bytes`, which start as a PNG, as far as `r` asks; the reason when
// the picture is refused, else empty.
QString readPng(const QByteArray& bytes, Reading& r)
{
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &r, onError, onWarning, &r, allocate, release);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return QStringLiteral("image cannot be decoded (no memory for the PNG reader)");
    }
    // As Qt's reader: data written with too small a window still read.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    // The picture is judged by its header, not by libpng's default limits.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, png_alloc_size_t(kMaxPngProfileBytes));
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnread, kUnreadCount);
    png_set_progressive_read_fn(png, &r, onHeader, onRow, onEnd);
    const bool processed = processAll(png, info, bytes);
    png_destroy_read_struct(&png, &info, nullptr);

    const QString failure = QString::fromLatin1(r.failure);
    if (!processed && !r.headerRead)
        return QStringLiteral("not a PNG image this program reads (%1)").arg(failure);
    if (!processed)
        return QStringLiteral("image cannot be decoded (%1)").arg(damageOf(r.failure, r.chunk));
    if (!r.refusal.isEmpty())
        return r.refusal;
    if (!r.headerRead)
        return QStringLiteral("not a complete PNG image (it ends before its image data)");
    if (r.headerOnly)
        return QString();
    if (r.runsOn)
        return QStringLiteral("its image data unpack to more than the %1 bytes of its %2 x %3 pixels")
            .arg(PngImageDataBytes(r.header))
            .arg(r.header.size.width())
            .arg(r.header.size.height());
    if (r.damage[0])
        return QStringLiteral("image cannot be decoded (%1)").arg(damageOf(r.damage, 0));
    if (!r.rowsDone)
        return r.ended ? QStringLiteral("image cannot be decoded (its image data end before its last row)")
                       : QStringLiteral("not a complete PNG image (it ends before its last row)");
    if (!r.ended)
        return QStringLiteral("not a complete PNG image (it ends before its end chunk)");
    return QString();
}

} // namespace

bool ReadPngHeader(const QByteArray& bytes, PngHeader& header, QString& error)
{
    header = PngHeader();
    if (!startsAsPng(bytes, error))
        return false;
    Reading r;
    r.headerOnly = true;
    error = readPng(bytes, r);
    if (!error.isEmpty())
        return false;
    header = r.header;
    return true;
}

qint64 PngDecodedBytes(const PngHeader& h)
{
    // The format Qt's reader decodes to: 64, 16, 32, 8 or 1 bits a pixel.
    int bits = 32;
    if (h.bitDepth == 16)
        bits = h.colorType == PNG_COLOR_TYPE_GRAY && !h.transparency ? 16 : 64;
    else if (h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_PALETTE)
        bits = h.bitDepth == 1 ? 1 : 8;
    const qint64 line = (qint64(h.size.width()) * bits + 31) / 32 * 4;
    return line * h.size.height();
}

qint64 PngReaderBytes(const PngHeader& h)
{
    // libpng keeps a few rows of at most 8 bytes a pixel; a profile is held
    // by libpng, copied, kept by the colour space and parsed into its
    // tables: four times its size at most.
    return PngDecodedBytes(h) + 3 * (qint64(h.size.width()) * 8 + 16) + 4 * h.profileBytes;
}

bool PngRowsAreGreyBytes(const PngHeader& h)
{
    return h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth == 8 && !h.transparency && !h.interlaced;
}

bool PngHasAlpha(const PngHeader& h)
{
    return (h.colorType & PNG_COLOR_MASK_ALPHA) || h.transparency;
}

qint64 PngImageDataBytes(const PngHeader& h)
{
    const int channels = h.colorType == PNG_COLOR_TYPE_RGB         ? 3
                         : h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : h.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                    : 1;
    const auto bytesOf = [&](qint64 width, qint64 height) {
        if (width <= 0 || height <= 0)
            return qint64(0); // an empty pass has no rows, not even filter bytes
        return height * (1 + (width * channels * h.bitDepth + 7) / 8);
    };
    const png_uint_32 w = png_uint_32(h.size.width()), ht = png_uint_32(h.size.height());
    if (!h.interlaced)
        return bytesOf(w, ht);
    qint64 total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += bytesOf(PNG_PASS_COLS(w, pass), PNG_PASS_ROWS(ht, pass));
    return total;
}

bool DecodePng(const QByteArray& bytes, QImage& image, QString& error,
               const std::function<QString(const PngHeader&)>& judge)
{
    bool rowsHandedOn = false;
    return DecodePngRows(bytes, nullptr, image, rowsHandedOn, error, judge);
}

bool DecodePngRows(const QByteArray& bytes, const PngGreyRows& greyRows, QImage& image, bool& rowsHandedOn,
                   QString& error, const std::function<QString(const PngHeader&)>& judge)
{
    rowsHandedOn = false;
    Reading r;
    r.image = std::move(image);
    image = QImage();
    if (!startsAsPng(bytes, error))
        return false;
    r.judge = &judge;
    r.greyRows = &greyRows;
    error = readPng(bytes, r);
    rowsHandedOn = r.rowsHandedOn;
    if (r.rowsHandedOn)
        image = std::move(r.image); // untouched: the caller's pixels to use again
    if (!error.isEmpty())
        return false;
    if (r.fromPalette) {
        // As Qt's reader: an index past the colour table reads 0.
        const int colours = r.image.colorCount();
        for (int y = 0; y < r.image.height(); ++y) {
            uchar* line = r.bits + qsizetype(y) * r.bytesPerLine;
            for (int x = 0; x < r.image.width(); ++x)
                line[x] = line[x] < colours ? line[x] : 0;
        }
    }
    if (!r.rowsHandedOn)
        image = std::move(r.image);
    return true;
}

/*
 * Checks VXS print files and rewrites them with a new machine parameter block. ReadVxsLayout walks
 * the header, preview, optional PNG block and length-prefixed layer records, records where the
 * layers start, and requires that they end exactly at the file's end. CheckVxsLayerFrames reads
 * each layer's run-length code and checks its pixel count, empty runs and lit pixels with the
 * runlength.h readers. ResaveVxs runs these checks in order, then either overwrites the parameter
 * block in place or streams a patched copy through QSaveFile. No other bytes are changed.
 */
#include "printfile/vxsresave.h"

#include "printfile/printermodels.h"
#include "printfile/runlength.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

// Converter files carry this format word; only their code 120 has a PNG block.
constexpr qint32 kConverterFormatWord = -16777215;
constexpr qint32 kMaxPreviewSide = 4096;
// The layer count and the bits per pixel (at +4) come before the preview's width and height.
constexpr qint64 kPreviewOffset = kVxsLayerCountOffset + 8;
constexpr float kMaxFrameSide = 16384.0f;

bool readInt(QIODevice& file, qint64 offset, qint32& value)
{
    // Reads a little-endian int at `offset`. It returns false on a failed seek or a short read and
    // then leaves `value` untouched.
    uchar bytes[4];
    if (!file.seek(offset) || file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    value = qFromLittleEndian<qint32>(bytes);
    return true;
}

// How many layer records fill [offset, size) exactly; 0 when the bytes are
// no whole number of records.
int countWholeRecords(QIODevice& file, qint64 offset, qint64 size)
{
    // A record is a 4-byte length followed by that many bytes. If it stops at kMaxVxsLayers before
    // reaching `size`, the result is 0.
    int count = 0;
    while (offset < size && count < kMaxVxsLayers) {
        qint32 n = 0;
        if (!readInt(file, offset, n) || n < 0 || offset + 4 + n > size)
            return 0;
        offset += 4 + n;
        ++count;
    }
    return offset == size ? count : 0;
}

} // namespace

int VxsFrameSide(float value)
{
    // The negated comparison also rejects NaN. The range is checked before the int cast, so the
    // cast stays in range; a fraction such as 1920.5 fails the equality and gives 0.
    if (!(value >= 1.0f && value <= kMaxFrameSide) || value != float(int(value)))
        return 0;
    return int(value);
}

bool IsPrintableLayerThickness(float mm, float* micrometres)
{
    // `micrometres` gets the value even when the result is false.
    const float um = mm * 1000.0f;
    if (micrometres)
        *micrometres = um;
    return um >= 10.0f && um <= 100.0f; // false for NaN
}

QByteArray VxsParaBytes(const ST_MachinePara& para)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // SinglePrecision with little-endian order writes each value as 4 bytes, so the block is 34 *
    // 4 = kVxsParaBytes.
    const float* values = DLP::machineParaValues(para);
    for (int i = 0; i < 34; ++i)
        out << values[i];
    return bytes;
}

bool IsVxsHeader(const QByteArray& head, int* layerCount)
{
    if (head.size() < kVxsMinHeaderBytes || !head.startsWith("Vexmor3D"))
        return false;
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    // Offset 24 holds the number of parameter values, which must be 34.
    if (qFromLittleEndian<qint32>(data + 24) != 34)
        return false;
    // The count is passed on unchecked; ReadVxsLayout judges its range.
    if (layerCount)
        *layerCount = qFromLittleEndian<qint32>(data + kVxsLayerCountOffset);
    return true;
}

bool ReadVxsLayout(QIODevice& file, VxsLayout& layout, QString& error)
{
    const qint64 size = file.size();
    if (!file.seek(0)) {
        error = QStringLiteral("cannot be read");
        return false;
    }
    // Reads up to the preview's height. IsVxsHeader needs fewer bytes, so a header can pass it and
    // still fail the length check below.
    const QByteArray head = file.read(kPreviewOffset + 8);
    int layers = 0;
    if (!IsVxsHeader(head, &layers)) {
        error = QStringLiteral("is not a VXS print file");
        return false;
    }
    if (head.size() < kPreviewOffset + 8) {
        error = QStringLiteral("ends inside its header");
        return false;
    }
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    const qint32 format = qFromLittleEndian<qint32>(data + 8);
    layout.machineCode = qFromLittleEndian<qint32>(data + 16);
    // Fills 34 consecutive floats starting at DotsPermmX from the raw bits. This happens before
    // the checks below, so `layout.para` is set even when the layout is refused.
    float* values = &layout.para.DotsPermmX;
    for (int i = 0; i < 34; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(data + kVxsParaOffset + 4 * i);
        std::memcpy(values + i, &bits, 4);
    }
    if (layers < 1 || layers > kMaxVxsLayers) {
        error = QStringLiteral("claims %1 layers (1 to %2 can be printed)").arg(layers).arg(kMaxVxsLayers);
        return false;
    }
    const qint32 bits = qFromLittleEndian<qint32>(data + kVxsLayerCountOffset + 4);
    if (bits < 1 || bits > 7) {
        error = QStringLiteral("claims %1 bits per pixel").arg(bits);
        return false;
    }
    const qint32 pw = qFromLittleEndian<qint32>(data + kPreviewOffset);
    const qint32 ph = qFromLittleEndian<qint32>(data + kPreviewOffset + 4);
    if (pw < 0 || ph < 0 || pw > kMaxPreviewSide || ph > kMaxPreviewSide) {
        error = QStringLiteral("claims a preview of %1 x %2 pixels").arg(pw).arg(ph);
        return false;
    }
    // The preview takes 2 bytes per pixel: a 200 x 100 preview is 40000 bytes.
    qint64 offset = kPreviewOffset + 8 + 2 * qint64(pw) * ph;
    // A PNG block is present for machine code 120, and for 200 unless the format word marks a
    // converter file.
    const bool png = layout.machineCode == 120 || (layout.machineCode == 200 && format != kConverterFormatWord);
    if (png) {
        qint32 n = 0;
        if (!readInt(file, offset, n) || n < 0 || offset + 4 + n > size) {
            error = QStringLiteral("ends inside its preview image");
            return false;
        }
        // The PNG data is padded to a multiple of 4: n = 10 skips 4 + 12 bytes. The padding is not
        // checked against the size here; the layer loop below catches it.
        offset += 4 + (qint64(n) + 3) / 4 * 4;
    }
    layout.firstLayerOffset = offset;
    for (int i = 0; i < layers; ++i) {
        qint32 n = 0;
        if (!readInt(file, offset, n) || n < 0 || offset + 4 + n > size) {
            error = QStringLiteral("is cut short: layer %1 of %2 is missing or incomplete").arg(i + 1).arg(layers);
            return false;
        }
        offset += 4 + n;
    }
    // A printer reads the layers its header counts; whatever follows them
    // would be copied along and never printed.
    if (offset != size) {
        // Extra bytes that form whole records are reported as surplus layers; any other trailing
        // bytes are reported as a byte count.
        const int more = countWholeRecords(file, offset, size);
        if (more > 0)
            error = QStringLiteral("holds %1 layer records, not the %2 its header counts").arg(layers + more).arg(layers);
        else
            error = QStringLiteral("holds %1 bytes after its last layer").arg(size - offset);
        return false;
    }
    layout.layerCount = layers;
    layout.bitsPerPixel = bits;
    return true;
}

bool ReadVxsLayout(const QString& path, VxsLayout& layout, QString& error)
{
    // The path is judged before it is opened. Errors from the device version get the path in
    // front.
    const QString problem = InputFileProblem(path);
    if (!problem.isEmpty()) {
        error = problem;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!ReadVxsLayout(static_cast<QIODevice&>(file), layout, error)) {
        error = path + QLatin1Char(' ') + error;
        return false;
    }
    return true;
}

bool CheckVxsLayerFrames(QIODevice& file, const VxsLayout& layout, int width, int height, int& badLayer,
                         QString& error, bool* lit, int* emptyRunLayer, const std::function<bool()>& stopRequested)
{
    badLayer = 0;
    if (lit)
        *lit = false;
    if (emptyRunLayer)
        *emptyRunLayer = 0;
    // A negative side counts as 0. VxsFrameSide gives 0 for any side it refuses, and this check
    // reports it as no frame.
    const quint64 frame = quint64(qMax(width, 0)) * quint64(qMax(height, 0));
    if (frame == 0) {
        error = QStringLiteral("the header states no frame (%1 x %2 pixels)").arg(width).arg(height);
        return false;
    }
    qint64 offset = layout.firstLayerOffset;
    QByteArray code;
    const quint64 maxCode = MaxRunLengthBytes(frame);
    for (int i = 0; i < layout.layerCount; ++i) {
        if (stopRequested && stopRequested())
            return false;
        qint32 n = 0;
        // The layout was checked whole: every record lies within the file.
        if (!readInt(file, offset, n) || n < 0 || !file.seek(offset + 4)) {
            error = QStringLiteral("cannot read layer %1").arg(i + 1);
            badLayer = i + 1;
            return false;
        }
        // Judged by its size before it is read: a record the frame cannot
        // need (a sparse file may claim gigabytes) is never allocated.
        if (quint64(n) > maxCode) {
            error = QStringLiteral("layer %1 holds %2 bytes of code, more than the %3 x %4 frame the header states "
                                   "can need")
                        .arg(i + 1)
                        .arg(n)
                        .arg(width)
                        .arg(height);
            badLayer = i + 1;
            return false;
        }
        code = file.read(n);
        if (code.size() != n) {
            error = QStringLiteral("cannot read layer %1").arg(i + 1);
            badLayer = i + 1;
            return false;
        }
        // Counted a little past the frame, so the message can say how many.
        const quint64 limit = frame * 16;
        // A result above `limit` means counting stopped early, so only a lower bound is known.
        const quint64 pixels = RunLengthPixelCount(reinterpret_cast<const uchar*>(code.constData()), n,
                                                   layout.bitsPerPixel, limit);
        if (pixels != frame) {
            error = QStringLiteral("layer %1 holds %2 pixels, not the %3 x %4 frame the header states")
                        .arg(i + 1)
                        .arg(pixels > limit ? QStringLiteral("more than %1").arg(limit) : QString::number(pixels))
                        .arg(width)
                        .arg(height);
            badLayer = i + 1;
            return false;
        }
        const auto* runs = reinterpret_cast<const uchar*>(code.constData());
        // Once an empty run has been recorded, later layers are not searched for one. Without
        // `emptyRunLayer`, the first empty run fails the check.
        if ((!emptyRunLayer || !*emptyRunLayer) && RunLengthHasEmptyRun(runs, n, layout.bitsPerPixel)) {
            if (!emptyRunLayer) {
                error = QStringLiteral("layer %1 holds a run of length 0").arg(i + 1);
                badLayer = i + 1;
                return false;
            }
            *emptyRunLayer = i + 1;
        }
        // Stops looking for a lit pixel once one is found.
        if (lit && !*lit)
            *lit = RunLengthLightsAnyPixel(runs, n, layout.bitsPerPixel);
        offset += 4 + n;
    }
    return true;
}

namespace {

QString writeError(const QString& path, const QFileDevice& file)
{
    return QStringLiteral("cannot write %1: %2").arg(path, WriteFailureSentence(file));
}

ResaveResult patchInPlace(const QString& path, const QByteArray& block, QString& error)
{
    QFile file(path);
    // ReadWrite neither truncates nor recreates the file. Only the block at kVxsParaOffset is
    // rewritten.
    if (!file.open(QIODevice::ReadWrite)) {
        error = QStringLiteral("cannot open %1 for writing: %2").arg(path, FileErrorSentence(file.error()));
        return ResaveResult::DestinationFailed;
    }
    if (!file.seek(kVxsParaOffset) || file.write(block) != block.size() || !file.flush()) {
        error = writeError(path, file);
        return ResaveResult::DestinationFailed;
    }
    return ResaveResult::Ok;
}

ResaveResult copyPatched(const QString& src, const QString& dst, const QByteArray& block, QString& error,
                         const std::function<bool()>& stopRequested)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(src, in.errorString());
        return ResaveResult::SourceUnreadable;
    }
    // The head is exactly the header through the layer count. The block is replaced within it, and
    // everything after it is streamed unchanged.
    QByteArray head = in.read(kVxsMinHeaderBytes);
    if (!IsVxsHeader(head)) {
        error = QStringLiteral("%1 is not a VXS print file").arg(src);
        return ResaveResult::NotVxs;
    }
    // The replacement has the same length, so every later offset is kept.
    head.replace(static_cast<int>(kVxsParaOffset), static_cast<int>(kVxsParaBytes), block);

    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot create %1: %2").arg(dst, FileErrorSentence(out.error()));
        return ResaveResult::DestinationFailed;
    }
    bool ok = out.write(head) == head.size();
    QByteArray chunk;
    while (ok && !in.atEnd()) {
        if (stopRequested && stopRequested()) {
            // cancelWriting followed by commit discards the temporary file, so `dst` keeps its
            // earlier contents.
            out.cancelWriting();
            out.commit();
            return ResaveResult::Cancelled;
        }
        // The copy goes in 1 MiB pieces, and a stop is checked before each one.
        chunk = in.read(1 << 20);
        // An empty read with no error is the end of the file, not a failure.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            error = QStringLiteral("cannot read %1: %2").arg(src, in.errorString());
            out.cancelWriting();
            out.commit();
            return ResaveResult::SourceUnreadable;
        }
        ok = out.write(chunk) == chunk.size();
    }
    if (!ok) {
        error = writeError(dst, out);
        out.cancelWriting();
        out.commit();
        return ResaveResult::DestinationFailed;
    }
    QString why;
    if (!CommitSaveFile(out, why)) {
        error = QStringLiteral("cannot write %1: %2").arg(dst, why);
        return ResaveResult::DestinationFailed;
    }
    return ResaveResult::Ok;
}

} // namespace

ResaveResult ResaveVxs(const QString& src, const QString& dst, const ST_MachinePara& para, int* layerCount,
                       QString& error, int* badLayer, const ResavePrinter* printer,
                       const std::function<bool()>& stopRequested)
{
    // The block is built before any file is touched.
    const QByteArray block = VxsParaBytes(para);
    if (!QFileInfo::exists(src) || !QFileInfo(src).isFile()) {
        error = InputFileProblem(src);
        return ResaveResult::SourceUnreadable;
    }
    const QString destination = DestinationProblem(dst);
    if (!destination.isEmpty()) {
        error = destination;
        return ResaveResult::DestinationFailed;
    }
    // A truncated or lying source is refused before anything is copied.
    VxsLayout layout;
    // Any refusal of the layout is reported as NotVxs, whatever its reason.
    if (!ReadVxsLayout(src, layout, error))
        return ResaveResult::NotVxs;
    if (layerCount)
        *layerCount = layout.layerCount;
    if (printer) {
        // The header's machine code is kept as it is, so it must already match the target printer.
        QString problem = PrinterModels::MachineCodeProblem(layout.machineCode, printer->model, printer->machineCode);
        if (!problem.isEmpty()) {
            error = src + QStringLiteral(": ") + problem;
            return ResaveResult::WrongPrinter;
        }
        problem = PrinterModels::PrintHeightProblem(layout.layerCount, para.SliceThickness,
                                                    double(para.MachineHeight), printer->model);
        if (!problem.isEmpty()) {
            error = src + QStringLiteral(": ") + problem;
            return ResaveResult::TooTall;
        }
    }
    // Layers only print on the frame they were made for, and the new
    // header must state that frame.
    const int width = VxsFrameSide(para.XResolution), height = VxsFrameSide(para.YResolution);
    // The floats are compared exactly. A side that VxsFrameSide refuses gives 0, which the layer
    // check reports as no frame.
    if (layout.para.XResolution != para.XResolution || layout.para.YResolution != para.YResolution) {
        error = QStringLiteral("Image setting does not match! the source is %1 x %2 pixels, the new header states "
                               "%3 x %4")
                    .arg(double(layout.para.XResolution))
                    .arg(double(layout.para.YResolution))
                    .arg(double(para.XResolution))
                    .arg(double(para.YResolution));
        return ResaveResult::FrameMismatch;
    }
    {
        QFile in(src);
        int bad = 0, emptyRun = 0;
        bool lit = false;
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot open %1: %2").arg(src, in.errorString());
            return ResaveResult::SourceUnreadable;
        }
        if (!CheckVxsLayerFrames(in, layout, width, height, bad, error, &lit, &emptyRun, stopRequested)) {
            // A stop makes CheckVxsLayerFrames fail with no reason, so it is told apart here as
            // Cancelled.
            if (stopRequested && stopRequested())
                return ResaveResult::Cancelled;
            error = src + QLatin1Char(' ') + error;
            if (badLayer)
                *badLayer = bad;
            return ResaveResult::FrameMismatch;
        }
        // This is judged before the empty run, so an unlit file with an empty run reports
        // NothingLit.
        if (!lit) {
            error = QStringLiteral("Nothing to print. No layer of %1 lights a pixel.").arg(src);
            return ResaveResult::NothingLit;
        }
        // A copy, or the source patched in place, would carry the run on
        // to a printer that refuses it.
        if (emptyRun) {
            error = QStringLiteral("%1 layer %2 holds a run of length 0: the file is damaged").arg(src).arg(emptyRun);
            if (badLayer)
                *badLayer = emptyRun;
            return ResaveResult::EmptyRun;
        }
    }
    // The same file is patched in place; any other destination gets a complete patched copy.
    if (IsSameFile(src, dst))
        return patchInPlace(src, block, error);
    return copyPatched(src, dst, block, error, stopRequested);
}

/*
 * Reads a regular file, or its first maxBytes, into one heap buffer in chunks, and sets the fields
 * only once the read shows the file kept its size.
 */
#include "wholefile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>

bool WholeFile::ReadFirst(const QString& path, qint64 maxBytes, QString& error)
{
    // A failed call leaves the object empty, not holding the previous file.
    m_bytes.reset();
    m_size = 0;
    m_fileSize = 0;
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("does not exist");
        return false;
    }
    // A FIFO would block the open, a device never end.
    if (!info.isFile()) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot be opened (%1)").arg(file.errorString());
        return false;
    }
    const qint64 fileSize = file.size();
    const bool whole = maxBytes < 0 || maxBytes >= fileSize;
    const qint64 size = whole ? fileSize : maxBytes;
    // At least one byte, so an empty file still gets a buffer; nothrow makes a failed allocation
    // an error rather than an exception.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(std::max<qint64>(size, 1))]);
    if (!bytes) {
        error = QStringLiteral("too large to be read into memory (%1 bytes)").arg(size);
        return false;
    }
    constexpr qint64 kChunk = 64 << 20;
    qint64 done = 0;
    while (done < size) {
        // A read may return fewer bytes than asked; zero means end of file.
        const qint64 got = file.read(bytes.get() + done, std::min(kChunk, size - done));
        if (got < 0) {
            error = QStringLiteral("read error (%1)").arg(file.errorString());
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    char more;
    // Fewer bytes than at opening means the file shrank; one more byte after a whole read means it
    // grew.
    if (done != size || (whole && file.read(&more, 1) > 0)) {
        error = QStringLiteral("the file changed while it was read (%1 bytes of %2 when opened)").arg(done).arg(fileSize);
        return false;
    }
    m_bytes = std::move(bytes);
    m_size = size;
    m_fileSize = fileSize;
    return true;
}

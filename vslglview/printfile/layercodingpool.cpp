#include "printfile/layercodingpool.h"

#include "printfile/archivemember.h"
#include "printfile/runlength.h"
#include "mesh/workerpriority.h"

#include <QPainter>
#include <QtGlobal>

#include <optional>

LayerCodingPool::LayerCodingPool(const Settings& settings, int threadCount, int window)
    : m_settings(settings), m_window(qMax(1, window))
{
    const int n = qMax(1, threadCount);
    m_threads.reserve(n);
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { work(); });
}

LayerCodingPool::~LayerCodingPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_waiting.clear();
    }
    m_jobReady.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

bool LayerCodingPool::isFull() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_inOrder.size()) >= m_window;
}

bool LayerCodingPool::hasPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_inOrder.empty();
}

qint64 LayerCodingPool::peakBytesInFlight() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peakInFlight;
}

void LayerCodingPool::setInFlight(qint64 bytes)
{
    m_inFlight = bytes;
    m_peakInFlight = qMax(m_peakInFlight, bytes);
    if (m_settings.inFlightObserver)
        m_settings.inFlightObserver(bytes);
}

bool LayerCodingPool::canStartFront() const
{
    // Layers start in order, so when the oldest untaken layer waits nothing
    // is in flight and it may start: the writer can always go on.
    return !m_waiting.empty() && (m_inFlight == 0 || m_inFlight + m_waiting.front()->cost <= m_settings.byteBudget);
}

void LayerCodingPool::submit(int layer, QByteArray imageBytes, qint64 cost)
{
    auto job = std::make_shared<Job>();
    job->layer = layer;
    job->cost = cost >= 0 ? cost : estimateLayerBytes(layer, imageBytes, m_settings);
    job->bytes = std::move(imageBytes);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inOrder.push_back(job);
        m_waiting.push_back(job);
    }
    m_jobReady.notify_one();
}

LayerCodingPool::Result LayerCodingPool::takeNext()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_inOrder.empty())
        return Result();
    std::shared_ptr<Job> job = m_inOrder.front();
    m_jobDone.wait(lock, [&] { return job->done; });
    m_inOrder.pop_front();
    setInFlight(m_inFlight - job->cost);
    Result result = std::move(job->result);
    lock.unlock();
    m_jobReady.notify_all();
    return result;
}

void LayerCodingPool::work()
{
    vcg::LowerThisThreadPriority();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_jobReady.wait(lock, [&] { return m_stop || canStartFront(); });
            if (m_stop)
                return;
            job = m_waiting.front();
            m_waiting.pop_front();
            setInFlight(m_inFlight + job->cost);
        }
        Result result = codeLayer(job->layer, job->bytes, m_settings);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job->bytes = QByteArray();
            job->result = std::move(result);
            job->done = true;
        }
        m_jobDone.notify_all();
    }
}

LayerCodingPool::Result LayerCodingPool::codeLayer(int layer, const QByteArray& imageBytes,
                                                   const Settings& settings)
{
    Result r;
    r.layer = layer;
    // An image of another frame than the source's is told as such, judged
    // from its header before a pixel is decoded.
    QSize size;
    const auto judge = [&](const PngHeader& header) {
        size = header.size;
        if (!settings.sourceFrame.isValid() || header.size == settings.sourceFrame)
            return QString();
        r.wrongFrame = true;
        r.sourceSize = header.size;
        return QStringLiteral("image of another frame");
    };
    std::optional<RunLengthCoder> coder;
    PngGreyRows rows;
    // A layer coded as it is unpacked is never held whole: its rows are
    // coded while they are still in the cache.
    if (codedAsUnpacked(layer, settings)) {
        coder.emplace(settings.bitsPerPixel, r.code);
        rows = [&coder](const uchar* row, int width) { coder->addPixels(row, width); };
    }
    // A worker decodes into the pixels of its layer before: a frame of
    // fresh pages costs the kernel a good part of what decoding it costs.
    thread_local QImage decoded;
    bool rowsHandedOn = false;
    const bool read = DecodeArchiveImageRows(imageBytes, rows, decoded, rowsHandedOn, r.error,
                                             settings.byteBudget, judge);
    if (!read) {
        r.code.clear();
        if (r.wrongFrame)
            r.error.clear();
        return r;
    }
    if (rowsHandedOn) {
        coder->finish();
        r.size = size;
        r.ok = true;
        return r;
    }
    QImage image = decoded;
    if (image.hasAlphaChannel()) {
        // A transparent pixel is unlit, whatever colour it carries.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    if (settings.scaleTo.isValid() && image.size() != settings.scaleTo)
        image = image.scaled(settings.scaleTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    image = QImage();
    if (grey.isNull() || !EncodeRunLength(grey, settings.bitsPerPixel, r.code)) {
        r.error = QStringLiteral("image cannot be converted to grey levels");
        return r;
    }
    r.size = grey.size();
    if (layer == settings.keepImageOf)
        r.grey = std::move(grey);
    r.ok = true;
    return r;
}

bool LayerCodingPool::codedAsUnpacked(int layer, const Settings& settings)
{
    const bool unscaled = !settings.scaleTo.isValid() || settings.scaleTo == settings.sourceFrame;
    return unscaled && layer != settings.keepImageOf && settings.bitsPerPixel >= 1 && settings.bitsPerPixel <= 7;
}

qint64 LayerCodingPool::estimateLayerBytes(int layer, const QByteArray& imageBytes, const Settings& settings,
                                           QSize* statedSize)
{
    // From the PNG header alone: no image plugin sees the data to size it.
    PngHeader header;
    QString error;
    const bool read = ReadPngHeader(imageBytes, header, error);
    if (statedSize)
        *statedSize = read ? header.size : QSize();
    if (!read || !ArchiveImageSizeProblem(header.size).isEmpty())
        return settings.byteBudget;
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    // Rows coded as they come: libpng's rows and the code, at most a byte a
    // pixel, and its growth.
    if (codedAsUnpacked(layer, settings) && PngRowsAreGreyBytes(header))
        return PngReaderBytes(header) - PngDecodedBytes(header) + 2 * pixels;
    qint64 bytes = PngDecodedBytes(header);      // decoded
    const qint64 depth = bytes / pixels;           // bytes a pixel
    bytes = PngReaderBytes(header);               // and what decoding holds beside
    if (PngHasAlpha(header))
        bytes += 2 * pixels * 4;                  // black frame and a converted copy while painting
    qint64 outPixels = pixels;
    if (settings.scaleTo.isValid() && header.size != settings.scaleTo) {
        outPixels = qint64(settings.scaleTo.width()) * settings.scaleTo.height();
        if (depth < 4)
            bytes += pixels * 4;                  // smooth scaling works on 32-bit pixels
        bytes += outPixels * qMax<qint64>(4, depth); // scaled copy
    }
    bytes += outPixels * 4;                       // an intermediate of the grey conversion
    bytes += outPixels;                           // grey image
    bytes += 2 * outPixels;                       // run-length code, at most a byte a pixel, and its growth
    return bytes;
}

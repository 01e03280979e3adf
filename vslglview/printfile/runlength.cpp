/*
 * Turns 8-bit grey pixels into the run-length code described in runlength.h, and reads such codes
 * back for checks. EncodeRunLength clips the lit box to the image and hands black margins to a
 * RunLengthCoder as counts through addBlack, and box rows as pixels through addPixels. The coder
 * finds each level change with findLevelChange and closes the previous run in write, which appends
 * its digits to a buffer that grows by doubling. finish must come last: it writes the open run and
 * trims `out` to the bytes used. The three readers treat consecutive bytes with the same high bits
 * as one run.
 */
#include "printfile/runlength.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index of the first pixel in [from, end) whose masked value differs from
// `level`, or `end`. Long runs dominate a layer, so compare 16 bytes at a time.
inline int findLevelChange(const uchar* row, int from, int end, uchar mask, uchar level)
{
    int x = from;
#if defined(__SSE2__)
    const __m128i maskV = _mm_set1_epi8(static_cast<char>(mask));
    const __m128i levelV = _mm_set1_epi8(static_cast<char>(level));
    // Each pass tests 32 bytes. movemask sets bit i where byte i equals the level, so eqA | eqB <<
    // 16 covers all 32 bytes. The lowest set bit of its complement is the first pixel that
    // differs.
    while (x + 32 <= end) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), maskV);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16)), maskV);
        const unsigned eqA = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, levelV)));
        const unsigned eqB = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, levelV)));
        const unsigned diff = ~(eqA | (eqB << 16));
        if (diff != 0)
            return x + __builtin_ctz(diff);
        x += 32;
    }
#endif
    // Multiplying by 0x0101010101010101 repeats a byte in all eight lanes; mask 0xE0 gives
    // 0xE0E0E0E0E0E0E0E0. On little-endian, byte 0 is pixel x, so diff 0x200000 gives ctz 21 and
    // 21 >> 3 = 2, which is pixel x + 2.
    const quint64 mask8 = 0x0101010101010101ull * mask;
    const quint64 level8 = 0x0101010101010101ull * level;
    while (x + 8 <= end) {
        quint64 word;
        std::memcpy(&word, row + x, 8);
        const quint64 diff = (word & mask8) ^ level8;
        if (diff != 0) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            return x + (__builtin_ctzll(diff) >> 3);
#else
            return x + (__builtin_clzll(diff) >> 3);
#endif
        }
        x += 8;
    }
    // Fewer than 8 pixels remain; they are compared one at a time.
    while (x < end && (row[x] & mask) == level)
        ++x;
    return x;
}

} // namespace

// For bitsPerPixel 3: digits of 5 bits, digit mask 31, level mask 0xE0.
RunLengthCoder::RunLengthCoder(int bitsPerPixel, QVector<unsigned char>& out)
    : m_out(out), m_digitBits(8 - bitsPerPixel), m_digitMask((1u << (8 - bitsPerPixel)) - 1),
      m_levelMask(static_cast<uchar>(0xFFu << (8 - bitsPerPixel)))
{
    Q_ASSERT(bitsPerPixel >= 1 && bitsPerPixel <= 7);
    // Sizes grow with what is written, so zero-filling on resize stays in
    // proportion to the code; the capacity of earlier layers is reused.
    m_out.clear();
    // m_data caches the buffer pointer and must be refreshed after every resize. Bytes past m_used
    // are slack.
    m_out.resize(4096);
    m_data = m_out.data();
}

void RunLengthCoder::addPixels(const uchar* pixels, int count)
{
    int x = 0;
    for (;;) {
        // Matching pixels extend the open run; a differing pixel opens a run of 1. m_level starts
        // at 0, so leading black pixels continue the initial run. Counts carry across calls, so
        // runs span row ends. With bitsPerPixel 3 and pixels 0, 0, 0xE0: change is 2, the black
        // run grows by 2, and the 0xE0 run starts at 1.
        const int change = findLevelChange(pixels, x, count, m_levelMask, m_level);
        m_count += static_cast<quint64>(change - x);
        if (change == count)
            return;
        startRun(pixels[change] & m_levelMask);
        m_count = 1;
        x = change + 1;
    }
}

void RunLengthCoder::addBlack(quint64 count)
{
    // Zero is ignored, so no empty black run is opened.
    if (count == 0)
        return;
    if (m_level != 0)
        startRun(0);
    m_count += count;
}

void RunLengthCoder::finish()
{
    write(m_level, m_count);
    // Drops the slack bytes, leaving exactly the code.
    m_out.resize(m_used);
}

void RunLengthCoder::startRun(uchar level)
{
    // A run of no pixels is never written: the first pixels only set the level.
    if (m_count != 0)
        write(m_level, m_count);
    m_level = level;
    m_count = 0;
}

void RunLengthCoder::write(uchar level, quint64 count)
{
    // Digits are gathered least significant first and emitted in reverse. Each digit consumes at
    // least 1 bit of a 64-bit count, so 64 slots suffice. Because of the do/while, a count of 0
    // still gives one digit. With 5-bit digits, 100 = 3*32 + 4, which gives level|3 then level|4.
    uchar digits[64];
    int n = 0;
    do {
        digits[n++] = static_cast<uchar>(count & m_digitMask);
        count >>= m_digitBits;
    } while (count != 0);
    if (m_used + n > m_out.size()) {
        // Room for at least 64 more bytes covers any single run.
        m_out.resize(qMax(m_out.size() * 2, m_used + 64));
        m_data = m_out.data();
    }
    uchar* dst = m_data + m_used;
    for (int i = n - 1; i >= 0; --i)
        *dst++ = static_cast<uchar>(level | digits[i]);
    m_used += n;
}

bool EncodeRunLength(const QImage& grey8, int bitsPerPixel, QVector<unsigned char>& out)
{
    return EncodeRunLength(grey8, bitsPerPixel, out, grey8.rect());
}

bool EncodeRunLength(const QImage& grey8, int bitsPerPixel, QVector<unsigned char>& out, const QRect& litBox)
{
    out.clear();
    // `out` was cleared first, so every false return leaves it empty.
    if (bitsPerPixel < 1 || bitsPerPixel > 7 || grey8.format() != QImage::Format_Grayscale8 || grey8.isNull())
        return false;
    const int width = grey8.width();
    const int height = grey8.height();
    if (width <= 0 || height <= 0)
        return false;

    RunLengthCoder coder(bitsPerPixel, out);
    // Black pixels outside the box are not read: they join the black runs.
    const QRect box = litBox & grey8.rect();
    if (box.isEmpty()) {
        coder.addBlack(quint64(width) * quint64(height));
    } else {
        const int left = box.left();
        const int end = box.right() + 1;
        // Example: width 100, box x 10..19, y 5..9, height 50: 500 black pixels above; each box
        // row adds 10 black, 10 read and 80 black; 4000 below.
        coder.addBlack(quint64(box.top()) * quint64(width));
        for (int y = box.top(); y <= box.bottom(); ++y) {
            coder.addBlack(quint64(left));
            coder.addPixels(grey8.constScanLine(y) + left, end - left);
            coder.addBlack(quint64(width - end));
        }
        coder.addBlack(quint64(height - 1 - box.bottom()) * quint64(width));
    }
    coder.finish();
    return true;
}

quint64 RunLengthPixelCount(const uchar* code, qint64 bytes, int bitsPerPixel, quint64 limit)
{
    if (bitsPerPixel < 1 || bitsPerPixel > 7)
        return 0;
    const int digitBits = 8 - bitsPerPixel;
    const uchar mask = static_cast<uchar>(0xFFu << digitBits);
    quint64 total = 0;
    quint64 run = 0;
    // Level -1 matches no byte, so the first byte always opens a run.
    int level = -1;
    for (qint64 i = 0; i < bytes; ++i) {
        const uchar b = code[i];
        if ((b & mask) != level) {
            total += run;
            if (total > limit)
                return total;
            run = 0;
            level = b & mask;
        }
        // Digits come most significant first, so each shifts in below the earlier ones: bytes
        // 0x03, 0x04 at 3 bits per pixel give 3, then 3 << 5 | 4 = 100. Checking after each digit
        // keeps run within limit before the next shift.
        run = (run << digitBits) | (b & ~mask & 0xFFu);
        if (run > limit)
            return limit + 1;
    }
    return total + run;
}

bool RunLengthLightsAnyPixel(const uchar* code, qint64 bytes, int bitsPerPixel)
{
    if (bitsPerPixel < 1 || bitsPerPixel > 7)
        return false;
    const uchar mask = static_cast<uchar>(0xFFu << (8 - bitsPerPixel));
    // A run's length is above 0 exactly when one of its digits is.
    for (qint64 i = 0; i < bytes; ++i)
        if ((code[i] & mask) && (code[i] & ~mask & 0xFFu))
            return true;
    return false;
}

bool RunLengthHasEmptyRun(const uchar* code, qint64 bytes, int bitsPerPixel)
{
    if (bitsPerPixel < 1 || bitsPerPixel > 7)
        return false;
    const uchar mask = static_cast<uchar>(0xFFu << (8 - bitsPerPixel));
    // counted records whether the open run has a nonzero digit. A run closed by a level change or
    // by the end without one is empty. Empty input returns false.
    bool counted = true; // no run open yet
    int level = -1;
    for (qint64 i = 0; i < bytes; ++i) {
        const uchar b = code[i];
        if ((b & mask) != level) {
            if (!counted)
                return true;
            level = b & mask;
            counted = false;
        }
        counted = counted || (b & ~mask & 0xFFu) != 0;
    }
    return !counted;
}

#include "ResponseHistogram.h"

#include <algorithm>
#include <bit>

int ResponseHistogram::bucketOf(qint64 us)
{
    if (us < LinearLimit)
        return int(std::max<qint64>(us, 0));
    const int octave = std::min(int(std::bit_width(quint64(us))) - 1, HighestOctave);
    if (octave == HighestOctave && us >= (qint64(2) << HighestOctave))
        return BucketCount - 1;
    const int shift = octave - 6; // 64 buckets in [2^octave, 2^(octave+1))
    const int sub = int(us >> shift) - SubBuckets;
    return LinearLimit + (octave - 7) * SubBuckets + sub;
}

qint64 ResponseHistogram::bucketLow(int index)
{
    if (index < LinearLimit)
        return index;
    const int octave = (index - LinearLimit) / SubBuckets + 7;
    const int sub = (index - LinearLimit) % SubBuckets;
    return qint64(SubBuckets + sub) << (octave - 6);
}

qint64 ResponseHistogram::bucketHigh(int index)
{
    if (index < LinearLimit)
        return index + 1;
    const int octave = (index - LinearLimit) / SubBuckets + 7;
    return bucketLow(index) + (qint64(1) << (octave - 6));
}

void ResponseHistogram::add(qint64 us)
{
    us = std::max<qint64>(us, 0);
    ++m_counts[std::size_t(bucketOf(us))];
    if (m_count == 0) {
        m_min = m_max = us;
    } else {
        m_min = std::min(m_min, us);
        m_max = std::max(m_max, us);
    }
    ++m_count;
    m_sum += double(us);
}

void ResponseHistogram::clear()
{
    *this = ResponseHistogram();
}

qint64 ResponseHistogram::representative(int index) const
{
    // Integer middle: with integer times a bucket of width w holds lo .. lo + w - 1.
    const qint64 middle = (bucketLow(index) + bucketHigh(index) - 1) / 2;
    return std::clamp(middle, m_min, m_max);
}

qint64 ResponseHistogram::percentile(int perMille) const
{
    if (m_count == 0)
        return -1;
    perMille = std::clamp(perMille, 0, 1000);
    const qint64 rank = std::max<qint64>((qint64(perMille) * m_count + 999) / 1000, 1);
    qint64 seen = 0;
    for (int i = 0; i < BucketCount; ++i) {
        seen += m_counts[std::size_t(i)];
        if (seen >= rank)
            return representative(i);
    }
    return m_max;
}

#pragma once

#include <QtGlobal>

#include <array>

// Response times (microseconds) of a whole run in a fixed amount of memory, with
// percentiles exact to within 1 % or 10 us, whichever is larger.
//
// Log-linear buckets: below 128 us one bucket per microsecond; above, every
// power of two is cut into 64 equal buckets, so a bucket is at most 1/64 of the
// values it holds wide and its middle is within 0.8 % of any of them. Times of
// 2^41 us (25 days) and more share the last bucket; min and max stay exact.
class ResponseHistogram
{
public:
    static constexpr int SubBuckets = 64;
    static constexpr int LinearLimit = 2 * SubBuckets; // 128 us: below, one bucket per microsecond
    static constexpr int HighestOctave = 40; // the last octave starts at 2^40 us
    static constexpr int BucketCount = LinearLimit + (HighestOctave - 7 + 1) * SubBuckets;

    void add(qint64 us);
    void clear();

    qint64 count() const { return m_count; }
    qint64 min() const { return m_count ? m_min : -1; }
    qint64 max() const { return m_count ? m_max : -1; }
    double mean() const { return m_count ? m_sum / double(m_count) : -1; }

    // The nearest-rank percentile, given in thousandths (500 = median, 990 =
    // p99): the smallest recorded time that at least that share of all times
    // does not exceed, within the accuracy above. -1 when empty.
    qint64 percentile(int perMille) const;

    // The buckets, for drawing a distribution: times in [bucketLow(i), bucketHigh(i)).
    static int bucketOf(qint64 us);
    static qint64 bucketLow(int index);
    static qint64 bucketHigh(int index);
    qint64 countIn(int index) const { return m_counts[std::size_t(index)]; }
    // The time a bucket stands for: its middle, kept within the recorded min and max.
    qint64 representative(int index) const;

private:
    std::array<qint64, BucketCount> m_counts {};
    qint64 m_count = 0;
    double m_sum = 0;
    qint64 m_min = 0;
    qint64 m_max = 0;
};

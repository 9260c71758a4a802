#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tavrix {

// Memory for values of many megabytes (a huge note read from the store), backed by transparent huge pages
// where the kernel offers them: faulting in a large value 4 KiB at a time can cost more than copying it.
class LargeBuffer
{
public:
    // Values from this size on take this path; smaller ones use the usual allocations.
    static constexpr qsizetype kThreshold = qsizetype(4) << 20;

    explicit LargeBuffer(qsizetype size);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    char *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    QByteArrayView view() const { return {m_data, m_size}; }

    // Asks for huge pages for the whole 2 MiB pages inside [data, data + size) (untouched memory only).
    static void adviseHugePages(void *data, qsizetype size);

private:
    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_mapped = 0;
};

// UTF-8 into a QString whose memory is advised for huge pages when large. Absent for invalid UTF-8.
std::optional<QString> decodeLargeUtf8(QByteArrayView utf8);

} // namespace tavrix

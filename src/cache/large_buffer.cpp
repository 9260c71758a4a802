/*
 * Maps anonymous memory for large values and asks the kernel to back the whole 2 MiB stretches
 * inside it with huge pages. The decoder gives the same advice for a string it sizes up front,
 * before writing into it, and shortens the string afterwards.
 */
#include "cache/large_buffer.h"

#include <QStringDecoder>

#include <new>

#include <sys/mman.h>

namespace tavrix {

namespace {
constexpr quintptr kHugePage = quintptr(2) << 20;
}

LargeBuffer::LargeBuffer(qsizetype size) : m_size(size)
{
    // mmap refuses a length of zero, so an empty buffer still maps one byte.
    m_mapped = qMax<qsizetype>(size, 1);
    void *p = mmap(nullptr, size_t(m_mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char *>(p);
    adviseHugePages(m_data, m_mapped);
}

LargeBuffer::~LargeBuffer()
{
    munmap(m_data, size_t(m_mapped));
}

void LargeBuffer::adviseHugePages(void *data, qsizetype size)
{
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end down: 6 MiB of data at 3 MiB gives 4 to 8 MiB.
    const quintptr begin = (quintptr(data) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // only advice: failure is fine
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

std::optional<QString> decodeLargeUtf8(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // One UTF-16 unit at most per byte.
    QString text(utf8.size(), Qt::Uninitialized);
    if (utf8.size() >= LargeBuffer::kThreshold)
        LargeBuffer::adviseHugePages(text.data(), utf8.size() * qsizetype(sizeof(QChar)));
    QChar *end = decoder.appendToBuffer(text.data(), utf8);
    if (decoder.hasError())
        return std::nullopt;
    text.resize(end - text.constData());
    return text;
}

} // namespace tavrix

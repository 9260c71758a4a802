#pragma once

// Shared by the fuzz targets: property checks that stop the run, and a reader that cuts one input into the
// pieces a target needs.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tavrix::fuzz {

[[noreturn]] inline void propertyFailed(const char *file, int line, const char *condition, const QString &detail)
{
    std::fprintf(stderr, "\nPROPERTY FAILED at %s:%d: %s\n%s\n", file, line, condition, qPrintable(detail));
    std::fflush(stderr);
    std::abort();  // libFuzzer keeps the input as a crash; the replay test fails
}

// Dates without a zone are read in the machine's zone: a zone with summer time makes the fuzzers meet its
// gaps and repeated hours, the same zone in every run.
inline void setUp()
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false\ntavrix.*=false"));
}

// Takes pieces off the front of an input; what is missing reads as zero or empty.
class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size) : m_p(data), m_end(data + size) {}

    uint8_t byte()
    {
        return m_p < m_end ? *m_p++ : 0;
    }
    // Bytes up to (not including) the next `stop`, or to the end.
    QByteArray until(char stop)
    {
        if (m_p >= m_end)
            return QByteArray();
        const uint8_t *at = static_cast<const uint8_t *>(std::memchr(m_p, stop, size_t(m_end - m_p)));
        const uint8_t *end = at ? at : m_end;
        QByteArray out(reinterpret_cast<const char *>(m_p), end - m_p);
        m_p = at ? at + 1 : m_end;
        return out;
    }
    QByteArray rest()
    {
        if (m_p >= m_end)
            return QByteArray();
        QByteArray out(reinterpret_cast<const char *>(m_p), m_end - m_p);
        m_p = m_end;
        return out;
    }
    bool atEnd() const { return m_p >= m_end; }

private:
    const uint8_t *m_p;
    const uint8_t *m_end;
};

} // namespace tavrix::fuzz

#define FUZZ_CHECK(condition, detail)                                                                     \
    do {                                                                                                  \
        if (!(condition))                                                                                 \
            ::tavrix::fuzz::propertyFailed(__FILE__, __LINE__, #condition, (detail));                     \
    } while (0)

#pragma once

#include <QString>
#include <QTemporaryDir>

class QProcess;

#include <QCoro/QCoroTask>

#include <exception>
#include <type_traits>

namespace tavrix::test {

// A private data folder for the store of one test; removed afterwards.
class TempProfile
{
public:
    TempProfile();
    ~TempProfile();
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Makes a helper process (a server the test starts) end with the test, even when the test crashes: a
// helper left running keeps the test's output open and the test runner waiting.
void endWithTest(QProcess &process);

// Waits for a task and rethrows its failure (QCoro::waitFor alone never returns from a failed task).
template<typename T>
T run(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto guarded = [&]() -> QCoro::Task<T> {
        try {
            co_return co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if constexpr (!std::is_void_v<T>)
            co_return T{};
    };
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(guarded());
        if (failure)
            std::rethrow_exception(failure);
    } else {
        T value = QCoro::waitFor(guarded());
        if (failure)
            std::rethrow_exception(failure);
        return value;
    }
}

} // namespace tavrix::test

// Skips a test whose environment lacks something it needs (a session bus, the keyring, PulseAudio), but
// fails it when the variable CI is set: a CI run never passes on a suite that did not run.
#define TAVRIX_SKIP_MISSING(reason)                                                    \
    do {                                                                               \
        if (qEnvironmentVariableIsSet("CI"))                                           \
            QFAIL("CI is set but the environment is incomplete: " reason);             \
        QSKIP(reason);                                                                 \
    } while (false)

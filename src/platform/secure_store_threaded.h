#pragma once

#include "platform/secure_store.h"

#include <QThread>

#include <functional>
#include <memory>

namespace tavrix {

// Runs another store's operations on the credential thread, so that their round trips to the credential
// service go on while the interface thread is busy (loading the window at start-up). Operations start in
// the order they were asked for; results and failures come back on the caller's thread. One thread serves
// every such store of the process, until the application object ends: QtKeychain keeps its job queue on the
// thread that first used it.
class ThreadedSecureStore : public SecureStore
{
public:
    using Factory = std::function<std::unique_ptr<SecureStore>()>;
    // The backend is made, used and destroyed on the credential thread.
    explicit ThreadedSecureStore(Factory makeBackend);
    ~ThreadedSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    static QThread *credentialThread();

private:
    template<typename T>
    QCoro::Task<T> call(std::function<QCoro::Task<T>(SecureStore &)> operation);

    QObject *m_context = nullptr;  // lives on the credential thread
    std::shared_ptr<std::unique_ptr<SecureStore>> m_backend;
};

} // namespace tavrix

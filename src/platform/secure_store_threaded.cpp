/*
 * Carries store operations to one shared credential thread and brings their outcome back. read(),
 * write() and remove() wrap themselves as functions on the backend; call() posts such a function
 * to m_context, where a coroutine runs it, fills a shared Outcome and signals a Completion living
 * on the caller's thread. Making and destroying the backend go through the same context, which
 * keeps them in order with the operations. The caller's thread needs a running event loop to be
 * resumed.
 */
#include "platform/secure_store_threaded.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace tavrix {

namespace {

// Tells the waiting caller, on its own thread, that an operation has ended.
class Completion : public QObject
{
    Q_OBJECT
signals:
    void finished();
};

template<typename T>
struct Outcome
{
    // Stays empty when the operation fails. For read() the optional is nested: the outer one tells
    // whether there is a result, the inner one whether the key held a value.
    std::optional<T> value;
    std::exception_ptr failure;
};

// std::optional cannot hold void, so this form carries the failure alone.
template<>
struct Outcome<void>
{
    std::exception_ptr failure;
};

} // namespace

namespace {
QThread *g_credentialThread = nullptr;

void stopCredentialThread()
{
    // The thread must have ended before the delete, since destroying a running QThread aborts the
    // program.
    g_credentialThread->quit();
    g_credentialThread->wait();
    delete g_credentialThread;
    g_credentialThread = nullptr;
}
} // namespace

QThread *ThreadedSecureStore::credentialThread()
{
    if (!g_credentialThread) {
        g_credentialThread = new QThread;
        g_credentialThread->setObjectName(QStringLiteral("credentials"));
        g_credentialThread->start();
        // Runs when the application object is destroyed; as the pointer is cleared there, a later
        // use starts and registers a new thread.
        qAddPostRoutine(stopCredentialThread);
    }
    return g_credentialThread;
}

ThreadedSecureStore::ThreadedSecureStore(Factory makeBackend)
    : m_backend(std::make_shared<std::unique_ptr<SecureStore>>())
{
    m_context = new QObject;
    m_context->moveToThread(credentialThread());
    // The shared holder exists at once but is filled on the credential thread; operations posted
    // afterwards find it filled.
    QMetaObject::invokeMethod(m_context, [backend = m_backend, makeBackend = std::move(makeBackend)] {
        *backend = makeBackend();
    });
}

ThreadedSecureStore::~ThreadedSecureStore()
{
    // The backend goes on its own thread, after the operations already asked for.
    QObject *context = m_context;
    // Captures the holder and the context rather than this, which is gone by the time the function
    // runs.
    QMetaObject::invokeMethod(context, [backend = m_backend, context] {
        backend->reset();
        context->deleteLater();
    });
}

template<typename T>
QCoro::Task<T> ThreadedSecureStore::call(std::function<QCoro::Task<T>(SecureStore &)> operation)
{
    // The caller may be gone when the operation ends: the completion object is shared, and deleted on
    // the caller's thread.
    std::shared_ptr<Completion> done(new Completion, [](Completion *c) { c->deleteLater(); });
    // Owned by both sides, so the operation can still store its result after the caller has gone.
    auto outcome = std::make_shared<Outcome<T>>();
    auto finished = qCoro(done.get(), &Completion::finished);
    QMetaObject::invokeMethod(m_context, [backend = m_backend, operation = std::move(operation), done, outcome] {
        // The values go in as parameters because those are copied into the coroutine frame;
        // captures would die with the posted function while the operation is still suspended.
        [](std::shared_ptr<std::unique_ptr<SecureStore>> backend, std::function<QCoro::Task<T>(SecureStore &)> operation,
           std::shared_ptr<Completion> done, std::shared_ptr<Outcome<T>> outcome) -> QCoro::Task<> {
            try {
                if (!*backend)
                    throw SecureStoreError(SecureStoreError::Kind::Unavailable, QStringLiteral("no credential store"));
                if constexpr (std::is_void_v<T>)
                    co_await operation(**backend);
                else
                    outcome->value = co_await operation(**backend);
            } catch (...) {
                // Kept for the caller's thread; if it escaped here, finished() would not be posted
                // and the caller would wait forever.
                outcome->failure = std::current_exception();
            }
            // Queued, so the signal comes only when the caller's thread is back in its event loop,
            // with call() already suspended.
            QMetaObject::invokeMethod(done.get(), &Completion::finished, Qt::QueuedConnection);
        }(backend, operation, done, outcome);
    });
    co_await std::move(finished);
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

QCoro::Task<std::optional<QString>> ThreadedSecureStore::read(QString key)
{
    return call<std::optional<QString>>([key](SecureStore &store) { return store.read(key); });
}

QCoro::Task<void> ThreadedSecureStore::write(QString key, QString value)
{
    return call<void>([key, value](SecureStore &store) { return store.write(key, value); });
}

QCoro::Task<void> ThreadedSecureStore::remove(QString key)
{
    return call<void>([key](SecureStore &store) { return store.remove(key); });
}

} // namespace tavrix

#include "secure_store_threaded.moc"

/*
 * Checks that ThreadedSecureStore keeps its backend on a separate thread while callers still get
 * ordinary coroutine tasks. The backend here is a map in memory that notes each operation and its
 * thread in a Journal. Backend and test share the Journal through a shared_ptr, so it can still be
 * read once the store is gone. The store is given a factory instead of a finished backend, because
 * the backend must be created on the thread it will live on.
 */
#include "platform/secure_store_threaded.h"

#include <QCoroSignal>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <vector>

#include "test_support.h"

using namespace tavrix;
using tavrix::test::run;

namespace {

// What the backend saw, shared with the test thread.
struct Journal
{
    // Guards the two lists, which the backend's thread appends to. The semaphore does its own
    // locking.
    QMutex mutex;
    QStringList operations;
    QList<QThread *> threads;
    QSemaphore reads;  // one release per read that has answered
    // Written by the backend's destructor and read only after the store has left its scope, so the
    // store's destructor has to wait until the backend is gone.
    bool destroyedOnItsThread = false;
};

// Exists only to have a signal to wait for.
class Tick : public QObject
{
    Q_OBJECT
signals:
    void done();
};

// Answers after a turn of its own thread's event loop, as the credential service does.
class SlowMemoryStore : public SecureStore
{
public:
    // Remembers the constructing thread, against which the destructor compares its own.
    explicit SlowMemoryStore(std::shared_ptr<Journal> journal) : m_journal(std::move(journal)), m_thread(QThread::currentThread()) {}
    ~SlowMemoryStore() override { m_journal->destroyedOnItsThread = QThread::currentThread() == m_thread; }

    // The key is taken by value so that the coroutine owns a copy across its suspension; a
    // reference could dangle once the caller has moved on.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Noted before the suspension, so the journal shows the order in which operations began,
        // not the order in which they ended.
        note(QStringLiteral("read:") + key);
        co_await turn();
        if (key == QLatin1String("broken"))
            throw SecureStoreError(SecureStoreError::Kind::Failed, QStringLiteral("read broken: refused"));
        const auto it = m_values.constFind(key);
        const std::optional<QString> value = it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
        // Reached only by reads that succeed: "broken" throws above and releases nothing, so a
        // test must not count it.
        m_journal->reads.release();
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        note(QStringLiteral("write:") + key);
        co_await turn();
        m_values.insert(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        note(QStringLiteral("remove:") + key);
        co_await turn();
        m_values.remove(key);
    }

private:
    void note(const QString &what)
    {
        QMutexLocker lock(&m_journal->mutex);
        m_journal->operations.append(what);
        m_journal->threads.append(QThread::currentThread());
    }
    static QCoro::Task<void> turn()
    {
        Tick tick;
        // Queued, so the signal comes from a later turn of the loop, when the coroutine is already
        // waiting for it. Emitted directly it would be missed and the coroutine would never
        // resume. The Tick lives in the coroutine frame and so survives the wait.
        QMetaObject::invokeMethod(&tick, &Tick::done, Qt::QueuedConnection);
        co_await qCoro(&tick, &Tick::done);
    }

    std::shared_ptr<Journal> m_journal;
    QThread *m_thread;
    QHash<QString, QString> m_values;
};

} // namespace

class TestSecureStoreThreaded : public QObject
{
    Q_OBJECT

private slots:
    // Values, order and failures come through as from the backend itself; the backend lives on its own thread.
    void actsAsItsBackend()
    {
        auto journal = std::make_shared<Journal>();
        {
            ThreadedSecureStore store([journal] { return std::make_unique<SlowMemoryStore>(journal); });
            // All four calls are made before any result is collected, so their order is tested
            // while they overlap: "a" gets "1", then "2", and the read must see "2".
            auto first = store.write(QStringLiteral("a"), QStringLiteral("1"));
            auto second = store.write(QStringLiteral("a"), QStringLiteral("2"));
            auto removal = store.remove(QStringLiteral("b"));
            auto read = store.read(QStringLiteral("a"));
            run(std::move(first));
            run(std::move(second));
            run(std::move(removal));
            QCOMPARE(run(std::move(read)), std::optional<QString>(QStringLiteral("2")));
            QCOMPARE(run(store.read(QStringLiteral("missing"))), std::nullopt);
            try {
                run(store.read(QStringLiteral("broken")));
                QFAIL("a failure of the backend must reach the caller");
            } catch (const SecureStoreError &e) {
                QCOMPARE(e.kind(), SecureStoreError::Kind::Failed);
                QCOMPARE(e.message(), QStringLiteral("read broken: refused"));
            }
            QCOMPARE(journal->operations, QStringList({"write:a", "write:a", "remove:b", "read:a", "read:missing",
                                                      "read:broken"}));
            // The journal holds one thread for each operation, and none may be the test's own.
            for (QThread *thread : std::as_const(journal->threads))
                QVERIFY(thread != QThread::currentThread());
        }
        QVERIFY(journal->destroyedOnItsThread);
    }

    // The point of the thread: reads are answered while the caller's thread does not return to its loop.
    void answersWhileTheCallerIsBusy()
    {
        auto journal = std::make_shared<Journal>();
        ThreadedSecureStore store([journal] { return std::make_unique<SlowMemoryStore>(journal); });
        std::vector<QCoro::Task<std::optional<QString>>> reads;
        for (int i = 0; i < 7; ++i)
            reads.push_back(store.read(QStringLiteral("k%1").arg(i)));
        // Blocked, as while the window loads: the backend still answers all seven.
        QVERIFY(journal->reads.tryAcquire(7, 10'000));
        // Results are collected only now. The store is empty, so each read answers with no value.
        for (auto &read : reads)
            QCOMPARE(run(std::move(read)), std::nullopt);
    }

    // A caller that stops waiting leaves nothing dangling behind.
    void callerGoneBeforeTheAnswer()
    {
        auto journal = std::make_shared<Journal>();
        ThreadedSecureStore store([journal] { return std::make_unique<SlowMemoryStore>(journal); });
        { auto dropped = store.read(QStringLiteral("x")); }
        // The task is already destroyed, yet the backend must still finish the read and release
        // the semaphore. Waiting for that first means the next read meets a store that has already
        // dealt with the abandoned answer.
        QVERIFY(journal->reads.tryAcquire(1, 10'000));
        QCOMPARE(run(store.read(QStringLiteral("x"))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecureStoreThreaded)
#include "test_secure_store_threaded.moc"

#pragma once

#include <QHash>
#include <QString>

namespace devserver {

// Slows down repeated failed sign-ins, per account and per client address: after a few free failures each
// further attempt waits 1 s, then 2 s, 4 s ... up to 30 s; a key is forgotten 15 minutes after its last
// failure, and an account's on its next success.
class SignInThrottle
{
public:
    SignInThrottle(int freeAccountFailures = 5, int freeAddressFailures = 20)
        : m_freeAccount(freeAccountFailures), m_freeAddress(freeAddressFailures) {}

    static constexpr qint64 kMaxDelayMs = 30000;
    static constexpr qint64 kForgetMs = 15 * 60 * 1000;
    static constexpr int kMaxKeys = 100000;

    // How long an attempt for this account from this address waits before it is checked.
    qint64 delayMs(const QString &account, const QString &address, qint64 nowMs) const;
    void failed(const QString &account, const QString &address, qint64 nowMs);
    void succeeded(const QString &account);

private:
    struct Entry { int failures = 0; qint64 lastMs = 0; };
    static qint64 delayFor(const Entry &e, int free, qint64 nowMs);
    void bump(QHash<QString, Entry> &map, const QString &key, qint64 nowMs);

    int m_freeAccount;
    int m_freeAddress;
    QHash<QString, Entry> m_accounts;
    QHash<QString, Entry> m_addresses;
};

} // namespace devserver

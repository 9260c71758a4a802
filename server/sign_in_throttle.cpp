/*
 * Counts failures in two maps, by lower-cased account and by address; failed raises both,
 * succeeded clears only the account, and delayMs reports the longer wait without sleeping itself.
 */
#include "sign_in_throttle.h"

#include <algorithm>

namespace devserver {

// With 5 free failures, the 5th gives 1000 ms, the 9th 16000 ms, and the 10th would give 32000 ms
// but is capped at 30000. Limiting the shift to 15 keeps it from overflowing.
qint64 SignInThrottle::delayFor(const Entry &e, int free, qint64 nowMs)
{
    if (nowMs - e.lastMs > kForgetMs || e.failures < free)
        return 0;
    const int over = std::min(e.failures - free, 15);
    return std::min<qint64>(1000LL << over, kMaxDelayMs);
}

qint64 SignInThrottle::delayMs(const QString &account, const QString &address, qint64 nowMs) const
{
    const auto a = m_accounts.constFind(account.toLower());
    const auto b = m_addresses.constFind(address);
    return std::max(a == m_accounts.cend() ? 0 : delayFor(*a, m_freeAccount, nowMs),
                    b == m_addresses.cend() ? 0 : delayFor(*b, m_freeAddress, nowMs));
}

void SignInThrottle::bump(QHash<QString, Entry> &map, const QString &key, qint64 nowMs)
{
    // Expired keys are dropped only when a new key meets a full map.
    if (map.size() >= kMaxKeys && !map.contains(key)) {
        map.removeIf([&](const QHash<QString, Entry>::iterator it) { return nowMs - it->lastMs > kForgetMs; });
        if (map.size() >= kMaxKeys)
            map.clear();  // a flood of names: start again rather than grow
    }
    Entry &e = map[key];
    if (nowMs - e.lastMs > kForgetMs)
        e.failures = 0;
    ++e.failures;
    e.lastMs = nowMs;
}

void SignInThrottle::failed(const QString &account, const QString &address, qint64 nowMs)
{
    bump(m_accounts, account.toLower(), nowMs);
    bump(m_addresses, address, nowMs);
}

void SignInThrottle::succeeded(const QString &account)
{
    m_accounts.remove(account.toLower());
}

} // namespace devserver

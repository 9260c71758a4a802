/*
 * Derives salted password hashes and checks a password by deriving again with the stored salt and
 * iteration count, then comparing.
 */
#include "passwords.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace devserver::passwords {

QByteArray salt()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words);
}

QByteArray hash(const QString &password, const QByteArray &salt, int iterations)
{
    // The result is 32 bytes; changing that length would make stored hashes fail the size check.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

bool verify(const QString &password, const QByteArray &salt, const QByteArray &expected, int iterations)
{
    return constantTimeEquals(hash(password, salt, iterations), expected);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects differing bits without stopping early, so timing does not show where the first
    // mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace devserver::passwords

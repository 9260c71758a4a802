/*
 * Makes and checks password hashes; the salt and iteration count must be kept with each hash for
 * verify to repeat it.
 */
#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-HMAC-SHA256 password hashes.
namespace devserver::passwords {

QByteArray salt();
QByteArray hash(const QString &password, const QByteArray &salt, int iterations);
bool verify(const QString &password, const QByteArray &salt, const QByteArray &expected, int iterations);
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace devserver::passwords

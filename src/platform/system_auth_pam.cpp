/*
 * Checks a password through PAM without a terminal: a callback answers PAM's prompts from a user
 * name and password supplied up front. checkBlocking() runs one whole PAM transaction on the
 * calling thread and sorts PAM's return codes into five results. check() hands that work to the
 * global thread pool and resumes its caller with the outcome. An object holds just a service name
 * and a configuration directory, so a copy of it can work on another thread.
 */
#include "platform/system_auth_pam.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tavrix {

namespace {

// Borrowed pointers: both byte arrays must stay alive until the PAM transaction ends, since
// converse() reads through them whenever PAM calls it.
struct Conversation
{
    const QByteArray *user;
    const QByteArray *password;
};

// PAM releases replies with free(), so the copy comes from malloc() and not new. A 6-byte password
// takes 7 bytes with its terminator.
char *duplicate(const QByteArray &text)
{
    char *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (copy) {
        std::memcpy(copy, text.constData(), size_t(text.size()));
        copy[text.size()] = '\0';
    }
    return copy;
}

int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto *conv = static_cast<const Conversation *>(data);
    // Zeroed memory leaves resp null for messages that get no answer. On success PAM takes over
    // the array and its strings.
    auto *replies = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = duplicate(*conv->password);
            break;
        case PAM_PROMPT_ECHO_ON:
            replies[i].resp = duplicate(*conv->user);
            break;
        default:  // information and error texts need no answer
            break;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// data() detaches a shared array, so the zeros reach the original bytes only when this is their
// sole holder.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
    bytes.clear();
}

} // namespace

PamPasswordCheck::PamPasswordCheck(QString service, QString confDir)
    : m_service(std::move(service)), m_confDir(std::move(confDir))
{
}

QString PamPasswordCheck::defaultService()
{
    return QFileInfo::exists(QStringLiteral("/etc/pam.d/tavrix-notes")) ? QStringLiteral("tavrix-notes")
                                                                         : QStringLiteral("login");
}

QString PamPasswordCheck::currentUser()
{
    // getpwuid() returns static storage, so the name is copied at once.
    const passwd *pw = getpwuid(getuid());
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool PamPasswordCheck::usable(const QString &user) const
{
    if (user.isEmpty())
        return false;
    const QString dir = m_confDir.isEmpty() ? QStringLiteral("/etc/pam.d") : m_confDir;
    return QFileInfo::exists(dir + QLatin1Char('/') + m_service) || QFileInfo::exists(dir + QStringLiteral("/other"));
}

PamPasswordCheck::Result PamPasswordCheck::checkBlocking(const QString &user, QByteArray password, QString *detail) const
{
    const QByteArray userBytes = user.toLocal8Bit();
    const Conversation data{&userBytes, &password};
    const pam_conv conv{&converse, const_cast<Conversation *>(&data)};
    pam_handle_t *handle = nullptr;
    const QByteArray service = m_service.toLocal8Bit();
    const QByteArray confDir = QFileInfo(m_confDir).absoluteFilePath().toLocal8Bit();
    int rc = m_confDir.isEmpty()
                 ? pam_start(service.constData(), userBytes.constData(), &conv, &handle)
                 : pam_start_confdir(service.constData(), userBytes.constData(), &conv, confDir.constData(), &handle);
    if (rc != PAM_SUCCESS) {
        wipe(password);
        if (detail)
            *detail = QStringLiteral("pam_start: %1").arg(rc);
        return Result::Unavailable;
    }
    rc = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // converse() reads the password during pam_authenticate(), so it can be wiped only now.
    wipe(password);
    // pam_strerror() takes the handle, so the message is copied before pam_end().
    if (detail)
        *detail = QString::fromLocal8Bit(pam_strerror(handle, rc));
    pam_end(handle, rc);

    switch (rc) {
    case PAM_SUCCESS:
        return Result::Success;
    case PAM_AUTH_ERR:
        return Result::Refused;
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT:
    case PAM_PERM_DENIED:
    case PAM_CONV_ERR:
        return Result::Denied;
    case PAM_AUTHINFO_UNAVAIL:
    case PAM_MODULE_UNKNOWN:
    case PAM_SERVICE_ERR:
    case PAM_OPEN_ERR:
    case PAM_SYMBOL_ERR:
        return Result::Unavailable;
    default:
        return Result::SystemError;
    }
}

QCoro::Task<PamPasswordCheck::Result> PamPasswordCheck::check(QString user, QString password, QString *detail) const
{
    QByteArray bytes = password.toUtf8();
    password.fill(QChar(u'\0'));
    password.clear();

    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    // The worker writes here and not through detail, which could be gone if the waiting coroutine
    // is destroyed first.
    auto localDetail = std::make_shared<QString>();
    auto secret = std::make_shared<QByteArray>(std::move(bytes));
    const PamPasswordCheck self = *this;
    QThreadPool::globalInstance()->start([self, user, secret, promise, localDetail] {
        promise->start();
        // Moving the bytes out leaves checkBlocking() as their sole holder, which its wipe relies
        // on.
        promise->addResult(self.checkBlocking(user, std::move(*secret), localDetail.get()));
        promise->finish();
    });
    const Result result = co_await future;
    if (detail)
        *detail = *localDetail;
    co_return result;
}

} // namespace tavrix

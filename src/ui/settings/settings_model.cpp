/*
 * Runs the settings page's actions and keeps the state they report, with one shared changed signal
 * for all of it. loadAppInfo stores the version that exportNotes puts into the backup, and
 * exportNotes keeps the bytes that saveBackup writes, so a save needs an export before it. The
 * actions that wait on a controller are coroutines: each holds a QPointer to the model and checks
 * it after a wait before touching a member, since the model may be gone by then. The language
 * lookups all rest on languageIndex.
 */
#include "ui/settings/settings_model.h"

#include "auth/auth_controller.h"
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "l10n/locale_format.h"
#include "models/date_time.h"
#include "models/json_read.h"
#include "services/api_exception.h"
#include "state/notes_controller.h"
#include "ui/settings/app_version.h"

#include <QCborArray>
#include <QCborMap>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSaveFile>

namespace tavrix {

// The row order is a contract: languageIndex returns positions in this table, its fallback is the
// fixed position 1, and QML receives the rows in the same order. Moving English means changing
// that fallback too.
const QList<SettingsModel::Language> &SettingsModel::supportedLanguages()
{
    static const QList<Language> table{
        {"tr", "Türkçe", "Türkçe", "🇹🇷"},
        {"en", "English", "English", "🇬🇧"},
        {"de", "German", "Deutsch", "🇩🇪"},
        {"fr", "French", "Français", "🇫🇷"},
        {"es", "Spanish", "Español", "🇪🇸"},
        {"ar", "Arabic", "العربية", "🇸🇦"},
        {"ja", "Japanese", "日本語", "🇯🇵"},
        {"zh", "Chinese", "中文", "🇨🇳"},
    };
    return table;
}

SettingsModel::SettingsModel(QObject *parent) : QObject(parent) {}

void SettingsModel::setNotes(NotesController *notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    emit changed();
}

void SettingsModel::setAuth(AuthController *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    emit changed();
}

QVariantList SettingsModel::languages() const
{
    QVariantList out;
    for (const Language &l : supportedLanguages())
        out << QVariantMap{{QStringLiteral("code"), QString::fromUtf8(l.code)},
                           {QStringLiteral("englishName"), QString::fromUtf8(l.englishName)},
                           {QStringLiteral("nativeName"), QString::fromUtf8(l.nativeName)},
                           {QStringLiteral("flag"), QString::fromUtf8(l.flag)}};
    return out;
}

QString SettingsModel::languageCodeOf(const QString &code) const
{
    return QString::fromUtf8(supportedLanguages().at(languageIndex(code)).code);
}
QString SettingsModel::languageNameOf(const QString &code) const
{
    return QString::fromUtf8(supportedLanguages().at(languageIndex(code)).nativeName);
}
QString SettingsModel::languageFlagOf(const QString &code) const
{
    return QString::fromUtf8(supportedLanguages().at(languageIndex(code)).flag);
}

QVariantList SettingsModel::syncIntervals() const
{
    QVariantList out;
    for (int minutes : kSyncIntervals)
        out << minutes;
    return out;
}

void SettingsModel::loadAppInfo()
{
    const QString version = AppVersion::version();
    const QString build = AppVersion::buildNumber();
    m_version = version.isEmpty() ? QStringLiteral("1.0.0") : version;
    m_build = build.isEmpty() ? QStringLiteral("1") : build;
    emit changed();
}

// Runs to its end without returning to the event loop, signalling once when the loading starts and
// once when the figures are settled. m_statsLoaded becomes true after a failure as well: it says
// that the figures are final, not that the read succeeded.
void SettingsModel::loadStorageStats()
{
    m_statsLoading = true;
    emit changed();
    try {
        // Counted without decoding: a large cache is not held in memory for a figure.
        const int count = NotesCache::countNotes();
        SyncQueue::count();
        m_totalNotes = count;
        m_cacheSize = cacheSizeText(count);
    } catch (...) {
        m_totalNotes = 0;
        m_cacheSize = QStringLiteral("0 KB");
    }
    m_statsLoading = false;
    m_statsLoaded = true;
    emit changed();
}

// The stores are emptied before the controller's clear() is awaited, and the refresh comes last so
// that its notes are not wiped again. The result is false when a step throws, even if the stores
// were already emptied by then.
QCoro::Task<bool> SettingsModel::clearCacheNow()
{
    QPointer<SettingsModel> self(this);
    try {
        NotesCache::clear();
        SyncQueue::clear();
        SettingsCache::ensureInitialized();
        if (m_notes)
            co_await m_notes->clear();
        // The model is gone but the clearing is done, so this counts as success; the steps below
        // use members and must not run.
        if (!self)
            co_return true;
        loadStorageStats();
        emit message(S::of().cacheCleared(), QStringLiteral("success"), 0);
        if (m_notes) {
            co_await m_notes->refresh();
            // The figures of what the refresh brought back.
            if (self)
                loadStorageStats();
        }
    } catch (...) {
        if (self)
            emit message(QStringLiteral("Error clearing cache: ") + failureText(std::current_exception()),
                         QStringLiteral("error"), 0);
        co_return false;
    }
    co_return true;
}

bool SettingsModel::exportNotes()
{
    try {
        const QList<Note> notes = NotesCache::readNotes();
        if (notes.isEmpty()) {
            emit message(S::of().noNotesToExport(), QStringLiteral("info"), 0);
            return false;
        }
        QByteArray json = backupDocument(notes, DateTime::nowLocal(), m_version);
        const QString name = backupFileNameFor(DateTime::nowLocal());
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        // The clipboard is filled before the members change: if anything up to here throws, the
        // previous backup and its name stay available to saveBackup.
        clipboard->setText(QString::fromUtf8(json));
        m_backup = std::move(json);
        m_backupFileName = name;
        emit changed();
        emit exportReady(notes.size(), name);
        return true;
    } catch (...) {
        emit message(QStringLiteral("Export error: ") + failureText(std::current_exception()),
                     QStringLiteral("error"), 0);
    }
    return false;
}

bool SettingsModel::saveBackup(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (m_backup.isEmpty() || path.isEmpty())
        return false;
    // Written beside the target and renamed over it once complete.
    QSaveFile out(path);
    QString reason;
    if (!out.open(QIODevice::WriteOnly))
        reason = out.errorString();
    else if (out.write(m_backup) != m_backup.size())
        reason = out.errorString();
    if (!reason.isEmpty()) {
        // Once cancelled, commit() discards the temporary file instead of renaming it, so the
        // target keeps its old content.
        out.cancelWriting();
        out.commit();
    } else if (!out.commit()) {
        reason = out.errorString();
    }
    if (!reason.isEmpty()) {
        emit message(S::of().backupSaveFailed(reason), QStringLiteral("error"), 6000);
        return false;
    }
    emit message(S::of().backupSaved(QFileInfo(path).fileName()), QStringLiteral("success"), 0);
    return true;
}

// The URL is taken by value because the coroutine can outlive the caller's object; a reference
// could dangle after the first wait.
QCoro::Task<bool> SettingsModel::uploadNow(bool workspaceLogo, QUrl file)
{
    QPointer<SettingsModel> self(this);
    // Refers to a member of this model, so after the wait it may be written only once self is
    // known to be alive.
    bool &busy = workspaceLogo ? m_logoBusy : m_profileBusy;
    try {
        if (!m_auth)
            throw std::runtime_error("no sign-in");
        const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        // Refused before anything is read or sent; a file that grows meanwhile is checked again below.
        QByteArray bytes = f.size() > kMaxUploadBytes ? QByteArray() : f.read(kMaxUploadBytes + 1);
        // The read asks for one byte more than allowed so that an excess can be seen: with the
        // limit of 5242880, a file of exactly that size passes, while 5242881 bytes read are
        // refused.
        if (f.size() > kMaxUploadBytes || bytes.size() > kMaxUploadBytes) {
            emit message(S::of().fileSizeLimit(), QStringLiteral("error"), 0);
            co_return false;
        }
        const QString name = QFileInfo(path).fileName();
        // Set only now, so a file that cannot be opened or is too large never shows as an upload
        // in progress.
        busy = true;
        emit changed();
        AuthController *auth = m_auth;
        bool ok = false;
        if (workspaceLogo)
            ok = co_await auth->updateWorkspaceLogo(bytes, name);
        else
            ok = co_await auth->updateProfileImage(bytes, name);
        if (!self)
            co_return ok;
        busy = false;
        emit changed();
        if (ok) {
            emit message(workspaceLogo ? S::of().workspaceLogoUpdated() : S::of().profilePhotoUpdated(),
                         QStringLiteral("success"), 0);
        } else {
            const QString error = m_auth ? m_auth->error().value_or(QString()) : QString();
            emit message(error.isEmpty() ? S::of().error() : error, QStringLiteral("error"), 8000);
        }
        co_return ok;
    } catch (...) {
    }
    // Reached for a missing controller, a file that cannot be opened and a throw from the upload;
    // all of them show the general text, not the exception's own.
    if (self) {
        m_profileBusy = false;
        m_logoBusy = false;
        emit changed();
        emit message(S::of().error(), QStringLiteral("error"), 8000);
    }
    co_return false;
}

QCoro::Task<> SettingsModel::syncNowTask()
{
    // m_syncing is set before the first wait, so a second call made during a sync ends here and
    // starts nothing.
    if (!m_notes || m_syncing)
        co_return;
    QPointer<SettingsModel> self(this);
    m_syncing = true;
    emit changed();
    co_await m_notes->syncNow();
    if (!self)
        co_return;
    m_syncing = false;
    emit changed();
    emit message(S::of().syncComplete(), QStringLiteral("info"), 0);
}

QCoro::Task<bool> SettingsModel::deleteAccountNow()
{
    if (!m_auth || m_deleting)
        co_return false;
    QPointer<SettingsModel> self(this);
    m_deleting = true;
    emit changed();
    // Empty means success: the text serves as the failure flag as well, and failureText falls back
    // to the general error text so that an exception without text still counts.
    QString failure;
    try {
        co_await m_auth->deleteAccount();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return failure.isEmpty();
    m_deleting = false;
    emit changed();
    if (!failure.isEmpty())
        emit message(friendlyError(failure), QStringLiteral("error"), 6000);
    co_return failure.isEmpty();
}

void SettingsModel::copyDeviceId()
{
    const QString id = m_auth ? m_auth->deviceId().value_or(QString()) : QString();
    if (id.isEmpty() || !QGuiApplication::clipboard())
        return;
    QGuiApplication::clipboard()->setText(id);
    emit message(S::of().terminalIdCopied(), QStringLiteral("info"), 0);
}

// Compares each row with both the language code QLocale derives and the code as given. For "de_AT"
// QLocale gives German, whose code "de" is at position 2; "pt" has no row and falls to 1. An empty
// code skips QLocale and, matching nothing, ends at 1 too.
int SettingsModel::languageIndex(const QString &code)
{
    // Outdated codes ("iw") name their current language.
    const QString canonical = code.isEmpty() ? QString() : QLocale::languageToCode(QLocale(code).language());
    const auto &table = supportedLanguages();
    for (int i = 0; i < table.size(); ++i)
        if (canonical == QLatin1String(table[i].code) || code == QLatin1String(table[i].code))
            return i;
    return 1;  // English
}

// An estimate from the number of notes alone; no file is measured. The count is multiplied as a
// double and printed with one fixed decimal, so 3 notes give "~6.0 KB".
QString SettingsModel::cacheSizeText(int notes)
{
    return QLatin1Char('~') + QString::number(2.0 * notes, 'f', 1) + QStringLiteral(" KB");
}

QString SettingsModel::syncIntervalLabel(int minutes)
{
    return minutes == 60 ? S::of().oneHour() : S::of().everyMinutes(minutes);
}

QString SettingsModel::failureText(std::exception_ptr failure)
{
    return tavrix::failureText(failure, S::of().error());
}

QString SettingsModel::friendlyError(const QString &error)
{
    const QString lower = error.toLower();
    for (const char *sign : {"connectionerror", "socketerror", "connection refused"})
        if (lower.contains(QLatin1String(sign)))
            return S::of().supportEmail();
    return S::of().error();
}

QString SettingsModel::serverAddress(const QString &baseUrl)
{
    QString out = baseUrl;
    out.remove(QStringLiteral("https://"));
    out.remove(QStringLiteral("http://"));
    return out;
}

QByteArray SettingsModel::backupDocument(const QList<Note> &notes, const DateTime &exportDate, const QString &appVersion)
{
    QCborArray list;
    for (const Note &n : notes)
        list.append(n.toJson());
    QCborMap doc;
    doc.insert(QStringLiteral("exportDate"), exportDate.toIso8601());
    doc.insert(QStringLiteral("appVersion"), appVersion);
    doc.insert(QStringLiteral("totalNotes"), static_cast<qint64>(notes.size()));
    doc.insert(QStringLiteral("notes"), list);
    return json::write(doc, 2);
}

QString SettingsModel::backupFileNameFor(const DateTime &localTime)
{
    // The locale is fixed so that the name does not change with the application's language. The
    // stamp goes down to seconds: two backups made within one second get the same name.
    const LocaleFormat stamp(QStringLiteral("en_US"));
    return QStringLiteral("tavrix_notes_backup_") + stamp.formatPattern(localTime.toLocal(), QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".json");
}

} // namespace tavrix

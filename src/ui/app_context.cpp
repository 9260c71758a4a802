#include "app_context.h"

#include "auth/auth_storage.h"
#include "l10n/app_strings.h"
#include "cache/settings_cache.h"
#include "platform/connectivity.h"
#include "platform/secure_store_session.h"
#include "platform/run_config.h"
#include "services/biometric_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/sync_engine.h"
#include "ui/assistant/chat_session.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>

namespace tavrix {

namespace {
// Goes back to null by itself when the context is deleted with its parent, so no dangling pointer
// is left behind.
QPointer<AppContext> g_context;
std::shared_ptr<SystemAuthenticator> g_authenticator;
}

void AppContext::useSystemAuthenticator(std::shared_ptr<SystemAuthenticator> authenticator)
{
    // Read once, when security() first builds its controller; an authenticator given after that
    // has no effect on it.
    g_authenticator = std::move(authenticator);
}

AppContext *AppContext::instance()
{
    // The pointer is set only after the constructor has returned, so nothing run from the
    // constructor may call instance(): it would find null and build a second context.
    if (!g_context)
        g_context = new AppContext(QCoreApplication::instance());
    return g_context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    AppContext *context = instance();
    // A QML engine otherwise takes ownership of the singleton it is handed and would delete an
    // object that C++ code still uses.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

AppContext::AppContext(QObject *parent) : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
    // Queued: the store tells while it is still being opened.
    connect(
        Store::notifier(), &StoreNotifier::statusChanged, this,
        [this] {
            // A new status brings the notice back even when the user dismissed the one before it.
            m_storeNoticeDismissed = false;
            emit storeNoticeChanged();
        },
        Qt::QueuedConnection);
    // The notice is put together on each read in the current language, so a language change only
    // has to announce it again.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &AppContext::storeNoticeChanged);
    // Voice commands are deleted once transcribed; one a crash or a kill left behind goes at the next start.
    ChatSession::removeLeftoverRecordings(ChatSession::defaultRecordingsDir());
}

bool AppContext::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        emit systemPrefersDarkChanged();
    // Enter and Return press the focused button as Space does (desktop convention; Qt Quick's buttons
    // take only Space).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && watched->inherits("QQuickAbstractButton")) {
            auto *item = static_cast<QQuickItem *>(watched);
            if (item->isEnabled() && item->hasActiveFocus()) {
                QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
                QCoreApplication::sendEvent(item, &space);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool AppContext::systemPrefersDark() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255 and is split in the middle: a white window (255) counts as
    // light, a #202020 one (32) as dark.
    return window.lightness() < 128;
}

void AppContext::loadNotes()
{
    // Handed to the coroutine below as a parameter, which is copied into its frame; a captured
    // pointer would be lost with the temporary lambda at the first suspension.
    NotesController *controller = notes();
    // The gate read the cache already when it chose the home shell.
    if (!m_gate || !m_gate->notesHydrated())
        [](NotesController *c) -> QCoro::Task<> { co_await c->hydrateFromCache(); }(controller);
    // The hydration above is not awaited, so the refresh may be requested while the cache is still
    // being read.
    controller->requestRefresh();
}

QString AppContext::profileName() const
{
    const QString name = RunConfig::profile();
    return name == u"default" ? QString() : name;
}

void AppContext::keepOpenEditors()
{
    if (m_notes)
        m_notes->keepOpenEditors();
}

void AppContext::chooseThemeMode(const QString &name)
{
    // A name other than these three leaves the mode as it is.
    if (name == u"light")
        theme()->chooseMode(ThemeController::Mode::Light);
    else if (name == u"dark")
        theme()->chooseMode(ThemeController::Mode::Dark);
    else if (name == u"system")
        theme()->chooseMode(ThemeController::Mode::System);
}

AppContext::~AppContext()
{
    // The gate stops its engine before the notes controller goes.
    delete m_gate;
    m_gate = nullptr;
}

std::shared_ptr<SessionFallbackStore> AppContext::secureStore()
{
    if (!m_secureStore)
        m_secureStore = SessionFallbackStore::forProfile(RunConfig::profile());
    // Sign-in storage and security receive this same object, so both work on one store rather than
    // on two views of a profile.
    return m_secureStore;
}

ApiService *AppContext::api()
{
    if (!m_api) {
        m_api = new ApiService(this);
        connect(m_api, &ApiService::statusChanged, this, &AppContext::apiStatusChanged);
    }
    return m_api;
}

AuthStorage *AppContext::authStorage()
{
    if (!m_authStorage)
        m_authStorage = new AuthStorage(secureStore(), this);
    return m_authStorage;
}

ThemeController *AppContext::theme()
{
    if (!m_theme) {
        m_theme = new ThemeController(true, this);
        connect(m_theme, &ThemeController::languageChanged, this, &AppContext::loadToolkitTranslations);
        // The connection above hears only later changes, so the language the controller starts
        // with is loaded by hand.
        loadToolkitTranslations(m_theme->languageCode());
    }
    return m_theme;
}

void AppContext::loadToolkitTranslations(const QString &languageCode)
{
    // The old catalogs go before the early return below, so a switch from German to English leaves
    // no German texts installed.
    for (QTranslator *t : std::as_const(m_toolkitTranslators)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    m_toolkitTranslators.clear();
    // Chinese ships as zh_CN; English needs none.
    const QString suffix = languageCode == u"zh" ? QStringLiteral("zh_CN") : languageCode;
    if (suffix.isEmpty() || suffix == u"en")
        return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalog : {"qtbase", "qtdeclarative"}) {
        auto *translator = new QTranslator(this);
        // For "de" this looks for qtbase_de and qtdeclarative_de; a catalog that fails to load is
        // dropped without stopping the other.
        if (translator->load(QString::fromLatin1(catalog) + u'_' + suffix, dir)) {
            QCoreApplication::installTranslator(translator);
            m_toolkitTranslators << translator;
        } else {
            delete translator;
        }
    }
}

ViewPreferencesController *AppContext::viewPreferences()
{
    if (!m_viewPreferences)
        m_viewPreferences = new ViewPreferencesController(true, this);
    return m_viewPreferences;
}

SecurityController *AppContext::security()
{
    if (!m_security) {
        auto *biometrics = new BiometricService(
            g_authenticator ? g_authenticator : BiometricService::createPlatformAuthenticator(), this);
        m_security = new SecurityController(biometrics, secureStore(), true, this);
    }
    return m_security;
}

AuthController *AppContext::auth()
{
    if (!m_auth)
        m_auth = new AuthController(api(), authStorage(), nullptr, true, this);
    return m_auth;
}

SyncService *AppContext::sync()
{
    // The hub client keeps the address the REST client has now.
    if (!m_sync)
        m_sync = new SyncService(api()->baseUrl(), this);
    return m_sync;
}

NotesController *AppContext::notes()
{
    if (!m_notes) {
        // No refresh here: the sign-in is not restored yet. The gate's engine refreshes once signed in.
        m_notes = new NotesController(api(), sync(), this);
        // Must come before initialize(), so that the stored choice is in force when the service
        // starts.
        followNotificationPreference();
        NotificationService::instance().initialize();
        connect(&NotificationService::instance(), &NotificationService::openRequested, this,
                &AppContext::requestOpenNote);
    }
    return m_notes;
}

ConnectivityMonitor *AppContext::connectivity()
{
    if (!m_connectivity)
        m_connectivity = new SystemConnectivityMonitor(this);
    return m_connectivity;
}

void AppContext::requestOpenNote(qint64 noteId)
{
    // Stored before the signals, so a slot that calls takeNoteToOpen() at once finds it. A second
    // request replaces one still waiting.
    m_noteToOpen = noteId;
    emit raiseRequested();
    emit noteOpenRequested();
}

void AppContext::requestNewNote()
{
    m_newNoteToOpen = true;
    emit raiseRequested();
    emit noteOpenRequested();
}

QVariant AppContext::takeNoteToOpen()
{
    if (!m_noteToOpen)
        return {};
    NotesController *controller = notes();
    if (controller->noteById(*m_noteToOpen)) {
        // Reads and clears in one step, so an id is handed out once. If note 42 is requested
        // before the list holds it, calls answer an invalid value and keep 42; once it is there,
        // one call answers 42 and the next nothing.
        const qint64 id = *std::exchange(m_noteToOpen, std::nullopt);
        return id;
    }
    // An empty list is no proof of deletion, as it looks the same before the first load, so the
    // request keeps waiting.
    if (!controller->isLoading() && !controller->notes().isEmpty())
        m_noteToOpen.reset();  // loaded, and not there: deleted meanwhile
    return {};
}

void AppContext::followSyncPreferences(SyncEngine *engine)
{
    // The interval is the period while changes wait; Wi-Fi only holds the automatic refreshes while the
    // connection is metered.
    const auto apply = [this, engine] { engine->setPeriodMs(std::max(1, theme()->autoSyncInterval()) * 60 * 1000); };
    // Applied once now, as the signal tells only of later changes. The setting is in minutes: 15
    // gives 900000 ms, and 0 or less is raised to one minute.
    apply();
    // With the engine as context object, the connection ends with the engine and the lambda never
    // uses a deleted one.
    connect(theme(), &ThemeController::changed, engine, apply);
    // Passed as a function, not a value, so each call sees the current preference and connection.
    engine->setHold([this] { return theme()->syncWifiOnly() && connectivity()->isMetered(); });
}

void AppContext::followNotificationPreference()
{
    // Read from the store here: reminders due at start are shown before the theme's own load has run.
    try {
        // When the read throws, the service keeps the setting it has, and start-up goes on; the
        // connection below still applies later changes.
        NotificationService::instance().setShowing(SettingsCache::readNotificationsEnabled());
    } catch (...) {
    }
    connect(theme(), &ThemeController::changed, this,
            [this] { NotificationService::instance().setShowing(theme()->notificationsEnabled()); });
}

RootGate *AppContext::gate()
{
    if (!m_gate) {
        m_gate = new RootGate(
            auth(), security(), [this] { return notes(); },
            [this](NotesController *notes, QObject *parent) {
                // The parent comes from the gate, which lets the gate decide how long the engine
                // lives.
                auto *engine = new SyncEngine(notes, connectivity(), parent);
                followSyncPreferences(engine);
                return engine;
            },
            this);
    }
    return m_gate;
}

QString AppContext::storeNoticeText(const StoreStatus &status, const S &strings)
{
    QStringList sentences;
    // Recovery and a restricted mode are reported independently: a recovered store that is now
    // read-only and in use elsewhere gives up to four sentences. A normal store without recovery
    // gives an empty text.
    if (status.recovered) {
        sentences << strings.storeRecovered(status.recoveredChanges, status.recoveredItems);
        if (!status.damagedPath.isEmpty()) {
            QString path = QDir::toNativeSeparators(status.damagedPath);
            // Kept left to right inside Arabic text, or its slashes move to the wrong end.
            if (strings.languageCode() == u"ar")
                path = QChar(0x2066) + path + QChar(0x2069);
            sentences << strings.storeDamagedFileKept(path);
        }
    }
    if (status.mode != StoreStatus::Mode::normal) {
        sentences << (status.mode == StoreStatus::Mode::readOnly ? strings.storeReadOnly() : strings.storeTemporary());
        switch (status.problem) {
        case StoreStatus::Problem::busy: sentences << strings.storeInUse(); break;
        case StoreStatus::Problem::full: sentences << strings.storeDiskFull(); break;
        default: sentences << strings.storeCannotWrite(); break;
        }
    }
    // Japanese and Chinese sentences end in a full-width stop and need no blank after it.
    const bool blanks = strings.languageCode() != u"ja" && strings.languageCode() != u"zh";
    return sentences.join(blanks ? QStringLiteral(" ") : QString());
}

QString AppContext::storeNotice() const
{
    return m_storeNoticeDismissed ? QString() : storeNoticeText(Store::instance().status(), S::of());
}

QString AppContext::storeState() const
{
    const StoreStatus status = Store::instance().status();
    // A restricted mode outranks recovery: a store that was recovered but is read-only answers
    // "readOnly", and "recovered" is answered only in normal mode.
    switch (status.mode) {
    case StoreStatus::Mode::readOnly: return QStringLiteral("readOnly");
    case StoreStatus::Mode::temporary: return QStringLiteral("temporary");
    case StoreStatus::Mode::normal: break;
    }
    return status.recovered ? QStringLiteral("recovered") : QStringLiteral("ok");
}

void AppContext::dismissStoreNotice()
{
    if (m_storeNoticeDismissed)
        return;
    // Only hides the text; storeState() still reports the condition.
    m_storeNoticeDismissed = true;
    emit storeNoticeChanged();
}

QString AppContext::apiStatus()
{
    // Not const, because asking for the status may build the REST client.
    switch (api()->status()) {
    case ApiService::ApiStatus::online: return QStringLiteral("online");
    case ApiService::ApiStatus::offline: return QStringLiteral("offline");
    case ApiService::ApiStatus::connecting: return QStringLiteral("connecting");
    }
    return {};
}

} // namespace tavrix

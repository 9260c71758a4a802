#include "app_context.h"

#include "auth/auth_storage.h"
#include "cache/sync_engine.h"
#include "platform/connectivity.h"
#include "platform/secure_store_session.h"
#include "platform/run_config.h"
#include "platform/system_auth_linux.h"
#include "services/biometric_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QPointer>

namespace tavrix {

namespace {
QPointer<AppContext> g_context;
}

AppContext *AppContext::instance()
{
    if (!g_context)
        g_context = new AppContext(QCoreApplication::instance());
    return g_context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    AppContext *context = instance();
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

AppContext::AppContext(QObject *parent) : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool AppContext::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        emit systemPrefersDarkChanged();
    return QObject::eventFilter(watched, event);
}

bool AppContext::systemPrefersDark() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void AppContext::loadNotes()
{
    NotesController *controller = notes();
    [](NotesController *c) -> QCoro::Task<> { co_await c->hydrateFromCache(); }(controller);
    controller->requestRefresh();
}

void AppContext::chooseThemeMode(const QString &name)
{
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
        loadToolkitTranslations(m_theme->languageCode());
    }
    return m_theme;
}

void AppContext::loadToolkitTranslations(const QString &languageCode)
{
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
        auto *biometrics = new BiometricService(std::make_shared<LinuxSystemAuth>(), this);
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
        NotificationService::instance().initialize();
    }
    return m_notes;
}

ConnectivityMonitor *AppContext::connectivity()
{
    if (!m_connectivity)
        m_connectivity = new SystemConnectivityMonitor(this);
    return m_connectivity;
}

RootGate *AppContext::gate()
{
    if (!m_gate) {
        m_gate = new RootGate(
            auth(), security(), [this] { return notes(); },
            [this](NotesController *notes, QObject *parent) {
                return new SyncEngine(notes, connectivity(), parent);
            },
            this);
    }
    return m_gate;
}

QString AppContext::apiStatus()
{
    switch (api()->status()) {
    case ApiService::ApiStatus::online: return QStringLiteral("online");
    case ApiService::ApiStatus::offline: return QStringLiteral("offline");
    case ApiService::ApiStatus::connecting: return QStringLiteral("connecting");
    }
    return {};
}

} // namespace tavrix

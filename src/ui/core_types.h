#pragma once

#include "auth/auth_controller.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "state/root_gate.h"
#include "state/security_controller.h"
#include "state/theme_controller.h"
#include "state/view_preferences_controller.h"

#include <QQmlEngine>

// The state objects of the core as QML types, so that screens can hold them in typed properties
// (`required property NotesController notes`) and the QML compiler checks what they use. QML never creates
// them: each comes from the `App` singleton.
namespace tavrix::qmltypes {

struct ApiServiceForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::ApiService)
    QML_NAMED_ELEMENT(ApiService)
    QML_UNCREATABLE("Reached through App")
};

struct AuthControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::AuthController)
    QML_NAMED_ELEMENT(AuthController)
    QML_UNCREATABLE("Reached through App")
};

struct NotesControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::NotesController)
    QML_NAMED_ELEMENT(NotesController)
    QML_UNCREATABLE("Reached through App")
};

struct RootGateForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::RootGate)
    QML_NAMED_ELEMENT(RootGate)
    QML_UNCREATABLE("Reached through App")
};

struct SecurityControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::SecurityController)
    QML_NAMED_ELEMENT(SecurityController)
    QML_UNCREATABLE("Reached through App")
};

struct ThemeControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::ThemeController)
    QML_NAMED_ELEMENT(ThemeController)
    QML_UNCREATABLE("Reached through App")
};

struct ViewPreferencesControllerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrix::ViewPreferencesController)
    QML_NAMED_ELEMENT(ViewPreferencesController)
    QML_UNCREATABLE("Reached through App")
};

} // namespace tavrix::qmltypes

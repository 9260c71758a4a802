import QtQuick
import QtTest
import TavrixNotes

TestCase {
    id: testCase
    name: "SignInPages"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    // Stand-in for the sign-in controller: records what the pages ask for.
    Component {
        id: authComponent
        QtObject {
            property bool isReady: true
            property bool isLoading: false
            property string error: ""
            property bool canRemember: true
            property bool sessionExpired: false
            property int accountSwitchChanges: 0
            property var switchAnswers: []
            property var logins: []
            property var registrations: []
            property int logouts: 0
            signal loginFinished(bool ok)
            signal registerFinished(bool ok)
            function requestLogin(u, p) { logins.push([u, p]) }
            function requestRegister(u, p, t) { registrations.push([u, p, t]) }
            function requestLogout() { logouts++ }
            function answerAccountSwitch(discard) { switchAnswers.push(discard); accountSwitchChanges = 0 }
        }
    }
    Component { id: loginComponent; LoginPage {} }
    Component { id: registerComponent; RegisterPage {} }
    Component { id: pendingComponent; PendingApprovalPage {} }
    Component {
        id: lockComponent
        SecurityLockPage {}
    }
    Component {
        id: securityComponent
        QtObject {
            property var reasons: []
            function requestUnlock(reason) { reasons.push(reason) }
        }
    }

    function initTestCase() { S.languageCode = "en" }

    function makePage(component, width, props) {
        const auth = createTemporaryObject(authComponent, testCase)
        const initial = Object.assign({ width: width, height: 800, auth: auth }, props || {})
        const page = createTemporaryObject(component, testCase, initial)
        verify(page)
        return page
    }

    function test_heroOnlyAboveThousandPixels_data() {
        return [
            { tag: "login 1000", component: loginComponent, width: 1000, hero: false },
            { tag: "login 1001", component: loginComponent, width: 1001, hero: true },
            { tag: "register 1000", component: registerComponent, width: 1000, hero: false },
            { tag: "register 1001", component: registerComponent, width: 1001, hero: true },
        ]
    }
    function test_heroOnlyAboveThousandPixels(data) {
        const page = makePage(data.component, data.width)
        compare(findChild(page, "hero").visible, data.hero)
        page.width = data.hero ? 1000 : 1001  // the choice follows resizes
        compare(findChild(page, "hero").visible, !data.hero)
    }

    function test_loginButtonStates_data() {
        return [
            { tag: "preparing", ready: false, loading: false, text: "Preparing...", enabled: false, sub: "" },
            { tag: "preparing while loading", ready: false, loading: true, text: "Preparing...", enabled: false,
              sub: "" },
            { tag: "loading", ready: true, loading: true, text: "Loading...", enabled: false,
              sub: "Secure connection with API" },
            { tag: "ready", ready: true, loading: false, text: "Sign In to System", enabled: true, sub: "" },
        ]
    }
    function test_loginButtonStates(data) {
        const page = makePage(loginComponent, 1280)
        page.auth.isReady = data.ready
        page.auth.isLoading = data.loading
        const button = findChild(page, "signInButton")
        compare(button.text, data.text)
        compare(button.enabled, data.enabled)
        compare(button.busy, !data.enabled)
        compare(button.subtitle, data.sub)
    }

    function test_loginWithoutControllerWaits() {
        const page = createTemporaryObject(loginComponent, testCase, { width: 1280, height: 800 })
        compare(page.buttonState, "preparing")
        verify(!page.submit())
    }

    function test_enterInPasswordField_data() {
        return [
            { tag: "preparing", ready: false, loading: false, sent: 0 },
            { tag: "signing in", ready: true, loading: true, sent: 0 },
            { tag: "ready", ready: true, loading: false, sent: 1 },
        ]
    }
    function test_enterInPasswordField(data) {
        const page = makePage(loginComponent, 1280)
        page.auth.isReady = data.ready
        page.auth.isLoading = data.loading
        const user = findChild(page, "userField")
        const password = findChild(page, "passwordField")
        user.text = " ayşe "
        user.forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(password.activeFocus)  // Enter in the user name moves on
        password.text = "pa ss "
        keyClick(Qt.Key_Return)
        compare(page.auth.logins.length, data.sent)
        if (data.sent)
            compare(page.auth.logins[0], [" ayşe ", "pa ss "])  // exactly as typed
    }

    function test_loginFailureShowsFriendlyMessage_data() {
        return [
            { tag: "invalid", error: "unauthorized", shown: "Invalid username or password." },
            { tag: "unchanged", error: "Sunucu yanıt vermiyor (Zaman aşımı).",
              shown: "Sunucu yanıt vermiyor (Zaman aşımı)." },
        ]
    }
    function test_loginFailureShowsFriendlyMessage(data) {
        const page = makePage(loginComponent, 1280)
        const box = findChild(page, "errorBox")
        verify(!box.visible)
        verify(page.submit())
        page.auth.error = data.error
        page.auth.loginFinished(false)
        verify(box.visible)
        compare(findChild(page, "errorText").text, data.shown)
        // A new attempt clears the message until its own outcome arrives.
        verify(page.submit())
        verify(!box.visible)
    }

    function test_sessionExpiredNote() {
        const page = makePage(loginComponent, 800)
        const note = findChild(page, "sessionExpiredNote")
        verify(!note.visible)
        page.auth.sessionExpired = true
        verify(note.visible)
        compare(findChild(page, "sessionExpiredText").text, S.sessionExpiredNotice)
        page.auth.sessionExpired = false
        verify(!note.visible)
    }

    // A sign-in as another account while that account's changes are unsent: the dialog names how many;
    // only its red action discards them, and keeping them ends the sign-in without an error message.
    function test_accountSwitchQuestion_data() {
        return [
            { tag: "discard", button: "confirmButton", answer: true },
            { tag: "keep", button: "cancelButton", answer: false },
            { tag: "escape", button: "", answer: false },
        ]
    }
    function test_accountSwitchQuestion(data) {
        const page = makePage(loginComponent, 800)
        findChild(page, "userField").text = "piet"
        findChild(page, "passwordField").text = "secret123"
        verify(page.submit())
        page.auth.isLoading = true
        page.auth.accountSwitchChanges = 3
        const dialog = findChild(page, "accountSwitchDialog")
        tryVerify(function () { return dialog.opened })
        compare(dialog.text, "Unsent changes of another account on this device: 3. Signing in with this account discards them for good.")
        if (data.button)
            mouseClick(findChild(dialog, data.button))
        else
            keyClick(Qt.Key_Escape)
        tryVerify(function () { return !dialog.visible })
        tryCompare(page.auth, "switchAnswers", [data.answer])
        wait(0)  // a late close must not answer again
        compare(page.auth.switchAnswers, [data.answer])

        page.auth.isLoading = false
        page.auth.loginFinished(false)
        compare(findChild(page, "errorBox").visible, data.answer)  // a failure after discarding is still shown
        verify(!page.switchDeclined)
        // The next failure is reported as usual.
        page.auth.error = "unauthorized"
        page.auth.loginFinished(false)
        compare(page.errorMessage, "Invalid username or password.")
    }

    function test_registerValidation_data() {
        return [
            { tag: "short name", user: "ab", password: "123456", sent: false },
            { tag: "short password", user: "abc", password: "12345", sent: false },
            { tag: "at the limits", user: "abc", password: "123456", sent: true },
            { tag: "spaces count", user: "  a", password: "     x", sent: true },
        ]
    }
    function test_registerValidation(data) {
        const page = makePage(registerComponent, 1280, { trackingAccepted: true })
        findChild(page, "userField").text = data.user
        findChild(page, "passwordField").text = data.password
        compare(page.submit(), data.sent)
        compare(page.auth.registrations.length, data.sent ? 1 : 0)
        compare(findChild(page, "notice").shown, !data.sent)
        if (!data.sent)
            compare(findChild(page, "notice").text, S.registerValidation)
        else
            compare(page.auth.registrations[0], [data.user, data.password, true])
        compare(page.isSubmitting, data.sent)
        compare(findChild(page, "createButton").enabled, !data.sent)
    }

    function test_registerNeedsConsent() {
        const page = makePage(registerComponent, 1280)
        findChild(page, "userField").text = "ab"
        const button = findChild(page, "createButton")
        verify(!button.enabled)
        mouseClick(button)
        verify(!page.submit())
        verify(!findChild(page, "notice").shown)  // disabled: not even the validation notice
        mouseClick(findChild(page, "consentBox"))
        verify(page.trackingAccepted)
        verify(button.enabled)
    }

    function test_registerOutcome_data() {
        return [
            { tag: "server message", ok: false, error: "Bu kullanıcı adı alınmış", notice: "Bu kullanıcı adı alınmış" },
            { tag: "no message", ok: false, error: "", notice: "Registration failed" },
            { tag: "success", ok: true, error: "", notice: "" },
        ]
    }
    function test_registerOutcome(data) {
        const page = makePage(registerComponent, 1280, { trackingAccepted: true })
        let closed = 0
        page.closeRequested.connect(function () { closed++ })
        findChild(page, "userField").text = "newuser"
        findChild(page, "passwordField").text = "secret1"
        verify(page.submit())
        page.auth.error = data.error
        page.auth.registerFinished(data.ok)
        verify(!page.isSubmitting)
        const notice = findChild(page, "notice")
        const dialog = findChild(page, "successDialog")
        if (data.ok) {
            tryVerify(function () { return dialog.opened })
            verify(!notice.shown)
            compare(closed, 0)
            mouseClick(findChild(dialog, "okButton"))
            tryVerify(function () { return closed === 1 })
        } else {
            verify(!dialog.visible)
            verify(notice.shown)
            compare(notice.kind, "error")
            compare(notice.text, data.notice)
        }
    }

    // The words "Go Back" go back as the arrow does, and so does Escape; Escape in the success dialog is its
    // OK: it closes and goes back, once.
    function test_registerGoesBack() {
        const page = makePage(registerComponent, 1280)
        let closed = 0
        page.closeRequested.connect(function () { closed++ })
        mouseClick(findChild(page, "backLabel"))
        compare(closed, 1)
        mouseClick(findChild(page, "backButton"))
        compare(closed, 2)
        findChild(page, "userField").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(closed, 3)
        findChild(page, "successDialog").open()
        tryVerify(function () { return findChild(page, "successDialog").opened })
        keyClick(Qt.Key_Escape)
        tryVerify(function () { return !findChild(page, "successDialog").visible })
        compare(closed, 4)
    }

    // The theme switch follows the stored mode, not the darkness shown: "system" offers and sets dark.
    function test_themeSwitchFollowsStoredMode_data() {
        return [
            { tag: "dark", mode: "dark", icon: "lightMode", next: "light" },
            { tag: "light", mode: "light", icon: "darkMode", next: "dark" },
            { tag: "system", mode: "system", icon: "darkMode", next: "dark" },
        ]
    }
    function test_themeSwitchFollowsStoredMode(data) {
        const page = makePage(loginComponent, 1280, { themeMode: data.mode })
        const chosen = []
        page.themeModeChosen.connect(function (mode) { chosen.push(mode) })
        const button = findChild(page, "themeSwitch")
        compare(button.iconName, data.icon)
        mouseClick(button)
        compare(chosen, [data.next])
    }

    function test_pendingApprovalActions() {
        const page = makePage(pendingComponent, 800)
        mouseClick(findChild(page, "checkStatusButton"))
        compare(page.auth.logouts, 0)  // sends nothing
        verify(findChild(page, "notice").shown)
        compare(findChild(page, "notice").text, "Please log in again after approval.")
        mouseClick(findChild(page, "backToLoginButton"))
        compare(page.auth.logouts, 1)
    }

    function test_lockButtonAsksForAuthenticationEachPress() {
        const security = createTemporaryObject(securityComponent, testCase)
        const page = createTemporaryObject(lockComponent, testCase, { width: 420, height: 800, security: security })
        const button = findChild(page, "unlockButton")
        mouseClick(button)
        mouseClick(button)  // a cancelled prompt leaves the button usable
        compare(security.reasons, ["Please authenticate to access your notes", "Please authenticate to access your notes"])
        verify(button.enabled)
    }
}

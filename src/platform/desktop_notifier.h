#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrix {

// Shows a desktop notification now; the program schedules them itself.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // Returns the platform's id of the shown notification, or none when it could not be shown.
    // openLabel: the text of the notification's "open" action; empty: no action.
    virtual std::optional<quint32> show(const QString &title, const QString &body, const QString &openLabel = {}) = 0;
    virtual void close(quint32 platformId) = 0;

    // Called with the platform id when the user activates a notification or its "open" action, and when a
    // notification goes away; also for notifications shown by an earlier run, where the desktop tells us.
    void onActivated(std::function<void(quint32)> handler) { m_activated = std::move(handler); }
    void onClosed(std::function<void(quint32)> handler) { m_closed = std::move(handler); }

protected:
    std::function<void(quint32)> m_activated;
    std::function<void(quint32)> m_closed;
};

// org.freedesktop.Notifications on the session bus.
class DBusDesktopNotifier : public DesktopNotifier
{
public:
    // The installed icon the notifications carry, and the desktop entry they belong to.
    static constexpr const char *kIconName = "tavrix-notes";
    static constexpr const char *kDesktopEntry = "app.tavrix_notes.TavrixNotes";

    DBusDesktopNotifier();
    ~DBusDesktopNotifier() override;
    std::optional<quint32> show(const QString &title, const QString &body, const QString &openLabel = {}) override;
    void close(quint32 platformId) override;

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
};

} // namespace tavrix

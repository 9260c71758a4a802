#pragma once

#include <QString>

#include <optional>

namespace tavrix {

// Shows a desktop notification now; the program schedules them itself.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // Returns the platform's id of the shown notification, or none when it could not be shown.
    virtual std::optional<quint32> show(const QString &title, const QString &body) = 0;
    virtual void close(quint32 platformId) = 0;
};

// org.freedesktop.Notifications on the session bus.
class DBusDesktopNotifier : public DesktopNotifier
{
public:
    std::optional<quint32> show(const QString &title, const QString &body) override;
    void close(quint32 platformId) override;
};

} // namespace tavrix

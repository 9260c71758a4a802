#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>

// One window per profile: the first start owns a name on the session bus derived from the profile's data
// folder; a later start hands its command line to it and ends. Without a session bus every start runs.
class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tavrix_notes.Instance")

public:
    enum class Outcome { Primary, HandedOver, Alone };

    // The bus name of the profile whose local data lives in dataDir.
    static QString serviceName(const QString &dataDir);

    // Becomes the profile's instance, or hands `arguments` to the one that is (its answer in *reply).
    Outcome start(const QString &dataDir, const QStringList &arguments, QString *reply);

    // What the primary instance does with a handed-over command line; returns a text for the other start.
    void onCommandLine(std::function<QString(const QStringList &)> handler) { m_handler = std::move(handler); }

public slots:
    Q_SCRIPTABLE QString CommandLine(const QStringList &arguments);

private:
    std::function<QString(const QStringList &)> m_handler;
};

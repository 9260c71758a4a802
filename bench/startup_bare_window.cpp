// The start-up baseline: a bare Qt Quick Controls window with a label, in the client's window size and
// style. Prints the milliseconds from process start to its first frame and the peak memory, then quits.
// Usage: startup_bare_window [--style NAME]   (default Material, as the client)

#include "startup_clock.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {
// Taken during static initialisation, before main(): what loading the program and its libraries cost.
const double g_beforeMainMs = tavrix::startup::msSinceProcessStart();
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype styleAt = args.indexOf(QStringLiteral("--style"));
    QQuickStyle::setStyle(styleAt >= 0 && styleAt + 1 < args.size() ? args.at(styleAt + 1)
                                                                    : QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "Start-up baseline"
    Label {
        anchors.centerIn: parent
        text: "Hello"
    }
}
)"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    std::fprintf(stderr, "startup: before main %.1f ms, main window created %.1f ms\n", g_beforeMainMs,
                 tavrix::startup::msSinceProcessStart());

    std::atomic<bool> done{false};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&done] {
            const double ms = tavrix::startup::msSinceProcessStart();
            if (done.exchange(true))
                return;
            QMetaObject::invokeMethod(qApp, [ms] {
                std::printf("startup: first-frame-ms=%.1f peak-kib=%lld\n", ms,
                            static_cast<long long>(tavrix::startup::peakResidentKiB()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(60000, &app, [] {
        std::fprintf(stderr, "startup: no frame within 60 s\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

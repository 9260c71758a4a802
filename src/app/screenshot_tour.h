#pragma once

#include <QString>

class QQuickWindow;

// Walks the application through sign-in and sign-out, saving the login page and the home shell.
// Quits the application with 0 when both pictures were saved, 1 otherwise.
void startScreenshotTour(QQuickWindow *window, const QString &dir, int settleMs);

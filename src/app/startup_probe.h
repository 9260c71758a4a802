#pragma once

class QQuickWindow;

// --exit-on-home: prints the time from process start to the first frame of the home shell, and to the
// first frame that shows cached notes, with the peak memory, then quits. When the login page shows and
// TAVRIX_SIGN_IN_USER is set it signs in first (and waits for the first refresh), so that a later run
// starts signed in; without it a login page is a failure.
void startStartupProbe(QQuickWindow *window);

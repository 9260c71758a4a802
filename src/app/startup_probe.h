#pragma once

class QQmlApplicationEngine;

// --exit-on-home: prints the time from process start to the first frame of the home shell, and to the
// first frame that shows cached notes, with the peak memory, then quits; the phases before go to stderr.
// Started before the engine loads the window, so its times come before the screens' own reactions. When
// the login page shows and TAVRIX_SIGN_IN_USER is set it signs in first (and waits for the first
// refresh), so that a later run starts signed in; without it a login page is a failure.
void startStartupProbe(QQmlApplicationEngine &engine);

#pragma once

#include <functional>

class QObject;

// Shared by the run modes that drive the application by themselves (--exit-on-home, --screenshot-tour).

// Quits the application with `code` once control is back in the event loop.
void exitSoon(int code);

// Calls `onScreen` now and whenever the root gate's screen or started state changes, for as long as
// `owner` lives. A failed sign-in, or no end within `timeoutMs`, quits with 1 and a line on stderr that
// starts with `who`.
void followGate(QObject *owner, const std::function<void()> &onScreen, const char *who, int timeoutMs);

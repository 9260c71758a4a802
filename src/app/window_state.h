#pragma once

class QQuickWindow;

// The window's size, position and maximised state, kept per profile (box "window_v1" of the profile's
// store): put back at start, written when the program leaves. A position off every screen is not used.
void restoreWindowState(QQuickWindow *window);
void saveWindowState(const QQuickWindow *window);

#pragma once

#include "platform/desktop_notifier.h"

namespace tavrix::test {

// Desktop notifications that go nowhere (every notification "shown" with id 1).
struct SilentNotifier : DesktopNotifier
{
    std::optional<quint32> show(const QString &, const QString &, const QString & = {}) override { return 1; }
    void close(quint32) override {}
};

} // namespace tavrix::test

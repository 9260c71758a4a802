/*
 * Opens the shared Store on tavrix.sqlite in the data directory; the flag is set only after open
 * returns, and later calls do nothing until reset clears it.
 */
#include "cache/store_bootstrap.h"

#include "cache/store.h"
#include "platform/run_config.h"

#include <QDir>

namespace tavrix {

namespace {
bool g_initialized = false;
}

void StoreBootstrap::ensureInitialized()
{
    if (g_initialized)
        return;
    Store::instance().open(QDir(RunConfig::dataDir()).filePath(QStringLiteral("tavrix.sqlite")));
    g_initialized = true;
}

bool StoreBootstrap::isInitialized() { return g_initialized; }

void StoreBootstrap::reset()
{
    Store::instance().close();
    g_initialized = false;
}

} // namespace tavrix

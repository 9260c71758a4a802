/*
 * Points the data store at a temporary folder for one test, and has Linux send SIGTERM to helper
 * processes when their parent dies.
 */
#include "test_support.h"

#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace tavrix::test {

void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}


TempProfile::TempProfile()
{
    RunConfig::setDataBaseDir(m_dir.path());
    StoreBootstrap::reset();
}

TempProfile::~TempProfile()
{
    // Runs before m_dir is destroyed, so the folder still exists during the reset.
    StoreBootstrap::reset();
    RunConfig::setDataBaseDir(QString());
}

} // namespace tavrix::test

#include "test_support.h"

#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

namespace tavrix::test {

TempProfile::TempProfile()
{
    RunConfig::setDataDir(m_dir.path());
    StoreBootstrap::reset();
}

TempProfile::~TempProfile()
{
    StoreBootstrap::reset();
    RunConfig::setDataDir(QString());
}

} // namespace tavrix::test

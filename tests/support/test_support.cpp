#include "test_support.h"

#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

namespace tavrix::test {

TempProfile::TempProfile()
{
    RunConfig::setDataBaseDir(m_dir.path());
    StoreBootstrap::reset();
}

TempProfile::~TempProfile()
{
    StoreBootstrap::reset();
    RunConfig::setDataBaseDir(QString());
}

} // namespace tavrix::test

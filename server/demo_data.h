#pragma once

#include "server_options.h"
#include "server_store.h"

namespace devserver {

struct DemoAccount
{
    QString username;
    QString password;
    bool created = false;
};

// Seeds the approved demo account with categories and a few dozen notes, once per database, and the accounts
// the administration view shows (approved and pending, with devices and notes; same password), once on a
// database that has none of them.
DemoAccount seedDemo(ServerStore &store, const ServerOptions &options);

// "elif.kaya, mert.demir (approved); selin.arslan, can.yildiz (pending)"
QString demoAdminAccounts();

} // namespace devserver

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

// Seeds the approved demo account with categories and a few dozen notes, once per database.
DemoAccount seedDemo(ServerStore &store, const ServerOptions &options);

} // namespace devserver

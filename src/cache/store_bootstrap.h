#pragma once

namespace tavrix {

// Opens the profile's store once per run; every box owner calls ensureInitialized first.
class StoreBootstrap
{
public:
    static void ensureInitialized();
    static bool isInitialized();
    // Closes the store so the next ensureInitialized opens it again (tests, profile switch).
    static void reset();
};

} // namespace tavrix

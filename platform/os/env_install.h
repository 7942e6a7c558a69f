#pragma once
// Inside kel_os and its tests: installs another Env for what follows (an in-memory or a
// fault-injecting one). Not part of the library's entries; the program itself never calls it.
#include "platform/os/env.h"

namespace kel::os::internal {

// Makes `next` the Env that env() answers (nullptr: the real file system again) and answers the
// one it replaces. The caller keeps `next` alive while it is installed.
Env* installEnv(Env* next);

// Installs an Env for the life of the object, then the one before it again.
class ScopedEnv {
public:
    explicit ScopedEnv(Env& e) : before_(installEnv(&e)) {}
    ~ScopedEnv() { installEnv(before_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    Env* before_;
};

}  // namespace kel::os::internal

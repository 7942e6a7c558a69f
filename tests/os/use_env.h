#pragma once
// For the tests of other folders: the file-system interface with the setter that installs an
// in-memory or a fault-injecting Env for a test (kel::os::internal::ScopedEnv).
#include "platform/os/env.h"
#include "platform/os/env_install.h"

/*
 * Adapts readWhole's returned error number to a bool, storing the number in errno on failure.
 */
#include <cerrno>
#include <vector>

#include "platform/os/env.h"
#include "platform/os/os.h"

namespace kel::os {

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    const int err = readWhole(path, bytes);
    if (err == 0) return true;
    errno = err;
    return false;
}

}  // namespace kel::os

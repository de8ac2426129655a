/*
 * Recognises an unsupported exchange by the error's system number, not its text.
 */
#include "os/exchange.h"

#include <cerrno>

namespace orvane::os {

bool exchange_unsupported(const Error& error) {
  return error.os_error() == EINVAL || error.os_error() == ENOSYS || error.os_error() == ENOTSUP;
}

}  // namespace orvane::os

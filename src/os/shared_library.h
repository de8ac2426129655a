#pragma once
// Libraries loaded when they are first needed, instead of by the dynamic loader before the
// program starts.
#include <string>
#include <utility>

#include "base/result.h"

namespace orvane::os {

class SharedLibrary {
 public:
  /// Loads the library `soname`, searched for as the dynamic loader searches for a linked
  /// one. It is never unloaded: libraries that register types with GLib cannot be.
  static Result<SharedLibrary> open(const std::string& soname);

  /// The address of the function or object `name` in the library.
  Result<void*> symbol(const std::string& name) const;

 private:
  SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}

  void* handle_;
  std::string soname_;
};

}  // namespace orvane::os

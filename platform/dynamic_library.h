// A shared library opened at run time, for the devices that need a big
// library only now and then (the print service, the pictures): nothing of
// it is mapped until the first use. Its calls are found by name.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
 public:
  // flags: dlopen's (RTLD_NOW is always added).
  DynamicLibrary(const char* name, int flags);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }
  // Points fn at the call of that name; the first call not found is kept.
  template <class Fn>
  void Find(Fn& fn, const char* symbol) {
    fn = reinterpret_cast<Fn>(Symbol(symbol));
  }
  // Whether it opened and every call asked for was found; else why not.
  bool Complete(std::string* why = nullptr) const;

 private:
  void* Symbol(const char* symbol);

  std::string name_;
  void* handle_ = nullptr;
  std::string error_;    // why it did not open
  std::string missing_;  // the first call not found
};

}  // namespace platform

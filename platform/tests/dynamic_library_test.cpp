// Libraries opened at run time say why they cannot be used.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using platform::DynamicLibrary;

TEST(DynamicLibrary, NamesTheMissingLibraryOrItsFirstMissingCall) {
  std::string why;
  DynamicLibrary none("libkov-none.so.9", RTLD_LOCAL);
  int (*call)() = nullptr;
  // Looking up a call in a library that did not open leaves the pointer null, and Complete then
  // names the library.
  none.Find(call, "getpid");
  EXPECT_EQ(call, nullptr);
  EXPECT_FALSE(none.Complete(&why));
  EXPECT_NE(why.find("libkov-none.so.9"), std::string::npos) << why;

  DynamicLibrary libc("libc.so.6", RTLD_LOCAL);
  libc.Find(call, "getpid");
  ASSERT_NE(call, nullptr);
  // Matching the real process id proves that the pointer leads to the actual function.
  EXPECT_EQ(call(), ::getpid());
  EXPECT_TRUE(libc.Complete(&why));
  void (*gone)() = nullptr;
  void (*alsoGone)() = nullptr;
  libc.Find(gone, "kov_no_such_call");
  libc.Find(alsoGone, "kov_nor_this_one");
  EXPECT_FALSE(libc.Complete(&why));
  // Two lookups failed, but the message keeps to the first.
  EXPECT_EQ(why, "libc.so.6 has no kov_no_such_call");
}

}  // namespace

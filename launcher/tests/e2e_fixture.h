// The real launcher in a real terminal (tmux): a fresh copy of the demo
// installation as drive C for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/paths.h"
#include "platform/testing/tmux.h"

namespace kovtest {

// A host file's bytes ("" when missing).
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lays out the demo drive in a temporary folder (skipped without tmux) and
// removes it afterwards. The game's directory is drive_ / "DUKE3D".
class DemoDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = platform::testing::SourceDir();
    bin_ = platform::testing::BinDir();
    if (!platform::tmux::Available()) GTEST_SKIP() << "no tmux";
    char tmpl[] = "/tmp/kov-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    drive_ = tmpl;
    int status = -1;
    platform::tmux::Run({(source_ / "demo" / "layout.sh").string(), drive_.string(), bin_.string()},
                        &status);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    if (!drive_.empty()) std::filesystem::remove_all(drive_);
  }

  std::filesystem::path Game() const { return drive_ / "DUKE3D"; }

  std::filesystem::path source_, bin_, drive_;
};

}  // namespace kovtest

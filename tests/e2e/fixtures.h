// Test fixtures over the harness (which the benchmark shares, without GoogleTest).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace e2e {

// A later start (not the first) with its own folder as "Path"; the settings go at the end.
class LaterStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder();
    PrepareLaterStart(folder);
  }
  void TearDown() override { DeleteSettings(); }
  std::string ListPath() const { return folder + "\\hidelist.txt"; }
  std::string folder;
};

}  // namespace e2e

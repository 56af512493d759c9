// A simulator in a temporary pilot folder of its own, removed afterwards; the test fails if
// anything misused the host interface unless the test cleared the misuse log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "simhost/simulator.h"
#include "support/temporary_folder.h"

namespace simhost::testing {

using skyweave::testing::TemporaryFolder;

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatorOptions options;
    options.folder = folder_.path();
    adjust(options);
    sim_ = std::make_unique<Simulator>(options);
  }
  void TearDown() override {
    if (sim_ && !sim_->misuse().empty()) {
      ADD_FAILURE() << "misuse: " << sim_->misuse().entries().front();
    }
    sim_.reset();
  }
  // Lets a test change the options before the simulator starts.
  virtual void adjust(SimulatorOptions&) {}

  Simulator& sim() { return *sim_; }
  // Takes the misuse entries (so that TearDown sees none) for a test that expects misuse.
  std::vector<std::string> takeMisuse() {
    auto entries = sim_->misuse().entries();
    sim_->misuse().clear();
    return entries;
  }

  TemporaryFolder folder_;
  std::unique_ptr<Simulator> sim_;
};

}  // namespace simhost::testing

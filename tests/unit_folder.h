// A fresh, empty working folder for each unit test that touches files.
#ifndef FXBANK_TESTS_UNIT_FOLDER_H_
#define FXBANK_TESTS_UNIT_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "scratch.h"

namespace fs = std::filesystem;

// Each test runs in a fresh, empty working directory.
class InFolder : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(scratch_.dir);
  }
  void TearDown() override { fs::current_path(old_); }
  static void put(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in folder, sorted.
  static std::string listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::string all;
    for (const auto& n : names) all += n + " ";
    return all;
  }

  fixtures::Scratch scratch_;
  fs::path old_;
};

#endif  // FXBANK_TESTS_UNIT_FOLDER_H_

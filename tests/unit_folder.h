// A fresh, empty working folder for each unit test that touches files.
#ifndef FXBANK_TESTS_UNIT_FOLDER_H_
#define FXBANK_TESTS_UNIT_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace fs = std::filesystem;

// Each test runs in a fresh, empty working directory.
class InFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("fxbank-unit-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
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

  fs::path dir_, old_;
};

#endif  // FXBANK_TESTS_UNIT_FOLDER_H_

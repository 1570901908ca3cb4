// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>

struct TempFolder {
  std::filesystem::path path;
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

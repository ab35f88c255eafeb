#pragma once
// A fresh program directory under a temporary folder for each test, with the
// globals pointing into it, scripted message boxes and halts that throw.
#include <filesystem>
#include <string>

#include "platform/core/messages.h"

namespace vm::test {

class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  const std::filesystem::path& path() const { return root_; }
  ScriptedMessages& boxes() { return boxes_; }
  // Halt messages seen so far.
  const std::vector<std::string>& halts() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path previousCwd_;
  ScopedScriptedMessages boxes_;
};

// Path of a fixture below tests/data.
std::filesystem::path dataFile(const std::string& relative);

}  // namespace vm::test

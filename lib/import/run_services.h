#pragma once
// The import run's side of the readers' interface: the run's target queue,
// the mailbox's own addresses, the save file, the learned newsgroup, the
// name splitting, the skipped count and the open source file.
#include <cstdint>
#include <string>

#include "lib/readers/byte_source.h"
#include "lib/readers/import_context.h"
#include "lib/readers/reader_services.h"

namespace vm {

class RunServices : public ReaderServices {
 public:
  explicit RunServices(ImportTargetQueue& targets) : targets_(targets) {}

  ImportRunContext& context() override;
  bool ImpForum(int operation, const std::string& name, uint32_t& databaseId, uint8_t& kind,
                bool& takesImports) override;
  uint8_t OwnAddress(int operation, uint32_t databaseId, std::string& addressA,
                     std::string& addressB) override;
  bool InSaveFile(uint32_t databaseId, uint32_t messageNumber) override;
  std::string SelectRecipient(const std::string& list) override;
  void FindCISAdress(int mode, std::string& address, std::size_t addressSize,
                     std::string& name, std::size_t nameSize, const std::string& text) override;
  void countSkipped() override;
  uint32_t sourceSize() const override;
  std::string sourcePath() const override;
  ByteSource& source() override { return file_; }

  // The raw source file of the current step.
  FileByteSource& file() { return file_; }

 private:
  ImportTargetQueue& targets_;
  FileByteSource file_;
};

}  // namespace vm

#pragma once
// The import run's side of the readers' interface, over the run's own
// state: its options, target queue, run counter and figures, the mailbox's
// own addresses, the save file, the name splitting, the staging file and
// the open raw source file.
#include <cstdint>
#include <string>

#include "lib/import/import_run.h"
#include "lib/readers/byte_source.h"
#include "lib/readers/reader_services.h"

namespace vm {

class RunServices : public ReaderServices {
 public:
  explicit RunServices(ImportRunState& run) : run_(run) {}

  const ImportRunContext& options() const override { return run_.options; }
  bool stage(const StagedMessage& message) override;
  uint32_t takeNumber() override { return run_.counter++; }
  bool ImpForum(int operation, const std::string& name, uint32_t& databaseId, uint8_t& kind,
                bool& takesImports) override;
  uint8_t OwnAddress(int operation, uint32_t databaseId, std::string& addressA,
                     std::string& addressB) override;
  bool InSaveFile(uint32_t databaseId, uint32_t messageNumber) override;
  std::string SelectRecipient(const std::string& list) override;
  void clearLearnedGroup() override { run_.options.ImpLearnedGroup.clear(); }
  void FindCISAdress(int mode, std::string& address, std::size_t addressSize, std::string& name,
                     std::size_t nameSize, const std::string& text) override;
  void countSkipped() override { ++run_.figures.skipped; }

  // The raw source file of the current step.
  FileByteSource& file() { return file_; }

 private:
  ImportRunState& run_;
  FileByteSource file_;
};

}  // namespace vm

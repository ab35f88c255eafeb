// Thin forwarding to the run's services; the argument order of the readers'
// interface is mapped to the services' own here.
#include "lib/import/run_services.h"

#include "lib/import/find_cis_address.h"
#include "lib/import/imp_forum.h"
#include "lib/import/message_threads.h"
#include "lib/import/own_address.h"
#include "lib/import/select_recipient.h"

namespace vm {

bool RunServices::stage(const StagedMessage& message) { return appendToNewHR(message); }

// Operation 5 only: find or create the target.
bool RunServices::ImpForum(int operation, const std::string& name, uint32_t& databaseId,
                           uint8_t& kind, bool& takesImports) {
  uint8_t allowed = 0;
  uint8_t r = vm::ImpForum(operation, run_.targets, databaseId, kind, allowed, name);
  takesImports = allowed != 0;
  return r != 0;
}

// The readers pass the sender as A and the receiver as B; the service takes
// the receiver first and the sender second. Operation 1 tests B.
uint8_t RunServices::OwnAddress(int operation, uint32_t databaseId, std::string& addressA,
                                std::string& addressB) {
  uint8_t result = 0;
  vm::OwnAddress(operation, databaseId, result, addressB, addressA);
  return result;
}

bool RunServices::InSaveFile(uint32_t databaseId, uint32_t messageNumber) {
  return vm::InSaveFile(databaseId, messageNumber);
}

std::string RunServices::SelectRecipient(const std::string& list) {
  return vm::SelectRecipient(list, run_.options.ImpLearnedGroup);
}

void RunServices::FindCISAdress(int mode, std::string& address, std::size_t addressSize,
                                std::string& name, std::size_t nameSize, const std::string& text) {
  vm::FindCISAdress(mode, addressSize, address, nameSize, name, text);
}

}  // namespace vm

#pragma once
// The mailbox form's work: a new mail database (its directory, its owner in
// its own Person file, its list record and its identity record, in one
// transaction) or the alternative addresses of an existing one.
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace vm {

// The owner name is what the readers match a mail's name against: no
// longer than their 40 characters, or every import would create a stray
// forum.
constexpr std::size_t kMailboxOwnerLength = 40;
constexpr std::size_t kMailAddressLength = 60;
constexpr int kAlternativeAddresses = 10;

struct MailboxEntry {
  std::string owner;    // the mailbox's name
  std::string address;  // the default address
  std::array<std::string, kAlternativeAddresses> alternatives;
};

// Why an entry cannot be accepted: "" when it can. Blank owner or address,
// or an owner longer than kMailboxOwnerLength.
std::string mailboxEntryProblem(const MailboxEntry& entry);

// The alternative addresses without the blank ones between them, in their
// order, blanks at the end.
std::array<std::string, kAlternativeAddresses> compactAddresses(
    const std::array<std::string, kAlternativeAddresses>& addresses);

// Creates the mailbox in directory F<nextDir> and advances nextDir. On a
// failure it reports, leaves nothing half-made (no list record without its
// directory and identity, nor a new directory without its record) and
// returns false. The new record is left in the Forums buffer.
VM_API bool insertMailbox(const MailboxEntry& entry, uint32_t& nextDir);

// Stores the alternative addresses (compacted) of the mailbox of the id in
// its list record and its identity record, in one transaction.
bool changeMailboxAddresses(uint32_t id,
                            const std::array<std::string, kAlternativeAddresses>& addresses);

}  // namespace vm

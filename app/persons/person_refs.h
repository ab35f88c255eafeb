#pragma once
// What every person tool shares: the sort names that messages and mail keep
// beside a person's id, finding every reference to a person along the keys
// of its sort name, re-pointing them, following and adding aliases, merging
// one person into another in one transaction, and the recount of a person.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/store/record_file.h"

namespace vm::persons {

// True when the current database keeps mail (Mail), else messages (MsgNmbr).
bool mailDatabase();

// The leading characters of a last name that the sort fields keep: 25 for
// the mail partner, 10 for sender and receiver (and for every field of a
// forum or newsgroup message).
std::string sortName(const std::string& lastName, size_t width);

// Positions of every mail or message that names the person (partner,
// sender or receiver) with the given last name in its sort field, found by
// index along each key. Collected before any of them is rewritten, since
// the rewrite changes the keys walked.
std::vector<store::Position> referencesOf(uint32_t id, const std::string& lastName);

// Positions of every mail or message that names one of the ids as
// partner, sender or receiver, whatever its sort fields say: one scan of
// the file for all of them (a merge re-points by id, so a record whose sort
// field went stale follows its person too).
using ReferenceMap = std::map<uint32_t, std::vector<store::Position>>;
ReferenceMap referencesById(const std::set<uint32_t>& ids);

// Rewrites every reference to (fromId, fromLast) to name (toId, toLast):
// ids and sort fields, partner, sender and receiver alike. Inside the
// caller's transaction; false after a failed write (rolled back, reported).
// With fromId == toId it only renames the sort fields (person edit).
// rewritten, when given, receives the number of records found. byId, when
// given, adds the positions found by id (referencesById): the fields that
// name fromId are rewritten there too.
bool repointReferences(uint32_t fromId, const std::string& fromLast, uint32_t toId,
                       const std::string& toLast, size_t* rewritten = nullptr,
                       const std::vector<store::Position>* byId = nullptr);

// Every alias of fromId points to toId afterwards. False after a failed write.
bool repointAliases(uint32_t fromId, uint32_t toId, size_t* rewritten = nullptr);

// The person string becomes an alias of toId: added, or, when the string
// is already an alias, pointed to toId. False after a failed write.
bool upsertAlias(const std::string& personString, uint32_t toId);

// One person merged into another, in one transaction over the reference
// file, PLINK and Person: references, aliases, its own string as an alias,
// the person deleted. The results of mergeOne.
enum class MergeResult { Merged, Gone, Failed };
// quietGone: a person already deleted is no error (the automatic merge);
// otherwise it counts as a failed read of the transaction check.
// byId: the person's references found by id (referencesById), rewritten
// with those along its sort-name keys.
MergeResult mergeOne(uint32_t id, uint32_t keepId, const std::string& keepLast,
                     bool quietGone = false, const std::vector<store::Position>* byId = nullptr);
// The same inside the caller's open transaction over those three files,
// which stays open (a batch merges several persons in one transaction).
// Failed: the transaction was rolled back and the failure reported. Gone
// with quietGone leaves the transaction as it was. written, when given, is
// increased by the records written.
MergeResult mergeInto(uint32_t id, uint32_t keepId, const std::string& keepLast, bool quietGone,
                      int32_t* written = nullptr,
                      const std::vector<store::Position>* byId = nullptr);

// Called inside every merge transaction after the references and aliases
// were re-pointed, before the commit (tests stop the process there).
std::function<void()>& mergeStepHook();

// True when some message or mail names the id as partner, sender or
// receiver, whatever its sort fields say (a scan; for the few persons about
// to be deleted for want of messages).
bool referredById(uint32_t id);

// Recounts the person (held in the Person buffer) the way the database
// kind counts: 0 unchanged, 2 changed (in the buffer), 3 nothing refers to
// it. ownerMode keeps a mail database's owner from ever being result 3.
int recount(bool ownerMode);

}  // namespace vm::persons

#pragma once
// The positions of the records that writes touched in a flat file of fixed
// records, kept beside it ("<name>.vmtouched") by the file's driver, so
// that a file made from an earlier state of it can be brought up to date
// by reading those records only.
//
// It holds steps, oldest first: each names the file's identity (see
// file_identity.h) when a session of writes began and the positions that
// session wrote (changed, deleted or added), and the next step begins
// where it ended; the file's identity after the last step closes it. It is
// used only while the file's identity is that last one and the steps were
// written after the file's last change (a change in the same tick of the
// clock could carry the same times).
//
// Layout (native byte order): "VMTOUCH1"; at 8 the number of steps and of
// positions in all (4 bytes each); at 16 the identity after the last step;
// then each step: the identity it began at, its number of positions (4
// bytes) and the positions (4 bytes each, ascending); and a hash of
// everything before it (8 bytes).
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/file_identity.h"

namespace vm::store {

struct TouchedStep {
  unsigned char from[kFileIdentityBytes] = {};
  std::vector<uint32_t> positions;  // ascending, without repeats
};

struct TouchedRecords {
  std::vector<TouchedStep> steps;
  unsigned char to[kFileIdentityBytes] = {};
  size_t positions() const;
};

// "<file>.vmtouched".
std::string touchedName(const std::string& file);

// The steps kept beside the file when they are whole and lead to the file
// as it stands (`now`, its stat), written after its last change.
bool readTouched(const std::string& file, const struct stat& now, TouchedRecords& out);

// The positions written since the file had the identity `from` (ascending,
// without repeats): false when no kept step begins there.
bool touchedSince(const std::string& file, const unsigned char* from, const struct stat& now,
                  std::vector<uint32_t>& positions);

// Written under a temporary name (synced when `durable`) and renamed into
// place, after the clock's tick has passed the file's last change; the
// steps' closing identity is `to`'s. False when it could not be written
// (the temporary file is gone then).
bool writeTouched(const std::string& file, const struct stat& to, TouchedRecords& steps,
                  bool durable);

}  // namespace vm::store

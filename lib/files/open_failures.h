#pragma once
// The file layer's fatal messages: each shows its box (in any mode, since
// the program ends) and then ends the program through the halt service.
// The keys notice is the one box that is not shown while a task runs
// unattended, and the one that does not end the program.
#include <string>

namespace vm {

// name is the file's name as bound (FileName, clipped).
[[noreturn]] void failMissingFile(const std::string& name);
[[noreturn]] void failPathNotFound(const std::string& name);
[[noreturn]] void failAccessDenied(const std::string& name);
[[noreturn]] void failInvalidName(const std::string& name);
void noticeBadKeys(const std::string& name);
// A file that could not be opened or made ("opened", "created") because the
// disk is full: a warning with the driver's text (not while unattended).
void noticeFullDisk(const std::string& name, const std::string& what,
                    const std::string& driverText);
[[noreturn]] void failRebuild(const std::string& name);
[[noreturn]] void failLayout(const std::string& name);
[[noreturn]] void failOpen(const std::string& name, int code, const std::string& driverText);
[[noreturn]] void failEmpty(const std::string& name);
// A name that BuildFileName could not make valid (fullName as formed).
[[noreturn]] void failBuildName(const std::string& fullName);
[[noreturn]] void failUndefinedNumber(int number);

// The runtime's CLIP(CENTER(text, width)): centred, trailing blanks removed.
std::string centreClipped(const std::string& text, std::size_t width);

}  // namespace vm

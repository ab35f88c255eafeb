/*
 * Words the file layer's open, rebuild and empty errors and shows them. The fatal functions
 * compose a text from the file name or number and pass it to boxAndHalt, which shows the box and
 * ends the program, so nothing after such a call runs. The two notices return to their caller and
 * stay silent while a task runs unattended.
 */
#include "lib/files/open_failures.h"

#include <filesystem>

#include "lib/files/globals.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Shows the box, then ends the program with the given message.
[[noreturn]] void boxAndHalt(const std::string& text, const std::string& title,
                             const std::string& haltMessage) {
  // The box comes first because halt does not return. It is shown without asking unattended(),
  // unlike the notices.
  message(text, title, Icon::Stop);
  halt(haltMessage);
}

// The directory part of a name, without its final separator.
std::string directoryPart(const std::string& name) {
  // "data/msg/x.dat" gives "data/msg". Only '/' counts as a separator; a name without one gives an
  // empty directory, as does a file directly under the root.
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

void failMissingFile(const std::string& name) {
  std::string text = "The file " + name + " is missing!\r\n" +
                     "This file cannot be created by the program\r\n" +
                     "and Vellumar will terminate.";
  boxAndHalt(text, "File Open Error", text);
}

void failPathNotFound(const std::string& name) {
  // The halt message differs from the box here: the box names the directory, the halt text tells
  // the user what to check.
  boxAndHalt("The path " + directoryPart(name) + " does not exist.\r\nVellumar will terminate.",
             "Path Not Found", "Check your directory setup in Preferences and run File/Rebuild.");
}

void failAccessDenied(const std::string& name) {
  boxAndHalt("The file " + name + " cannot be opened!\r\n" + "Vellumar will terminate.",
             " File Open Error - Access denied",
             "Check your network access rights or the possible need for SHARE or VSHARE");
}

void failInvalidName(const std::string& name) {
  std::string text = "The file " + name + " cannot be opened.\r\n" +
                     "The filename is not a valid DOS file name \r\n" + "Vellumar will terminate.";
  boxAndHalt(text, "Invalid File Name Error", text);
}

void noticeBadKeys(const std::string& name) {
  // Skipping the box still lets the caller carry on, so an unattended run is not held up by a
  // dialog.
  if (unattended()) return;
  message("The file " + name + " cannot be opened\r\n" + "due to corrupted indices.\r\n" +
              "Automatic rebuild will take place.",
          "File Open Error - Bad keys", Icon::Exclamation);
}

void noticeFullDisk(const std::string& name, const std::string& what,
                    const std::string& driverText) {
  if (unattended()) return;
  message("The file " + name + " cannot be " + what + ".\r\n" + clipped(driverText),
          "File Open Error", Icon::Exclamation);
}

void failRebuild(const std::string& name) {
  std::string text = "The file " + name + " cannot be rebuilt.\r\n" + "Vellumar will terminate.";
  boxAndHalt(text, "File Rebuild Error", text);
}

void failLayout(const std::string& name) {
  std::string text = "The file " + name + " cannot be opened\r\n" +
                     "as the file definition is incorrect.\r\n" + "Vellumar will terminate.";
  boxAndHalt(text, " File Open Error - Invalid record declaration", text);
}

void failOpen(const std::string& name, int code, const std::string& driverText) {
  std::string text = "The file " + name + " cannot be opened.\r\n" + "Error no " +
                     std::to_string(code) + "\r\n" + clipped(driverText) + "\r\n" +
                     "Vellumar will terminate.";
  boxAndHalt(text, "File Open Error", text);
}

void failEmpty(const std::string& name) {
  std::string text = "The file " + name + " cannot be emptied.\r\n" +
                     "Exclusive access not granted \r\n" + "Vellumar will terminate.";
  boxAndHalt(text, "File Empty Error", text);
}

void failBuildName(const std::string& fullName) {
  std::string text = "The file " + fullName + " cannot be opened.\r\n" +
                     "The filename is not a valid DOS file name or the path does not exist \r\n" +
                     "Vellumar will terminate.";
  boxAndHalt(text, "Invalid File Name Error", text);
}

void failUndefinedNumber(int number) {
  // The parts are centred separately, as a single call would pad the whole text once and leave the
  // second line at the left.
  std::string text = centreClipped("File no " + std::to_string(number) + " not defined!\r\n", 40) +
                     centreClipped("Vellumar will terminate!", 40);
  boxAndHalt(text, "Program Failure!", "Program Failure!");
}

std::string centreClipped(const std::string& text, std::size_t width) {
  std::string t(trim(text));
  // The comparison keeps the unsigned subtraction from wrapping, so text of width or more gets no
  // padding. "Vellumar will terminate!" has 24 characters: at width 40 it gets 8 blanks in front;
  // 25 characters would get 7.
  std::size_t pad = t.size() < width ? (width - t.size()) / 2 : 0;
  return std::string(pad, ' ') + t;
}

}  // namespace vm

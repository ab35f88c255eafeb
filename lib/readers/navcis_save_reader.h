#pragma once
// "NavCIS Save format": the text files that the NavCIS Save command writes.
//
// Every message is a block of labelled header lines, the first starting
// with "Subject:  ", then its text. Forum messages name their forum and
// section; mail goes to the run's mailbox. The reader works on the capture
// queue (capture_reader.h) with its own marker and grammar.
#include "lib/readers/capture_reader.h"

namespace vm {

class NavSaveReader : public CaptureQueueReader {
 protected:
  uint8_t sniff(LineSource& lines) override;
  std::string_view marker() const override { return "Subject:  "; }
  bool readHeader(std::size_t first, std::size_t last, StagedMessage& m,
                  std::size_t& textStart) override;

 private:
  bool forumHeader(std::size_t b, std::size_t last, StagedMessage& m, std::size_t& textStart);
  bool mailHeader(std::size_t b, std::size_t last, StagedMessage& m, std::size_t& textStart);
};

}  // namespace vm

// The readers of lib/readers behind the import run's call forms.
#include "lib/import/reader_calls.h"

#include "lib/readers/inet_mail_reader.h"

namespace vm {

namespace {

// Until a type's reader is bound here, its files are passed over as done.
class StandardReaders : public ReaderCalls {
 public:
  bool ReadCimFile(ReaderServices&, uint32_t&) override { return true; }
  bool ReadCs3File(ReaderServices&, uint8_t&, uint32_t&, double&) override { return true; }
  bool ConvGoldCompass(ReaderServices&, uint8_t&, uint32_t&, uint8_t, double&) override {
    return true;
  }
  // IE Mail, Netscape Mail and Outlook Express Mail go to the Internet mail
  // reader.
  bool windowed(int type, ReaderServices& s, uint8_t& pass, uint32_t& counter,
                double& progress) override {
    if (type == 8 || type == 22 || type == 23)
      return ReadInetMailFile(pass, s, counter, progress);
    return true;
  }
  bool ConvTapcis(ReaderServices&, uint8_t&, uint32_t&, uint8_t) override { return true; }
  bool ReadNavSaveFile(ReaderServices&, uint8_t&, uint32_t&, uint8_t) override { return true; }
  uint8_t SniffMsgFile(ReaderServices&, const std::string&) override { return 0; }
  bool ConvCiscomm(ReaderServices&, uint32_t&) override { return true; }
  bool ConvNavCisDbf(ReaderServices&, int32_t, uint32_t&) override { return true; }
};

}  // namespace

ReaderCalls& standardReaders() {
  static StandardReaders readers;
  return readers;
}

}  // namespace vm

#pragma once
// Mailboxes built in the tests: Netscape Mail folders ("From - " separator
// lines, CR LF) and byte-marked mailboxes of IE Mail / Outlook Express
// (each message behind the bytes 7F 00 7F 00 and twelve bytes of message
// number, offset and length, after a file header).
#include <cstdint>
#include <string>
#include <vector>

namespace vm::test {

// One message's header block and body, CR LF line breaks.
inline std::string mailText(const std::string& from, const std::string& to,
                            const std::string& subject, const std::string& body,
                            const std::string& date = "Mon, 2 Jan 1998 10:11:12 +0100",
                            const std::string& extraHeaders = "") {
  return "Received: from relay.example by mx.example; Mon, 2 Jan 1998\r\n"
         "Date: " +
         date + "\r\nFrom: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\n" +
         extraHeaders + "\r\n" + body;
}

inline std::string netscapeFolder(const std::vector<std::string>& messages) {
  std::string out;
  for (const auto& m : messages) {
    out += "From - Tue Oct 02 00:26:47 2007\r\nX-Mozilla-Status: 0001\r\n";
    out += m;
  }
  return out;
}

inline void putLong(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string byteMarkedMailbox(const std::vector<std::string>& messages) {
  std::string out("JMF6\x03\x00\x01\x00", 8);
  putLong(out, static_cast<uint32_t>(messages.size()));
  out.append(0x20 - out.size(), '\0');
  uint32_t number = 1;
  for (const auto& m : messages) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    out.append("\x7F\x00\x7F\x00", 4);
    putLong(out, number++);
    putLong(out, offset);
    putLong(out, static_cast<uint32_t>(m.size()));
    out += m;
  }
  return out;
}

}  // namespace vm::test

// MakeShortPath: the layer's own conversion of a path to its short form,
// used when the system cannot give the file's real path. The separator is
// "/"; a "\" written by a user counts as one.
#include <string>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Step 3: the text after the last "." of the last component, cut to three
// characters; removed from the path with its dot.
std::string splitExtension(std::string& path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (isSeparator(path[i])) break;
    if (path[i] == '.') {
      std::string ext = path.substr(i + 1, 3);
      path.erase(i);
      return ext;
    }
  }
  return {};
}

// Step 4: a drive letter and its colon.
std::string splitDrive(std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && path[0] >= 'A' && path[0] <= 'Z') {
    std::string drive = path.substr(0, 2);
    path.erase(0, 2);
    return drive;
  }
  return {};
}

// Step 5: separators made native; characters no short name may hold removed.
std::string cleanCharacters(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '"' || c == '[' || c == ']' || c == ':' || c == ';' || c == '=' || c == ',') continue;
    out += c;
  }
  return out;
}

// Step 6: one component without blanks, cut to 6 (10 with a ".") plus "~1"
// when it held blanks or is longer than 8 (12 with a ".").
std::string shortComponent(const std::string& component) {
  std::string c;
  for (char ch : component)
    if (ch != ' ') c += ch;
  bool dotted = c.find('.') != std::string::npos;
  bool hadBlanks = c.size() != component.size();
  if (hadBlanks || c.size() > (dotted ? 12u : 8u)) c = c.substr(0, dotted ? 10 : 6) + "~1";
  return c;
}

}  // namespace

std::string MakeShortPath(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.back() == '.') p.pop_back();
  p = upper(p);
  if (p.rfind("..\\", 0) == 0 || p.rfind("../", 0) == 0) {
    if (!unattended()) message("..\\ notation not supported.", "Path not valid", Icon::Exclamation);
    return {};
  }
  std::string ext = splitExtension(p);
  std::string drive = splitDrive(p);
  p = cleanCharacters(p);
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = p.find('/', start);
    out += shortComponent(
        p.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  out = drive + out;
  if (!ext.empty()) out += "." + ext;
  return out;
}

}  // namespace vm

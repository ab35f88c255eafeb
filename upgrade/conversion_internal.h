#pragma once
// What the files of the conversion (conversion*.cpp) share: the texts of
// record fields, copies between record files, the record operations with
// their boxes and questions about files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm::upg {
namespace fs = std::filesystem;

constexpr std::size_t MemoMax = 64000;

template <std::size_t N>
void setText(char (&field)[N], std::string_view value) {
  std::memset(field, ' ', N);
  std::memcpy(field, value.data(), std::min(N, value.size()));
}
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return clipped(std::string_view(field, N));
}

void copyByName(int from, int to);
bool uppDat(int number, int operation, int mode, store::Transaction* t = nullptr);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
int64_t fileSize(const std::string& path);
// Whether both files exist and hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b);
std::string upperClipped(const std::string& s);
std::string dbFile(const std::string& name);
// The old files that the mail split and the forum step move aside in a
// database directory (from, to); they stay there until the conversion ends.
inline const std::vector<std::pair<int, int>> MailMoves = {
    {104, 127}, {105, 126}, {113, 125}, {101, 128}, {9, 209}};
inline const std::vector<std::pair<int, int>> ForumMoves = {{105, 126}, {101, 128}};

// The marker of the conversion of a list whose old copy is kept as `saved`.
std::string runMarkerOf(int saved);

}  // namespace vm::upg

#pragma once
// The plain logic of the key word and topic lists and of the topic tree:
// the topic list's recount, the topic tree's marks and links. The Qt
// windows show what these say.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vm::keywords {

// ---- key word and topic lists ----

// " <database> Key Words [n]" / " <database> Topics [n]".
std::string KeyWordListTitle(uint32_t count);
std::string TopicListTitle(uint32_t count);
// Delete (and in the topic list Update) are enabled only with rows.
inline bool ListButtonsEnabled(std::size_t rows) { return rows != 0; }

// The topic list's opening: every topic's COD:COUNT set from its links, in
// one transaction over Codes and SIndex. Nothing is written when the
// transaction cannot begin (false); a failed write rolls all back (false).
// corrected: the topics whose count was changed.
bool RecountTopics(int* corrected = nullptr);

// ---- topic tree ----

struct TopicMark {
  std::string name;  // clipped
  uint32_t id = 0;
  bool linked = false;
};

class TopicTree {
 public:
  // The topics (Codes of type 2 in name order); every hidden one returns.
  void load();
  // The browse's view block: a different block rebuilds the marks for its
  // current message (0: none); the same block changes nothing.
  bool follow(const std::string& viewBlock, uint32_t current);
  // Rebuilds the marks from SIndex.
  void rebuild();
  // A double click: the link between the row's topic and the current
  // message is added or removed together with the topic's count, in one
  // transaction; the mark switches only when it was committed. Nothing is
  // done without a current message.
  bool toggle(std::size_t row);
  // A right click: the topic leaves the tree until the next load.
  void hide(std::size_t row);

  const std::vector<TopicMark>& rows() const { return rows_; }
  uint32_t current() const { return current_; }
  int rebuilds() const { return rebuilds_; }

 private:
  struct Topic {
    std::string name;
    uint32_t id;
  };
  std::vector<Topic> topics_;
  std::vector<TopicMark> rows_;
  std::string lastView_;
  bool followed_ = false;
  uint32_t current_ = 0;
  int rebuilds_ = 0;
};

}  // namespace vm::keywords

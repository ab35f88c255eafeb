#pragma once
// Key words (COD:TYPE 1: a search string with match options) and topics
// (COD:TYPE 2: a name messages are filed under) of the current database:
// the logic of the form that adds, changes and deletes them (UPDATECODES),
// of their pick list (GP_CODES) and of the look-up by the beginning of a
// text (Lkup1). The windows show what these say; the pick list itself is
// installed by the program (setCodesPicker), tests install a scripted one.
//
// Look-ups compare without regard to case: "tec" finds "Tech" although
// the key (type, text) orders by case. The list keeps the key's order; the
// look-up reads the type's entries along it and compares upper-cased.
// A blank key word or topic is refused: it would match every text.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/store/record_file.h"

namespace vm {

enum CodeType : uint8_t { KeyWordCode = 1, TopicCode = 2 };

// ---- UPDATECODES ----

// The form's logic. Construction is the form's entry: it takes the request
// from GlobalRequest (1 insert, 2 change, 3 delete), clears GlobalRequest
// and GlobalResponse, opens Control and SIndex and keeps a snapshot of the
// Codes record in the buffer (COD:TYPE set by the caller for an insert;
// the record to change or delete otherwise). Destruction is its close:
// files closed, GlobalResponse 1 when the form completed, else 2.
class VM_API UpdateCodesForm {
 public:
  enum class Outcome { Completed, StayOpen, Cancelled };

  UpdateCodesForm();
  ~UpdateCodesForm();
  UpdateCodesForm(const UpdateCodesForm&) = delete;
  UpdateCodesForm& operator=(const UpdateCodesForm&) = delete;

  int request() const { return request_; }
  uint8_t type() const { return type_; }
  std::string title() const;  // " Add New Key Word", ...
  std::string okTip() const;  // " Accept new Key Word", ...
  std::string group() const;  // " Key Word " or " Topic "
  bool entryEnabled() const { return request_ != 3; }
  bool optionsShown() const { return type_ == KeyWordCode; }

  // What the user typed and ticked (filled from the record at entry).
  std::string text;
  bool matchCase = false;
  bool matchWord = false;

  // The OK button. StayOpen with blankRefused() when the text is blank
  // (the window beeps and puts the focus on the entry).
  Outcome accept();
  bool blankRefused() const { return blankRefused_; }

 private:
  Outcome insert();
  Outcome change();
  Outcome remove();

  int request_ = 0;
  uint8_t type_ = 0;
  bool completed_ = false;
  bool blankRefused_ = false;
  std::vector<std::string> snapshots_;
  std::string position_;
};

// Called after every completed insert, change or delete, so that the topic
// tree, when open, re-reads the topics (the program posts it 1367).
VM_API void setCodesChangedNotifier(std::function<void()> notify);

// ---- GP_CODES ----

// One row of the pick list.
struct CodeRow {
  std::string text;       // COD:INDEX (40)
  uint32_t count = 0;     // linked messages
  std::string matchCase;  // "Yes" / "No"
  std::string matchWord;
  int32_t date = 0;  // last indexing
  uint8_t type = 0;
  uint32_t id = 0;
  store::Position position = 0;
};

// Where the pick list of a type keeps its window and columns, and its help.
struct CodesPickLayout {
  int positionSlot;  // WindowPos slot
  int columnSlot;    // ListCol list
  int columns;
  const char* helpTopic;
};
VM_API CodesPickLayout CodesPickLayoutOf(uint8_t type);
// The update form's window slot.
inline constexpr int kUpdateCodesSlot = 19;

// The list formats of the two types.
VM_API const char* CodesListFormat(uint8_t type);
// The key-word list's date picture from the date format setting.
VM_API std::string CodesDatePicture();
// " <database> Key Words [n]" or " <database> Topics [n]".
VM_API std::string CodesPickTitle(uint8_t type, uint32_t count);
// The entries of a type in key order (Codes open).
VM_API std::vector<CodeRow> CodeRows(uint8_t type);
VM_API uint32_t CountCodes(uint8_t type);

// The pick list window: returns 1 with id, text and count filled when the
// user chose an entry, else 0.
using CodesPicker = std::function<uint8_t(uint32_t& id, uint8_t type, std::string& text,
                                          uint8_t insertAllowed, uint32_t& count)>;
VM_API CodesPicker setCodesPicker(CodesPicker picker);

// Runs the installed pick list (0 without one) and sets GlobalResponse
// (1 after a choice, 2 otherwise); clears the Codes buffer at the end.
VM_API uint8_t GP_CODES(uint32_t& id, uint8_t type, std::string& text, uint8_t insertAllowed,
                        uint32_t& count);

// ---- Lkup1 ----

// Looks a key word or topic up by the beginning of text. A unique match
// fills id, text and count and returns 1 (with force 1 the pick list opens
// on it); an ambiguous one fills them from the first match and opens the
// pick list; no match fills them from the nearest entry before the text
// and opens the pick list. An empty text returns 1 and changes nothing,
// unless force is 1 (the pick list opens). The pick list's result is the
// result then.
VM_API uint8_t Lkup1(uint32_t& id, uint8_t insertAllowed, uint8_t type, std::string& text,
                     uint8_t force, uint32_t& count);

}  // namespace vm

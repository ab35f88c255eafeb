#pragma once
// The news file reader: article files of "IE News" and "Outlook Express
// News" (each article behind an index record with its Message-ID, subject,
// sender, references and newsgroup) and of "Netscape News" (articles as
// text, each with its header lines).
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/readers/byte_window.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/news_article.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_services.h"

namespace vm {

// What starts at a position of a news file.
enum class NewsStart : uint8_t {
  None,
  IndexRecord,  // the byte BCh with "<" 22 bytes on
  HeaderLine,   // a header line that can open an article
};

// The reader of one article file. The k-th step since open() stages at
// most k articles and never more than the budget; every article is staged
// as a newsgroup article under the newsgroup it names.
class NewsFileReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(window_.count()); }

 private:
  enum class Field { Read, NoEnd, NewRecord, EndOfFile };

  NewsStart startAt(int64_t ahead, bool headerLines) const;
  bool headerNameAt() const;
  bool advance(int64_t bytes);
  bool nextArticle();
  bool readIndexRecord();
  Field readField(char terminator, std::size_t keep, std::string& out);
  bool readLine(std::string& line, bool& ended);
  void readArticleLines();
  void queueLine(std::string_view line, bool continued);
  bool processArticle();

  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  MsgLineQueue queue_;
  NewsIndexHeader index_;
  std::size_t queuedBytes_ = 0;
  int32_t calls_ = 0;
  bool endOfFile_ = true;
};

}  // namespace vm

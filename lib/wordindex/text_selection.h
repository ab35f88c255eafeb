#pragma once
// What of a message's stored text the indexer takes: forum and newsgroup
// texts lose a closing reply-count line and the block after their last empty
// line; mail loses its header, its parts that are not plain text and
// uuencoded data. Positions are 1-based; L is the text's clipped length.
#include <cstdint>
#include <string_view>

namespace vm {

// A stretch of text to index: first to last, inclusive; empty when first > last.
struct TextStretch {
  int32_t first = 1;
  int32_t last = 0;
};

// The new end of a forum or newsgroup text.
int32_t TrimForumText(std::string_view text, int32_t L);

// The body of a mail: the stretch after its header, ended early at the first
// part that is not plain text or at uuencoded data.
TextStretch FindMailBody(std::string_view text, int32_t L);

// Where to look for the end of the header from a "CONTENT-TYPE:" marker whose
// value starts at c; may shorten L.
int32_t FindPlainPart(std::string_view text, int32_t& L, int32_t c);

}  // namespace vm

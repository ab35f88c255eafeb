#pragma once
// The professional search as the message browses call it.
#include "lib/wordindex/search_types.h"
#include "platform/core/export.h"

namespace vm::ui {

// BUILDSEARCH: the professional search, modal on the caller's logical
// thread, over the current database's word index. The queues and the state
// belong to the caller and are handed back as the dialog leaves them; the
// kind (1 forum or newsgroup, 2 mail) is not used. GlobalResponse is 1 after
// a search, 2 after Cancel.
VM_API void BUILDSEARCH(SearchResultQueue& results, SearchWordQueue& words,
                        SearchTermQueue& orTerms, SearchTermQueue& andTerms,
                        PhraseWordQueue& phrase, int kind, FoundWordQueue& found,
                        SearchState& state);

}  // namespace vm::ui

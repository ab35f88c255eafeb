#pragma once
// Choosing, from the comma-separated newsgroup list of an article, the one
// newsgroup under which the article is filed.
#include <string>
#include <string_view>

namespace vm {

// The learned newsgroup of the run (`learned`) when the list names it,
// else the first entry as written; a list without a comma is returned whole
// (100 characters) and becomes the learned newsgroup when none is set.
// Entries are not trimmed; comparisons ignore case.
std::string SelectRecipient(std::string_view list, std::string& learned);

}  // namespace vm

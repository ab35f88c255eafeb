#pragma once
// The person list's logic (BROWSEPERSON) without its window: the title,
// the name column, and Show msg with its request to the message browse.
#include <cstdint>
#include <functional>
#include <string>

namespace vm::persons {

// The name column: "last,first" with no blank; empty without a last name.
std::string rowName(const std::string& last, const std::string& first);

// " <description> Mail Partners [n]" (Forum Members, Newsgroup
// Participants by the database kind), n the number of persons.
std::string personListTitle();

// The help topic of the person list and the person form by the database
// kind: "~Mail_Partners", "~Forum_Members" or "~Newsgroup_Participants".
std::string personHelpTopic();

// Show msg for the person in the Person buffer: the newest message or mail
// it sent is stored in the browse's hand-over with ShowMsgId, and post is
// called with the browse's registry name ("BrowseMail" or "BrowseMsgNmbr")
// for event 1368. Without any: the warning "No messages from address ...".
// True when the browse was asked.
bool showNewestSent(const std::function<void(const std::string& browse)>& post);

}  // namespace vm::persons

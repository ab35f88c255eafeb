// The header parser of news articles, and of the mail and forum messages
// of Virtual Access and Agent files.
//
// One pass over the header lines collects the values; the first five
// characters of a line (upper-cased) decide what it is. After the pass the
// prepared header fills the gaps of a newsgroup article, and the date,
// subject, sender and receiver are written into the record.
#include "lib/readers/news_article.h"

#include <algorithm>

#include "lib/readers/encoded_words.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// Longest working value, and also how much of a line is upper-cased to recognise its name.
constexpr std::size_t kWorkValue = 100;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Leading blanks and tabs off, trailing blanks off.
std::string_view headerText(std::string_view v) {
  while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
  return v;
}

// The value of a header line after its name of `nameLength` characters
// (colon included), left-justified, at most `size` characters.
std::string valueAfter(std::string_view line, std::size_t nameLength,
                       std::size_t size = kWorkValue) {
  // The cut to `size` comes after the leading blanks are gone, so they do not use up any of it. A
  // line that holds just the name gives an empty value.
  if (line.size() <= nameLength) return {};
  return std::string(headerText(line.substr(nameLength)).substr(0, size));
}

// The mailbox's side of a message: its main address and its name.
void setMailbox(NewHRRecord& r, int side, ReaderServices& services) {
  const ImportRunContext& o = services.options();
  if (side == SenderSide) {
    setField(r.S_CISADRESS, o.ImpOwnAddress);
    setField(r.S_NAME, o.ImpOwnName);
  } else {
    setField(r.R_CISADRESS, o.ImpOwnAddress);
    setField(r.R_NAME, o.ImpOwnName);
  }
}

bool allDigits(std::string_view s) {
  // An empty text is not a number, so an id with nothing on one side of its comma is refused.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Trailing blanks and ">" characters off.
std::string_view clipName(std::string_view s) {
  while (!s.empty() && (isBlank(s.back()) || s.back() == '>')) s.remove_suffix(1);
  return s;
}

// The types whose addresses are Internet addresses throughout.
bool internetType(const ImportRunContext& o) {
  std::string_view t = clip(o.ImpTypeName);
  return t == "Agent" || t == "IE News" || t == "Outlook Express News";
}

// The position of the word INTERNET (any case) standing alone or before a
// colon; npos when there is none.
std::size_t findInternetWord(std::string_view t) {
  constexpr std::string_view kWord = "INTERNET";
  std::string u = upper(t);
  // Goes on to later hits when one is part of a longer word: "INTERNETWORK" fails the end test,
  // "INTERNET:jo" passes. The position found in the upper-cased copy is used by the caller on the
  // original text.
  for (std::size_t p = u.find(kWord); p != std::string::npos; p = u.find(kWord, p + 1)) {
    bool startOk = p == 0 || isBlank(u[p - 1]) || u[p - 1] == '<';
    std::size_t e = p + kWord.size();
    bool endOk = e == u.size() || u[e] == ':' || isBlank(u[e]);
    if (startOk && endOk) return p;
  }
  return std::string_view::npos;
}

// Address and name of a text without "@": an online-service id such as
// "Jo Smith 701.234" or "Jo Smith [701,234]", or a plain name.
void splitWithoutAt(std::string_view text, uint8_t kind, std::string& a, std::string& n) {
  std::string t(text);
  const std::size_t len = t.size();
  a.clear();
  n.clear();
  if (len <= 4) {
    n = t;
    return;
  }
  // The comma (or a dot standing for it) of an id, looked for backwards.
  std::size_t comma = std::string::npos;
  // Starts three from the end, so at least two characters follow the comma, and stops at 1, so at
  // least one precedes it. The length check above keeps len - 3 from wrapping below zero. The
  // rightmost comma or dot wins.
  for (std::size_t p = len - 3; p >= 1; --p) {
    if (t[p] == ',' || t[p] == '.') {
      comma = p;
      break;
    }
  }
  if (comma != std::string::npos) {
    std::string id = t;
    id[comma] = ',';
    // "701, 234" becomes "701,234". This has to come before `end` is taken from the length of id.
    if (comma + 1 < id.size() && id[comma + 1] == ' ' && comma < 57) id.erase(comma + 1, 1);
    const bool bracketed = id.back() == ']';
    std::size_t end = bracketed ? id.size() - 1 : id.size();
    std::size_t delim = std::string::npos;
    if (bracketed) {
      std::size_t open = id.rfind('[', comma);
      if (open != std::string::npos) delim = open;
    } else {
      std::size_t blank = id.rfind(' ', comma);
      if (blank != std::string::npos) delim = blank;
    }
    std::string_view after = std::string_view(id).substr(comma + 1, end - comma - 1);
    if (allDigits(after)) {
      // For "Jo Smith 701.234" the comma is at 12 and the blank before the id at 8, which gives
      // "701" and "234", the address "701,234" and the name "Jo Smith". In the bracketed form the
      // "[" plays the part of that blank.
      if (delim != std::string::npos) {
        std::string_view before = std::string_view(id).substr(delim + 1, comma - delim - 1);
        if (allDigits(before)) {
          a = std::string(before) + "," + std::string(after);
          n = std::string(headerText(std::string_view(id).substr(0, delim)));
          return;
        }
      } else if (allDigits(std::string_view(id).substr(0, comma))) {
        a = id.substr(0, end);
        return;
      }
    }
    // The comma or dot was no id's, as in "J. Smith": the untouched text is the name and the
    // address stays empty. Such a text does not reach the mail rule below.
    n = t;
    return;
  }
  // In a mail the last word is the address, less anything up to its first colon: "Jo Smith
  // MCI:JSMITH" gives "JSMITH" and "Jo Smith". A single word is taken whole as the address, colon
  // included.
  if (kind == NewsMail) {
    std::size_t blank = t.rfind(' ');
    if (blank == std::string::npos) {
      a = t;
      return;
    }
    a = t.substr(blank + 1);
    n = std::string(clipName(std::string_view(t).substr(0, blank)));
    std::size_t colon = a.find(':');
    if (colon != std::string::npos) a = a.substr(colon + 1);
    return;
  }
  n = t;
}

// Address and name of a text with "@" at position `at`.
void splitWithAt(std::string_view t, std::size_t at, std::string& a, std::string& n) {
  a.clear();
  n.clear();
  // Backwards from "@" to the first "<" or blank.
  std::size_t k = at;
  while (k > 0 && t[k - 1] != '<' && t[k - 1] != ' ') --k;
  if (k > 0 && t[k - 1] == '<') {
    std::size_t lt = k - 1;
    std::string_view rest = t.substr(lt + 1);
    // The ">" is looked for in the 60 characters after "<"; if it is not there, everything after
    // "<" becomes the address. "Jo Smith <jo@host>" gives "jo@host" and "Jo Smith".
    std::size_t gt = rest.substr(0, 60).find('>');
    a = std::string(gt == std::string_view::npos ? rest : rest.substr(0, gt));
    if (at > lt + 1 && lt >= 1)
      n = std::string(headerText(t.substr(0, lt)));
    else if (lt == 0)
      n = std::string(t.substr(0, at));
    else
      n = std::string(t);
    return;
  }
  const std::size_t blank = k > 0 ? k - 1 : std::string_view::npos;
  const std::size_t e = findInternetWord(t);
  // Without the word INTERNET the blank before the address divides the text: "Jo Smith jo@host"
  // gives "jo@host" and "Jo Smith". With no such blank the whole text is the address and the part
  // before "@" the name.
  if (e == std::string_view::npos) {
    if (blank != std::string_view::npos) {
      a = std::string(t.substr(blank + 1));
      n = std::string(headerText(t.substr(0, blank)));
    } else {
      a = std::string(t);
      n = std::string(t.substr(0, at));
    }
    return;
  }
  // Past the eight letters of INTERNET and a colon, if one follows: "Jo Smith INTERNET:jo@host"
  // gives "jo@host" and "Jo Smith".
  std::size_t after = e + 8;
  if (after < t.size() && t[after] == ':') ++after;
  a = std::string(headerText(t.substr(std::min(after, t.size()))));
  if (e >= 2) n = std::string(clipName(t.substr(0, e)));
}

// Stores a forum or newsgroup side: the address lower-cased.
void storeSide(NewHRRecord& r, int side, std::string_view a, std::string_view n) {
  std::string address = lower(a);
  if (side == SenderSide) {
    setField(r.S_CISADRESS, address);
    setField(r.S_NAME, n);
  } else {
    setField(r.R_CISADRESS, address);
    setField(r.R_NAME, n);
  }
}

// Stores a mail side. The sender decides the direction; the receiver
// follows it.
void storeMailSide(NewHRRecord& r, int side, uint8_t kind, std::string_view a, std::string_view n,
                   ReaderServices& services) {
  // A forum sender without "@" also comes through here, so MAILTYPE is set just for mail. The
  // receiver's branch below reads MAILTYPE, which is why the sender has to be stored first.
  if (side == SenderSide) {
    std::string sender(a.substr(0, sizeof r.S_CISADRESS)), receiver = fieldText(r.R_CISADRESS);
    uint8_t direction = services.OwnAddress(3, r.INTERNAL, sender, receiver);
    setField(r.S_CISADRESS, sender);
    if (direction == MailSent)
      setField(r.S_NAME, services.options().ImpOwnName);
    else
      setField(r.S_NAME, n);
    if (kind == NewsMail) r.MAILTYPE = direction == MailSent ? MailSent : MailReceived;
    return;
  }
  if (r.MAILTYPE == MailSent)
    storeSide(r, ReceiverSide, a, n);
  else
    setMailbox(r, ReceiverSide, services);
}

}  // namespace

// Fields that hold nothing but padding blanks count as empty.
bool NewsIndexHeader::blank() const {
  return clip(messageId).empty() && clip(subject).empty() && clip(sender).empty() &&
         clip(references).empty() && clip(newsgroups).empty();
}

std::string lastReference(std::string_view value) {
  std::string_view v = headerText(value);
  // "<a@x> <b@y>" gives "<b@y>".
  std::size_t blank = v.find_last_of(" \t");
  if (blank != std::string_view::npos) v = v.substr(blank + 1);
  return std::string(v.substr(0, kMessageIdSize));
}

void SplitNewsAddress(NewHRRecord& r, int side, uint8_t kind, std::string_view text,
                      ReaderServices& services) {
  std::string_view t = headerText(text);
  std::string a, n;
  std::size_t at = t.find('@');
  if (at == std::string_view::npos) {
    splitWithoutAt(t, kind, a, n);
  } else {
    splitWithAt(t, at, a, n);
  }
  a = a.substr(0, kWorkValue);
  n = std::string(headerText(n.substr(0, std::min(n.size(), kWorkValue))));
  // Takes off a pair of quotes around the name; the length test leaves a name of two bare quotes
  // as it is.
  if (n.size() >= 3 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  a = std::string(headerText(a));
  // Mail follows the mail rule on both sides. A forum message does so just for a sender without
  // "@", which is thereby compared with the mailbox's own address; its other texts are stored as
  // they are, the address lower-cased.
  const bool mailRule = kind == NewsMail || (at == std::string_view::npos && side == SenderSide);
  if (mailRule)
    storeMailSide(r, side, kind, a, n, services);
  else
    storeSide(r, side, a, n);
}

// Starts from NewsArticle with a prepared header and NewsMail without one, and lets the lines
// change that: a Newsgroups: line makes an article, a Subject: on the very first line a forum
// message. The values are collected first and written to `r` after the pass, because how the
// sender and receiver are split depends on the final kind.
NewsParse ParseNewsArticle(MsgLineQueue& q, const NewsIndexHeader* prepared,
                           std::size_t firstHeader, NewHRRecord& r, ReaderServices& services) {
  const ImportRunContext& options = services.options();
  NewsParse result;
  r.MSGNUMBER = 0;
  r.REFNUMBER = 0;
  NewsIndexHeader index;
  if (prepared) index = *prepared;
  result.kind = prepared ? NewsArticle : NewsMail;

  std::string from, to, date, subject, boundary;
  bool fromSeen = false, dateSeen = false, subjectSeen = false, toSeen = false;
  bool pending = false;
  bool sawMessageId = false, matchedIndex = false;
  // Stays at the end of the queue when no line closes the header; the message then has no text.
  std::size_t headerEnd = q.size();

  // A reference: its own number and TempID row.
  auto addReference = [&](std::string_view value) {
    std::string id = lastReference(value);
    if (id.empty()) return;
    // Each reference line that yields an id draws a number; with both In-Reply-To: and References:
    // the later line's number is the one kept.
    r.REFNUMBER = services.takeNumber();
    services.addTempID(id, r.REFNUMBER);
  };

  for (std::size_t i = firstHeader; i < q.size(); ++i) {
    const MsgLine& l = q[i];
    std::string_view line = std::string_view(l.line).substr(0, l.length);
    std::string u = upper(line.substr(0, std::min<std::size_t>(line.size(), kWorkValue)));
    // A multipart type was seen without its boundary, which may stand on a folded line, so the
    // following lines are searched until it turns up.
    if (pending && line.size() > 9) {
      boundary = findBoundary(line);
      pending = boundary.empty();
    }
    if (u.starts_with("NEWSG")) {
      if (u.starts_with("NEWSGROUPS:")) {
        std::string groups(headerText(line.substr(11)));
        setField(r.FOR_DESCRIPTION, services.SelectRecipient(groups));
        result.kind = NewsArticle;
      }
    } else if (u.starts_with("MESSA")) {
      if (u.starts_with("MESSAGE-ID:")) {
        std::string id = valueAfter(line, 11, kMessageIdSize);
        r.MSGNUMBER = services.takeNumber();
        services.addTempID(id, r.MSGNUMBER);
        sawMessageId = true;
        // One match among several Message-ID lines is enough, while MSGNUMBER keeps the number
        // drawn for the last of them.
        if (comparePadded(id, index.messageId) == 0) matchedIndex = true;
      }
    } else if (u.starts_with("REFER") || u.starts_with("IN-RE")) {
      std::size_t name = u.starts_with("REFERENCES:") ? 11 : u.starts_with("IN-REPLY-TO:") ? 12 : 0;
      if (name > 0) {
        // A folded value goes on in the lines that begin with a blank; its
        // last word is the article replied to.
        std::string value(line.substr(name));
        // Moves i itself, so the outer loop does not see the folded lines again and cannot take
        // one for the end of the header.
        while (i + 1 < q.size() && q[i + 1].length > 0 && isBlank(q[i + 1].line[0])) {
          ++i;
          value += ' ';
          value += std::string_view(q[i].line).substr(0, q[i].length);
        }
        addReference(value);
      }
    } else if (u.starts_with("CONTE")) {
      std::string type = MediaType(line);
      if (type == "text/html") {
        result.kind = NewsHtml;
        // Leaves at once: the text start, date, subject and sender are not filled in, so a caller
        // has to look at the kind before using the rest.
        return result;
      }
      if (type.starts_with("multipart/")) {
        boundary = findBoundary(line);
        pending = boundary.empty();
      }
    } else if (u.starts_with("LINES")) {
      if (u.starts_with("LINES:")) {
        std::string_view v = headerText(line.substr(6));
        int64_t value = 0;
        for (char c : v) {
          // The limit keeps the result within int32_t: from at most 100000000 one more digit gives
          // at most 1000000009. Reading stops at the first character that is no digit.
          if (c < '0' || c > '9' || value > 100000000) break;
          value = value * 10 + (c - '0');
        }
        result.lines = static_cast<int32_t>(value);
      }
    } else if (u.starts_with("FROM:")) {
      from = valueAfter(line, 5);
      fromSeen = true;
    } else if (u.starts_with("DATE:")) {
      // Of two Date: lines the first counts.
      if (!dateSeen) date = valueAfter(line, 5);
      dateSeen = true;
    } else if (u.starts_with("SUBJ:")) {
      subject = valueAfter(line, 5);
      subjectSeen = true;
    } else if (u.starts_with("SUBJE")) {
      if (u.starts_with("SUBJECT:")) {
        // Encoded words are decoded from the whole line, since valueAfter() could cut one in two
        // at its size limit.
        subject = line.find("=?") != std::string_view::npos
                      ? std::string(headerText(DecodeEncodedWords(line.substr(8))))
                      : valueAfter(line, 8);
        if (i == firstHeader) result.kind = NewsForum;
      }
      subjectSeen = true;
    } else if (u.starts_with("REPLY")) {
      if (u.starts_with("REPLY TO:") && result.kind != NewsArticle) subject = valueAfter(line, 9);
      subjectSeen = true;
    } else if (l.length == 0 || u.starts_with("     ")) {
      // An empty or indented line ends the header when endsHeader() agrees and enough has been
      // seen: a newsgroup article, or sender, date and subject, or a receiver. Otherwise the pass
      // goes on to the next line.
      if (endsHeader(q, i) &&
          (result.kind == NewsArticle || (fromSeen && dateSeen && subjectSeen) || toSeen)) {
        headerEnd = i;
        break;
      }
    } else if (u.starts_with("TO:")) {
      to = valueAfter(line, 3);
      toSeen = true;
    } else if (u.starts_with("FM:") && result.kind == NewsForum) {
      from = valueAfter(line, 3);
      fromSeen = true;
    }
  }

  // A prepared header whose Message-ID the article does not carry belongs
  // to another article. (Some archives add a Message-ID line of their own,
  // so one matching line is enough.)
  if (sawMessageId && !matchedIndex) index.clear();
  // Fills gaps only. The subject and sender go by the "seen" flags, not by the values, so an empty
  // Subject: line in the article is kept and not replaced by the prepared one.
  if (result.kind == NewsArticle) {
    if (r.MSGNUMBER == 0 && !clip(index.messageId).empty()) {
      r.MSGNUMBER = services.takeNumber();
      services.addTempID(clip(index.messageId), r.MSGNUMBER);
    }
    if (r.REFNUMBER == 0 && !clip(index.references).empty()) addReference(index.references);
    if (fieldBlank(r.FOR_DESCRIPTION) && !clip(index.newsgroups).empty())
      setField(r.FOR_DESCRIPTION, services.SelectRecipient(std::string(clip(index.newsgroups))));
    if (!subjectSeen && !clip(index.subject).empty()) {
      subject = clip(index.subject);
      subjectSeen = true;
    }
    if (!fromSeen && !clip(index.sender).empty()) {
      from = clip(index.sender);
      fromSeen = true;
    }
  }

  std::size_t body = headerEnd;
  while (body < q.size() && isEmptyLine(q[body])) ++body;
  result.bodyStart = body;

  if (dateSeen) ParseHeaderDate(r, date);
  setField(r.HEADING, StripRe(subject).substr(0, sizeof r.HEADING));

  // Sender.
  std::string_view sender = headerText(from);
  // The test of the fourth character keeps a name such as "Young" from being taken for "You".
  // MAILTYPE is set here, before the receiver is handled, because storeMailSide() relies on it.
  const bool youSent = result.kind == NewsMail && sender.starts_with("You") &&
                       (sender.size() == 3 || isBlank(sender[3]));
  if (youSent) {
    r.MAILTYPE = MailSent;
    setMailbox(r, SenderSide, services);
  } else if (result.kind == NewsArticle || internetType(options)) {
    if (fromSeen) SplitAddress(r, SenderSide, sender, NameWords::Decoded);
  } else if (fromSeen) {
    SplitNewsAddress(r, SenderSide, result.kind, sender, services);
  }

  // Receiver.
  if (result.kind == NewsArticle) {
    setField(r.R_CISADRESS, "");
    // An article has no receiver of its own: a reply is shown as to "Unknown", since the name of
    // the author replied to is not at hand, and a new article as to "All".
    setField(r.R_NAME, r.REFNUMBER != 0 ? "Unknown" : "All");
  } else if (!toSeen) {
    setMailbox(r, ReceiverSide, services);
  } else {
    std::string_view v = headerText(to);
    // "Jo Smith (X)" becomes "Jo Smith"; a value of "(X)" alone is kept.
    if (v.size() > 3 && v.ends_with("(X)")) v = headerText(v.substr(0, v.size() - 3));
    if (internetType(options))
      SplitAddress(r, ReceiverSide, v, NameWords::Decoded);
    else
      SplitNewsAddress(r, ReceiverSide, result.kind, v, services);
  }

  // The condition does work of its own: MarkNonTextParts() marks the queue entries from bodyStart
  // on, so bodyStart must be set by now. A body with nothing but HTML is replaced by a note.
  if (!boundary.empty() && MarkNonTextParts(q, result.bodyStart, boundary) == BodyParts::HtmlOnly)
    replaceByHtmlNote(q, result.bodyStart);
  return result;
}

bool IsNewsgroupName(std::string_view name) {
  bool componentStart = true;
  // Read as unsigned so that non-ASCII bytes compare as 0x80 and up, whether or not plain char is
  // signed.
  for (unsigned char c : name) {
    if (c == '.') {
      if (componentStart) return false;
      componentStart = true;
      continue;
    }
    bool grapheme = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '_' || c >= 0x80;
    if (!grapheme) return false;
    componentStart = false;
  }
  // Still at the start of a component here means an empty name or a dot at the end: "comp.lang"
  // passes, "comp." does not. A leading or double dot has already failed in the loop.
  return !componentStart;
}

}  // namespace vm

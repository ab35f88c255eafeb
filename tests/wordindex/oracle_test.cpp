// Oracle tests: real messages of a mailing list are indexed, and every
// search form must return exactly the messages that a brute-force scan of
// the same texts, cut by the same word rule, returns.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "lib/wordindex/match.h"
#include "lib/wordindex/phrase_match.h"
#include "lib/wordindex/professional_search.h"
#include "lib/wordindex/word_tables.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

using Ids = std::set<uint32_t>;

// The messages of an mbox (mboxrd quoting): subject and CR LF text.
std::vector<std::pair<std::string, std::string>> readMbox(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::pair<std::string, std::string>> out;
  std::string line, text, subject;
  bool any = false;
  // Called at each separator and once at the end for the last message. Lines before the first
  // separator are cleared without being stored, because any is still false then. A text is cut to
  // its first 64000 bytes.
  auto finish = [&] {
    if (any) out.push_back({subject, text.substr(0, 64000)});
    text.clear();
    subject.clear();
  };
  bool inHeader = false;
  while (std::getline(in, line)) {
    // The separator test comes before the unquoting below, so a body line that becomes "From "
    // again does not start a new message.
    if (line.rfind("From ", 0) == 0) {
      finish();
      any = true;
      inHeader = true;
      continue;
    }
    // Takes off one level of quoting: ">>From x" becomes ">From x", and ">From x" becomes "From
    // x". The npos test must stay ahead of compare, which would throw for a line made only of '>'.
    if (line.size() > 1 && line[0] == '>' && line.find_first_not_of('>') != std::string::npos &&
        line.compare(line.find_first_not_of('>'), 5, "From ") == 0)
      line.erase(0, 1);
    // The first empty line ends the header, so a "Subject: " line in the body is never taken as
    // the subject.
    if (inHeader && line.empty()) inHeader = false;
    if (inHeader && subject.empty() && line.rfind("Subject: ", 0) == 0)
      subject = line.substr(9, 50);
    // Header lines go into the text as well, so their words count as words of the message.
    text += line + "\r\n";
  }
  finish();
  return out;
}

// Indexes the mailing list once per test and keeps the brute-force answer beside it: wordsOf by
// message, byWord by word. The helpers run the real search and return sets of ids, which the tests
// compare with sets worked out from these two maps.
class Oracle : public test::IndexDb {
 public:
  std::map<uint32_t, std::set<std::string>> wordsOf;  // brute force, per message
  // The inverse of wordsOf: the messages that hold each word.
  std::map<std::string, Ids> byWord;

  void SetUp() override {
    useDatabase(5, "F5", 2);
    const auto mails = readMbox(test::dataFile("wordindex/linux-mips-slice.mbox").string());
    // Stops the test when the data file can't be read or is cut short; readMbox itself would just
    // return fewer messages or none.
    ASSERT_EQ(mails.size(), 250u);
    // Ids run from 1 in the order of the mbox.
    uint32_t id = 1;
    for (const auto& [subject, text] : mails) addMail(id++, subject, text);
    ASSERT_EQ(run(IndexRun::Full), 1);
    const auto stop = stopWords();
    for (const auto& [number, m] : messages) {
      wordsOf[number] = expectedWords(number, stop);
      for (const auto& w : wordsOf[number]) byWord[w].insert(number);
    }
    ProfessionalSearch::forgetHeader();
  }

  // Words by how many messages hold them, most first (ties by word).
  std::vector<std::string> wordsByFrequency() {
    // The map yields the words in order and stable_sort keeps that order among equal counts, so a
    // rank names the same word on each run.
    std::vector<std::string> w;
    for (const auto& [word, ids] : byWord) w.push_back(word);
    std::stable_sort(w.begin(), w.end(), [&](const auto& a, const auto& b) {
      return byWord[a].size() > byWord[b].size();
    });
    return w;
  }

  // A term for a word of the index, as the found-word list gives it.
  SearchTerm term(const std::string& word, bool isNot = false) { return wordTerm(word, isNot); }

  // Runs Get Msgs with the lists; the ids found.
  Ids search(const SearchTermQueue& andTerms, const SearchTermQueue& orTerms) {
    SearchResultQueue results;
    SearchWordQueue words;
    // The search works on references to its lists, so it gets copies and the caller's lists stay
    // as they are.
    SearchTermQueue orQ = orTerms, andQ = andTerms;
    PhraseWordQueue phrase;
    FoundWordQueue found;
    SearchState state;
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state);
    s.open();
    s.getMsgs();
    s.close();
    // Order is checked here, newest first, because the set built below loses it.
    EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
                               [](auto& a, auto& b) { return a.id > b.id; }));
    Ids ids;
    for (const auto& h : results) ids.insert(h.id);
    return ids;
  }

  // Runs the word finder with the options and ORs every found word.
  Ids findAndSearch(const FinderOptions& options, FoundWordQueue* foundOut = nullptr) {
    SearchResultQueue results;
    SearchWordQueue words;
    SearchTermQueue orQ, andQ;
    PhraseWordQueue phrase;
    FoundWordQueue found;
    SearchState state;
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state);
    s.open();
    s.insert(options);
    // Copied before selectAll marks the words.
    if (foundOut) *foundOut = found;
    // With no word found there is nothing to add to a list, so the dialog is cancelled and the
    // empty set stands for no messages.
    if (found.empty()) {
      s.cancel();
      s.close();
      return {};
    }
    // addToList takes only marked words, so all of them are marked first.
    s.selectAll();
    s.addToList(ProfessionalSearch::List::Or);
    s.getMsgs();
    s.close();
    Ids ids;
    for (const auto& h : results) ids.insert(h.id);
    return ids;
  }

  // Messages holding a word on which the primitive answers yes.
  template <class Pred>
  Ids brute(Pred pred) {
    Ids ids;
    for (const auto& [number, words] : wordsOf)
      for (const auto& w : words) {
        // The primitives expect the blank-padded field of the word list, not the bare word.
        std::string field = w;
        field.resize(40, ' ');
        if (pred(field)) {
          // One matching word is enough for the message; its other words need no test.
          ids.insert(number);
          break;
        }
      }
    return ids;
  }

  // Built from messages and not from byWord, so that a message without any indexed word still
  // counts in the NOT searches.
  Ids all() {
    Ids ids;
    for (const auto& [n, m] : messages) ids.insert(n);
    return ids;
  }
};

Ids minus(const Ids& a, const Ids& b) {
  Ids r;
  // set_difference and set_intersection need sorted input, which std::set provides.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
  return r;
}
Ids both(const Ids& a, const Ids& b) {
  Ids r;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(r, r.end()));
  return r;
}
Ids either(const Ids& a, const Ids& b) {
  Ids r = a;
  r.insert(b.begin(), b.end());
  return r;
}

TEST_F(Oracle, IndexEqualsBruteForce) { EXPECT_EQ(storedIndex(), expectedIndex()); }

TEST_F(Oracle, TermListsMatchSetAlgebra) {
  const auto w = wordsByFrequency();
  ASSERT_GT(w.size(), 300u);
  // Ranks from the most frequent word down to a rare one. Neighbours are paired as a and b, giving
  // five pairs; the highest rank used is 300, hence the size check above.
  const std::vector<size_t> picks = {0, 3, 10, 40, 150, 300};
  for (size_t i = 0; i + 1 < picks.size(); ++i) {
    const std::string a = w[picks[i]], b = w[picks[i + 1]];
    SCOPED_TRACE(a + " / " + b);
    EXPECT_EQ(search({term(a)}, {}), byWord[a]);
    EXPECT_EQ(search({term(a), term(b)}, {}), both(byWord[a], byWord[b]));
    EXPECT_EQ(search({term(a), term(b, true)}, {}), minus(byWord[a], byWord[b]));
    EXPECT_EQ(search({}, {term(a), term(b)}), either(byWord[a], byWord[b]));
    // The word ranked just after a. The ranks lie at least three apart, so c is never b.
    const std::string c = w[picks[i] + 1];
    EXPECT_EQ(search({term(c)}, {term(a), term(b)}), both(byWord[c], either(byWord[a], byWord[b])));
    // No usable count: the texts are scanned.
    EXPECT_EQ(search({term(a, true)}, {}), minus(all(), byWord[a]));
    // One NOT term in the OR list lets in each message without a, so b alone can't limit the
    // search.
    EXPECT_EQ(search({}, {term(b), term(a, true)}), either(byWord[b], minus(all(), byWord[a])));
    EXPECT_EQ(search({term(a, true), term(b, true)}, {}),
              minus(minus(all(), byWord[a]), byWord[b]));
  }
}

TEST_F(Oracle, FinderModesMatchPrimitivesOnEveryWord) {
  const auto w = wordsByFrequency();
  for (size_t i : {2u, 25u, 120u}) {
    const std::string word = w[i];
    // A word shorter than three letters is its own prefix.
    const std::string prefix = word.substr(0, 3);
    SCOPED_TRACE(word);
    FinderOptions exact;
    exact.text = word;
    exact.wholeWord = true;
    EXPECT_EQ(findAndSearch(exact), byWord[word]);

    // startsWith is left at its default, which is on; the contains search below has to switch it
    // off.
    FinderOptions starts;
    starts.text = prefix;
    EXPECT_EQ(findAndSearch(starts), brute([&](const std::string& f) {
                return f.compare(0, prefix.size(), prefix) == 0;
              }));

    FinderOptions contains;
    contains.text = prefix;
    contains.startsWith = false;
    EXPECT_EQ(findAndSearch(contains),
              brute([&](const std::string& f) { return WordScan(prefix, f, 0) != 0; }));

    FinderOptions approx;
    approx.text = word;
    approx.approximate = true;
    approx.startsWith = false;
    approx.degree = 1;
    ApproxWork work;
    EXPECT_EQ(findAndSearch(approx), brute([&](const std::string& f) {
                return ApproxMatch(word, f, 0, false, 1, work, UpperTable) != 0;
              }));
    // Same options plus wholeWord, which corresponds to 32 instead of 0 in the primitive: letters
    // left over after the match now rule a word out.
    approx.wholeWord = true;
    EXPECT_EQ(findAndSearch(approx), brute([&](const std::string& f) {
                return ApproxMatch(word, f, 32, false, 1, work, UpperTable) != 0;
              }));

    FinderOptions wholeContains;
    wholeContains.text = word;
    wholeContains.startsWith = false;
    wholeContains.wholeWord = true;
    // Asking for the whole word outweighs the contains setting: the result equals that of the
    // exact search.
    EXPECT_EQ(findAndSearch(wholeContains), byWord[word]);
  }
  // These names need not occur in the index, since words that share the code count too: KERNEL
  // gives K654, and any word whose code begins with it matches.
  for (const std::string name : {"ROBERT", "LINUX", "KERNEL"}) {
    SCOPED_TRACE(name);
    FinderOptions sx;
    sx.text = name;
    sx.soundex = true;
    const std::string code = SoundexCode(name);
    EXPECT_EQ(findAndSearch(sx),
              brute([&](const std::string& f) { return SoundexScan(code, f, UpperTable) != 0; }));
  }
}

TEST_F(Oracle, PhraseSearchFindsConsecutiveWords) {
  // A phrase of two index words that stand side by side in some message.
  std::vector<std::string> phraseWords;
  for (const auto& [number, m] : messages) {
    const auto spans = AllWords(m.text);
    for (size_t i = 0; i + 1 < spans.size() && phraseWords.empty(); ++i) {
      const std::string a = UpperWord(m.text, spans[i]), b = UpperWord(m.text, spans[i + 1]);
      // The count tests come first because byWord[a] would insert an empty entry for a word that
      // isn't indexed, such as a stop word. More than five messages for each word leave the phrase
      // check candidates to sort out.
      if (byWord.count(a) && byWord.count(b) && byWord[a].size() > 5 && byWord[b].size() > 5 &&
          a != b)
        phraseWords = {a, b};
    }
    if (!phraseWords.empty()) break;
  }
  ASSERT_EQ(phraseWords.size(), 2u);
  Ids expected;
  // Only messages holding both words can hold the phrase, so the others need no text check.
  for (uint32_t id : both(byWord[phraseWords[0]], byWord[phraseWords[1]]))
    if (TextHasPhrase(messages[id].text, phraseWords)) expected.insert(id);
  ASSERT_FALSE(expected.empty());

  SearchResultQueue results;
  SearchWordQueue words;
  SearchTermQueue orQ, andQ;
  PhraseWordQueue phrase;
  FoundWordQueue found;
  SearchState state;
  ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state);
  s.open();
  FinderOptions p;
  p.text = phraseWords[0] + " " + phraseWords[1];
  p.phrase = true;
  // For a phrase, insert runs the whole search and fills results itself; getMsgs is not called.
  EXPECT_TRUE(s.insert(p));
  s.close();
  Ids ids;
  for (const auto& h : results) ids.insert(h.id);
  EXPECT_EQ(ids, expected) << p.text;
  // The flag stays set after close when the phrase was found.
  EXPECT_EQ(state.PhraseFlag, 1);
}

}  // namespace
}  // namespace vm

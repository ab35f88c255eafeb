// The indexer's opening, preparation, indexing step and end. See
// index_run.h for the step machine.
#include "lib/wordindex/index_run.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/index_message.h"
#include "lib/wordindex/word_finder.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr int kFlushEntries = 50000;  // pending entries that start a flush
// Words in the cache at the end of a run that make its memory worth giving
// back to the system.
constexpr size_t kTrimWords = 65536;
// Messages read ahead of the one being indexed (and the bytes of their
// texts), so that the workers cut them while the run indexes.
constexpr size_t kAheadMessages = 64;
constexpr size_t kAheadBytes = size_t{1} << 20;

// Workers that cut texts into words: the run's own thread reads the texts
// and looks the words up; two more cut faster than it takes them.
unsigned cuttingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(2u, cores - 1);
}

bool forumType(int t) { return t == 1 || t == 3; }

// Header files of the database type.
std::initializer_list<int> headerFiles(int type) {
  static const std::initializer_list<int> forum = {3, 7};
  static const std::initializer_list<int> mail = {13};
  static const std::initializer_list<int> none = {};
  return forumType(type) ? forum : (type == 2 ? mail : none);
}

}  // namespace

// A run over the current database; speed is the level 1 to 7.
IndexRun::IndexRun(int mode, int speed, IndexState& state, int databaseType)
    : mode_(mode), speed_(speed < 1 ? 1 : speed), state_(state), databaseType_(databaseType) {}

// Nothing to release: the end of the run closes the files.
IndexRun::~IndexRun() = default;

// The progress window's title.
std::string IndexRun::title() const {
  return std::string(Mem.DoTask != TaskMode::Interactive ? " Scheduled VAV Word Indexing ["
                                                         : " VAV Word Indexing [") +
         clipped(Mem.Description) + "]";
}

// Message boxes are never shown while a task runs unattended.
bool IndexRun::box(const std::string& text, const std::string& title, int icon) {
  if (Mem.DoTask == TaskMode::Unattended) return false;
  message(text, title, static_cast<Icon>(icon));
  return true;
}

// The opening: the full-mode question, a left-behind run, the first step,
// the index files opened exclusively.
bool IndexRun::open() {
  const RunPhase left = ReadRunPhase();
  if (left != RunPhase::None) {
    // The previous run was killed: its scratch entries are dropped and the
    // index is rebuilt from empty files.
    repairing_ = true;
    if (left == RunPhase::Scratch) OP_CLOSE(DeleteFromDisk, {FileNo::WordPurge});
    mode_ = Full;
  } else if (Mem.DoTask != TaskMode::Unattended && mode_ == Full && state_.indexedCount != 0) {
    OP_CLOSE(OpenShared, {FileNo::WordList, FileNo::MasIdx});
    const bool any = WordList().records() > 0 || MasIdx().hasRecords();
    if (any) {
      const unsigned answer = message(
          "This will DELETE the current Wordlist & Master Index.|All messages in the file will "
          "be indexed.|Are you SURE you want to continue?",
          "Warning", Icon::Exclamation, BtnYes | BtnNo, BtnNo);
      if (answer != BtnYes) {
        OP_CLOSE(CloseCounted, {FileNo::WordList, FileNo::MasIdx});
        return false;
      }
    }
    OP_CLOSE(CloseCounted, {FileNo::WordList, FileNo::MasIdx});
  }
  // Nothing is written before the marker is on disk: without it a kill
  // would leave a half-written index that nothing knows of.
  std::string why;
  if (!WriteRunPhase(RunPhase::Indexing, why)) {
    box("Unexpected file error:" + RunMarkerPath() + "(Create)|" + why, "Unexpected Error",
        static_cast<int>(Icon::Stop));
    return false;
  }
  if (mode_ == Full) {
    state_.position = 0;
    state_.indexedCount = 0;
  }
  OP_CLOSE(OpenShared, {FileNo::WordPurge});
  const bool marks = WordPurge().records() > 0;
  OP_CLOSE(ForceClose, {FileNo::WordPurge});
  if (marks) {
    step_ = 1;
  } else {
    step_ = 8;
    if (mode_ == Full)
      OP_CLOSE(DeleteFromDisk, {FileNo::WordList, FileNo::MasIdx, FileNo::WordPurge});
  }
  opened_ = true;
  if (!openIndexFiles()) {
    // The file layer has said why (a full disk); nothing was written.
    flushError_ = true;
    postClose();
  }
  return true;
}

// MsgText and the index files, exclusively, whatever their open counts;
// false when one of them could not be opened.
bool IndexRun::openIndexFiles() {
  const std::initializer_list<int> files = {FileNo::MsgText, FileNo::MasIdx, FileNo::WordList,
                                            FileNo::StopWords, FileNo::WordPurge};
  OP_CLOSE(ForceClose, files);
  for (int n : files) {
    OP_CLOSE(OpenExclusive, {n});
    if (!fileByNumber(n)->isOpen()) return false;
  }
  return true;
}

// One timer tick: the current step.
bool IndexRun::tick() {
  if (closing_) return false;
  runStep();
  return !closing_;
}

// The step the next tick runs.
void IndexRun::runStep() {
  switch (step_) {
    case 1:
      stepIntake();
      break;
    case 2:
      stepRebuild();
      break;
    case 3:
      stepCopyBack();
      break;
    case 4:
      stepDeleteInPlace();
      break;
    case 5:
      stepRemoveWords();
      break;
    case 8:
      stepPrepare();
      break;
    case 9:
      stepIndex();
      break;
    default:
      postClose();
      break;
  }
}

// Break ends the run only between flushes and outside the clean-up.
void IndexRun::pressBreak() {
  if (flushState_ == 0 && step_ != 2 && step_ != 3 && movedWords_.empty()) postClose();
}

// Step 8: stop list, checkpoint, where MsgText is read from.
void IndexRun::stepPrepare() {
  caption_.clear();
  status_ = "Preparing for Word Indexing";
  for (int n : headerFiles(databaseType_)) {
    OP_CLOSE(ForceClose, {n});
    OP_CLOSE(OpenExclusive, {n});
    if (!fileByNumber(n)->isOpen()) {
      // The file layer has said why (a full disk).
      flushError_ = true;
      postClose();
      return;
    }
  }
  // Words kept from an earlier step of the run are read again: the clean-up
  // may have changed WordList since.
  if (!wordCache_.anyChanged()) wordCache_.clear();
  auto& stop = StopWords();
  stop.set(STO::BY_THEWORD);
  while (stop.next() == store::Ok) {
    const std::string word = upper(fieldText(stop.rec().THEWORD));
    // Longer words never reach the stop check.
    if (word.size() > WordCache::kLongest) continue;
    stopWord(word);
  }
  if (mode_ == Full) {
    checkpointPosition_ = 0;
    indexedCount_ = checkpointCount_ = 0;
    state_.position = 0;
    state_.indexedCount = 0;
  } else {
    indexedCount_ = checkpointCount_ = static_cast<int32_t>(state_.indexedCount);
    checkpointPosition_ = positionBlank(state_.position) ? 0 : state_.position;
  }
  // What was read ahead is read again from the position set below.
  if (cutter_)
    cutter_->clear();
  else
    cutter_ = std::make_unique<WordCutter>(cuttingThreads());
  textEnd_ = false;
  // The header files were opened again above: their walk begins anew.
  titles_ = std::make_unique<TitleWalk>(databaseType_);
  auto& text = MsgText();
  // The texts are read once, in file order: a few of their pages are kept.
  text.setFewPages(true);
  const int64_t records = text.records();
  if (mode_ != Full && checkpointPosition_ != 0) {
    text.setPosition(checkpointPosition_);
    // The checkpoint message is read and passed; when it is gone, reading
    // restarts at its place so that no later message is passed over.
    if (text.next() != store::Ok || text.position() != checkpointPosition_)
      text.setPosition(checkpointPosition_);
    total_ = static_cast<int32_t>(records - indexedCount_);
    if (total_ < 0) total_ = 0;
  } else {
    text.set();
    total_ = static_cast<int32_t>(records);
  }
  auto& words = WordList();
  lastWordId_ = 0;
  lookUpWords_ = false;
  if (words.records() > 0) {
    words.set(WOR::by_WordId);
    if (words.previous() == store::Ok) lastWordId_ = words.rec().WORDID;
    lookUpWords_ = true;
  }
  // A message already in MasIdx is passed over. When MasIdx holds nothing
  // now, its entries can only come from messages this run has read, each
  // read once (message numbers are unique): no message needs the check.
  checkIndexed_ = MasIdx().hasRecords();
  state_.needsUpdate = 1;
  done_ = 0;
  status_ = "Indexing messages";
  step_ = 9;
}

// Step 9: up to Speed messages, then a flush when enough is pending.
void IndexRun::stepIndex() {
  if (flushState_ != 0) {
    flushTick(false);
    return;
  }
  // Nothing is written here: the stream only keeps the reads of the check
  // below together.
  if (checkIndexed_) MasIdx().stream();
  WordList().stream();
  for (int i = 0; i < speed_ && !closing_; ++i) {
    const WordCutter::Job* job = nextMessage();
    if (!job) {
      atEnd_ = true;
      if (movedWords_.empty()) postClose();
      break;
    }
    ++done_;
    currentMessage_ = job->number;
    currentPosition_ = job->position;
    bool indexed = false;
    if (checkIndexed_) {
      auto& mas = MasIdx();
      mas.clear();
      mas.rec().SYSID = currentMessage_;
      mas.rec().WORDID = 0;
      mas.setFrom(MAS::by_SysID);
      indexed = mas.next() == store::Ok && mas.rec().SYSID == currentMessage_;
    }
    if (!indexed) indexMessage(*job);
    cutter_->pop();
  }
  const int savedEntries = checkIndexed_ ? MasIdx().flush() : store::Ok;
  const int savedWords = WordList().flush();
  if (savedEntries != store::Ok || savedWords != store::Ok) {
    box(std::string("Unexpected file error:") +
            (savedEntries != store::Ok ? "MASIDX" : "Wordlist") + "(Flush)|" +
            (savedEntries != store::Ok ? MasIdx() : static_cast<store::RecordFile&>(WordList()))
                .lastErrorReason() +
            "|on Message#" + std::to_string(currentMessage_),
        "Unexpected Error", static_cast<int>(Icon::Stop));
    return flushFailed();
  }
  const bool enough = pending_.size() >= kFlushEntries && total_ - done_ > 50;
  if (!flushError_ && (enough || !movedWords_.empty())) startFlush();
}

// MsgText read on in file order once half the messages read ahead are
// taken, until enough wait again: each message's text and title handed to
// the cutter, whose workers are then set on them together.
void IndexRun::readAhead() {
  if (cutter_->waiting() > kAheadMessages / 2) return;
  auto& text = MsgText();
  while (!textEnd_ && cutter_->waiting() < kAheadMessages &&
         cutter_->waitingBytes() < kAheadBytes) {
    if (text.next() != store::Ok) {
      textEnd_ = true;
      break;
    }
    std::unique_ptr<WordCutter::Job> job = cutter_->job();
    job->number = text.rec().MSGNUMBER;
    job->position = text.position();
    job->text = text.memo(TXT::MSGTEXT);
    MessageStretches title = titles_->title(job->number);
    job->counts = title.counts;
    job->title = std::move(title.title);
    job->databaseType = databaseType_;
    cutter_->submit(std::move(job));
  }
  cutter_->release();
}

// The next message in file order, its words cut; null at the end of MsgText.
WordCutter::Job* IndexRun::nextMessage() {
  readAhead();
  return cutter_->front();
}

// The words of the message's title and text stretch, each occurrence in
// text order as the word rule gives them; a word met again in the message
// is taken from where its first occurrence left it.
void IndexRun::indexMessage(const WordCutter::Job& job) {
  ++messageSerial_;
  const MessageWords& m = job.words;
  messageRefs_.assign(m.words.size(), WordCache::kNone);
  constexpr uint32_t kAhead = 4;  // words whose slots are fetched ahead
  for (uint32_t k = 0; k < kAhead && k < m.words.size(); ++k) wordCache_.prefetch(m.words[k].hash);
  uint32_t next = 0;  // the next word met for the first time
  for (const uint32_t k : m.occurrences) {
    if (closing_) break;
    if (k != next) {
      repeatWord(m.text(k), messageRefs_[k], currentMessage_);
      continue;
    }
    ++next;
    if (k + kAhead < m.words.size()) wordCache_.prefetch(m.words[k + kAhead].hash);
    messageRefs_[k] = indexWord(m.text(k), m.words[k].hash, currentMessage_);
  }
  if (job.counts) ++indexedCount_;
}

// Past ten thousand indexed messages, a word in more than a quarter of
// them goes to the stop list.
bool IndexRun::tooFrequent(int32_t count) const {
  return indexedCount_ > 10000 && count > indexedCount_ / 4;
}

// The first occurrence of an index word in a message; where the word is
// held now (kNone when the run is closing).
WordCache::Ref IndexRun::indexWord(std::string_view word, uint64_t hash, uint32_t message) {
  WordCache::Ref e = wordCache_.find(word, hash);
  if (e != WordCache::kNone) {
    const WordCache::Word& w = wordCache_[e];
    if (w.stop) return e;
    if (tooFrequent(w.count)) {
      moveToStopList(word, w.id, w.count);
      return e;
    }
  } else {
    WordCache::Word found;
    const bool known = lookUpWords_ && lookUpWord(word, found, message);
    if (closing_) return WordCache::kNone;
    if (known && tooFrequent(found.count)) {
      moveToStopList(word, found.id, found.count);
      return wordCache_.find(word, hash);
    }
    if (!known) found = WordCache::Word{++lastWordId_, 0, 0, 0, WordCache::Added};
    e = wordCache_.insert(word, hash, found);
  }
  // Counted once per message.
  WordCache::Word& w = wordCache_[e];
  if (w.lastMessage == messageSerial_) return e;
  w.lastMessage = messageSerial_;
  pending_.push_back((uint64_t{message} << 32) | static_cast<uint32_t>(w.id));
  ++w.count;
  wordCache_.changed(e);
  return e;
}

// A further occurrence of a word in the message: it is held at r since its
// first one, and counted already unless that one stopped it; its count
// that now includes this message may still move it to the stop list.
void IndexRun::repeatWord(std::string_view word, WordCache::Ref r, uint32_t message) {
  if (r == WordCache::kNone) {
    (void)indexWord(word, WordCache::hash(word), message);
    return;
  }
  const WordCache::Word& w = wordCache_[r];
  if (w.stop) return;
  if (tooFrequent(w.count)) {
    moveToStopList(word, w.id, w.count);
    return;
  }
  if (w.lastMessage != messageSerial_) (void)indexWord(word, WordCache::hash(word), message);
}

// WordList by word: true when found; a read error other than "not found"
// is reported and ends the run.
bool IndexRun::lookUpWord(std::string_view word, WordCache::Word& into, uint32_t message) {
  auto& words = WordList();
  words.clear();
  setField(words.rec().THEWORD, word);
  const int r = words.get(WOR::by_theWord);
  if (r == store::Ok) {
    into = WordCache::Word{words.rec().WORDID, words.rec().WORDCOUNT,
                           static_cast<uint32_t>(words.position()), 0, WordCache::Written};
    return true;
  }
  if (r == store::NoRecord) return false;
  box("Unexpected file error:Wordlist(Get)|" + std::string(store::errorText(r)) + "|on Message#" +
          std::to_string(message) + "|Word=" + std::string(word),
      "Unexpected Error", static_cast<int>(Icon::Stop));
  box("There is unwritten data in memory.|The data set is corrupt.|Please restore from a backup.",
      "Corrupt Data", static_cast<int>(Icon::Stop));
  postClose();
  return false;
}

// The word goes to the shared stop list; the clean-up after the next flush
// takes its entries and its record out of the index.
void IndexRun::moveToStopList(std::string_view word, int32_t id, int32_t count) {
  status_ = "Moving Word to Stop List...";
  auto& stop = StopWords();
  stop.clear();
  setField(stop.rec().THEWORD, word);
  stop.add();
  stopWord(word);
  movedWords_.insert(id);
  movedCount_ = count;
}

// The word is not indexed any more (a word changed since the last flush is
// still written by it).
WordCache::Ref IndexRun::stopWord(std::string_view word) {
  const WordCache::Ref r = wordCache_.find(word);
  if (r == WordCache::kNone) return wordCache_.insert(word, WordCache::Word{.stop = true});
  wordCache_[r].stop = true;
  return r;
}

// The last message read has all its entries on disk.
void IndexRun::takeCheckpoint() {
  if (currentPosition_ != 0) {
    checkpointPosition_ = static_cast<uint32_t>(currentPosition_);
    checkpointCount_ = indexedCount_;
  }
  status_ = "Indexing messages";
}

// Every file the run opened, whatever its open count.
void IndexRun::closeRunFiles() {
  MsgText().setFewPages(false);
  OP_CLOSE(ForceClose, {FileNo::MsgText, FileNo::MasIdx, FileNo::WordList, FileNo::StopWords,
                        FileNo::WordPurge});
  for (int n : headerFiles(databaseType_)) OP_CLOSE(ForceClose, {n});
}

// The end: what is collected is written, moved words are taken out, the
// checkpoint goes to the caller and the count key is rebuilt.
int IndexRun::finish() {
  if (!opened_) return 2;
  if (!flushError_ && flushState_ == 0 && (!pending_.empty() || wordCache_.anyChanged()))
    startFlush();
  if (!flushError_ && flushState_ != 0) flushTick(true);
  // Moved words whose clean-up has not run yet are taken out now, so that
  // no stop word stays in the index.
  while (!flushError_ && step_ >= 1 && step_ <= 5 && !movedWords_.empty()) runStep();
  // Nothing is indexed any more: the workers end, and the words and entries
  // kept in memory go before the steps below, which need memory of their own.
  cutter_.reset();
  const bool heldMuch = wordCache_.size() > kTrimWords;
  wordCache_.clear();
  std::vector<uint64_t>().swap(pending_);
  std::vector<uint64_t>().swap(flushEntries_);
  std::vector<WordCache::Ref>().swap(flushWords_);
  std::vector<uint32_t>().swap(flushRecords_);
  // What a large run held lies freed all over the heap: it goes back to
  // the system, so that the steps below add to less (a small run's is not
  // worth the walk over the heap).
  if (heldMuch) malloc_trim(0);
  // The count key is made now, and the word list closed: what it holds in
  // memory goes before the step below.
  if (WordList().isOpen() && WordList().buildKey(WOR::by_WordCount) == store::Ok)
    state_.needsUpdate = 0;
  OP_CLOSE(ForceClose, {FileNo::WordList});
  // The run's entries, kept in MasIdx's log while it ran, move into its
  // table and keys in one step.
  // A failed move leaves them in the log, where readers find them too: the
  // index stays whole, and the next run moves them.
  if (!flushError_ && MasIdx().isOpen() && MasIdx().logged()) {
    if (const int built = MasIdx().buildKeys(); built != store::Ok) {
      box("Unexpected file error:MASIDX(Build)|" + MasIdx().lastErrorReason() + "|on Message#" +
              std::to_string(currentMessage_),
          "Unexpected Error", static_cast<int>(Icon::Stop));
      flushError_ = true;
    }
  }
  status_ = "Indexing finished!";
  if (checkpointPosition_ != 0) {
    state_.position = checkpointPosition_;
    state_.indexedCount = static_cast<uint32_t>(checkpointCount_);
  }
  closeRunFiles();
  // A failed flush has been undone, but the counts it wrote may stay: the
  // counts marker has them set again from the entries. Only an undo that
  // failed (or a counts marker that cannot be made) leaves the run marker,
  // so that the index is built again before anything reads it.
  if (indexCorrupt_ || (countsWritten_ && !SetCountsDirty()))
    LeaveRunPhase();
  else
    (void)ClearRunPhase();
  // The word scan's kept file made now, not by the first search after.
  if (!flushError_) PrepareWordScanFile(CurrentFileName(WordList()));
  status_.clear();
  return !flushError_ && !cleanUpError_ && state_.needsUpdate == 0 ? 1 : 2;
}

// The exported indexer: opening, ticks back to back, end.
int INDEXFILE1(int mode, int32_t speed, uint32_t& position, int32_t databaseId, int databaseType,
               int32_t& needsUpdate, uint32_t& indexedCount) {
  IndexState state{position, indexedCount, needsUpdate};
  IndexRun run(mode, speed, state, databaseType);
  int result = 2;
  if (run.open()) {
    while (run.tick()) {
    }
    result = run.finish();
  }
  position = state.position;
  indexedCount = state.indexedCount;
  needsUpdate = state.needsUpdate;
  return result;
}

}  // namespace vm

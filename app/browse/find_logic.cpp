#include "app/browse/find_logic.h"

#include <algorithm>

#include "lib/files/file_layer.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/files/substring.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Upper case in place, through the system's table (8-bit text).
void upperInPlace(std::string& s) {
  const auto& table = upperTable();
  for (char& c : s) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

void call(const std::function<void(int)>& hook, int value) {
  if (hook) hook(value);
}

}  // namespace

StandardFind::StandardFind(std::unique_ptr<FindSource> source, FindHooks hooks)
    : source_(std::move(source)), hooks_(std::move(hooks)) {}

StandardFind::~StandardFind() { close(); }

void StandardFind::open() {
  if (open_) return;
  files_ = source_->files();
  OP_CLOSE(OpenShared, files_);
  open_ = true;
  buffer_.reserve(BufferSize);
  source_->fetchView();
  source_->keepView();

  // The range runs from the oldest mail to today, or to the newest mail
  // when that lies later: a range that ended today would pass over mail
  // dated in the future without a word.
  int32_t oldest = 0, newest = 0;
  source_->dateBounds(oldest, newest);
  int32_t now = today();
  defaultFrom_ = oldest != 0 ? oldest : now;
  defaultTo_ = std::max(now, newest);

  fields_ = FindFields{};
  fields_.dateFrom = defaultFrom_;
  fields_.dateTo = defaultTo_;
  datesAtDefaults_ = true;
  walkState_ = 1;
  endFlag_ = false;
  optionsShown_ = false;
  call(hooks_.setTimer, 0);
  source_->fetchView();
  source_->keepView();
  reposition();
  perTick_ = SpeedVal(3, SpeedKind, 10);
}

void StandardFind::close() {
  if (!open_) return;
  open_ = false;
  call(hooks_.postBrowse, FindEnded);
  call(hooks_.setTimer, 0);
  walkState_ = 1;
  OP_CLOSE(CloseCounted, files_);
}

void StandardFind::reposition() {
  source_->position(fields_.startAt == 2, fields_.dateFrom, fields_.dateTo);
  progressShown_ = source_->showsProgress(datesAtDefaults_);
  progress_ = 0;
  progressValue_ = 0;
  sinceRedraw_ = 0;
  if (progressShown_) {
    int16_t maximum = 0;
    CalcMax(divider_, maximum, static_cast<double>(source_->viewCount()));
    progressMax_ = maximum;
  } else {
    divider_ = 1;
    progressMax_ = 0;
  }
}

bool StandardFind::next() {
  StartStop(1, kind().stopwatchSlot);
  if (fields_.text.size() > TextLength) fields_.text.resize(TextLength);
  if (clip(fields_.text).empty() || !open_) return false;
  optionsShown_ = false;
  if (endFlag_) {
    endFlag_ = false;
    reposition();
  }
  source_->fetchView();
  bool otherView = source_->viewChanged();
  // A changed partner, key word or other range of the same view holds from
  // now on: the walk ends at the first record outside it.
  source_->keepView();
  if (otherView) reposition();
  if (!fields_.matchCase) upperInPlace(fields_.text);
  call(hooks_.postBrowse, FindStarted);
  walkState_ = 2;
  found_ = 0;
  call(hooks_.setTimer, 1);
  return true;
}

void StandardFind::startAtChanged() {
  if (open_) reposition();
}

void StandardFind::datesAccepted() {
  datesAtDefaults_ = fields_.dateFrom == defaultFrom_ && fields_.dateTo == defaultTo_;
}

void StandardFind::advanceProgress() {
  if (!progressShown_) return;
  progress_ += 1.0 / divider_;
  ++sinceRedraw_;
  if (sinceRedraw_ > source_->viewCount() / 100) {
    progressValue_ = std::min(static_cast<int>(progress_), progressMax_);
    sinceRedraw_ = 0;
  }
}

void StandardFind::tick() {
  if (walkState_ != 2) return;
  const bool backward = fields_.startAt == 2;
  found_ = 0;
  for (int counter = 0; counter <= perTick_;) {
    bool more = source_->read(backward, fields_.dateFrom, fields_.dateTo, record_);
    ++counter;
    ++recordsRead_;
    advanceProgress();
    if (!more) {
      endWalk();
      return;
    }
    // A link whose message is gone is a blank record, outside every range.
    if (!record_.present) continue;
    if (record_.date < fields_.dateFrom || record_.date > fields_.dateTo) continue;
    found_ = compare(record_);
    if (found_ != 0) break;
  }
  if (found_ == 0) return;
  walkState_ = 1;
  call(hooks_.postBrowse, found_ == 1 ? FoundInSubject : FoundInText);
  call(hooks_.setTimer, 0);
}

int StandardFind::compare(const FindRecord& r) {
  ShowMsgId = r.id;
  if (!fields_.matchCase) upperInPlace(fields_.text);
  const bool word = fields_.wholeWord;
  if (r.hasSubject) {
    subject_ = r.subject;
    if (!fields_.matchCase) upperInPlace(subject_);
    if (AISINB(subject_, fields_.text, word) != 0) return 1;
  }
  if (fields_.searchIn == 2) return 0;
  buffer_.assign(source_->text(r.id));
  if (!fields_.matchCase) upperInPlace(buffer_);
  // The whole text: a 16-bit count would miss everything past 32767.
  return findSubstring(buffer_, fields_.text, word) != 0 ? 2 : 0;
}

void StandardFind::endWalk() {
  call(hooks_.setTimer, 0);
  walkState_ = 1;
  call(hooks_.postBrowse, FindEnded);
  call(hooks_.postSelf, FindEnded);
  reposition();
  endFlag_ = true;
}

void StandardFind::reportEnd() {
  int32_t show = 0;
  std::string unused;
  if (Konfig(8, CompletionSetting, show, unused) && show == 1) {
    // Read at every end: each walk has its own time.
    int32_t seconds = StartStop(2, kind().stopwatchSlot);
    if (hooks_.asterisk) hooks_.asterisk();
    message("The time for completion was: " + std::to_string(seconds) + " seconds", FindTimeTitle);
  }
  message(FindEndText, FindEndTitle, Icon::Information, BtnOk, BtnOk);
}

}  // namespace vm

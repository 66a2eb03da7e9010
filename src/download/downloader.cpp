/*
 * Downloads files over HTTP on background threads, resuming partial ones. Start runs the work on a
 * thread kept in JobThreads and returns a Job to wait on. For each unit a UnitTransfer writes to
 * savePath + ".temp", asks the server only for the bytes it lacks, and renames the file once it is
 * whole. libcurl calls OnHeader, OnBody and OnTick on the download thread, and they leave the
 * outcome in finished_, stopped_ and failure_, which Run turns into a result. User callbacks run
 * on that same thread.
 */
#include "download/downloader.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "diagnostics/format.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

// Shared by the Job and its thread, so either may go first. `done` changes under the mutex, which
// keeps Wait from missing the notification.
struct Downloader::Job::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Threads of the jobs started so far; joined by WaitForAll and at static destruction, so a job
// keeps the process until it ends.
class JobThreads {
 public:
  static JobThreads& Get() {
    static JobThreads threads;
    return threads;
  }
  void Add(std::thread thread) {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
  }
  void JoinAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      // Taking the list out first means the mutex is free during the joins, so a new job can still
      // be added. Such a job is not waited for by this call.
      threads.swap(threads_);
    }
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
  }
  ~JobThreads() { JoinAll(); }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

void InitCurlOnce() {
  static std::once_flag once;
  // Several threads may arrive here at once; call_once makes the others wait until libcurl's
  // global set-up has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Accepts plain digits only: "500" gives 500, while "", "-5" and "12a" give nothing. The limit is
// tested before multiplying, so value * 10 + 9 cannot overflow; as a result the eight highest
// 64-bit values are refused too.
std::optional<std::int64_t> ParseInt(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// `colon` has to be the position of the colon in `line`. "Content-Length: 42\r\n" with colon 14
// gives "42". The result is a view into the line and does not outlive it.
std::string_view TrimmedValue(std::string_view line, std::size_t colon) {
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  return value;
}

// `name` has to be in lower case, since only the line's characters are converted. Comparing the
// lengths first keeps both indexes in range: "content-length" has 14 characters and so needs the
// colon at 14.
bool HeaderIs(std::string_view line, std::size_t colon, std::string_view name) {
  if (colon != name.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

// One unit's transfer: the temporary file, the answer's headers and what the job has reached.
class UnitTransfer {
 public:
  // The temporary file sits beside the target, so the final rename stays within one folder. The
  // unit is held by reference and has to outlive the transfer; DownloadOne's caller keeps the
  // shared pointer.
  UnitTransfer(Downloader::DownloadUnit& unit, Downloader::Progress progress)
      : unit_(unit), progress_(std::move(progress)), temporary_(unit.savePath + ".temp") {}
  ~UnitTransfer() { CloseFile(); }

  // Empty when the job ended well, was stopped, or ended short (left for a later attempt);
  // otherwise why it failed.
  std::string Run() {
    // Comes first because it sets offset_, from which the range is built.
    if (std::string opened = OpenTemporary(); !opened.empty()) return opened;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return "cannot create a transfer";
    char curlError[CURL_ERROR_SIZE] = {};
    const std::string range = std::to_string(offset_) + "-";
    curl_easy_setopt(easy, CURLOPT_URL, unit_.downUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // Limits both the first request and redirects to HTTP, so a redirect cannot lead to a local
    // file or another scheme.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(Downloader::oneReadLen));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Downloader::TimeOutWait));
    // A temporary file of 500 bytes asks for "500-", everything from byte 500 on. An empty one
    // sends no range and gets an ordinary answer.
    if (offset_ >= 1) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UnitTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UnitTransfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // libcurl calls the OnTick function only while this option is 0.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &UnitTransfer::OnTick);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    started_ = lastData_ = Clock::now();
    // Blocks until the transfer ends, with every callback running on this thread, so the members
    // need no lock.
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    CloseFile();
    // The order of these checks matters. Callbacks also abort the transfer after success or a
    // stop, which makes `code` an error, so the flags are read first. Then comes the reason
    // recorded by a callback, which says more than libcurl's own message.
    if (finished_ || stopped_) return {};
    if (!failure_.empty()) return failure_;
    if (code != CURLE_OK) return curlError[0] != '\0' ? curlError : curl_easy_strerror(code);
    return {};  // the body ended short: the temporary file waits for a later attempt
  }

 private:
  std::string OpenTemporary() {
    std::error_code ec;
    if (fs::exists(temporary_, ec)) {
      // "r+b" keeps the bytes of the earlier attempt, where "wb" would erase them. The position at
      // the end is both where writing goes on and the number of bytes already there.
      file_ = std::fopen(temporary_.c_str(), "r+b");
      if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) return "cannot open " + temporary_;
      offset_ = std::ftell(file_);
      return {};
    }
    const fs::path folder = fs::path(unit_.savePath).parent_path();
    // An error here is not checked, because the fopen that follows fails in that case and reports
    // it.
    if (!folder.empty()) fs::create_directories(folder, ec);
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) return "cannot create " + temporary_;
    return {};
  }

  void CloseFile() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

  // Flushes the temporary file and moves it to the save path, replacing what was there.
  bool MoveIntoPlace() {
    // fflush hands buffered bytes to the system and fsync puts them on the disk. Doing both before
    // the rename keeps a power loss from leaving an incomplete file under the final name.
    const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    CloseFile();
    std::error_code ec;
    // The comma operator runs each call and then tests `ec`. Removing a file that does not exist
    // leaves `ec` clear, so a first download passes too.
    if (!flushed || (fs::remove(unit_.savePath, ec), ec) || (fs::rename(temporary_, unit_.savePath, ec), ec)) {
      failure_ = "cannot move " + temporary_ + " to " + unit_.savePath;
      return false;
    }
    finished_ = true;
    return true;
  }

  void Report() {
    if (progress_) progress_(offset_, total_);
  }

  // Decides what to do with the final answer once its headers are in; false aborts the transfer.
  bool OnHeadersDone() {
    if (status_ == 416 && offset_ >= 1) {
      // "bytes */N": the server says the file has N bytes; a temporary file of N bytes is whole.
      const std::size_t slash = contentRange_.rfind('/');
      const std::optional<std::int64_t> size =
          slash == std::string::npos ? std::nullopt : ParseInt(std::string_view(contentRange_).substr(slash + 1));
      if (size && *size == offset_) {
        total_ = offset_;
        if (MoveIntoPlace()) Report();
      } else {
        failure_ = "the server refused the range from byte " + std::to_string(offset_);
      }
      return false;
    }
    if (status_ >= 400) {
      failure_ = statusLine_;
      return false;
    }
    if (status_ == 200 && offset_ >= 1) {
      // The range was ignored and the whole file comes: start the temporary file again.
      if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        failure_ = "cannot restart " + temporary_;
        return false;
      }
      offset_ = 0;
    } else if (status_ == 206) {
      // With 500 bytes on disk, "bytes 500-999/1000" is accepted and "bytes 0-999/1000" is
      // refused, as its bytes would be appended in the wrong place. The closing "-" keeps 50 from
      // matching 500.
      const std::string expected = "bytes " + std::to_string(offset_) + "-";
      if (!contentRange_.starts_with(expected)) {
        failure_ = "the server answered the range from byte " + std::to_string(offset_) + " with '" + contentRange_ + "'";
        return false;
      }
    }
    // The end of the file is recognised by offset_ reaching total_, so an answer without a usable
    // length cannot be completed.
    if (!contentLength_) {
      failure_ = "the server announced no length";
      return false;
    }
    // For a partial answer the length covers only the rest: 500 announced after 500 on disk makes
    // 1000. After a restart offset_ is 0 and the length is the whole file.
    total_ = *contentLength_ + offset_;
    headersDone_ = true;
    // With no body to come, OnBody would never run, so the file is moved here.
    if (*contentLength_ == 0) {
      if (MoveIntoPlace()) Report();
      return false;
    }
    return true;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<UnitTransfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      // In "HTTP/1.1 206 Partial Content" the first space is at 8 and the next three characters
      // give 206.
      t.status_ = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      t.statusLine_ = std::string(line.substr(0, line.find_last_not_of("\r\n") + 1));
      // Each answer in a chain of redirects brings its own headers, so values of the previous one
      // have to be dropped.
      t.contentLength_.reset();
      t.contentRange_.clear();
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      if (t.status_ >= 300 && t.status_ < 400) return line.size();  // a redirect; the next answer counts
      // The blank line ends the headers. Returning 0 for a line that has bytes makes libcurl abort
      // the transfer.
      return t.OnHeadersDone() ? line.size() : 0;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    if (HeaderIs(line, colon, "content-length")) t.contentLength_ = ParseInt(TrimmedValue(line, colon));
    if (HeaderIs(line, colon, "content-range")) t.contentRange_ = std::string(TrimmedValue(line, colon));
    return line.size();
  }

  // Any return value other than n makes libcurl abort, so each refusal returns 0 after noting its
  // reason.
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<UnitTransfer*>(self);
    const size_t n = size * count;
    if (!t.headersDone_ || t.finished_) return 0;
    // The flag is read once for each piece of data. The piece at hand is dropped, while bytes
    // written earlier stay in the temporary file for a later attempt.
    if (t.unit_.stop.load()) {
      t.stopped_ = true;
      return 0;
    }
    // Tested before writing, so surplus bytes do not reach the file: at 900 of 1000, a piece of
    // 200 is refused whole.
    if (t.offset_ + static_cast<std::int64_t>(n) > t.total_) {
      t.failure_ = "the server sent more than it announced";
      return 0;
    }
    if (std::fwrite(data, 1, n, t.file_) != n) {
      t.failure_ = "cannot write " + t.temporary_;
      return 0;
    }
    t.lastData_ = Clock::now();
    t.offset_ += static_cast<std::int64_t>(n);
    // The move comes before the report, so whoever sees current equal to total can open the file
    // at savePath at once. DownloadExtendPackage relies on this to start unpacking.
    if (t.offset_ == t.total_ && !t.MoveIntoPlace()) return 0;
    t.Report();
    return n;
  }

  // libcurl calls this even when no data flows, which lets a silent server be noticed. One limit
  // covers the wait for accepted headers, the other the gap since the last data; a nonzero return
  // aborts.
  static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<UnitTransfer*>(self);
    const Clock::time_point now = Clock::now();
    if (!t.headersDone_ && now - t.started_ > std::chrono::milliseconds(Downloader::TimeOutWait)) {
      t.failure_ = "no response within " + std::to_string(Downloader::TimeOutWait) + " ms";
      return 1;
    }
    if (t.headersDone_ && now - t.lastData_ > std::chrono::milliseconds(Downloader::ReadWriteTimeOut)) {
      t.failure_ = "no data within " + std::to_string(Downloader::ReadWriteTimeOut) + " ms";
      return 1;
    }
    return 0;
  }

  Downloader::DownloadUnit& unit_;
  Downloader::Progress progress_;
  const std::string temporary_;
  FILE* file_ = nullptr;
  // Bytes in the temporary file, those of earlier attempts included. Once headersDone_ is set it
  // does not exceed total_.
  std::int64_t offset_ = 0;
  std::int64_t total_ = 0;
  long status_ = 0;
  std::string statusLine_;
  std::optional<std::int64_t> contentLength_;
  std::string contentRange_;
  bool headersDone_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  std::string failure_;
  Clock::time_point started_;
  Clock::time_point lastData_;
};

void ReportFailure(const Downloader::Unit& unit, const Downloader::Failure& errorCallback, const std::string& why) {
  if (errorCallback) errorCallback(unit);
  PlatformLog::Write(LogType::Log, "下载出错：" + why);
}

// Runs one unit on the calling (download) thread; false when it failed (already reported).
bool DownloadOne(const Downloader::Unit& unit, Downloader::Progress progress, const Downloader::Failure& errorCallback) {
  std::string failure;
  try {
    failure = UnitTransfer(*unit, std::move(progress)).Run();
  } catch (const std::exception& e) {  // a callback or the file system; never past the thread
    failure = e.what();
  }
  // An empty text also stands for a stopped or short transfer, so true alone does not prove that
  // the file is at savePath.
  if (failure.empty()) return true;
  ReportFailure(unit, errorCallback, failure);
  return false;
}

}  // namespace

Downloader::Job Downloader::Start(std::function<void()> work) {
  InitCurlOnce();
  Job job;
  job.state_ = std::make_shared<Job::State>();
  auto state = job.state_;
  // The thread has its own reference to the state, so callers may discard the Job, as
  // DownloadExtendPackage does.
  JobThreads::Get().Add(std::thread([state, work = std::move(work)] {
    work();
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
  }));
  return job;
}

void Downloader::Job::Wait() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  // The condition covers a job that ended before the wait began, as well as wake-ups without
  // cause.
  state_->ended.wait(lock, [this] { return state_->done; });
}

Downloader::Job Downloader::SingleDownload(Unit downUnit, Progress callback, Failure errorCallback) {
  return Start([unit = std::move(downUnit), callback = std::move(callback), errorCallback = std::move(errorCallback)] {
    // The result is not needed here, because DownloadOne has already passed a failure to
    // errorCallback.
    DownloadOne(unit, callback, errorCallback);
  });
}

Downloader::Job Downloader::BatchDownload(std::vector<Unit> list, BatchProgress callback, Failure errorCallback) {
  // Works in two passes: it first asks for every size, so that totalSize is fixed before the first
  // progress call, and then downloads one unit after another. For files of 100 and 300 bytes, 50
  // bytes into the second reports 150 of 400.
  return Start([list = std::move(list), callback = std::move(callback), errorCallback = std::move(errorCallback)] {
    std::int64_t totalSize = 0;
    std::vector<bool> sized(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      Result<std::int64_t> size = GetWebFileSize(list[i]->downUrl);
      if (!size.ok()) {
        ReportFailure(list[i], errorCallback, size.error());
        // A unit without a known size is left out of the total and skipped by the second pass; the
        // rest of the batch goes on.
        continue;
      }
      sized[i] = true;
      totalSize += *size;
    }
    std::int64_t finished = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!sized[i]) continue;
      const Unit& unit = list[i];
      std::int64_t lastSize = 0;
      DownloadOne(
          unit,
          [&](std::int64_t current, std::int64_t fileSize) {
            lastSize = current;
            const std::int64_t sum = finished + current;
            if (callback) callback(sum, totalSize, unit);
            PlatformLog::Write(LogType::Log,
                               Format("i = {0}，tempCurrentSize = {1}， _fileSize = {2}，currentSize = {3}， totalSize = {4}",
                                      static_cast<std::int64_t>(i), sum, fileSize, finished, totalSize)
                                   .value_or(""));
          },
          errorCallback);
      // lastSize is the last reported position, so a unit that failed midway adds what it had
      // reached, and one that reported nothing adds 0.
      finished += lastSize;
      PlatformLog::Write(LogType::Log, "finishe one: i = " + std::to_string(i));
    }
  });
}

Result<std::int64_t> Downloader::GetWebFileSize(const std::string& url) {
  InitCurlOnce();
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return Status::Error("cannot create a transfer");
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Asks for the headers only, so the size is learned without fetching the file.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Turns a status of 400 or more into an error, so the length of an error page is not taken for
  // the file's.
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOutWait));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeOutWait + ReadWriteTimeOut));
  const CURLcode code = curl_easy_perform(easy);
  curl_off_t length = -1;
  if (code == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_cleanup(easy);
  if (code != CURLE_OK) {
    return Status::Error(curlError[0] != '\0' ? std::string(curlError) : std::string(curl_easy_strerror(code)));
  }
  // libcurl gives -1 when the answer carries no length, which keeps that case apart from a file of
  // 0 bytes.
  if (length < 0) return Status::Error("the server announced no length for " + url);
  return static_cast<std::int64_t>(length);
}

void Downloader::WaitForAll() { JobThreads::Get().JoinAll(); }

}  // namespace kingdoms

/*
 * Collects log records in memory and appends them in batches to a text file named at start.
 * Platform log messages arrive through LogHandler and wait in logInfos, which has no lock; text
 * from other threads waits in backList under queueLock. Update and WriteWaitingRecords drain both
 * lists through WriteBatch. Init publishes the object in g_running for PostToRunningWriter, and
 * OnDispose withdraws it before it clears the queue and closes the file.
 */
#include "diagnostics/logger_helper.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "diagnostics/date_time_text.h"
#include "platform/core/player.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

std::mutex g_runningMutex;
LoggerHelper* g_running = nullptr;

bool IsLogFileName(const std::string& name) {
  // The size test comes first because name.size() - 4 would wrap around for shorter names; 8 is
  // "log-" plus ".txt", so the two cannot overlap.
  return name.size() >= 8 && name.compare(0, 4, "log-") == 0 && name.compare(name.size() - 4, 4, ".txt") == 0;
}

}  // namespace

std::string LoggerHelper::LogFilePath(const std::string& folder, int year, int month, int day) {
  return folder + "/log-" + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + ".txt";
}

// Takes a plain int because callers may queue any number. The result is never null, so
// LogOneMessage can read letter[0] even for an unknown type.
const char* LoggerHelper::LevelLetter(int type) {
  switch (type) {
    case static_cast<int>(LogType::Error):
    case static_cast<int>(LogType::Assert):
    case static_cast<int>(LogType::Exception):
      return "E";
    case static_cast<int>(LogType::Warning):
      return "W";
    case static_cast<int>(LogType::Log):
      return "L";
    default:
      return "";
  }
}

void LoggerHelper::Init() {
  if (Application::IsEditor()) return;
  backList.reserve(100);
  frontList.reserve(100);
  // Subscribing before the clean-up lets a failed deletion reported there wait in logInfos and
  // reach the new file.
  subscription = PlatformLog::Subscribe(
      [this](const std::string& condition, const std::string& stackTrace, LogType type) {
        LogHandler(condition, stackTrace, type);
      });
  const std::string& folder = AppFolders::PersistentDataPath();
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  DeleteOldLogFiles(folder);

  const std::tm now = LocalNow();
  // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
  const std::string path = LogFilePath(folder, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  writer.open(path, std::ios::out | std::ios::app | std::ios::binary);
  logTime = 0;
  running = true;
  {
    std::lock_guard guard(g_runningMutex);
    g_running = this;
  }
  if (!writer.is_open()) {
    PlatformLog::Write(LogType::Error, "The log file cannot be opened, logging goes on without it: " + path);
  }
}

// The listing order of a folder is arbitrary; the oldest files (by last write) go first, so the
// most recent days are the ones kept.
void LoggerHelper::DeleteOldLogFiles(const std::string& folder) {
  struct Found {
    fs::path path;
    fs::file_time_type written;
  };
  std::vector<Found> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || !IsLogFileName(it->path().filename().string())) continue;
    files.push_back({it->path(), it->last_write_time(error)});
  }
  if (static_cast<int>(files.size()) <= MAX_LOG_FILE_CNT) return;
  std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) {
    // Equal write times fall back to the path, so the choice does not depend on the listing order.
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  // With 10 files found the surplus is 3, and indexes 0 to 2, the oldest, are removed.
  const size_t surplus = files.size() - MAX_LOG_FILE_CNT;
  for (size_t i = 0; i < surplus; ++i) {
    if (!fs::remove(files[i].path, error)) {
      PlatformLog::Write(LogType::Error, "An old log file cannot be deleted: " + files[i].path.string());
    }
  }
}

void LoggerHelper::LogHandler(const std::string& condition, const std::string& stackTrace, LogType type) {
  if (type == LogType::Warning || Application::IsEditor()) return;
  logInfos.push_back({static_cast<int>(type), condition, stackTrace});
}

void LoggerHelper::LogToMainThread(int type, std::string msg) {
  // Queued text bypasses the platform log, so its switch is checked here, when the record is
  // queued and not when it is written.
  if (!PlatformLog::IsEnabled()) return;
  std::lock_guard guard(queueLock);
  backList.push_back({type, std::move(msg), {}});
}

void LoggerHelper::PostToRunningWriter(int type, std::string msg) {
  // The lock is held during the call, so OnDispose cannot get past withdrawing the pointer while a
  // record is being queued.
  std::lock_guard guard(g_runningMutex);
  if (g_running != nullptr) g_running->LogToMainThread(type, std::move(msg));
}

void LoggerHelper::Update() {
  if (!running || Application::IsEditor()) return;
  const double now = Time::realtimeSinceStartup();
  if (now - logTime <= LOG_TIME) return;
  WriteBatch();
  logTime = now;
}

void LoggerHelper::WriteWaitingRecords() {
  // logTime stays as it is, so the next timed batch is not delayed.
  if (running && !Application::IsEditor()) WriteBatch();
}

void LoggerHelper::WriteBatch() {
  if (!logInfos.empty()) {
    for (const log_info& info : logInfos) LogOneMessage(info.type, info.msg, info.stackTrace);
    logInfos.clear();
    writer.flush();
  }
  {
    // Only the swap needs the lock; threads can go on queueing during the file writes. frontList
    // is empty here because each batch clears it, and swapping keeps both buffers in use.
    std::lock_guard guard(queueLock);
    if (!backList.empty()) backList.swap(frontList);
  }
  if (!frontList.empty()) {
    for (const log_info& info : frontList) LogOneMessage(info.type, info.msg, {});
    frontList.clear();
    writer.flush();
  }
}

void LoggerHelper::LogOneMessage(int type, const std::string& msg, const std::string& stackTrace) {
  // Without a file the record is dropped, while WriteBatch still empties its lists, so they do not
  // grow.
  if (!writer.is_open()) return;
  const char* letter = LevelLetter(type);
  record.assign("[LOG]|");
  // log_info holds no time, so the stamp is taken on writing, up to a batch interval after the
  // event.
  AppendLocalDateTimeText(record);
  record.append("|").append(letter).append("|").append(msg).append("\n");
  if (letter[0] == 'E' && !stackTrace.empty()) record.append(stackTrace);
  writer.write(record.data(), static_cast<std::streamsize>(record.size()));
}

void LoggerHelper::OnDispose() {
  {
    std::lock_guard guard(g_runningMutex);
    if (g_running == this) g_running = nullptr;
  }
  {
    std::lock_guard guard(queueLock);
    backList.clear();
  }
  frontList.clear();
  if (writer.is_open()) writer.close();
  if (subscription != 0) PlatformLog::Unsubscribe(subscription);
  subscription = 0;
  running = false;
}

}  // namespace kingdoms

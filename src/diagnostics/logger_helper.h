// LoggerHelper: the daily log file.
//
// A service component (MonoSingleton) that appends what the platform log delivers on the main
// thread, and what any thread hands it through LogToMainThread, to one text file per day in the
// persistent data folder: "<folder>/log-<year>-<month>-<day>.txt" (no leading zeros), opened for
// appending at start (the name is fixed then, also across midnight). Each record is
// "[LOG]|<date and time>|<letter>|<message>\n" with the letter "E" (error, assert, exception),
// "W" (warning), "L" (log) or nothing for other types; only "E" records are followed by the
// stack trace they carry. Warnings from the platform log are not written.
//
// Records are written in batches at most every 0.5 s of real time, with one flush per batch.
// At start, when more than 7 log files exist, the oldest ones beyond 7 are deleted before today's
// file is opened (so 8 can exist afterwards). Inside the editor the writer does nothing at all.
// When today's file cannot be opened, the writer keeps running without a file and says so once
// on the platform log. While the platform log is switched off nothing reaches the file.
//
// Thread-safety: LogToMainThread may be called from any thread (one lock guards the queue);
// everything else belongs to the main thread.
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/mono_singleton.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

class LoggerHelper : public MonoSingleton<LoggerHelper> {
 public:
  static constexpr int MAX_LOG_FILE_CNT = 7;
  static constexpr double LOG_TIME = 0.5;

  struct log_info {
    int type = 0;
    std::string msg;
    std::string stackTrace;  // empty when absent
  };

  // Queues a record; any thread.
  void LogToMainThread(int type, std::string msg);
  // Hands a record to the running writer, if there is one; any thread.
  static void PostToRunningWriter(int type, std::string msg);

  // The file of a day, in `folder`.
  static std::string LogFilePath(const std::string& folder, int year, int month, int day);
  static const char* LevelLetter(int type);

  // Writes every waiting record now and flushes the file, whatever the batch timer says. Hosts
  // call it at an orderly exit, before teardown (which drops what still waits). Main thread.
  void WriteWaitingRecords();

  void OnDispose() override;

 protected:
  void Init() override;
  void Update() override;

 private:
  void LogHandler(const std::string& condition, const std::string& stackTrace, LogType type);
  void LogOneMessage(int type, const std::string& msg, const std::string& stackTrace);
  void DeleteOldLogFiles(const std::string& folder);
  void WriteBatch();

  bool running = false;
  int subscription = 0;
  std::vector<log_info> logInfos;
  std::mutex queueLock;
  std::vector<log_info> backList;
  std::vector<log_info> frontList;
  std::ofstream writer;
  double logTime = 0;
  std::string record;  // reused by LogOneMessage
};

}  // namespace kingdoms

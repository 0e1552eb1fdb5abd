#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/crash/SignalSafeText.h"

// The folder of the client's crash and hang reports:
// $XDG_STATE_HOME/vexlin/crash/ (~/.local/state/vexlin/crash/), the player's
// alone (0700, reports 0600). Its reports are numbered in the order they
// were written, whatever the clock said then, and it keeps the kReportsKept
// written last. A crash report stays unannounced, marked by a file of its
// name with ".new" for ".txt", until the next start names it in the log.

inline constexpr int kReportsKept = 10;

// The folder's path; empty when neither XDG_STATE_HOME (absolute) nor HOME
// is set.
std::string ReportFolderPath();

// Creates the folder if need be and opens it; -1 when it cannot.
int OpenReportFolder();

// Creates a report of `kind` ("crash", "hang") in the open folder `folder`,
// 0600, numbered one past the highest number there and named `kind`, that
// number and `rest` ("crash-000042-20261213-221100-4711.txt" for rest
// "20261213-221100-4711.txt") into `name`. The crash handler, the hang
// watchdog and the exit watcher, in any process, take their numbers one at
// a time. Answers the report's descriptor, or -1 when it cannot be made.
// Safe in a signal handler.
int CreateNextReport(int folder, std::string_view kind, std::string_view rest,
                     SignalSafeText& name);

// Marks crash report `name` ("crash-....txt") as not yet announced. Safe in a
// signal handler.
void MarkUnannounced(int folder, const char* name);

// Removes the reports written first past the kReportsKept written last,
// never one not yet announced. Reports written before they were numbered
// count as written before every numbered one, among themselves in the order
// of the times in their names. Safe in a signal handler.
void PruneReports(int folder);

// Writes report `name` again with its mangled C++ names as source shows
// them (not in a signal handler).
void DemangleReport(int folder, const char* name);

// The crash reports not yet announced, in the order they were written, no
// longer marked so: regular files of at most kReportMostBytes, opened
// without waiting, a pipe or a link so named is no report.
std::vector<std::string> TakeUnannouncedReports(int folder);

inline constexpr long kReportMostBytes = 256 * 1024;

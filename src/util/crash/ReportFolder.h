#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folder of the client's crash and hang reports:
// $XDG_STATE_HOME/vexlin/crash/ (~/.local/state/vexlin/crash/), the player's
// alone (0700, reports 0600). It keeps the newest kReportsKept reports. A
// crash report stays unannounced, marked by a file of its name with ".new"
// for ".txt", until the next start names it in the log.

inline constexpr int kReportsKept = 10;

// The folder's path; empty when neither XDG_STATE_HOME (absolute) nor HOME
// is set.
std::string ReportFolderPath();

// Creates the folder if need be and opens it; -1 when it cannot.
int OpenReportFolder();

// Creates report `name` in the open folder `folder`, 0600, never over an
// existing file; -1 when it cannot. Safe in a signal handler.
int CreateReport(int folder, const char* name);

// Marks crash report `name` ("crash-....txt") as not yet announced. Safe in a
// signal handler.
void MarkUnannounced(int folder, const char* name);

// Removes the oldest reports past the newest kReportsKept, with their
// marks, by the time in their names (a clock set back does not make a new
// report the oldest by its file's time): never `keep`, the report just
// written, nor a report not yet announced. Safe in a signal handler.
void PruneReports(int folder, const char* keep = "");

// Writes report `name` again with its mangled C++ names as source shows
// them (not in a signal handler).
void DemangleReport(int folder, const char* name);

// The crash reports not yet announced, oldest first, no longer marked so:
// regular files of at most kReportMostBytes, opened without waiting, a pipe
// or a link so named is no report.
std::vector<std::string> TakeUnannouncedReports(int folder);

inline constexpr long kReportMostBytes = 256 * 1024;

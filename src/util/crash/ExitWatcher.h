#pragma once

// A small process that outlives the client to say how it ended when the
// client could not: the memory killer, SIGKILL, a library's _exit, a fault
// on a thread the crash handler does not cover. The client tells it on a
// pipe that it ends on purpose (SIGTERM, SIGINT and SIGHUP, the ends a
// player or a session asks for, count as such unless the client handles
// them itself), or that its crash handler wrote the report;
// when the pipe closes without either word, the watcher writes a crash
// report of its own (the time, the version, that the client ended without
// a word, and its exit status or signal when it can still read it), which
// the next start names like any other. It holds nothing of the client's
// but that pipe, has a name of its own ("vexlin-watcher") and ends with
// the client.

// Starts the watcher. Call from main while the process has one thread.
void StartExitWatcher();

// The client ends on purpose: no report. Safe in a signal handler.
void SayEndIsClean();

// The crash handler has written this end's report. Safe in a signal handler.
void SayEndIsReported();

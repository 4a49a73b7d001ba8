// Runs a piece of a test in a child process: for limits that must not reach
// the test program itself (a file-size limit) and for calls that might never
// return (a read of a FIFO), which the parent ends after a timeout.
#pragma once

#include <csignal>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velotra_test {

struct ChildResult {
  bool finished = false;  // false: killed after the timeout, or it crashed
  int exitCode = -1;      // the low 8 bits of what the call returned
};

// The call's result becomes the child's exit code (8 bits, as the shell sees
// it: -302 arrives as 210). fileSizeLimit > 0 limits the files the child may
// write, with SIGXFSZ ignored so that the writes fail instead.
inline ChildResult runInChild(const std::function<int()>& call, double timeoutSeconds, long fileSizeLimit = 0) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (fileSizeLimit > 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::_exit(call() & 0xFF);
  }
  ChildResult r;
  if (pid < 0) return r;
  const timespec pause{0, 10 * 1000 * 1000};
  for (double waited = 0; waited < timeoutSeconds; waited += 0.01) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      r.finished = WIFEXITED(status);
      if (r.finished) r.exitCode = WEXITSTATUS(status);
      return r;
    }
    ::nanosleep(&pause, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return r;
}

}  // namespace velotra_test

// Calls into the analysis libraries run through these helpers, so that no
// exception leaves a document member.
#pragma once

// Runs a library call; a non-zero result or any exception gives `failure`.
template <class F>
int hdCall(int failure, F&& call) {
  try {
    return call() == 0 ? 0 : failure;
  } catch (...) {
    return failure;
  }
}

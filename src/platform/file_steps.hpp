#pragma once

#include <string>

#include "platform/files.hpp"

// Inside the platform layer only: each step that changes the folder is reported to the hook that
// tests set with setFileStepHook (files.hpp).
namespace corvan {

// Runs the hook, when one is set, right after `step` was done on `path`.
void fileStepDone(FileStep step, const std::string& path);
// True while a hook is set: a step whose path must first be made can skip that otherwise.
bool fileStepsWatched();

}  // namespace corvan

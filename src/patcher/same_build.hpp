#pragma once

#include "platform/files.hpp"

// Whether a backup belongs to the executable beside it: the one rule that the start's backup
// offer and the restore both go by.
namespace corvan {

// Two files are of the same build when they have the same size and the same bytes everywhere
// outside the suffix field, which every change rewrites: a backup made before a change is one
// of the executable's own.
enum class BuildMatch {
    Same,
    Other,
    Unreadable,  // a read failed or came back short, as when a file changes while it is read
};

enum class BuildComparison {
    // The size and the pages at the start, at the field and at the end: cheap enough for every
    // start. An Other is exact; a Same only says that no difference was seen.
    Sampled,
    // Every byte, streamed in chunks: exact, and never more than two chunks in memory.
    Whole,
};

BuildMatch compareBuilds(const File& backup, const File& target, BuildComparison comparison);

}  // namespace corvan

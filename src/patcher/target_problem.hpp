#pragma once

#include "patcher/results.hpp"
#include "platform/files.hpp"

// Why the executable could not be opened for writing, as a change and a restore both tell it.
namespace corvan {

inline TargetProblem targetProblemOf(FileError error) {
    switch (error) {
        case FileError::Missing:
            return TargetProblem::Missing;
        case FileError::InUse:
            return TargetProblem::InUse;
        case FileError::ReadOnly:
            return TargetProblem::ReadOnly;
        case FileError::NotAFile:
            return TargetProblem::NotAFile;
        case FileError::DiskReadOnly:
            return TargetProblem::DiskReadOnly;
        case FileError::Denied:
            return TargetProblem::Denied;
        case FileError::None:
        case FileError::Exists:
        case FileError::NoSpace:
        case FileError::Other:
        case FileError::BadName:
        case FileError::LinkUnsupported:
            break;
    }
    return TargetProblem::Other;
}

}  // namespace corvan

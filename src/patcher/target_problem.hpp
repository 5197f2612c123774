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

// The status of a change or a restore refused for the target's problem, ChangeStatus or
// RestoreStatus: both name them alike.
template <typename Status>
Status statusOf(TargetProblem problem) {
    switch (problem) {
        case TargetProblem::Missing:
            return Status::TargetMissing;
        case TargetProblem::InUse:
            return Status::TargetInUse;
        case TargetProblem::ReadOnly:
            return Status::TargetReadOnly;
        case TargetProblem::DiskReadOnly:
            return Status::TargetDiskReadOnly;
        case TargetProblem::Denied:
            return Status::TargetDenied;
        case TargetProblem::NotAFile:
            return Status::TargetNotAFile;
        case TargetProblem::Other:
            break;
    }
    return Status::TargetUnopenable;
}

}  // namespace corvan

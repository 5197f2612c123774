#include "unix_mapping.hpp"

namespace corvan::test {

namespace {

// Maps the first page of the file named by its argument, closes the file, says "mapped" on
// standard error and keeps the mapping for ten minutes. perl is part of every Debian system.
// mmap is system call 9 on x86-64.
constexpr std::string_view MapScript =
    "open(my $f, '<', $ARGV[0]) or die \"cannot open $ARGV[0]: $!\\n\";\n"
    "syscall(9, 0, 4096, 1, 2, fileno($f), 0) == -1 and die \"cannot map: $!\\n\";\n"
    "close $f;\n"
    "print STDERR \"mapped\\n\";\n"
    "sleep 600;\n";

}  // namespace

UnixMapping::UnixMapping(const TempFolder& folder, std::string_view command) {
    workspace_.writeFile("map.pl", MapScript);
    workspace_.makeDirectory("scratch");
    const std::string workspace = shellQuoted(workspace_.runUnixShell("printf %s \"$PWD\""));
    const std::string answer = folder.runUnixShell(
        "export MAP=" + workspace + "/map.pl SCRATCH=" + workspace + "/scratch; " +
        std::string{command} + " </dev/null >/dev/null 2>" + workspace + "/ready & echo $! >" +
        workspace + "/pid; i=0; until [ -s " + workspace + "/ready ] || [ $i -ge 600 ]; do " +
        "sleep 0.05; i=$((i + 1)); done; cat " + workspace + "/ready");
    running_ = true;
    mapping_ = answer == "mapped\n";
    why_ = answer;
}

UnixMapping::~UnixMapping() {
    release();
}

void UnixMapping::release() {
    if (running_) {
        // Its maps are empty once it has ended, even before its parent has waited for it.
        workspace_.runUnixShell(
            "pid=$(cat pid); kill $pid; i=0; while grep -qs . /proc/$pid/maps "
            "&& [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done");
        running_ = false;
    }
    mapping_ = false;
}

}  // namespace corvan::test

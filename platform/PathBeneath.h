// Resolution of a path below a trusted directory with the symbolic links it passes through
// followed by hand, so that no link can lead out of the directory.
#pragma once

#include <string>
#include <vector>

enum class BeneathResult {
    kResolved,
    kOutside,       // a link, or a ".." in a link's target, leads out of the directory
    kTooManyLinks,  // more links than a path may pass through (a loop)
    kError,         // a link could not be read

};

// Walks `relative` (components separated by '/'; ".." may only come from link targets) below
// `root`, an absolute directory taken as it stands. Every symbolic link on the way is read and
// replaced by its target: a relative target continues from the link's directory, an absolute one
// must name `root` (or its real path) or something below it, or one of `other_roots`, below
// which the walk then goes on. With `follow_last` false a link in the last place is kept as it
// is, not followed and not examined. A component that does not exist (or cannot be examined) is
// taken as a plain name; the operation on the result then reports why. On kResolved
// `*resolved` receives the root reached + "/" + the components left, with no symbolic link
// among them at the time of the walk. kTooManyLinks and kError leave the reason
// as the thread's last error (GetLastError).
BeneathResult ResolveBeneath(const char* root, const char* relative, bool follow_last,
                             std::string* resolved,
                             const std::vector<std::string>& other_roots = {});

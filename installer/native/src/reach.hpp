#pragma once
// Whether a user other than the one running the installer (root aside) could change where a path
// leads: the installer works on path names, so a folder on the way that someone else owns or may
// write in, or a link they own, would let them decide where an install writes, renames or
// removes, and what it reads. A path that passes cannot be changed by anyone else afterwards
// either: only its owners, this user and root, can change the folders on it.
//
// "May write" is everything the system grants: the owner; the group, counting its listed
// members and every user whose primary group it is (a group that cannot be looked up counts as
// others); the other bits; and every entry of the item's access list (named users, named groups,
// under its mask). For a folder the install makes things in, its default access list counts too:
// what is made there would carry its entries.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace installer::detail {

// Why another user could change where `path` leads, or none. The path is followed as the kernel
// follows it, links and ".." included, each folder and link on the way judged; the part that does
// not exist yet is made by this user inside a folder nobody else may change. A sticky folder
// others may write in (as /tmp) is judged as the kernel does: only the owner of a name there can
// take it away, so the next name on the way must exist and be this user's or root's. `resolved`, when given, receives the path as the walk found it: absolute,
// no link, ".", ".." or empty component on it, the part still to be made as written; every later
// step works on that path, never on the text. With `made_in`, the folder where the install makes
// things (the path's own, or the deepest that exists) is judged by its default access list too.
// A path that cannot be looked at is judged no further: `look` then holds the errno of the
// failed look and `looked_at` where it failed, and none is returned; the caller stops there.
std::optional<std::string> others_reach(const std::string& path, int& look, std::string& looked_at,
                                        std::string* resolved = nullptr, bool made_in = false);

// Why another user could change the folder or file of this status, or none: owned by someone
// else, or writable by others. `what` names it in the text. The access list is read from `fd`
// when it is open (the item judged is then the one opened), else from `path`; with `made_in`, a
// folder's default access list counts as well.
std::optional<std::string> others_reach_item(const struct stat& st, const std::string& path, const char* what,
                                             int fd = -1, bool made_in = false);

// Whether `path` leads where it says: absolute, and no component of it is a link. A component
// that cannot be looked at (other than one not there) sets `look` to the errno and `looked_at` to
// where, and answers false.
bool no_links_on(const std::string& path, int& look, std::string& looked_at);

}  // namespace installer::detail

#pragma once

#include <QString>

namespace tavrix {

// Files and folders that only their owner may read: folders 0700, files 0600, whatever the umask.
namespace PrivateFiles {

// Creates the folder and any missing parent; every folder created here is made 0700 (existing ones are
// left as they are). False when the folder does not exist afterwards.
bool makeDir(const QString &path);
// Makes an existing folder 0700.
bool restrictDir(const QString &path);
// Makes an existing regular file 0600; false when it is not a regular file or the mode cannot be set.
bool restrictFile(const QString &path);
// Creates an empty file with mode 0600 unless something already exists at the path.
bool createFile(const QString &path);

} // namespace PrivateFiles

} // namespace tavrix

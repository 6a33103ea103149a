// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <QString>

// The device and inode numbers of the file or folder at `path`, in hexadecimal: the same
// whichever path reaches it (a symbolic link, a second mount of the same file system),
// and different for a new file made at the same path. Empty when nothing is there.
std::optional<QString> fileIdentity(const QString &path);

// The folder's device, inode and birth time: it tells a folder made later that got a
// deleted one's inode from the deleted one, whatever path reaches either. Empty where the
// file system keeps no birth time.
std::optional<QString> folderBirthIdentity(const QString &folder);

// The folder's device, inode and the inode's generation number, which the file system
// changes when it gives a deleted folder's inode to a new one: where there is no birth
// time, it tells the two apart as the birth time would. Empty where the file system
// keeps no generation number either.
std::optional<QString> folderGenerationIdentity(const QString &folder);

// A folder's identity: as above, or its device and inode where there is no birth time;
// where the folder can't be examined, a hash of its canonical path.
QString folderIdentity(const QString &folder);

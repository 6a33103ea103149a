// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Prompts;
#include <initializer_list>
#include <utility>

// A program's version data: one string block, named by language and code page (for
// example "040E04E2"), holding named values such as "FileVersion".
struct VersionResource {
    const char *blockName;
    std::initializer_list<std::pair<const char *, const char *>> values;
};

// The version data built into the running program's executable by the build; only a
// program's main() refers to it and hands it to the window.
extern const VersionResource *const programVersionResource;

// The system's default language identifier as Windows numbers it (0x040E Hungarian,
// 0x0409 US English, ...), taken from the system locale.
quint16 systemLanguageId();

// Reads the version data and builds the one line the version box shows.
class VersionInfo {
public:
    // The value called `name` from the block of the system's language and code page
    // 1250, or an empty text.
    QString GetVerValue(const QString &name) const;
    // Loads `resource` and builds `versiontext`; without data the text stays as it was.
    void getversion(const VersionResource *resource, quint16 languageId);

    const QString &versiontext() const { return text; }

    struct Idata {
        QString CompanyName, FileDescription, FileVersion, LegalCopyright, OriginalFilename,
            ProductName, Comments;
    } idata;

private:
    const VersionResource *loaded = nullptr;
    quint16 language = 0;
    QString text;
};

// The menu's version entry: reads the program's version data (nullptr: it has none),
// then shows the line in an information box.
void showVersionBox(VersionInfo &info, const VersionResource *resource, Prompts &prompts);

// The install disc: the first mounted optical file system (iso9660 or udf)
// whose volume label matches, compared without regard to ASCII case.
#pragma once

#include <string>

namespace plat {

// The disc's mount point with a trailing '/', or empty when no mounted disc
// carries the label. Never the file-system root of a mount that does not match.
std::string FindInstallDisc(const char* label);

// Tests: FindInstallDisc answers `root` (empty: no disc) until Clear.
void SetInstallDiscForTests(const std::string& root);
void ClearInstallDiscForTests();

// The same over given sources (tests): the text of a mountinfo file and the
// folder of label links (as /dev/disk/by-label).
std::string FindInstallDiscIn(const std::string& mountinfo, const std::string& byLabelDir, const char* label);

// Decodes the octal escapes (\040 and the like) of a mountinfo field.
std::string DecodeMountField(const std::string& field);
// Decodes the \xHH escapes of a label link's name.
std::string DecodeLabelName(const std::string& name);
// The volume identifier of an iso9660 primary volume descriptor in the file
// or device at `path`, trailing blanks removed; empty when there is none.
std::string ReadIso9660Label(const std::string& path);

}  // namespace plat

// File names as the systems the tables come from treat them: letter case does not count (for
// the ASCII letters), and a name's extension is what follows the last dot of its last
// component, dot included ("dok.dbf" -> ".dbf"; "dir.x/dok" has none). A table's memo and
// index files are its name with the extension replaced (".dbt", ".ntx").
#pragma once

#include <string>
#include <string_view>

namespace dok::names {

// "dir/dok.dbf" -> ".dbf"; "" when the name has no extension.
std::string_view extension(std::string_view name);
// "dir/dok.dbf" -> "dir/dok"; a name without extension is its own stem.
std::string_view stem(std::string_view name);
// "dir/dok.dbf" -> "dok.dbf": the name without its directory.
std::string_view base(std::string_view name);
// "dir/dok.dbf" -> "dir": the directory that holds the name; "" (the current one) for "dok.dbf",
// "/" for "/dok.dbf".
std::string_view directory(std::string_view name);
// ("dok.dbf", ".dbt") -> "dok.dbt"; ("dok", ".dbt") -> "dok.dbt".
std::string with_extension(std::string_view name, std::string_view ext);
// ("dok", ".dbf") -> "dok.dbf"; a name with an extension stays as it is ("dok.txt").
std::string with_default_extension(std::string_view name, std::string_view ext);
// Equal but for the case of ASCII letters: "DOK.DBF" and "dok.dbf". Other bytes (UTF-8,
// code page letters) must be equal.
bool same(std::string_view a, std::string_view b);
// Does the name have the extension ext ("DOK.DBF" has ".dbf")?
bool has_extension(std::string_view name, std::string_view ext);

}  // namespace dok::names
